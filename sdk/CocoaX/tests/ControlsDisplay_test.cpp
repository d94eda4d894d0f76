// The kit's controls on a real X display (Xvfb): the sources pop-up opens its menu at a click and the item
// clicked is chosen; another program (XdndSource, a plain XDND drag source) drags files and text onto the
// drop view, the drag-and-drop table and the link shelf and hears each view's own answer; the table's rows are
// dragged with the mouse, within the table to reorder them and out to another program (XdndTarget, a plain
// XDND drop target); the slider and cross-fader faces show. The window with its menu open is kept as a PNG
// (CONTROLS_SCREENSHOT_PATH), read from the server itself: xwd -root leaves the menu black (see ServerScreen),
// and the window with its faces as CONTROLS_FACES_SCREENSHOT_PATH.
#include <Testing/DemoDisplayTest.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// How long a peer's answer to a step may take, however loaded the machine.
constexpr std::chrono::seconds kLine{60};
constexpr std::chrono::seconds kDragStart{20};

// The demo on a private X server: its parts' frames and its window.
class ControlsDisplay : public Testing::DemoDisplayTest {
protected:
  void SetUp() override { StartDemo("cocoax-controls", CONTROLS_DEMO_PATH, 6, "Controls Demo", 560, 440); }

  bool Click(std::pair<int, int> p) {
    return screen->Xdotool({"mousemove", std::to_string(p.first), std::to_string(p.second), "click", "1"});
  }

  // Presses on a point and moves a few points away, until the demo says the drag began; the button stays down.
  // A drag that does not begin is let go and tried again, as a user would (said in the test's output: a
  // loaded machine now and then loses the second drag's press).
  bool BeginDrag(std::pair<int, int> from) {
    const std::string x = std::to_string(from.first), y = std::to_string(from.second);
    for (int attempt = 1; attempt <= 3; ++attempt) {
      if (!screen->Xdotool({"mousemove", x, y, "mousedown", "1"})) return false;
      for (int step = 3; step <= 12; step += 3)
        if (!screen->Xdotool({"mousemove", x, std::to_string(from.second + step)})) return false;
      if (demo->WaitForLine(kDragStart)) return demo->ReadLine(kLine) == "drag began";
      std::printf("the drag did not begin at press %d; let go and pressed again\n", attempt);
      if (!screen->Xdotool({"mouseup", "1"})) return false;
    }
    return false;
  }
  bool MoveTo(std::pair<int, int> p) {
    // Two moves: the drag hears the pointer arrive, then move within the place.
    return screen->Xdotool({"mousemove", std::to_string(p.first - 2), std::to_string(p.second - 2)}) &&
           screen->Xdotool({"mousemove", std::to_string(p.first), std::to_string(p.second)});
  }
  bool Release() { return screen->Xdotool({"mouseup", "1"}); }
  // Rows are 17 points high from the table's top: "one", then "two".
  std::pair<int, int> TableRow(int index) { return At("table", 40, index * 17 + 8); }

};

// The pop-up's open menu: another window of the demo's (its class is the program's), photographed by itself, and
// its items' texts, the runs of dark rows across its middle.
struct OpenMenu {
  Testing::WindowGeometry frame;
  Testing::Screenshot image;
  std::vector<std::pair<int, int>> texts;  // first and last row of each, on the screen
};

std::optional<OpenMenu> FindMenu(const Testing::XvfbScreen& screen, const std::string& window) {
  const auto found = screen.Run({"/usr/bin/xdotool", "search", "--onlyvisible", "--classname", "^ControlsDemo$"});
  if (!found) return std::nullopt;
  std::istringstream ids(*found);
  std::string id;
  OpenMenu menu;
  while (std::getline(ids, id)) {
    if (id == window) continue;
    menu.frame = screen.Geometry(id);
    if (menu.frame.w > 10 && menu.frame.h > 10) break;
  }
  if (menu.frame.w <= 10 || menu.frame.h <= 10) return std::nullopt;
  const std::string dump = (screen.Folder() / "menu.xwd").string();
  if (!screen.Run({"/usr/bin/xwd", "-id", id, "-silent", "-out", dump})) return std::nullopt;
  auto image = Testing::Screenshot::ReadXWD(dump);
  if (!image) return std::nullopt;
  menu.image = std::move(*image);
  int gap = 100;
  for (int y = 2; y < menu.image.height - 2; ++y) {
    bool ink = false;
    for (int x = 20; x < menu.image.width - 20 && !ink; ++x) {
      const Testing::Pixel p = menu.image.At(x, y);
      ink = p.r < 110 && p.g < 110 && p.b < 110;
    }
    if (!ink) {
      ++gap;
      continue;
    }
    if (gap >= 3) menu.texts.push_back({menu.frame.y + y, menu.frame.y + y});
    else menu.texts.back().second = menu.frame.y + y;
    gap = 0;
  }
  return menu;
}

// The whole screen as the server composes it (GetImage of the root). xwd -root is no use here: when windows
// have colormaps other than the root's (Qt gives each of its windows one), it builds the image itself from
// groups of windows with one visual and colormap, and reads a window that lies wholly inside another window of
// its group through that lower window, where the server has no pixels of it (it is hidden there): an open
// pop-up menu over the program's window comes out black.
std::optional<Testing::Screenshot> ServerScreen() {
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(c.get())) return std::nullopt;
  const xcb_setup_t* setup = xcb_get_setup(c.get());
  const xcb_screen_t* root = xcb_setup_roots_iterator(setup).data;
  const xcb_visualtype_t* visual = nullptr;
  for (auto d = xcb_screen_allowed_depths_iterator(root); d.rem && !visual; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == root->root_visual) visual = v.data;
  if (!visual || root->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return std::nullopt;
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
      xcb_get_image_reply(c.get(),
                          xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, root->root, 0, 0, root->width_in_pixels,
                                        root->height_in_pixels, ~0u),
                          nullptr),
      &std::free);
  Testing::Screenshot shot;
  shot.width = root->width_in_pixels;
  shot.height = root->height_in_pixels;
  const size_t pixels = size_t(shot.width) * size_t(shot.height);
  if (!reply || size_t(xcb_get_image_data_length(reply.get())) != pixels * 4) return std::nullopt;  // 32-bit pixels
  const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply.get()));
  const uint32_t masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
  shot.rgb.resize(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t out = 0;
    for (uint32_t mask : masks) out = out << 8 | (mask ? (data[i] & mask) >> __builtin_ctz(mask) : 0);
    shot.rgb[i] = out;
  }
  return shot;
}

TEST_F(ControlsDisplay, ThePopUpOpensAtAClickAndTheClickedItemIsChosen) {
  const Frame& button = frames["sources"];
  // Opens the menu and finds its items; the last two are CameraA and CameraB.
  std::optional<OpenMenu> menu;
  auto openMenu = [&] {
    if (!Click(At("sources"))) return false;
    return Testing::PollUntil([&] { return (menu = FindMenu(*screen, window)) && menu->texts.size() >= 3; });
  };
  auto middle = [&](const std::pair<int, int>& run) {
    return std::make_pair(menu->frame.x + 40, (run.first + run.second) / 2);
  };

  ASSERT_TRUE(openMenu()) << "the menu did not open";
  EXPECT_EQ(menu->frame.x, geometry.x + button.x);
  EXPECT_GE(menu->frame.w, button.w);
  EXPECT_LT(menu->frame.y, geometry.y + button.y) << "the selected item is not over the button";
  // The window with the menu over it: the screen shows the menu's own pixels where it lies.
  std::optional<Testing::Screenshot> shot = ServerScreen();
  ASSERT_TRUE(shot.has_value());
  int differ = 0;
  for (int y = 0; y < menu->image.height; ++y)
    for (int x = 0; x < menu->image.width; ++x) {
      const Testing::Pixel on = shot->At(menu->frame.x + x, menu->frame.y + y), own = menu->image.At(x, y);
      differ += on.r != own.r || on.g != own.g || on.b != own.b;
    }
  EXPECT_EQ(differ, 0) << "pixels of the menu the screen does not show";
  EXPECT_TRUE(shot->WritePNG(CONTROLS_SCREENSHOT_PATH));
  ASSERT_TRUE(Click(middle(menu->texts.back())));
  EXPECT_EQ(demo->ReadLine(), "popup CameraB");
  ASSERT_TRUE(Testing::PollUntil([&] { return !FindMenu(*screen, window); })) << "the menu stayed open";

  // A click outside the open menu chooses nothing; the next choice is the only one told.
  ASSERT_TRUE(openMenu()) << "the menu did not open again";
  ASSERT_TRUE(Click({geometry.x + 200, geometry.y + 425}));
  ASSERT_TRUE(Testing::PollUntil([&] { return !FindMenu(*screen, window); })) << "the menu did not close";
  ASSERT_TRUE(openMenu()) << "the menu did not open a third time";
  ASSERT_TRUE(Click(middle(menu->texts[menu->texts.size() - 2])));
  EXPECT_EQ(demo->ReadLine(), "popup CameraA") << "the click outside chose something";
}

TEST_F(ControlsDisplay, DropsFromAnotherProgramAreAnsweredByTheViewUnderThem) {
  const std::string one = (screen->Folder() / "one.mov").string();
  const std::string two = (screen->Folder() / "with space.mov").string();
  const std::string gone = (screen->Folder() / "gone.mov").string();
  std::ofstream(one) << "1";
  std::ofstream(two) << "2";
  const std::string folder = "file://" + screen->Folder().string();
  // Each drag: where (a part, and a point from its top left or its centre), the source's options and offer,
  // what the source heard, and the demo's next line (none: the demo must say nothing, which the next case with
  // a line checks).
  struct Case {
    const char* what;
    const char* part;
    int dx, dy;
    std::vector<std::string> options;
    std::vector<std::string> offer;  // "text", or "files" and the files
    std::string heard;
    std::string said;
  } cases[] = {
      {"text onto the file drop view", "drop", -1, -1, {}, {"text"}, "refused\n", ""},
      {"text onto the table", "table", -1, -1, {}, {"text"}, "refused\n", ""},
      {"text dropped onto the drop view in spite of the refusal", "drop", -1, -1, {"--drop-anyway"}, {"text"},
       "refused\nfinished 0 none\n", ""},
      {"files onto the drop view: the first is its path", "drop", -1, -1, {}, {"files", one, two},
       "accepted copy\nfinished 1 copy\n", "path " + one},
      {"files onto the shelf, which links, from a source that only copies", "shelf", -1, -1, {}, {"files", one},
       "refused\n", ""},
      {"a missing file onto the shelf, refused only when dropped", "shelf", -1, -1, {"--actions", "link"},
       {"files", one, gone}, "accepted link\nfinished 0 none\n", ""},
      {"files onto the shelf", "shelf", -1, -1, {"--actions", "copy,link"}, {"files", one, two},
       "accepted link\nfinished 1 link\n", "links " + one + " " + two},
      {"files above the table's first row: rows there, in order, with file URLs", "table", 40, 4, {},
       {"files", one, two}, "accepted copy\nfinished 1 copy\n",
       "rows " + folder + "/one.mov " + folder + "/with%20space.mov https://example.org/one https://example.org/two"},
  };
  for (const Case& c : cases) {
    const auto [x, y] = At(c.part, c.dx, c.dy);
    screen->Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    std::vector<std::string> args = {XDND_SOURCE_PATH};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {window, std::to_string(x), std::to_string(y)});
    args.insert(args.end(), c.offer.begin(), c.offer.end());
    EXPECT_EQ(screen->Run(args).value_or("failed"), c.heard) << c.what;
    if (!c.said.empty()) {
      EXPECT_EQ(demo->ReadLine(), c.said) << c.what << " (or an earlier drop said something)";
    }
  }
}

TEST_F(ControlsDisplay, RowsDraggedWithTheMouseReorderTheTable) {
  // Row one below row two: the table's own drag moves it.
  ASSERT_TRUE(BeginDrag(TableRow(0))) << "the drag did not begin";
  ASSERT_TRUE(MoveTo(At("table", 40, 2 * 17 + 6)));
  ASSERT_TRUE(Release());
  EXPECT_EQ(demo->ReadLine(kLine), "rows https://example.org/two https://example.org/one");
  EXPECT_EQ(demo->ReadLine(kLine), "dragged move");
}

TEST_F(ControlsDisplay, ARowDraggedOutGoesToAnotherProgram) {
  // The first row out to another program's window beside the demo: it gets the row's address, linked (what the
  // table lets other programs do), and the table keeps its rows.
  const int left = geometry.x + geometry.w + 20, top = geometry.y + 40;
  Testing::PipedProcess target(XDND_TARGET_PATH, {std::to_string(left), std::to_string(top), "200", "150"});
  ASSERT_EQ(target.ReadLine(kLine), "ready");
  ASSERT_TRUE(BeginDrag(TableRow(0))) << "the drag did not begin";
  ASSERT_TRUE(MoveTo({left + 100, top + 75}));
  const std::string entered = target.ReadLine(kLine);
  EXPECT_EQ(entered.rfind("enter ", 0), 0u) << entered;
  EXPECT_NE(entered.find("text/uri-list"), std::string::npos) << entered;
  EXPECT_EQ(target.ReadLine(kLine), "over link");
  ASSERT_TRUE(Release());
  EXPECT_EQ(target.ReadLine(kLine), "dropped link https://example.org/one");
  EXPECT_EQ(target.Wait(), 0);
  EXPECT_EQ(demo->ReadLine(kLine), "dragged link") << "the drag out changed the table";
}

TEST_F(ControlsDisplay, TheSliderAndCrossFaderFacesShow) {
  std::optional<Testing::Screenshot> shot;
  // The cross-fader at 0.35: its knob is a square of the fader's height along the groove, the hardware face
  // with the grip picture (light ridges on grey) in its middle; the groove beside it is near black.
  const Frame& fader = frames["fader"];
  const int side = fader.h, knobLeft = fader.x + int((fader.w - fader.h) * 0.35);
  auto light = [&](int x, int y) {
    const Testing::Pixel p = shot->At(geometry.x + x, geometry.y + y);
    return (p.r + p.g + p.b) / 3;
  };
  ASSERT_TRUE(Testing::PollUntil([&] {
    shot = screen->Capture();
    return shot && light(knobLeft + side / 2, fader.y + side / 2) > 60;
  })) << "no knob face where the knob is";
  int ridges = 0;
  for (int x = knobLeft + side / 4, was = 0; x < knobLeft + 3 * side / 4; ++x) {
    const int now = light(x, fader.y + side / 2) > 150;
    ridges += now && !was;
    was = now;
  }
  EXPECT_GE(ridges, 2) << "the centre picture's ridges are missing";
  EXPECT_LT(light(fader.x + fader.w - 40, fader.y + side / 2), 50) << "the groove";
  // The self-labelling slider at 0.6 shows its knob face over the track, lighter than the panel around it
  // at the knob's bottom.
  const Frame& labelled = frames["labelled"];
  const int knobMiddle = labelled.x + int((labelled.w - labelled.h) * 0.6) + labelled.h / 2;
  EXPECT_NE(light(knobMiddle, labelled.y + labelled.h - 4), light(labelled.x + 4, labelled.y + labelled.h - 4));
  EXPECT_TRUE(shot->Crop(geometry.x, geometry.y, geometry.w, geometry.h).WritePNG(CONTROLS_FACES_SCREENSHOT_PATH));
}

}  // namespace

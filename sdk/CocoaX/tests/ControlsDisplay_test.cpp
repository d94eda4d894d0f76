// The kit's controls on a real X display (Xvfb): the sources pop-up opens its menu at a click and the item
// clicked is chosen, and another program (XdndSource, a plain XDND drag source) drags files and text onto the
// drop view, the drag-and-drop table and the link shelf and hears each view's own answer. The window with its
// menu open is kept as a PNG (CONTROLS_SCREENSHOT_PATH), read from the server itself: xwd -root leaves the menu
// black (see ServerScreen).
#include <Testing/PipedProcess.h>
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Frame {
  int x = 0, y = 0, w = 0, h = 0;
};

// The demo on a private X server: its parts' frames and its window.
class ControlsDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    screen.emplace("cocoax-controls");
    ASSERT_TRUE(screen->Ready()) << "Xvfb did not start";
    demo.emplace(CONTROLS_DEMO_PATH);
    ASSERT_EQ(demo->ReadLine(), "ready") << "the demo did not start";
    for (int i = 0; i < 4; ++i) {
      std::istringstream line(demo->ReadLine());
      std::string word, name;
      Frame f;
      line >> word >> name >> f.x >> f.y >> f.w >> f.h;
      ASSERT_EQ(word, "frame");
      frames[name] = f;
    }
    window = screen->FindWindow("^Controls Demo$");
    ASSERT_FALSE(window.empty()) << "no window of the demo";
    ASSERT_TRUE(Testing::PollUntil([&] {
      geometry = screen->Geometry(window);
      return geometry.w == 560 && geometry.h == 440;
    })) << "the window is " << geometry.w << " x " << geometry.h;
  }

  void TearDown() override {
    if (demo) {
      demo->CloseInput();
      EXPECT_EQ(demo->Wait(), 0);
    }
    if (HasFailure() && screen) std::fprintf(stderr, "--- stderr of the tools ---\n%s\n", screen->ErrorLogText().c_str());
  }

  // A point of a part on the screen: its centre, or (dx, dy) from its top left.
  std::pair<int, int> At(const std::string& part, int dx = -1, int dy = -1) {
    const Frame& f = frames[part];
    return {geometry.x + f.x + (dx < 0 ? f.w / 2 : dx), geometry.y + f.y + (dy < 0 ? f.h / 2 : dy)};
  }

  bool Click(std::pair<int, int> p) {
    return screen->Xdotool({"mousemove", std::to_string(p.first), std::to_string(p.second), "click", "1"});
  }

  std::optional<Testing::XvfbScreen> screen;
  std::optional<Testing::PipedProcess> demo;
  std::map<std::string, Frame> frames;
  std::string window;
  Testing::WindowGeometry geometry;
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

}  // namespace

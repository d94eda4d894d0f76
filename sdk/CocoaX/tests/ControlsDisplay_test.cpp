// The kit's controls on a real X display (Xvfb): the sources pop-up opens its menu at a click and the item
// clicked is chosen, and another program (XdndSource, a plain XDND drag source) drops files onto the drop view
// and the drag-and-drop table, or text that neither takes. The window with its menu open is kept as a PNG
// (CONTROLS_SCREENSHOT_PATH).
#include <Testing/PipedProcess.h>
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <fstream>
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
    for (int i = 0; i < 3; ++i) {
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

// The open menu over the screenshot taken before it opened: its rows are where the column at its left edge
// changed; its items' texts are the runs of dark rows within.
struct OpenMenu {
  int top = -1, bottom = -1;
  std::vector<std::pair<int, int>> texts;  // first and last row of each
};

OpenMenu FindMenu(const Testing::Screenshot& before, const Testing::Screenshot& open, int left, int width) {
  OpenMenu menu;
  for (int y = 0; y < open.height; ++y) {
    const Testing::Pixel a = before.At(left + 3, y), b = open.At(left + 3, y);
    if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
    if (menu.top < 0) menu.top = y;
    menu.bottom = y;
  }
  if (menu.top < 0) return menu;
  int gap = 100;
  for (int y = menu.top + 2; y < menu.bottom - 1; ++y) {
    bool ink = false;
    for (int x = left + 20; x < left + width - 20 && !ink; ++x) {
      const Testing::Pixel p = open.At(x, y);
      ink = p.r < 110 && p.g < 110 && p.b < 110;
    }
    if (!ink) {
      ++gap;
      continue;
    }
    if (gap >= 3) menu.texts.push_back({y, y});
    else menu.texts.back().second = y;
    gap = 0;
  }
  return menu;
}

TEST_F(ControlsDisplay, ThePopUpOpensAtAClickAndTheClickedItemIsChosen) {
  const Frame& button = frames["sources"];
  const int left = geometry.x + button.x;
  std::optional<Testing::Screenshot> closed, open;
  ASSERT_TRUE(Testing::PollUntil([&] { return (closed = screen->Capture()).has_value(); }));

  // Opens the menu and finds its items; the last two are CameraA and CameraB.
  auto openMenu = [&](OpenMenu& menu) {
    if (!Click(At("sources"))) return false;
    return Testing::PollUntil([&] {
      open = screen->Capture();
      if (!open) return false;
      menu = FindMenu(*closed, *open, left, button.w);
      return menu.texts.size() >= 3;
    });
  };
  auto middle = [&](const std::pair<int, int>& run) { return std::make_pair(left + 40, (run.first + run.second) / 2); };

  OpenMenu menu;
  const bool opened = openMenu(menu);
  if (!opened && open) open->WritePNG(CONTROLS_SCREENSHOT_PATH);  // what was shown instead
  ASSERT_TRUE(opened) << "the menu did not open (" << menu.texts.size() << " texts, rows " << menu.top << " to "
                      << menu.bottom << ")";
  EXPECT_LE(menu.top, geometry.y + button.y) << "the selected item is not over the button";
  EXPECT_TRUE(open->WritePNG(CONTROLS_SCREENSHOT_PATH));
  ASSERT_TRUE(Click(middle(menu.texts.back())));
  EXPECT_EQ(demo->ReadLine(), "popup CameraB");

  // The pop-up shows its new choice; a click outside the open menu chooses nothing.
  ASSERT_TRUE(Testing::PollUntil([&] {
    closed = screen->Capture();
    return closed && FindMenu(*open, *closed, left, button.w).top >= 0;
  }));
  ASSERT_TRUE(openMenu(menu)) << "the menu did not open again";
  ASSERT_TRUE(Click({geometry.x + 200, geometry.y + 425}));
  ASSERT_TRUE(Testing::PollUntil([&] {
    auto now = screen->Capture();
    return now && FindMenu(*closed, *now, left, button.w).top < 0;
  })) << "the menu did not close";
  ASSERT_TRUE(openMenu(menu)) << "the menu did not open a third time";
  ASSERT_TRUE(Click(middle(menu.texts[menu.texts.size() - 2])));
  EXPECT_EQ(demo->ReadLine(), "popup CameraA") << "the click outside chose something";
}

TEST_F(ControlsDisplay, FilesDroppedFromAnotherProgramReachTheDropViewAndTheTable) {
  const std::string one = (screen->Folder() / "one.mov").string();
  const std::string two = (screen->Folder() / "with space.mov").string();
  std::ofstream(one) << "1";
  std::ofstream(two) << "2";
  // The window's X id, for the source, and a drop of `kind` at a point of a part.
  const std::string id = window;
  auto drag = [&](const std::string& part, int dx, int dy, const std::string& kind) {
    const auto [x, y] = At(part, dx, dy);
    screen->Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    std::vector<std::string> args = {XDND_SOURCE_PATH, id, std::to_string(x), std::to_string(y), kind};
    if (kind == "files") args.insert(args.end(), {one, two});
    return screen->Run(args).value_or("failed");
  };

  // Text is refused by both: neither registered for it.
  EXPECT_EQ(drag("drop", -1, -1, "text"), "refused\n");
  EXPECT_EQ(drag("table", -1, -1, "text"), "refused\n");

  // The drop view takes the first file as its path parameter.
  EXPECT_EQ(drag("drop", -1, -1, "files"), "finished 1\n");
  EXPECT_EQ(demo->ReadLine(), "path " + one) << "the refused drops reached the demo, or this one did not";

  // Dropped above the table's first row, both files become rows there, in order, with file URLs.
  EXPECT_EQ(drag("table", 40, 4, "files"), "finished 1\n");
  const std::string folder = "file://" + screen->Folder().string();
  EXPECT_EQ(demo->ReadLine(), "rows " + folder + "/one.mov " + folder +
                                  "/with%20space.mov https://example.org/one https://example.org/two");
}

}  // namespace

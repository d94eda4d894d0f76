// The kit's views demo on a private X server: clicks (xdotool) on the segmented control switch the shown view
// of the multi-view host, the pop-up's choice does too, and clicks on the retro box's attached cells press,
// toggle and slide them. With LUMIVEX_KIT_VIEWS_SCREENSHOTS naming a folder, the window's pictures are kept
// there as MultiView.png and RetroBox.png.
#include <Testing/PipedProcess.h>
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using Testing::Near;
using Testing::Screenshot;

constexpr int kWidth = 420, kHeight = 330;

// A part of a screenshot.
Screenshot Crop(const Screenshot& shot, int x, int y, int w, int h) {
  Screenshot part;
  part.width = w;
  part.height = h;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const Testing::Pixel p = shot.At(x + i, y + j);
      part.rgb.push_back(uint32_t(std::max(p.r, 0)) << 16 | uint32_t(std::max(p.g, 0)) << 8 | uint32_t(std::max(p.b, 0)));
    }
  return part;
}

class KitViewsDemo : public ::testing::Test {
protected:
  // Reads the demo's lines until `line` (false when its output ended first).
  bool WaitFor(const std::string& line) {
    for (;;) {
      const std::string next = mDemo->ReadLine();
      if (next == line) return true;
      if (next.empty()) return false;
      mLines.push_back(next);
    }
  }

  // Window coordinates of the demo (origin at the bottom left, as the demo lays it out) to the screen's.
  void Click(int x, int y) {
    ASSERT_TRUE(mScreen->Xdotool({"mousemove", std::to_string(mFrame.x + x), std::to_string(mFrame.y + kHeight - y)}));
    ASSERT_TRUE(mScreen->Xdotool({"click", "1"}));
  }

  // The screen once the point (window coordinates, bottom-left origin) shows the colour.
  std::optional<Screenshot> ShotShowing(int x, int y, int r, int g, int b) {
    std::optional<Screenshot> shot;
    Testing::PollUntil([&] {
      shot = mScreen->Capture();
      return shot && Near(shot->At(mFrame.x + x, mFrame.y + kHeight - y), r, g, b, 30);
    });
    return shot;
  }

  void Keep(const std::optional<Screenshot>& shot, const char* name, int x, int y, int w, int h) {
    const char* folder = std::getenv("LUMIVEX_KIT_VIEWS_SCREENSHOTS");
    if (!folder || !shot) return;
    Crop(*shot, mFrame.x + x, mFrame.y + kHeight - (y + h), w, h).WritePNG(std::string(folder) + "/" + name);
  }

  std::optional<Testing::XvfbScreen> mScreen;
  std::optional<Testing::PipedProcess> mDemo;
  Testing::WindowGeometry mFrame;
  std::vector<std::string> mLines;
};

TEST_F(KitViewsDemo, ClicksSwitchViewsAndWorkTheRetroBoxCells) {
  if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  mScreen.emplace("kit-views-demo");
  ASSERT_TRUE(mScreen->Ready()) << "Xvfb did not start";
  mDemo.emplace(KIT_VIEWS_DEMO_PATH);
  ASSERT_TRUE(WaitFor("ready"));
  const std::string window = mScreen->FindWindow("Lumivex Kit Views Demo");
  ASSERT_FALSE(window.empty()) << "no window of the demo";
  ASSERT_TRUE(Testing::PollUntil([&] {
    mFrame = mScreen->Geometry(window);
    return mFrame.w == kWidth && mFrame.h == kHeight;
  })) << "the window is " << mFrame.w << " x " << mFrame.h;

  // The host's placeholder is (10, 10, 400, 145): its middle shows the selected view's colour.
  constexpr int kMidX = 210, kMidY = 82;
  ASSERT_TRUE(ShotShowing(kMidX, kMidY, 38, 89, 217)) << "Camera (blue) is not shown first";

  // Segments of (260 - 8) / 3 = 84 points from x 10, at y 165 ... 189: Camera, Movie, Still.
  Click(10 + 84 + 42, 177);
  ASSERT_TRUE(WaitFor("shown Movie"));
  EXPECT_TRUE(ShotShowing(kMidX, kMidY, 242, 140, 25)) << "Movie (orange) is not shown";

  ASSERT_TRUE(mDemo->WriteLine("popup Still"));
  ASSERT_TRUE(WaitFor("shown Still"));
  EXPECT_TRUE(ShotShowing(kMidX, kMidY, 51, 178, 76)) << "Still (green) is not shown";
  // The segmented control followed the pop-up: Still's segment is selected (the control tint there).
  auto shot = ShotShowing(kMidX, kMidY, 51, 178, 76);
  ASSERT_TRUE(shot);
  EXPECT_FALSE(Near(shot->At(mFrame.x + 10 + 168 + 42, mFrame.y + kHeight - 171), 245, 245, 245, 6));

  Click(10 + 42, 177);
  ASSERT_TRUE(WaitFor("shown Camera"));
  Keep(ShotShowing(kMidX, kMidY, 38, 89, 217), "MultiView.png", 0, 0, kWidth, 195);

  // The retro box (10, 200, 400, 120): cells 2 points below its top edge, from x 4 in the box: push buttons at
  // 4 and 24, the on/off button at 44 (16 x 16), the slider at 64 (80 x 12, ticks 17 points apart from 70).
  Click(10 + 4 + 8, 200 + 110);
  ASSERT_TRUE(WaitFor("pressed 0"));
  Click(10 + 44 + 8, 200 + 110);
  ASSERT_TRUE(WaitFor("toggled 1"));
  Click(10 + 70 + 17 * 3, 200 + 111);
  ASSERT_TRUE(WaitFor("slider 3"));
  // The on/off button shows its orange "on" picture.
  auto box = ShotShowing(10 + 44 + 8, 200 + 110, 242, 153, 25);
  EXPECT_TRUE(box) << "the on/off button does not show its on picture";
  Keep(box, "RetroBox.png", 10, 200, 400, 120);

  mDemo->CloseInput();
  EXPECT_EQ(mDemo->Wait(), 0);
}

}  // namespace

// The GL view demo on a private X server: the screen must show the view's scene where its window is. The
// last screenshot is kept as a PNG when LUMIVEX_GLVIEW_SCREENSHOT names a file.
#include <Testing/PipedProcess.h>
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

namespace {

using Testing::Screenshot;

// GL output is exact but for rounding.
bool Matches(Testing::Pixel p, int r, int g, int b) { return Testing::Near(p, r, g, b, 8); }

// Where the orange right half of the view is on the screen.
Testing::Box FindOrange(const Screenshot& shot) {
  return shot.Bounds([](Testing::Pixel p) { return Matches(p, 230, 120, 20); });
}

TEST(GLViewDemo, TheWindowShowsTheViewsScene) {
  if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  Testing::XvfbScreen screen("glview-demo");
  ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";

  Testing::PipedProcess demo(GLVIEW_DEMO_PATH);
  ASSERT_EQ(demo.ReadLine(), "ready");

  // The view renders 30 frames a second; the display shows them shortly after.
  std::optional<Screenshot> shot;
  Testing::Box orange;
  Testing::PollUntil([&] {
    shot = screen.Capture();
    if (!shot) return false;
    orange = FindOrange(*shot);
    return orange.left >= 0 && orange.Width() == 160 && orange.Height() == 240;
  }, std::chrono::seconds(60));
  if (const char* keep = std::getenv("LUMIVEX_GLVIEW_SCREENSHOT"); keep && shot) shot->WritePNG(keep);
  ASSERT_TRUE(shot.has_value()) << "no screenshot";
  // The right half of the 320 x 240 view is orange; the left half holds the texture's quadrants, its top
  // (blue, white) at the top of the window.
  ASSERT_EQ(orange.Width(), 160) << "orange from x " << orange.left << " to " << orange.right;
  ASSERT_EQ(orange.Height(), 240);
  const int viewLeft = orange.left - 160, top = orange.top;
  EXPECT_TRUE(Matches(shot->At(viewLeft + 40, top + 60), 0, 0, 255));
  EXPECT_TRUE(Matches(shot->At(viewLeft + 120, top + 60), 255, 255, 255));
  EXPECT_TRUE(Matches(shot->At(viewLeft + 40, top + 180), 255, 0, 0));
  EXPECT_TRUE(Matches(shot->At(viewLeft + 120, top + 180), 0, 255, 0));
  demo.CloseInput();
  EXPECT_EQ(demo.Wait(), 0);
}

}  // namespace

// The monitor panel on a private X server: the screen shows the master output's frame in the panel, the
// right way up, with the caption band over its top. The screenshot is kept as MonitorDemo.png beside the
// test program (or where LUMIVEX_MONITOR_SCREENSHOT names).
#include <Testing/PipedProcess.h>
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using Testing::Pixel;
using Testing::Screenshot;

// Within the tolerance of the scaled, filtered picture.
bool Close(Pixel p, int r, int g, int b) { return Testing::Near(p, r, g, b, 40); }

// The part of the red quadrant that the caption band leaves untinted.
Testing::Box FindRed(const Screenshot& shot) {
  return shot.Bounds([](Pixel p) { return Close(p, 255, 0, 0); });
}

TEST(MonitorDemo, ThePanelShowsTheMasterFrameUprightUnderItsCaption) {
  if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  Testing::XvfbScreen screen("monitor-demo");
  ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";

  Testing::PipedProcess demo(MONITOR_DEMO_PATH);
  ASSERT_EQ(demo.ReadLine(), "ready");

  std::optional<Screenshot> shot;
  Testing::Box red;
  Testing::PollUntil([&] {
    shot = screen.Capture();
    if (!shot) return false;
    red = FindRed(*shot);
    return red.left >= 0 && std::abs(red.Width() - 160) <= 2;
  });
  const char* keep = std::getenv("LUMIVEX_MONITOR_SCREENSHOT");
  if (shot) shot->WritePNG(keep ? keep : "MonitorDemo.png");
  ASSERT_TRUE(shot.has_value()) << "no screenshot";
  // The 320 x 240 view: quadrants of 160 x 120, red top left; the caption tints the top 36 rows.
  ASSERT_NEAR(red.Width(), 160, 2) << "red from x " << red.left << " to " << red.right;
  ASSERT_NEAR(red.Height(), 120 - 36, 3);
  EXPECT_TRUE(Close(shot->At(red.right + 80, red.bottom - 20), 0, 255, 0));
  EXPECT_TRUE(Close(shot->At(red.left + 80, red.bottom + 60), 0, 0, 255));
  EXPECT_TRUE(Close(shot->At(red.right + 80, red.bottom + 60), 255, 255, 255));
  const Pixel band = shot->At(red.left + 4, red.top - 10);
  EXPECT_FALSE(Close(band, 255, 0, 0)) << band.r << " " << band.g << " " << band.b;
  EXPECT_GT(band.b, 20);
  demo.CloseInput();
  EXPECT_EQ(demo.Wait(), 0);
}

}  // namespace

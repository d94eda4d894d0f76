// The title design's parts on a real X display (Xvfb): the demo program shows a title colour well, the
// title text view with its ruler and a camera frame with its title band; a screenshot must show the well's
// half-transparent blue over its checks, the ruler with its centre button lit, the red title centred in
// the view, the frame's blue band with the camera's title in it, and the colour panel. The screenshot is
// kept as a PNG (TITLES_SCREENSHOT_PATH) for a look at what was shown.
#include <Testing/PipedProcess.h>
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {
using Testing::Pixel;
using Testing::PollUntil;
using Testing::Screenshot;
}  // namespace

TEST(TitleDesignScreenshot, TheWellTheRulerAndTheCentredTitleAreOnTheScreen) {
  if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  Testing::XvfbScreen screen("title-design");
  ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";

  Testing::PipedProcess demo(TITLE_DESIGN_DEMO_PATH);  // ends when its input closes
  ASSERT_EQ(demo.ReadLine(), "ready") << "the demo did not start";

  const std::string window = screen.FindWindow("Lumivex Title Design");
  ASSERT_FALSE(window.empty()) << "no window of the demo";
  EXPECT_FALSE(screen.FindWindow("Colors").empty()) << "the colour panel is not shown";
  Testing::WindowGeometry g;
  ASSERT_TRUE(PollUntil([&] {
    g = screen.Geometry(window);
    return g.w == 760 && g.h == 300;
  })) << "the window is " << g.w << " x " << g.h;

  // Window coordinates from the top left: the well's swatch is (24, 20)-(96, 56); the text view spans rows
  // 80 to 280, its ruler the first 22 of them; the centre button lies at x 50..72.
  std::optional<Screenshot> shot;
  auto at = [&](int x, int y) { return shot->At(g.x + x, g.y + y); };
  int left = 1000, right = -1;
  auto read = [&] {
    shot = screen.Capture();
    if (!shot) return false;
    left = 1000, right = -1;
    for (int y = 102; y < 280; ++y)
      for (int x = 20; x < 460; ++x) {
        const Pixel p = at(x, y);
        if (p.r > 180 && p.g < 90 && p.b < 90) left = std::min(left, x), right = std::max(right, x);
      }
    return right > left;
  };
  ASSERT_TRUE(PollUntil(read)) << "no red title in the text view";
  shot->WritePNG(TITLES_SCREENSHOT_PATH);

  EXPECT_NEAR((left + right) / 2.0, 240, 16) << left << ".." << right;
  EXPECT_GT(right - left, 120);
  // Blue at half opacity over the well's checks: both kinds of check show through.
  bool lighter = false, darker = false;
  for (int x = 26; x < 94; ++x) {
    const Pixel p = at(x, 30);
    EXPECT_GT(p.b - p.r, 70) << x;
    lighter |= p.r > 110;
    darker |= p.r < 100;
  }
  EXPECT_TRUE(lighter && darker) << "the checks do not show through";
  const Pixel ruler = at(320, 90), lit = at(52, 85);
  EXPECT_NEAR(ruler.r, 236, 12);
  EXPECT_NEAR(ruler.b, 236, 12);
  EXPECT_GT(lit.b, lit.r + 80) << "the centre button is not lit";
  // The frame (window x 490..746, rows 68..260): grey above its bottom third, the blue band below with red
  // letters in it.
  const Pixel grey = at(600, 100), band = at(495, 250);
  EXPECT_NEAR(grey.r, grey.b, 10);
  EXPECT_GT(band.b, band.r + 40);
  int red = 0;
  for (int y = 196; y < 260; ++y)
    for (int x = 490; x < 746; ++x) red += at(x, y).r > at(x, y).b + 40;
  EXPECT_GT(red, 50) << "no title in the frame's band";
}

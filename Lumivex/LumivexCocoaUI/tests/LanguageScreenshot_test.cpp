// Language switching on a real X display (Xvfb): the demo's window title and button follow the selected
// language and come back with the defaults. The German screenshot is kept as a PNG
// (LANGUAGE_SCREENSHOT_PATH) for a look at what was shown.
#include <Testing/PipedProcess.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The button's face (window x 40..320, rows 50..110 from the top), one value per pixel.
std::vector<uint32_t> ButtonPixels(const Testing::Screenshot& shot, const Testing::WindowGeometry& g) {
  std::vector<uint32_t> pixels;
  for (int y = 50; y < 110; ++y)
    for (int x = 40; x < 320; ++x) {
      const Testing::Pixel p = shot.At(g.x + x, g.y + y);
      pixels.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b));
    }
  return pixels;
}

}  // namespace

TEST(LanguageScreenshot, TheWindowsTextsSwitchLanguageAndBack) {
  if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  Testing::XvfbScreen screen("language-demo");
  ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
  // The demo saves its language when it ends: a run left in German must not start the next one in German.
  Testing::TemporaryFolder library;
  Testing::ScopedEnvironment userLibrary("LUMIVEX_USER_LIBRARY", library.path().c_str());
  Testing::PipedProcess demo(LANGUAGE_DEMO_PATH);
  ASSERT_EQ(demo.ReadLine(), "ready") << "the demo did not start";

  const std::string english = screen.FindWindow("^Language Demo$");
  ASSERT_FALSE(english.empty()) << "no window titled in English";
  const Testing::WindowGeometry g = screen.Geometry(english);
  std::optional<Testing::Screenshot> before;
  ASSERT_TRUE(Testing::PollUntil([&] { return (before = screen.Capture()).has_value(); }));

  ASSERT_TRUE(demo.Write("next\n"));
  ASSERT_EQ(demo.ReadLine(), "Deutsch");
  EXPECT_EQ(screen.FindWindow("^Sprachdemo$"), english) << "the window's title did not follow";
  std::optional<Testing::Screenshot> german;
  ASSERT_TRUE(Testing::PollUntil([&] {
    german = screen.Capture();
    return german && ButtonPixels(*german, g) != ButtonPixels(*before, g);
  })) << "the button's text did not change";
  german->WritePNG(LANGUAGE_SCREENSHOT_PATH);

  ASSERT_TRUE(demo.Write("next\n"));
  ASSERT_EQ(demo.ReadLine(), "English (US)");
  EXPECT_EQ(screen.FindWindow("^Language Demo$"), english) << "the defaults did not come back";
  demo.CloseInput();
  EXPECT_EQ(demo.Wait(), 0);
}

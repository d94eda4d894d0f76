// The panels of the application on a real X display (Xvfb): each comes to the front drawn, and its picture
// is kept (LUMIVEX_PANELS_SCREENSHOTS/PlugInsPanel.png, LanguagePanel.png, PreferencesPanel.png,
// LevelsPanel.png).
#include <Testing/PipedProcess.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace {

// The window's part of the screen.
Testing::Screenshot Crop(const Testing::Screenshot& shot, const Testing::WindowGeometry& g) {
  Testing::Screenshot part;
  part.width = g.w;
  part.height = g.h;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) {
      const Testing::Pixel p = shot.At(g.x + x, g.y + y);
      part.rgb.push_back(p.r < 0 ? 0 : uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b));
    }
  return part;
}

size_t Colours(const Testing::Screenshot& shot) {
  return std::set<uint32_t>(shot.rgb.begin(), shot.rgb.end()).size();
}

TEST(PanelsScreenshot, TheApplicationsPanelsOnADisplay) {
  if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  Testing::XvfbScreen screen("lumivex-panels");
  ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
  Testing::TemporaryFolder sandbox("lumivex-panels-sandbox");
  const std::string stem = "LumivexPanels_" + std::to_string(getpid());
  Testing::ScopedEnvironment user("LUMIVEX_USER_LIBRARY", (sandbox.path() / "user").c_str());
  Testing::ScopedEnvironment local("LUMIVEX_LOCAL_LIBRARY", (sandbox.path() / "local").c_str());
  Testing::ScopedEnvironment system("LUMIVEX_SYSTEM_LIBRARY", (sandbox.path() / "system").c_str());
  Testing::ScopedEnvironment camera("LUMIVEX_SHARED_CAMERA_FOLDER", sandbox.path().c_str());
  Testing::ScopedEnvironment semaphores("LUMIVEX_SHARED_CAMERA_SEMAPHORES", stem.c_str());
  Testing::ScopedEnvironment surfaces("LUMIVEX_IOSURFACE_DIR", (sandbox.path() / "io").c_str());
  struct Panel {
    const char* which;
    const char* title;
    const char* png;
  };
  for (const Panel panel : {Panel{"plugins", "^Plug-ins$", "PlugInsPanel.png"},
                            Panel{"language", "^Interface Language$", "LanguagePanel.png"},
                            Panel{"preferences", "^Lumivex Preferences$", "PreferencesPanel.png"},
                            Panel{"levels", "^Camera Levels$", "LevelsPanel.png"}}) {
    SCOPED_TRACE(panel.title);
    Testing::PipedProcess demo(LUMIVEX_PANELS_DEMO, {panel.which});
    ASSERT_EQ(demo.ReadLine(), "ready") << "the demo did not start";
    const std::string window = screen.FindWindow(panel.title);
    ASSERT_FALSE(window.empty()) << "no window";
    const Testing::WindowGeometry g = screen.Geometry(window);
    EXPECT_GE(g.w, 500);
    std::optional<Testing::Screenshot> part;
    // Drawn: texts, buttons and tables make many colours, a blank window few.
    const bool drawn = Testing::PollUntil([&] {
      auto shot = screen.Capture();
      if (!shot) return false;
      part = Crop(*shot, g);
      return Colours(*part) > 16;
    }, std::chrono::seconds(30));
    ASSERT_TRUE(part);
    EXPECT_TRUE(part->WritePNG(std::string(LUMIVEX_PANELS_SCREENSHOTS) + "/" + panel.png));
    EXPECT_TRUE(drawn) << "the panel was not drawn: " << Colours(*part) << " colours at " << g.x << "," << g.y << " "
                       << g.w << "x" << g.h;
    if (std::string(panel.which) == "levels") {
      // With no camera state yet, each histogram shows only its ground: the panel's background, not a hole
      // through the window (black on a server without a compositor). Beside them lies the background.
      const Testing::Pixel ground = part->At(496, 75), histogram = part->At(250, 150 - 102);
      EXPECT_LE(std::abs(histogram.r - ground.r) + std::abs(histogram.g - ground.g) + std::abs(histogram.b - ground.b), 6)
          << histogram.r << "," << histogram.g << "," << histogram.b << " on " << ground.r << "," << ground.g << ","
          << ground.b;
    }
    demo.CloseInput();
    EXPECT_EQ(demo.Wait(), 0);
  }
  for (int n = 0; n < 2; ++n) sem_unlink((stem + "_" + std::to_string(n)).c_str());
}

}  // namespace

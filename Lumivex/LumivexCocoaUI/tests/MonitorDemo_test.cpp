// The monitor panel on a private X server: the screen shows the master output's frame in the panel, the
// right way up, with the caption band over its top. The screenshot is kept as MonitorDemo.png beside the
// test program (or where LUMIVEX_MONITOR_SCREENSHOT names).
#include <Testing/PipedProcess.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/XvfbDisplay.h>
#include <Testing/XwdScreenshot.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

namespace {

using RGB = Testing::ScreenPixel;
using Screenshot = Testing::XwdScreenshot;

bool Near(RGB p, int r, int g, int b) { return std::abs(p.r - r) <= 40 && std::abs(p.g - g) <= 40 && std::abs(p.b - b) <= 40; }

// The part of the red quadrant that the caption band leaves untinted.
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
};
Box FindRed(const Screenshot& shot) {
  Box box;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (Near(shot.At(x, y), 255, 0, 0)) {
        if (box.left < 0 || x < box.left) box.left = x;
        if (box.top < 0) box.top = y;
        box.right = std::max(box.right, x);
        box.bottom = y;
      }
  return box;
}

TEST(MonitorDemo, ThePanelShowsTheMasterFrameUprightUnderItsCaption) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  if (::access("/usr/bin/xwd", X_OK) != 0) GTEST_SKIP() << "xwd is not installed (Debian package x11-apps)";
  Testing::TemporaryFolder folder("monitor-demo");
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
  Testing::ScopedEnvironment platform("QT_QPA_PLATFORM", "xcb");
  Testing::ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
  Testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder.path().c_str());

  Testing::PipedProcess demo(MONITOR_DEMO_PATH);
  ASSERT_EQ(demo.ReadLine(), "ready");

  const std::string dump = (folder.path() / "screen.xwd").string();
  const std::string command = "/usr/bin/xwd -root -silent -out '" + dump + "'";
  std::optional<Screenshot> shot;
  Box red;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (std::system(command.c_str()) == 0) shot = Screenshot::Read(dump);
    if (shot) {
      red = FindRed(*shot);
      if (red.left >= 0 && std::abs(red.right - red.left + 1 - 160) <= 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const char* keep = std::getenv("LUMIVEX_MONITOR_SCREENSHOT");
  if (shot) shot->WritePNG(keep ? keep : "MonitorDemo.png");
  ASSERT_TRUE(shot.has_value()) << "no screenshot";
  // The 320 x 240 view: quadrants of 160 x 120, red top left; the caption tints the top 36 rows.
  ASSERT_NEAR(red.right - red.left + 1, 160, 2) << "red from x " << red.left << " to " << red.right;
  ASSERT_NEAR(red.bottom - red.top + 1, 120 - 36, 3);
  EXPECT_TRUE(Near(shot->At(red.right + 80, red.bottom - 20), 0, 255, 0));
  EXPECT_TRUE(Near(shot->At(red.left + 80, red.bottom + 60), 0, 0, 255));
  EXPECT_TRUE(Near(shot->At(red.right + 80, red.bottom + 60), 255, 255, 255));
  const RGB band = shot->At(red.left + 4, red.top - 10);
  EXPECT_FALSE(Near(band, 255, 0, 0)) << band.r << " " << band.g << " " << band.b;
  EXPECT_GT(band.b, 20);
  demo.CloseInput();
  EXPECT_EQ(demo.Wait(), 0);
}

}  // namespace

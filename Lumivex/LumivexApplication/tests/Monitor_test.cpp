// The monitor of the running application: Lumivex.app, started headless in a sandbox, broadcasts every master
// frame as a global surface while camera connections are allowed, and none while they are not. The clients are
// separate processes: one speaks only the UDP datagrams and reads the centre pixel of each announced surface,
// one is a Mach client. On a private X server the monitor panel shows the mix; its screenshot is kept
// (LUMIVEX_MONITOR_APP_SCREENSHOT names the PNG, by default MonitorApp.png here).
#include "ApplicationSandbox.h"

#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kServiceName = "com.q-u-o-r-v-e-l.Lumivex.IOSurfaceSharing";

// What a client saw of one announced surface: its id, the time it was announced at (ns), a pixel and (from
// the UDP client) the mean of the middle row, each as B G R A bytes in a little-endian number.
struct Announcement {
  uint32_t surfaceID = 0;
  uint64_t time = 0;
  uint32_t pixel = 0;
  uint32_t row = 0;
  int r() const { return int(row >> 16) & 255; }
  int g() const { return int(row >> 8) & 255; }
  int b() const { return int(row) & 255; }
};

// A client's "frame" lines until it prints "done" (or ends).
std::vector<Announcement> ReadAnnouncements(Testing::PipedProcess& client) {
  std::vector<Announcement> seen;
  for (std::string line = client.ReadLine(); !line.empty() && line != "done"; line = client.ReadLine()) {
    std::istringstream in(line);
    std::string word;
    Announcement a;
    if (in >> word && word == "frame" && in >> a.surfaceID >> a.time >> a.pixel) {
      in >> a.row;
      seen.push_back(a);
    }
  }
  return seen;
}

// Announcements a second, from the times they carry.
double Rate(const std::vector<Announcement>& seen) {
  if (seen.size() < 2) return 0;
  return double(seen.size() - 1) / (double(seen.back().time - seen.front().time) * 1e-9);
}

bool IsRed(int r, int g, int b) { return r > 180 && g < 80 && b < 80; }

// The application's world in one temporary folder (ApplicationSandbox.h).
class MonitorApp : public ::testing::Test {
protected:
  // `Lumivex FILE` while the application runs: YES when the running one opened it.
  bool Hand(const std::string& name, const std::string& text = {}) {
    if (!text.empty()) std::ofstream(mSandbox.root() / name) << text;
    return mSandbox.Hand({name});
  }

  // The service is published once launching has finished: a Mach client registers, and for `seconds`
  // counts what it is sent.
  std::vector<Announcement> MachClient(int frames, double seconds, bool* registered) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
      Testing::PipedProcess mach(IOSURFACE_MACH_SERVER_TEST_PEER,
                                 {"client", kServiceName, "monitor", std::to_string(frames), std::to_string(seconds)});
      if (mach.ReadLine().rfind("index ", 0) == 0) {
        *registered = true;
        return ReadAnnouncements(mach);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    *registered = false;
    return {};
  }

  std::vector<Announcement> UDPClient(int frames, double seconds) {
    Testing::PipedProcess udp(MONITOR_UDP_CLIENT, {std::to_string(frames), std::to_string(seconds)});
    EXPECT_EQ(udp.ReadLine(), "ready");
    return ReadAnnouncements(udp);
  }

  void StoreAllowConnections(bool allow) {
    fs::create_directories(mSandbox.Preferences().parent_path());
    std::ofstream(mSandbox.Preferences())
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
           "  <key>_mixController_AB-&gt;_allowCameraConnections</key><integer>"
        << (allow ? 1 : 0) << "</integer>\n</dict>\n</plist>\n";
  }

  static int Quit(Testing::PipedProcess& app) {
    app.Signal(SIGTERM);
    return app.Wait();
  }

  apptest::ApplicationSandbox mSandbox{"lumivex-monitor-app"};
};

TEST_F(MonitorApp, EveryMasterFrameIsAnnouncedOverUDPAndMachAndItsSurfaceShowsTheMix) {
  apptest::WriteRedPDF(mSandbox.root() / "red.pdf");
  Testing::PipedProcess app(LUMIVEX_APP);
  ASSERT_NE(app.ReadLine().find("running headless"), std::string::npos);
  bool registered = false;
  const std::vector<Announcement> mach = MachClient(45, 20, &registered);
  ASSERT_TRUE(registered) << "the monitor's Mach service was not published";

  // Camera A shows the red picture, the fader shows camera A alone.
  ASSERT_TRUE(Hand("red.pdf"));
  ASSERT_TRUE(Hand("fader-0.txt", "mixer.fade.slider=0;"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<Announcement> red = UDPClient(45, 20);
  ASSERT_TRUE(Hand("fader-1.txt", "mixer.fade.slider=1;"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<Announcement> synthetic = UDPClient(10, 20);
  EXPECT_EQ(Quit(app), 0);

  // At the master rate: far more often than the one-second refresh, never more often than the master
  // frames (30 a second). How close to 30 a loaded machine and a sanitised build come is the benchmark's
  // business, not this test's.
  for (const auto* seen : {&mach, &red}) {
    ASSERT_EQ(seen->size(), 45u);
    const double rate = Rate(*seen);
    std::printf("announcements a second: %.1f\n", rate);
    EXPECT_GT(rate, 3);
    EXPECT_LT(rate, 35);
  }
  // Three surfaces of a ring, in turn.
  std::vector<uint32_t> ids;
  for (const Announcement& a : red) ids.push_back(a.surfaceID);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.size(), 3u);
  // The surfaces show the mix: camera A's red, then camera B's colour bars (their middle row is no longer
  // red on average).
  const Announcement& last = red.back();
  EXPECT_TRUE(IsRed(last.r(), last.g(), last.b())) << last.r() << " " << last.g() << " " << last.b();
  ASSERT_FALSE(synthetic.empty());
  const Announcement& b = synthetic.back();
  EXPECT_FALSE(IsRed(b.r(), b.g(), b.b())) << b.r() << " " << b.g() << " " << b.b();
}

TEST_F(MonitorApp, WithConnectionsNotAllowedNothingIsAnnounced) {
  StoreAllowConnections(false);
  Testing::PipedProcess app(LUMIVEX_APP);
  ASSERT_NE(app.ReadLine().find("running headless"), std::string::npos);
  bool registered = false;
  // Launching has finished (the service is there), yet no frame comes over Mach or UDP.
  const std::vector<Announcement> mach = MachClient(1, 3, &registered);
  ASSERT_TRUE(registered) << "the monitor's Mach service was not published";
  EXPECT_TRUE(mach.empty()) << mach.size();
  EXPECT_TRUE(UDPClient(1, 3).empty());
  EXPECT_EQ(Quit(app), 0);
}

TEST_F(MonitorApp, OnADesktopTheMonitorPanelShowsTheMix) {
  if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  Testing::XvfbScreen screen("lumivex-monitor-screen");
  ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
  apptest::WriteRedPDF(mSandbox.root() / "red.pdf");
  Testing::PipedProcess app(LUMIVEX_APP);
  bool registered = false;
  MachClient(1, 1, &registered);
  ASSERT_TRUE(registered);
  ASSERT_TRUE(Hand("red.pdf"));
  ASSERT_TRUE(Hand("fader-0.txt", "mixer.fade.slider=0;"));

  const std::string window = screen.FindWindow("^Lumivex Monitor$");
  ASSERT_FALSE(window.empty()) << "no monitor panel on the screen";
  // No window manager: the main window, mapped later, lies over the panel until the panel is raised.
  ASSERT_TRUE(screen.Xdotool({"windowraise", window}));
  const Testing::WindowGeometry panel = screen.Geometry(window);

  // The monitor view: 320 x 240 at 10, 10 from the panel's top left. Once it shows the red picture (under
  // the caption band, over the camera's title band), the screen is kept.
  std::optional<Testing::Screenshot> shot;
  int red = 0;
  Testing::PollUntil([&] {
    screen.Xdotool({"windowraise", window});
    shot = screen.Capture();
    if (!shot) return false;
    red = 0;
    for (int y = panel.y + 10; y < panel.y + 250; ++y)
      for (int x = panel.x + 10; x < panel.x + 330; ++x) {
        const Testing::Pixel p = shot->At(x, y);
        red += IsRed(p.r, p.g, p.b);
      }
    return red >= 320 * 80;
  });
  const char* keep = std::getenv("LUMIVEX_MONITOR_APP_SCREENSHOT");
  if (shot) shot->WritePNG(keep ? keep : "MonitorApp.png");
  ASSERT_TRUE(shot.has_value()) << "no screenshot";
  EXPECT_GE(red, 320 * 80) << "red pixels in the monitor view";
  EXPECT_EQ(Quit(app), 0);
}

}  // namespace

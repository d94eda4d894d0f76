// The monitor of the running application: Lumivex.app, started headless in a sandbox, broadcasts every master
// frame as a global surface while camera connections are allowed, and none while they are not. The clients are
// separate processes: one speaks only the UDP datagrams and reads the centre pixel of each announced surface,
// one is a Mach client; each checks that the server it reached is the application's. A UDP port held by another
// program is reported once and taken when it frees; hostile Mach clients (idle connections, a flood of
// check-ins, many answering clients) neither stop the frames nor keep quitting from saving the settings. On a
// private X server the monitor panel shows the mix, and says when the port is taken; the screenshots are kept
// (LUMIVEX_MONITOR_APP_SCREENSHOT and LUMIVEX_MONITOR_PORT_SCREENSHOT name the PNGs, by default MonitorApp.png
// and MonitorPortTaken.png here).
#include "ApplicationSandbox.h"

#include <Testing/CapturedOutput.h>
#include <Testing/SocketOwner.h>
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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

// The longest time between two announcements, in seconds.
double LongestGap(const std::vector<Announcement>& seen) {
  double longest = 0;
  for (size_t i = 1; i < seen.size(); ++i) longest = std::max(longest, double(seen[i].time - seen[i - 1].time) * 1e-9);
  return longest;
}

bool IsRed(int r, int g, int b) { return r > 180 && g < 80 && b < 80; }

// How many times `text` occurs in `log`.
size_t Occurrences(const std::string& log, const std::string& text) {
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

size_t OpenDescriptorsOf(pid_t pid) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++count;
  return count;
}

// Another program holding the loopback protocol's server port (127.0.0.1:30200) while it lives.
class PortSquatter {
public:
  PortSquatter() {
    mSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(30200);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    mBound = ::bind(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~PortSquatter() { Leave(); }
  bool Bound() const { return mBound; }
  void Leave() {
    if (mSocket >= 0) ::close(mSocket);
    mSocket = -1;
  }

private:
  int mSocket = -1;
  bool mBound = false;
};

// The descriptor limit the processes started meanwhile inherit.
class ScopedDescriptorLimit {
public:
  explicit ScopedDescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &mSaved);
    rlimit limit = mSaved;
    limit.rlim_cur = std::min(soft, mSaved.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &mSaved); }

private:
  rlimit mSaved{};
};

// A client process of the Mach service; it says which process serves the service it reached.
class MachPeer : public Testing::PipedProcess {
public:
  explicit MachPeer(std::vector<std::string> arguments)
      : PipedProcess(IOSURFACE_MACH_SERVER_TEST_PEER, std::move(arguments)) {}
  // True when it reached the service of process `server`; false when it found no service (yet).
  bool ReachedServiceOf(pid_t server) {
    const std::string line = ReadLine();
    if (line.empty()) return false;
    EXPECT_EQ(line, "server " + std::to_string(server)) << "the client reached another process's service";
    return true;
  }
};

// The application's world in one temporary folder (ApplicationSandbox.h).
class MonitorApp : public ::testing::Test {
protected:
  // `Lumivex FILE` while the application runs: YES when the running one opened it.
  bool Hand(const std::string& name, const std::string& text = {}) {
    if (!text.empty()) std::ofstream(mSandbox.root() / name) << text;
    return mSandbox.Hand({name});
  }

  // The service is published once launching has finished: a Mach client registers with the application's
  // service, and for `seconds` counts what it is sent.
  std::vector<Announcement> MachClient(const Testing::PipedProcess& app, int frames, double seconds,
                                       bool* registered) {
    // A sanitised application on a desktop, beside other tests on a loaded machine, may take minutes to launch.
    const auto end = Clock::now() + std::chrono::seconds(150);
    while (Clock::now() < end) {
      MachPeer mach({"client", kServiceName, "monitor", std::to_string(frames), std::to_string(seconds)});
      if (mach.ReachedServiceOf(app.Pid()) && mach.ReadLine().rfind("index ", 0) == 0) {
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
  const std::vector<Announcement> mach = MachClient(app, 45, 90, &registered);
  ASSERT_TRUE(registered) << "the monitor's Mach service was not published";

  // Camera A shows the red picture, the fader shows camera A alone.
  ASSERT_TRUE(Hand("red.pdf"));
  ASSERT_TRUE(Hand("fader-0.txt", "mixer.fade.slider=0;"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<Announcement> red = UDPClient(45, 90);
  ASSERT_TRUE(Hand("fader-1.txt", "mixer.fade.slider=1;"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<Announcement> synthetic = UDPClient(10, 90);
  EXPECT_TRUE(Testing::HoldsUDPPort(app.Pid(), 30200)) << "the UDP client heard another process's server";
  EXPECT_EQ(Quit(app), 0);

  // At the master rate: more often than the one-second refresh alone would announce, never more often than
  // the master frames (30 a second). How close to 30 a loaded machine and a sanitised build come (a sanitised
  // mixer beside other tests may make two or three frames a second) is the benchmark's business, not this
  // test's.
  for (const auto* seen : {&mach, &red}) {
    ASSERT_EQ(seen->size(), 45u);
    const double rate = Rate(*seen);
    std::printf("announcements a second: %.1f\n", rate);
    EXPECT_GT(rate, 1.5);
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
  const std::vector<Announcement> mach = MachClient(app, 1, 3, &registered);
  ASSERT_TRUE(registered) << "the monitor's Mach service was not published";
  EXPECT_TRUE(mach.empty()) << mach.size();
  EXPECT_TRUE(UDPClient(1, 3).empty());
  EXPECT_TRUE(Testing::HoldsUDPPort(app.Pid(), 30200)) << "the silence was another process's";
  EXPECT_EQ(Quit(app), 0);
}

TEST_F(MonitorApp, OnADesktopTheMonitorPanelShowsTheMix) {
  if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  Testing::XvfbScreen screen("lumivex-monitor-screen");
  ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
  apptest::WriteRedPDF(mSandbox.root() / "red.pdf");
  Testing::PipedProcess app(LUMIVEX_APP);
  bool registered = false;
  MachClient(app, 1, 1, &registered);
  ASSERT_TRUE(registered);
  ASSERT_TRUE(Hand("red.pdf"));
  ASSERT_TRUE(Hand("fader-0.txt", "mixer.fade.slider=0;"));

  const std::string window = screen.FindWindow("^Lumivex Monitor$");
  ASSERT_FALSE(window.empty()) << "no monitor panel on the screen";
  // No window manager: the main window, mapped later, lies over the panel until the panel is raised.
  ASSERT_TRUE(screen.Xdotool({"windowraise", window}));
  const Testing::WindowGeometry panel = screen.Geometry(window);

  // The monitor view: 320 x 240 at 10, 30 from the panel's top left (under the sharing status line). Once it
  // shows the red picture (under the caption band, over the camera's title band), the screen is kept.
  std::optional<Testing::Screenshot> shot;
  int red = 0;
  Testing::PollUntil([&] {
    screen.Xdotool({"windowraise", window});
    shot = screen.Capture();
    if (!shot) return false;
    red = 0;
    for (int y = panel.y + 30; y < panel.y + 270; ++y)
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

// Another program holds UDP port 30200 before the application starts: the application says so once in its log
// (and on the monitor panel, see below), announces nothing over UDP meanwhile, tries the port again at every
// frame, and once the port is free it takes it and announces every frame.
TEST_F(MonitorApp, APortTakenBeforeLaunchIsReportedOnceAndTakenWhenItFrees) {
  PortSquatter squatter;
  ASSERT_TRUE(squatter.Bound());
  Testing::CapturedOutput log(STDERR_FILENO);
  Testing::PipedProcess app(LUMIVEX_APP);
  ASSERT_NE(app.ReadLine().find("running headless"), std::string::npos);
  bool registered = false;
  const std::vector<Announcement> mach = MachClient(app, 10, 20, &registered);
  ASSERT_TRUE(registered);
  EXPECT_EQ(mach.size(), 10u) << "the Mach service announces whatever the UDP port";
  EXPECT_FALSE(Testing::HoldsUDPPort(app.Pid(), 30200));

  squatter.Leave();
  const std::vector<Announcement> udp = UDPClient(30, 30);
  EXPECT_EQ(udp.size(), 30u);
  EXPECT_TRUE(Testing::HoldsUDPPort(app.Pid(), 30200));
  EXPECT_EQ(Quit(app), 0);
  const std::string text = log.Text();
  EXPECT_EQ(Occurrences(text, "UDP port 30200 of 127.0.0.1 cannot be bound"), 1u) << text;
  EXPECT_EQ(Occurrences(text, "UDP port 30200 of 127.0.0.1 is free again"), 1u) << text;
}

// The Mach service is any local process's to reach. Over a thousand connections that never send anything, a
// flood of ten thousand check-ins and a hundred clients that answer every frame: the frames go on being
// announced, the application's descriptors stay well within the usual limit of 1,024, and quitting (with the
// connections still open) saves the settings.
TEST_F(MonitorApp, HostileMachClientsStopNeitherTheFramesNorTheSavingOfSettings) {
  Testing::CapturedOutput log(STDERR_FILENO);
  std::optional<Testing::PipedProcess> app;
  {
    ScopedDescriptorLimit usual(1024);
    app.emplace(LUMIVEX_APP);
  }
  ASSERT_NE(app->ReadLine().find("running headless"), std::string::npos);
  bool registered = false;
  MachClient(*app, 1, 20, &registered);
  ASSERT_TRUE(registered) << "the monitor's Mach service was not published";

  MachPeer crowd({"crowd", kServiceName, "1100"});
  ASSERT_TRUE(crowd.ReachedServiceOf(app->Pid()));
  EXPECT_EQ(crowd.ReadLine(), "connected");
  MachPeer answering({"answering", kServiceName, "100"});
  ASSERT_TRUE(answering.ReachedServiceOf(app->Pid()));
  int answeringAccepted = -1, answeringRefused = -1;
  const std::string answered = answering.ReadLine();
  EXPECT_EQ(std::sscanf(answered.c_str(), "accepted %d refused %d", &answeringAccepted, &answeringRefused), 2);
  MachPeer flood({"flood", kServiceName, "10000"});
  ASSERT_TRUE(flood.ReachedServiceOf(app->Pid()));

  // While the flood goes on the frames keep coming (how fast, beside how fast without hostile clients, is
  // measured by bench/FramePublish_bench).
  const std::vector<Announcement> udp = UDPClient(60, 120);
  ASSERT_EQ(udp.size(), 60u);
  std::printf("announcements a second: %.1f, longest gap %.3f s\n", Rate(udp), LongestGap(udp));
  EXPECT_LT(LongestGap(udp), 5.0);
  EXPECT_TRUE(Testing::HoldsUDPPort(app->Pid(), 30200));
  int floodAccepted = -1, floodRefused = -1;
  EXPECT_EQ(std::sscanf(flood.ReadLine().c_str(), "accepted %d refused %d", &floodAccepted, &floodRefused), 2);
  std::printf("answering clients accepted %d refused %d; flood accepted %d refused %d\n", answeringAccepted,
              answeringRefused, floodAccepted, floodRefused);
  // The monitor's client may not have been found gone yet; the flood's never-answering clients may take
  // each other's places, never an answering client's.
  EXPECT_GE(answeringAccepted, 15);
  EXPECT_LE(answeringAccepted, 16);
  EXPECT_EQ(floodAccepted + floodRefused, 10000);
  // The answering clients are served.
  long frames = 0;
  for (int second = 0; second < 10 && frames == 0; ++second)
    std::sscanf(answering.ReadLine().c_str(), "frames %ld", &frames);
  EXPECT_GT(frames, 0);
  const size_t descriptors = OpenDescriptorsOf(app->Pid());
  std::printf("the application holds %zu descriptors\n", descriptors);
  EXPECT_LT(descriptors, 700u);

  const int quit = Quit(*app);
  const std::string text = log.Text();
  EXPECT_EQ(quit, 0) << text;
  EXPECT_GE(Occurrences(text, "check-ins are refused"), 1u) << text;
  EXPECT_LE(Occurrences(text, "check-ins are refused"), 2u) << text;
  std::ifstream saved(mSandbox.Preferences());
  std::stringstream settings;
  settings << saved.rdbuf();
  EXPECT_NE(settings.str().find("<key>_mixWindowConstraint</key>"), std::string::npos) << "the settings were not saved";
}

// On a desktop the monitor panel says, over its view, that the UDP port is taken, and stops saying it once the
// port is free. The screenshot with the notice is kept.
TEST_F(MonitorApp, OnADesktopTheMonitorPanelSaysWhenThePortIsTaken) {
  if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  Testing::XvfbScreen screen("lumivex-monitor-port-screen");
  ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
  PortSquatter squatter;
  ASSERT_TRUE(squatter.Bound());
  Testing::CapturedOutput log(STDERR_FILENO);
  Testing::PipedProcess app(LUMIVEX_APP);
  bool registered = false;
  MachClient(app, 1, 1, &registered);
  ASSERT_TRUE(registered);
  const std::string window = screen.FindWindow("^Lumivex Monitor$");
  ASSERT_FALSE(window.empty()) << "no monitor panel on the screen";
  // The status line: 320 x 18 at 10, 6 from the panel's top left; text is what differs from its first pixel.
  auto textPixels = [&](const Testing::Screenshot& shot) {
    const Testing::WindowGeometry panel = screen.Geometry(window);
    const Testing::Pixel ground = shot.At(panel.x + 10, panel.y + 6);
    int differing = 0;
    for (int y = panel.y + 6; y < panel.y + 24; ++y)
      for (int x = panel.x + 10; x < panel.x + 330; ++x)
        differing += !Testing::Near(shot.At(x, y), ground.r, ground.g, ground.b);
    return differing;
  };
  std::optional<Testing::Screenshot> shot;
  const bool shown = Testing::PollUntil([&] {
    screen.Xdotool({"windowraise", window});
    shot = screen.Capture();
    return shot && textPixels(*shot) > 100;
  });
  const char* keep = std::getenv("LUMIVEX_MONITOR_PORT_SCREENSHOT");
  if (shot) shot->WritePNG(keep ? keep : "MonitorPortTaken.png");
  EXPECT_TRUE(shown) << "the panel does not say that the port is taken";

  squatter.Leave();
  EXPECT_TRUE(Testing::PollUntil([&] {
    screen.Xdotool({"windowraise", window});
    shot = screen.Capture();
    return shot && textPixels(*shot) == 0;
  })) << "the notice stayed after the port was freed";
  const int quit = Quit(app);
  EXPECT_EQ(quit, 0) << log.Text();
}

}  // namespace

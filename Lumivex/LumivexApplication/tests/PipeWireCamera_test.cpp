// The mix as a camera of the desktop: a private PipeWire daemon and session manager, the application
// publishing through it, and consumers that know nothing of Lumivex.
#include "ApplicationProcesses.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ApplicationTesting;

bool HavePipeWire() {
  for (const char* tool : {"pipewire", "wireplumber", "dbus-run-session", "pw-cli", "pw-v4l2", "gst-launch-1.0"})
    if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) return false;
  return std::system("gst-inspect-1.0 pipewiresrc >/dev/null 2>&1") == 0;
}

// pipewire and wireplumber on a session bus of their own, in the sandbox's runtime folder. They end when the
// stop file appears or the test is gone (killed, too), and the session then takes its bus down with it.
class PipeWireDaemon {
public:
  explicit PipeWireDaemon(const ApplicationSandbox& sandbox)
      : mStop(sandbox.root() / "pipewire.stop"),
        mProcess(sandbox, "/usr/bin/dbus-run-session",
                 {"--", "sh", "-c",
                  // The session manager starts once the daemon listens: started beside it on a loaded machine,
                  // it found no daemon, said "Failed to connect to PipeWire" and ended, and nothing ever linked.
                  "pipewire & n=0; while [ ! -S \"$XDG_RUNTIME_DIR/pipewire-0\" ] && [ $n -lt 1200 ]; do sleep 0.05; "
                  "n=$((n+1)); done; wireplumber & "
                  "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null && [ ! -e '" +
                      mStop.string() + "' ]; do sleep 0.2; done; kill $(jobs -p); wait"},
                 "pipewire",
                 {"XDG_STATE_HOME=" + (sandbox.root() / "state").string(),
                  "XDG_CONFIG_HOME=" + (sandbox.root() / "config").string()},
                 {}, /*group=*/true) {
    const fs::path socket = sandbox.root() / "run/pipewire-0";
    for (auto end = Clock::now() + std::chrono::seconds(60); !fs::exists(socket) && Clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~PipeWireDaemon() {
    std::ofstream(mStop.string()) << "";
    mProcess.Wait(30);
  }
  bool Started() const { return mProcess.Started(); }
  std::string Log() const { return mProcess.Err(); }

private:
  fs::path mStop;
  Process mProcess;
};

// A 1024 x 768 BGRx picture as a PipeWire consumer received it.
struct CameraPicture {
  std::vector<unsigned char> bytes;
  static constexpr int kWidth = 1024, kHeight = 768;
  bool Valid() const { return bytes.size() == size_t(kWidth) * kHeight * 4; }
  // Luma from 0 to 1 of the block (bx, by) of a grid of 16 x 12 blocks.
  double BlockLuma(int bx, int by) const {
    double sum = 0;
    const int w = kWidth / 16, h = kHeight / 12;
    for (int y = by * h; y < (by + 1) * h; y += 4)
      for (int x = bx * w; x < (bx + 1) * w; x += 4) {
        const unsigned char* p = &bytes[(size_t(y) * kWidth + size_t(x)) * 4];
        sum += 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
      }
    return sum / ((h / 4) * (w / 4)) / 255.0;
  }
};

std::vector<unsigned char> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The same 16 x 12 grid of a master frame (video-range luma).
double MasterBlockLuma(const Frame& frame, int bx, int by) {
  return (frame.MeanOf(bx * 40, by * 40, 40, 40).y - 16.0) / 219.0;
}

// What a picture of the moving test cameras keeps from one moment to the next: its mean luma, and how much
// the luma of a 16 x 12 grid of blocks varies across the picture (along each block row) and down it (along
// each block column). Bars vary across, stripes down.
struct Look {
  double mean = 0, across = 0, down = 0;
};

Look LookOf(const std::function<double(int, int)>& block) {
  Look look;
  std::vector<double> values;
  for (int by = 0; by < 12; ++by) {
    std::vector<double> row;
    for (int bx = 0; bx < 16; ++bx) row.push_back(block(bx, by)), look.mean += row.back() / 192;
    look.across += Variance(row) / 12;
  }
  for (int bx = 0; bx < 16; ++bx) {
    std::vector<double> column;
    for (int by = 0; by < 12; ++by) column.push_back(block(bx, by));
    look.down += Variance(column) / 16;
  }
  return look;
}

// Whether the master frame's pattern runs across (camera A's bars) rather than down (camera B's stripes).
bool MasterRunsAcross(const Frame& frame) {
  const Look look = LookOf([&](int bx, int by) { return MasterBlockLuma(frame, bx, by); });
  return look.across > look.down;
}

// The consumer's picture looks like the master frame (the cameras move between the two reads, so the
// comparison is of what stays): the same mean luma within the format conversion's error, and the same
// direction of its pattern.
void ExpectLooksLike(const CameraPicture& picture, const Frame& master, const char* who) {
  const Look a = LookOf([&](int bx, int by) { return picture.BlockLuma(bx, by); });
  const Look b = LookOf([&](int bx, int by) { return MasterBlockLuma(master, bx, by); });
  EXPECT_NEAR(a.mean, b.mean, 0.08) << who;
  EXPECT_EQ(a.across > a.down, b.across > b.down) << who << ": across " << a.across << " down " << a.down
                                                  << ", master across " << b.across << " down " << b.down;
  EXPECT_NEAR(std::max(a.across, a.down), std::max(b.across, b.down), std::max(b.across, b.down) / 3) << who;
}

// The placeholder card: dark all over, with faint text.
bool IsCard(const CameraPicture& picture) {
  for (int by = 0; by < 12; ++by)
    for (int bx = 0; bx < 16; ++bx)
      if (picture.BlockLuma(bx, by) > 0.2) return false;
  return true;
}

class PipeWireCamera : public Application {
protected:
  void SetUp() override {
    if (!HavePipeWire())
      GTEST_SKIP() << "pipewire, wireplumber, dbus-run-session, pw-v4l2, gst-launch-1.0 or GStreamer's pipewiresrc "
                      "is missing (tools/install-deps installs them)";
    mDaemon = std::make_unique<PipeWireDaemon>(mSandbox);
    ASSERT_TRUE(mDaemon->Started());
    ASSERT_TRUE(fs::exists(mSandbox.root() / "run/pipewire-0")) << mDaemon->Log();
  }
  // The application with two synthetic cameras, once its camera is on the daemon.
  std::unique_ptr<Process> StartPublishing(const std::string& tag, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> variables{"LUMIVEX_CAMERA_A=Synthetic Camera Bars",
                                       "LUMIVEX_CAMERA_B=Synthetic Camera 2 Stripes"};
    variables.insert(variables.end(), environment.begin(), environment.end());
    auto app = Start(tag, variables);
    EXPECT_TRUE(app->WaitForError("Lumivex: published \"Lumivex Mix Output\" as PipeWire node"))
        << app->Err() << mDaemon->Log();
    return app;
  }
  // The node a consumer finds by the camera's name, as the daemon lists it.
  std::string FindNode() {
    Process list(mSandbox, "/usr/bin/pw-cli", {"ls", "Node"}, "pw-cli");
    EXPECT_EQ(list.Wait(), 0) << list.Err();
    std::istringstream lines(list.Out());
    std::string line, id;
    while (std::getline(lines, line)) {
      if (line.find("type PipeWire:Interface:Node") != std::string::npos) {
        id = line.substr(line.find("id ") + 3);
        id = id.substr(0, id.find(','));
      }
      if (line.find("node.description = \"Lumivex Mix Output\"") != std::string::npos) return id;
    }
    ADD_FAILURE() << "no node \"Lumivex Mix Output\":\n" << list.Out();
    return "";
  }
  // Waits until a consumer can be linked to the node. The session manager links a consumer only once it has taken
  // the node in (a moment after the node is listed, longer on a loaded machine); a consumer that comes sooner, or
  // that offers no media type (GStreamer's source without caps), it destroys, and GStreamer then waits 30 s before
  // it says "not-negotiated". So each try offers video and is cut short: a linked consumer has a frame within a
  // few device frames.
  bool WaitUntilLinkable(const std::string& node) {
    const fs::path file = mSandbox.root() / "warm-up.bgrx";
    for (const auto end = Clock::now() + std::chrono::seconds(180); Clock::now() < end;) {
      Process gst(mSandbox, "/usr/bin/gst-launch-1.0",
                  {"-q", "pipewiresrc", "path=" + node, "num-buffers=1", "!", "video/x-raw", "!", "filesink",
                   "location=" + file.string()},
                  "warm-up");
      const bool linked = gst.Wait(10) == 0 && fs::exists(file) && fs::file_size(file) > 0;
      fs::remove(file);
      if (linked) return true;
    }
    return false;
  }
  // `count` frames through GStreamer's PipeWire source into one file; the last one.
  CameraPicture ReadWithGStreamer(const std::string& node, const std::string& tag, int count) {
    const fs::path file = mSandbox.root() / (tag + ".bgrx");
    Process gst(mSandbox, "/usr/bin/gst-launch-1.0",
                {"-q", "pipewiresrc", "path=" + node, "num-buffers=" + std::to_string(count), "!",
                 "video/x-raw,format=BGRx,width=1024,height=768", "!", "filesink", "location=" + file.string()},
                tag);
    EXPECT_EQ(gst.Wait(120), 0) << gst.Err();
    return LastPicture(file, count);
  }
  static CameraPicture LastPicture(const fs::path& file, int count) {
    auto bytes = ReadBytes(file);
    fs::remove(file);
    const size_t size = size_t(CameraPicture::kWidth) * CameraPicture::kHeight * 4;
    EXPECT_EQ(bytes.size(), size * size_t(count));
    if (bytes.size() < size) return {};
    return CameraPicture{std::vector<unsigned char>(bytes.end() - std::ptrdiff_t(size), bytes.end())};
  }
  // Frames through the V4L2 compatibility layer, as a program that speaks only V4L2; the last one.
  CameraPicture ReadWithV4L2(const std::string& tag, int count) {
    const fs::path file = mSandbox.root() / (tag + ".bgrx");
    Process ffmpeg(mSandbox, "/usr/bin/pw-v4l2",
                   {"ffmpeg", "-loglevel", "error", "-f", "v4l2", "-i", "/dev/video0", "-frames:v",
                    std::to_string(count), "-f", "rawvideo", "-pix_fmt", "bgr0", "-y", file.string()},
                   tag);
    EXPECT_EQ(ffmpeg.Wait(120), 0) << ffmpeg.Err();
    return LastPicture(file, count);
  }

  std::unique_ptr<PipeWireDaemon> mDaemon;
};

TEST_F(PipeWireCamera, GStreamerReadsTheMixAtEachEndOfTheFader) {
  auto app = StartPublishing("publish");
  EXPECT_EQ(Hand("fader.txt", "camera.A.title.enabled=0;\r\ncamera.B.title.enabled=0;\r\nmixer.fade.slider=0;"), 0);
  const std::string node = FindNode();
  ASSERT_FALSE(node.empty());
  ASSERT_TRUE(WaitUntilLinkable(node)) << mDaemon->Log();

  const Frame master = ReadUntil("master", MasterRunsAcross);
  ASSERT_TRUE(master.Valid());
  const CameraPicture gst = ReadWithGStreamer(node, "gst", 60);
  ASSERT_TRUE(gst.Valid());
  ExpectLooksLike(gst, master, "camera A");
  EXPECT_FALSE(IsCard(gst));
  EXPECT_NE(app->Err().find("Lumivex: consumer linked to \"Lumivex Mix Output\""), std::string::npos) << app->Err();

  EXPECT_EQ(Hand("fader-1.txt", "mixer.fade.slider=1;"), 0);
  const Frame masterB = ReadUntil("master-b", [](const Frame& frame) { return !MasterRunsAcross(frame); });
  ASSERT_TRUE(masterB.Valid());
  const CameraPicture gstB = ReadWithGStreamer(node, "gst-b", 5);
  ASSERT_TRUE(gstB.Valid());
  ExpectLooksLike(gstB, masterB, "camera B");
  EXPECT_EQ(Quit(*app), 0);
}

// The user's switch, as a stored preference.
void StoreConnectionsOff(const ApplicationSandbox& sandbox) {
  fs::create_directories(sandbox.Preferences().parent_path());
  std::ofstream(sandbox.Preferences()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>_mixController_AB->_allowCameraConnections</key><integer>0</integer>
</dict>
</plist>
)";
}

TEST_F(PipeWireCamera, WithCameraConnectionsOffConsumersGetTheCard) {
  StoreConnectionsOff(mSandbox);
  auto app = StartPublishing("closed");
  const std::string node = FindNode();
  ASSERT_FALSE(node.empty());
  ASSERT_TRUE(WaitUntilLinkable(node)) << mDaemon->Log();
  const CameraPicture card = ReadWithGStreamer(node, "gst-card", 5);
  ASSERT_TRUE(card.Valid());
  EXPECT_TRUE(IsCard(card));
  EXPECT_EQ(Quit(*app), 0);
}

// Without the application the capture host publishes the plug-in on its own: the card, and why.
TEST_F(PipeWireCamera, AV4L2ProgramReadsTheCameraThroughTheCompatibilityLayer) {
  Process publisher(mSandbox, CMIO_CAPTURE_HOST, {"publish", "--plugin", LUMIVEX_CMIO_BUNDLE}, "host");
  ASSERT_TRUE(publisher.Started());
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (publisher.Out().find("as PipeWire node") == std::string::npos && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(publisher.Err().find("no frames: Lumivex is not running"), std::string::npos) << publisher.Err();
  const std::string node = FindNode();
  ASSERT_FALSE(node.empty()) << publisher.Out();
  ASSERT_TRUE(WaitUntilLinkable(node)) << mDaemon->Log();
  const CameraPicture card = ReadWithV4L2("v4l2", 5);
  ASSERT_TRUE(card.Valid());
  EXPECT_TRUE(IsCard(card));
  publisher.Signal(SIGTERM);
  EXPECT_EQ(publisher.Wait(), 0);
  EXPECT_NE(publisher.Out().find("stopped publishing"), std::string::npos) << publisher.Out();
}

// Open descriptors and resident memory of a process.
struct ProcessUse {
  size_t descriptors = 0;
  long residentKB = 0;
};

// The descriptors are the fewest of a few looks over half a second: a busy process opens and closes some for a
// moment (a frame's surface, a file it writes).
ProcessUse UseOf(pid_t pid) {
  ProcessUse use;
  use.descriptors = SIZE_MAX;
  for (int look = 0; look < 5; ++look) {
    if (look > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    size_t open = 0;
    for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++open;
    use.descriptors = std::min(use.descriptors, open);
  }
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) use.residentKB = std::atol(line.c_str() + 6);
  return use;
}

// The publisher the application started: its child running the bundle's CMIOCaptureHost.
pid_t PublisherOf(pid_t app) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = ReadFile(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(CMIOCaptureHost)") == std::string::npos) continue;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &parent) == 1 && parent == app)
      return pid_t(std::stol(entry.path().filename().string()));
  }
  return -1;
}

TEST_F(PipeWireCamera, AConsumerStoppedAndStartedAHundredTimesGetsFramesEveryTimeAndLeavesNothingBehind) {
  // The card comes at the device's own rate, whatever the mixer's; a small quarantine, so that freed frames
  // do not look like growth.
  StoreConnectionsOff(mSandbox);
  const char* asan = std::getenv("ASAN_OPTIONS");
  auto app = StartPublishing("cycles", {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=16"});
  const std::string node = FindNode();
  ASSERT_FALSE(node.empty());
  ASSERT_TRUE(WaitUntilLinkable(node)) << mDaemon->Log();
  const pid_t appPid = [&] {
    for (const auto& entry : fs::directory_iterator("/proc"))
      if (ReadFile(entry.path() / "stat").find("(Lumivex)") != std::string::npos &&
          ReadFile(entry.path() / "environ").find(mSandbox.root().string()) != std::string::npos)
        return pid_t(std::stol(entry.path().filename().string()));
    return pid_t(-1);
  }();
  ASSERT_GT(appPid, 0);
  const pid_t publisher = PublisherOf(appPid);
  ASSERT_GT(publisher, 0);

  ProcessUse appBefore, publisherBefore;
  for (int cycle = 0; cycle < 100; ++cycle) {
    if (cycle == 10) appBefore = UseOf(appPid), publisherBefore = UseOf(publisher);
    const CameraPicture picture = ReadWithGStreamer(node, "cycle-" + std::to_string(cycle), 2);
    ASSERT_TRUE(picture.Valid()) << "cycle " << cycle;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const ProcessUse appAfter = UseOf(appPid), publisherAfter = UseOf(publisher);
  // No more than before: a process may still close what it opened while starting, while one descriptor left
  // behind a cycle would be ninety more.
  EXPECT_LE(appAfter.descriptors, appBefore.descriptors);
  EXPECT_LE(publisherAfter.descriptors, publisherBefore.descriptors);
  // Ninety cycles of 2 frames of 3 MB each: a leak of one frame a cycle would be 270 MB.
  EXPECT_LT(appAfter.residentKB - appBefore.residentKB, 32 * 1024);
  EXPECT_LT(publisherAfter.residentKB - publisherBefore.residentKB, 32 * 1024);
  EXPECT_EQ(Quit(*app), 0);
}

TEST_F(Application, WithoutAPipeWireDaemonTheCameraIsNotPublishedAndTheApplicationSaysWhy) {
  auto app = Start("no-daemon");
  EXPECT_TRUE(app->WaitForError("Lumivex: camera not published: no PipeWire daemon at " +
                                (mSandbox.root() / "run/pipewire-0").string()))
      << app->Err();
  std::this_thread::sleep_for(std::chrono::seconds(3));  // retries, silently
  const std::string err = app->Err();
  EXPECT_EQ(err.find("camera not published"), err.rfind("camera not published")) << err;
  EXPECT_EQ(Quit(*app), 0);
}

}  // namespace

// The capture host in another process loads the plug-in bundle and captures from "Lumivex Mix Output", with and
// without the application's side (the announcer) publishing a surface.
#include <Testing/PipedProcess.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/SocketOwner.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kFrameBytes = 1024 * 768 * 4;

// Surfaces of this test program and the processes it starts only.
const Testing::TemporaryFolder sSurfaceFolder("lumivex-capture-host-surfaces");
const Testing::ScopedEnvironment sSurfaceFolderSetting("LUMIVEX_IOSURFACE_DIR", sSurfaceFolder.path().c_str());

struct Capture {
  std::vector<std::vector<uint8_t>> frames;  // raw 'argb' frames from standard output
  std::vector<std::string> report;           // report lines from standard error
  int status = -1;
};

// Runs the host with a shell so that stdout is read as raw video and stderr goes to a file.
Capture RunHost(const std::string& arguments, size_t frameCount, bool raw = true) {
  Testing::TemporaryFolder folder;
  const std::string reportPath = folder.path().string() + "/report.txt";
  const std::string command = std::string(CMIO_CAPTURE_HOST) + " " + arguments + (raw ? " --raw" : "") + " 2>" +
                              reportPath;
  Capture capture;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (!pipe) return capture;
  for (size_t i = 0; raw && i < frameCount; ++i) {
    std::vector<uint8_t> frame(kFrameBytes);
    if (std::fread(frame.data(), 1, frame.size(), pipe) != frame.size()) break;
    capture.frames.push_back(std::move(frame));
  }
  std::string rest;
  char chunk[4096];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) rest.append(chunk, n);
  const int status = pclose(pipe);
  capture.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream report(reportPath);
  for (std::string line; std::getline(report, line);) capture.report.push_back(line);
  if (!raw) {
    std::istringstream lines(rest);
    for (std::string line; std::getline(lines, line);) capture.report.push_back(line);
  }
  return capture;
}

std::string PlugInArgument() { return std::string("--plugin ") + CMIO_PLUGIN_BUNDLE; }

const uint8_t* Pixel(const std::vector<uint8_t>& frame, int x, int y) { return frame.data() + (y * 1024 + x) * 4; }

struct FrameLine {
  long long seq, ptsValue, ptsScale, durValue, durScale;
  std::string digest;
};

std::vector<FrameLine> FrameLines(const std::vector<std::string>& report) {
  std::vector<FrameLine> lines;
  for (const auto& text : report) {
    FrameLine line{};
    char digest[32] = {};
    if (std::sscanf(text.c_str(), "frame %*d seq %lld pts %lld/%lld duration %lld/%lld %*s %*s %*s %*s %*s %*s %*s "
                                  "%*s %*s %*s digest %31s",
                    &line.seq, &line.ptsValue, &line.ptsScale, &line.durValue, &line.durScale, digest) == 6) {
      line.digest = digest;
      lines.push_back(line);
    }
  }
  return lines;
}

// Holds the protocol's server port for the test, silently: no other process on the machine (the application, or
// another test run) can then announce a surface to the host, which pings only that port.
class SilentServerPort {
public:
  SilentServerPort() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    do {
      mSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(30200);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
      ::close(mSocket);
      mSocket = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // another process's server ends soon
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "port 30200 stays taken by another process";
  }
  ~SilentServerPort() {
    if (mSocket >= 0) ::close(mSocket);
  }
  bool Held() const { return mSocket >= 0; }

private:
  int mSocket = -1;
};

// The application's side: one 640 x 480 'BGRA' surface in four bands, announced every 20 ms from the
// protocol's server port, which it must be the one to hold.
class Announcer : public Testing::PipedProcess {
public:
  Announcer() : PipedProcess(IOSURFACESHARING_TEST_ANNOUNCER) {
    EXPECT_FALSE(ReadLine().empty());
    EXPECT_TRUE(Testing::HoldsUDPPort(Pid(), 30200)) << "another process serves the port";
  }
  ~Announcer() { CloseInput(); }
};

}  // namespace

TEST(CMIOCaptureHost, FindsTheDeviceInTheUserPlugInFolderWithItsFormatAndRates) {
  Testing::TemporaryFolder library;
  const std::string dal = library.path().string() + "/CoreMediaIO/Plug-Ins/DAL";
  ASSERT_EQ(std::system(("mkdir -p '" + dal + "'").c_str()), 0);
  ASSERT_EQ(::symlink(CMIO_PLUGIN_BUNDLE, (dal + "/Lumivex.CMIO").c_str()), 0);
  Testing::ScopedEnvironment user("LUMIVEX_USER_LIBRARY", library.path().string().c_str());
  Testing::ScopedEnvironment local("LUMIVEX_LOCAL_LIBRARY", (library.path().string() + "/none").c_str());

  const Capture list = RunHost("list", 0, false);
  EXPECT_EQ(list.status, 0);
  std::string all;
  for (const auto& line : list.report) all += line + "\n";
  EXPECT_NE(all.find("\"Lumivex Mix Output\" uid \"0xf00feeeeb00beeee-CMIO."), std::string::npos) << all;
  EXPECT_NE(all.find("  stream "), std::string::npos) << all;
  EXPECT_NE(all.find("  format 32 1024x768 \"ARGB PixelBuffers\""), std::string::npos) << all;
  EXPECT_NE(all.find("  rates 30.00 29.97 25.00\n  rate 30.00"), std::string::npos) << all;
}

TEST(CMIOCaptureHost, ShowsThePlaceholderCardBeforeAnySurfaceIsAnnounced) {
  const SilentServerPort noServer;
  ASSERT_TRUE(noServer.Held());
  const Capture capture = RunHost("capture " + PlugInArgument() + " --frames 3 --seconds 20", 3);
  ASSERT_EQ(capture.frames.size(), 3u);
  for (const auto& frame : capture.frames) {
    const uint8_t* corner = Pixel(frame, 0, 0);
    EXPECT_EQ(corner[0], 0xff);
    EXPECT_EQ(corner[1], 0x0c);  // 0.05 grey
    EXPECT_EQ(corner[2], 0x0c);
    EXPECT_EQ(corner[3], 0x0c);
  }
  EXPECT_EQ(capture.status, 0);
}

TEST(CMIOCaptureHost, DeliversThePublishedPixelsWithTimesAtTheStreamRate) {
  Announcer announcer;
  const Capture capture = RunHost("capture " + PlugInArgument() + " --frames 12 --seconds 30", 12);
  ASSERT_EQ(capture.frames.size(), 12u);
  EXPECT_EQ(capture.status, 0);
  // The surface arrives flipped top to bottom, as 32-bit ARGB, scaled to 1024 x 768; the left halves are darker.
  struct Probe {
    int x, y;
    uint8_t argb[4];
  };
  const Probe probes[] = {
      {768, 96, {0x80, 90, 90, 90}},  {256, 96, {0x80, 45, 45, 45}}, {768, 288, {0xff, 200, 0, 0}},
      {768, 480, {0xff, 0, 200, 0}},  {768, 672, {0xff, 0, 0, 200}}, {256, 672, {0xff, 0, 0, 100}},
  };
  const auto& last = capture.frames.back();
  for (const auto& probe : probes)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(Pixel(last, probe.x, probe.y)[c], probe.argb[c], 2) << probe.x << "," << probe.y << " channel " << c;

  const std::vector<FrameLine> lines = FrameLines(capture.report);
  ASSERT_EQ(lines.size(), 12u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].seq, (long long)i);
    EXPECT_EQ(lines[i].durValue, 1);
    EXPECT_EQ(lines[i].durScale, 30);
    EXPECT_EQ(lines[i].ptsScale, 30);
    if (i) {
      EXPECT_GT(lines[i].ptsValue, lines[i - 1].ptsValue);
    }
  }
}

TEST(CMIOCaptureHost, RunsAtTheChosenNtscRateOnItsOwnTimeBase) {
  const SilentServerPort noServer;
  ASSERT_TRUE(noServer.Held());
  const Capture capture = RunHost("capture " + PlugInArgument() + " --rate 29.97 --frames 4 --seconds 20", 4);
  ASSERT_EQ(capture.frames.size(), 4u);
  const std::vector<FrameLine> lines = FrameLines(capture.report);
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.durValue, 1001);
    EXPECT_EQ(line.durScale, 30000);
    EXPECT_EQ(line.ptsValue % 1001, 0);
  }
}

TEST(CMIOCaptureHost, HeldSampleBuffersKeepTheirPixelsAcrossNewFramesAndARestart) {
  Announcer announcer;
  // 30 buffers held while 10 more arrive, with a stop and start after the 20th.
  const Capture capture =
      RunHost("capture " + PlugInArgument() + " --frames 40 --hold 30 --restart-after 20 --seconds 60", 40);
  ASSERT_EQ(capture.frames.size(), 40u);
  EXPECT_EQ(capture.status, 0);
  const std::vector<FrameLine> lines = FrameLines(capture.report);
  ASSERT_EQ(lines.size(), 40u);
  std::map<long long, std::string> held;
  for (const auto& text : capture.report) {
    long long index = 0, seq = 0;
    char digest[32] = {};
    if (std::sscanf(text.c_str(), "held %lld seq %lld digest %31s", &index, &seq, digest) == 3) held[seq] = digest;
  }
  ASSERT_EQ(held.size(), 30u);
  for (const auto& line : lines)
    if (held.count(line.seq)) {
      EXPECT_EQ(held[line.seq], line.digest) << "buffer " << line.seq;
    }
  // Sequence numbers and times go on across the restart (which drops what was still queued).
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_GT(lines[i].seq, lines[i - 1].seq);
    EXPECT_GT(lines[i].ptsValue, lines[i - 1].ptsValue);
  }
}

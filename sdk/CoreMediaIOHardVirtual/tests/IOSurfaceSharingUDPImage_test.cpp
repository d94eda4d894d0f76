// The image as the camera input uses it: announcements over real loopback sockets, surfaces
// looked up by id, frames copied through the process's cache.
#include <CoreMediaIOHardVirtual/IOSurfaceSharingUDPImage8888.h>

#include <Testing/PipedProcess.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/SocketOwner.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/TestSurface.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace UVideoFrameBuffer;

namespace {

constexpr uint16_t kServerPort = 30200;

// Surfaces of this test program and the announcers it starts only.
const Testing::TemporaryFolder sSurfaceFolder("lumivex-udp-image-surfaces");
const Testing::ScopedEnvironment sSurfaceFolderSetting("LUMIVEX_IOSURFACE_DIR", sSurfaceFolder.path().c_str());

void Sleep(double seconds) {
  timespec pause{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
  nanosleep(&pause, nullptr);
}

// The announcer program, with its standard input and output on pipes.
class Announcer : public Testing::PipedProcess {
public:
  Announcer() : PipedProcess(IOSURFACESHARING_TEST_ANNOUNCER) {}
  uint32_t ReadSurfaceID() {
    const std::string line = ReadLine();
    return line.empty() ? 0 : uint32_t(std::stoul(line));
  }
  int Quit() {
    CloseInput();
    return Wait();
  }
};

// Polls at a frame rate until a frame arrives or the time is up.
bool PollForFrame(IOSurfaceSharingUDPImage8888& image, double seconds) {
  for (double waited = 0; waited < seconds; waited += 0.02) {
    if (image.GetFrameFromServerMessage()) return true;
    Sleep(0.02);
  }
  return false;
}

std::array<uint8_t, 4> PixelOf(const Data& frame, int32_t x, int32_t y) {
  std::array<uint8_t, 4> pixel;
  std::memcpy(pixel.data(), frame.GetPixelAtPoint(x, y), 4);
  return pixel;
}

// A R G B of the announcer's bands: quarter `band` from the top of its surface, left or right half.
std::array<uint8_t, 4> AnnouncedColour(int band, bool left) {
  const uint8_t bands[4][4] = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}, {90, 90, 90, 128}};
  std::array<uint8_t, 4> bgra;
  std::memcpy(bgra.data(), bands[band], 4);
  if (left)
    for (int c = 0; c < 3; ++c) bgra[c] = uint8_t(bgra[c] / 2);
  return {bgra[3], bgra[2], bgra[1], bgra[0]};
}

}  // namespace

TEST(IOSurfaceSharingUDPImage, TwoProcessesShareAFrame) {
  IOSurfaceSharingUDPImageARGB image(1024, 768);
  EXPECT_FALSE(image.GetFrameFromServerMessage()) << "nobody announces yet";
  EXPECT_FALSE(image.HasValidFrameSurface());
  EXPECT_EQ(image.GetFrameBuffer(), nullptr);

  Announcer announcer;
  const uint32_t announced = announcer.ReadSurfaceID();
  ASSERT_NE(announced, 0u);
  ASSERT_TRUE(Testing::HoldsUDPPort(announcer.Pid(), kServerPort)) << "another process serves the port";
  // The next keep-alive ping registers the client; the following data-cast names the surface.
  ASSERT_TRUE(PollForFrame(image, 5.0));
  EXPECT_EQ(image.GetSurfaceID(), announced);
  EXPECT_NE(image.GetFrameTime(), 0u);

  Memory* frame = image.GetFrameBuffer();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->mPixelWidth, 1024);
  EXPECT_EQ(frame->mPixelHeight, 768);
  EXPECT_EQ(frame->mPixelRowBytes, 4096);
  EXPECT_EQ(frame->mPixelFormat, kPixelFormat_raw);
  // Flipped: the surface's bottom quarter is on top; each pixel A R G B; scaled to the stream.
  for (int band = 0; band < 4; ++band)
    for (const bool left : {true, false})
      EXPECT_EQ(PixelOf(*frame, left ? 256 : 768, 96 + 192 * band), AnnouncedColour(3 - band, left))
          << "band " << band << (left ? " left" : " right");

  // After the application quits nobody holds its surface: no frame, but the last id and time stay.
  const uint64_t lastTime = image.GetFrameTime();
  EXPECT_EQ(announcer.Quit(), 0);
  while (image.GetFrameFromServerMessage()) {
  }
  EXPECT_EQ(image.GetFrameBuffer(), nullptr);
  EXPECT_TRUE(image.HasValidFrameSurface());
  EXPECT_GE(image.GetFrameTime(), lastTime);
  EXPECT_FALSE(image.GetFrameFromServerMessage());
}

// One poll's worth of data-casts from a stand-in server: the newest decides.
TEST(IOSurfaceSharingUDPImage, NewestAnnouncementOfAPollWins) {
  UDPNetwork::Socket server;
  ASSERT_TRUE(server.Open(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, kServerPort), true));
  IOSurfaceRef first = Testing::CreateSurface(64, 48, 4, kPixelFormat_BGRA, true),
               second = Testing::CreateSurface(64, 48, 4, kPixelFormat_BGRA, true);
  ASSERT_TRUE(first && second);
  const uint64_t firstID = IOSurfaceGetID(first), secondID = IOSurfaceGetID(second);

  IOSurfaceSharingUDPImageARGB image(1024, 768);
  EXPECT_FALSE(image.GetFrameFromServerMessage());  // binds and pings
  const UDPNetwork::IPAddress client(UDPNetwork::IPAddress::kLoopbackAddress, image.GetClient().GetClientPort());
  auto announce = [&](uint64_t value1, uint64_t time) {
    const UDPLoopBackMessageData cast(UDPLoopBackMessageData::MessageType_ServerDataCast, value1, time, "");
    ASSERT_TRUE(server.Send(client, cast.GetMessageData(), cast.sendMessageDataSize()));
  };

  announce(firstID, 100);
  announce(secondID, 200);
  EXPECT_TRUE(image.GetFrameFromServerMessage());
  EXPECT_EQ(image.GetSurfaceID(), secondID);
  EXPECT_EQ(image.GetFrameTime(), 200u);

  // A newest value whose low 32 bits are 0 changes nothing, whatever came before it.
  announce(firstID, 300);
  announce(uint64_t(1) << 32, 400);
  EXPECT_FALSE(image.GetFrameFromServerMessage());
  EXPECT_EQ(image.GetSurfaceID(), secondID);
  EXPECT_EQ(image.GetFrameTime(), 200u);

  // Bits above the low 32 are ignored.
  announce((uint64_t(7) << 32) | firstID, 500);
  EXPECT_TRUE(image.GetFrameFromServerMessage());
  EXPECT_EQ(image.GetSurfaceID(), firstID);
  EXPECT_EQ(image.GetFrameTime(), 500u);
  CFRelease(first);
  CFRelease(second);
}

// The cache holds a surface between frames: each announcement of new contents is copied from it, and an
// image's last answer is not used once another image's poll went into the cache (which may have dropped it).
TEST(IOSurfaceSharingUDPImage, FramesFollowTheHeldSurfaceAndAnotherImagesPollTakesTheLastAnswer) {
  UDPNetwork::Socket server;
  ASSERT_TRUE(server.Open(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, kServerPort), true));
  std::vector<IOSurfaceRef> surfaces;
  for (int i = 0; i < 6; ++i) surfaces.push_back(Testing::CreateSurface(64, 48, 4, kPixelFormat_BGRA, true));
  auto paint = [](IOSurfaceRef surface, uint8_t level) {
    IOSurfaceLock(surface, 0, nullptr);
    std::memset(IOSurfaceGetBaseAddress(surface), level, IOSurfaceGetAllocSize(surface));
    IOSurfaceUnlock(surface, 0, nullptr);
  };
  IOSurfaceSharingUDPImageARGB a(1024, 768), b(1024, 768);
  EXPECT_FALSE(a.GetFrameFromServerMessage());  // binds and pings
  EXPECT_FALSE(b.GetFrameFromServerMessage());
  auto announce = [&](IOSurfaceSharingUDPImage8888& image, IOSurfaceRef surface, uint64_t time) {
    const UDPNetwork::IPAddress client(UDPNetwork::IPAddress::kLoopbackAddress, image.GetClient().GetClientPort());
    const UDPLoopBackMessageData cast(UDPLoopBackMessageData::MessageType_ServerDataCast, IOSurfaceGetID(surface),
                                      time, "");
    ASSERT_TRUE(server.Send(client, cast.GetMessageData(), cast.sendMessageDataSize()));
  };

  for (uint8_t level : {40, 80, 120}) {
    paint(surfaces[0], level);
    announce(a, surfaces[0], level);
    ASSERT_TRUE(a.GetFrameFromServerMessage());
    Memory* frame = a.GetFrameBuffer();
    ASSERT_TRUE(frame);
    EXPECT_EQ(PixelOf(*frame, 512, 384), (std::array<uint8_t, 4>{level, level, level, level}));
  }

  paint(surfaces[0], 160);
  announce(a, surfaces[0], 160);
  ASSERT_TRUE(a.GetFrameFromServerMessage());
  for (size_t i = 1; i < surfaces.size(); ++i) {  // more surfaces than the cache keeps: a's entry goes
    paint(surfaces[i], uint8_t(i));
    announce(b, surfaces[i], i);
    ASSERT_TRUE(b.GetFrameFromServerMessage());
  }
  Memory* frame = a.GetFrameBuffer();
  ASSERT_TRUE(frame);
  EXPECT_EQ(PixelOf(*frame, 512, 384), (std::array<uint8_t, 4>{160, 160, 160, 160}));
  for (IOSurfaceRef surface : surfaces) CFRelease(surface);
}

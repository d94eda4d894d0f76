// The controller that publishes frames: which outputs it makes, and frames rendered into the ring of
// three surfaces and announced over UDP and Mach to clients in other processes, who read the pixels of
// the surface they are told of; surfaces cut short, withdrawn or held by a reader do not stop sharing.
// GL runs headless (Mesa's llvmpipe).
#include <IOSurfaceSharing/IOSurfaceSharingOutputFBOController.h>

#include "SharingPeer.h"

#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>
#include <OpenGL/gl.h>
#include <Testing/CapturedOutput.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/SocketOwner.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

const Testing::TemporaryFolder sSurfaceFolder("lumivex-publish-surfaces");
const Testing::ScopedEnvironment sSurfaceFolderSetting("LUMIVEX_IOSURFACE_DIR", sSurfaceFolder.path().c_str());

constexpr const char* kServiceName = "com.q-u-o-r-v-e-l.Lumivex.IOSurfaceSharing";

// Class defaults that a case sets before making a controller.
struct Defaults {
  uint32_t mask = 3;
  NSNumber* port = nil;
  NSString* name = nil;
};
Defaults sDefaults;

class ConfiguredController : public IOSurfaceSharingOutputFBOController {
  NS_DECLARE_CLASS(ConfiguredController, IOSurfaceSharingOutputFBOController)

public:
  static uint32_t outputsEnabledByDefault() { return sDefaults.mask; }
  static NSNumber* connectionIDDefaultNetworkPortNumber() { return sDefaults.port; }
  static NSString* connectionIDDefaultServerPublishedPortName() { return sDefaults.name; }
};

// As the application's controller: UDP on the protocol's port, Mach under the application's name.
class ApplicationController : public IOSurfaceSharingFBONetworkAndMachMessageController {
  NS_DECLARE_CLASS(ApplicationController, IOSurfaceSharingFBONetworkAndMachMessageController)

public:
  static NSNumber* connectionIDDefaultNetworkPortNumber() { return NSNumber::numberWithUnsignedInt(30200); }
  static NSString* connectionIDDefaultServerPublishedPortName() { return NSString::stringWithUTF8String(kServiceName); }
};

}  // namespace

NS_DEFINE_CLASS(ConfiguredController, c) {
  c.classMethod("outputsEnabledByDefault", &ConfiguredController::outputsEnabledByDefault);
  c.classMethod("connectionIDDefaultNetworkPortNumber", &ConfiguredController::connectionIDDefaultNetworkPortNumber);
  c.classMethod("connectionIDDefaultServerPublishedPortName",
                &ConfiguredController::connectionIDDefaultServerPublishedPortName);
}
NS_DEFINE_CLASS(ApplicationController, c) {
  c.classMethod("connectionIDDefaultNetworkPortNumber", &ApplicationController::connectionIDDefaultNetworkPortNumber);
  c.classMethod("connectionIDDefaultServerPublishedPortName",
                &ApplicationController::connectionIDDefaultServerPublishedPortName);
}

namespace {

TEST(OutputController, ConnectionIDsFollowTheEnabledOutputsAndTheValuesThatExist) {
  ASSERT_TRUE(import_IOSurfaceSharingFBONetworkAndMachMessageController());
  NS::AutoreleasePool pool;
  NSNumber* port = NSNumber::numberWithUnsignedInt(30200);
  NSString* name = "service"_ns;
  struct Case {
    const char* what;
    Defaults defaults;
    std::vector<std::string> kinds;  // "udp", "mach", "window" in order
  };
  const Case cases[] = {
      {"mask 3, both values", {3, port, name}, {"udp", "mach"}},
      {"mask 7, both values", {7, port, name}, {"udp", "mach", "window"}},
      {"mask 7, no port", {7, nil, name}, {"mach"}},
      {"mask 1, no port", {1, nil, name}, {}},
      {"mask 4, both values", {4, port, name}, {"window"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sDefaults = c.defaults;
    NS::Ref<ConfiguredController> controller = NS::Ref<ConfiguredController>::Adopt(ConfiguredController::new_());
    NSArray* ids = controller->outputConnectionIDs();
    std::vector<std::string> kinds;
    for (NSUInteger i = 0; i < ids->count(); ++i) {
      id value = ids->objectAtIndex(i);
      if (value == port) kinds.push_back("udp");
      if (value == name) kinds.push_back("mach");
      if (auto* both = dynamic_cast<IOSurfaceSharingConnectionID*>(value)) {
        EXPECT_EQ(both->portName(), name);
        EXPECT_EQ(both->unsignedPortNumber(), 30200u);
        kinds.push_back("window");
      }
    }
    EXPECT_EQ(kinds, c.kinds);
  }
  sDefaults = {1, nil, nil};
  NS::Ref<ConfiguredController> controller = NS::Ref<ConfiguredController>::Adopt(ConfiguredController::new_());
  EXPECT_FALSE(controller->hasOutputEnabled(3));
  EXPECT_TRUE(controller->hasOutputEnabled(0));
  EXPECT_TRUE(controller->hasOutputEnabled(1));

  // The classes' own defaults.
  NS::Ref<IOSurfaceSharingOutputFBOController> base =
      NS::Ref<IOSurfaceSharingOutputFBOController>::Adopt(IOSurfaceSharingOutputFBOController::new_());
  EXPECT_EQ(base->outputsEnabled(), 7u);
  EXPECT_EQ(base->outletServerPublishedPortName(), nil);
  NS::Ref<IOSurfaceSharingFBONetworkAndMachMessageController> both =
      NS::Ref<IOSurfaceSharingFBONetworkAndMachMessageController>::Adopt(
          IOSurfaceSharingFBONetworkAndMachMessageController::new_());
  EXPECT_EQ(both->outputsEnabled(), 3u);
  EXPECT_TRUE(both->outletServerPublishedPortName()->isEqualToString("com.q-u-o-r-v-e-l.IOSurfaceSharing.v000"_ns));
  EXPECT_EQ(both->surfaceSizePixels().width, 640.0);
  EXPECT_EQ(both->surfacePixelFormat(), OSType('BGRA'));
}

// Draws frame n as a solid colour that names it; answers what it is told to.
class ColourFrames : public protocol_NSOGLRenderSceneDelegate {
public:
  BOOL renderScene_drawableRect(id, NSRect) override {
    const uint32_t n = mFrame;
    glClearColor(float(n % 256) / 255.0f, float((n * 7 + 3) % 256) / 255.0f, 200.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return mAnswer;
  }
  // The first 32-bit value of a 'BGRA' surface holding frame n.
  static uint32_t Pixel(uint32_t n) { return 0xFF000000u | (n % 256) << 16 | ((n * 7 + 3) % 256) << 8 | 200u; }
  uint32_t mFrame = 0;
  BOOL mAnswer = YES;
};

using SharingTests::Frame;
using SharingTests::Peer;

// A client of the loopback protocol at its first client port: pings, then collects data-casts.
class LoopbackClient {
public:
  LoopbackClient() { mSocket.Open(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, 30201), true); }
  bool Ping() {
    const UDPLoopBackMessageData ping(UDPLoopBackMessageData::MessageType_ClientPing, 0, 0, "MessageType_ClientPing");
    return mSocket.Send(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, 30200), ping.GetMessageData(),
                        ping.sendMessageDataSize());
  }
  // Every data-cast waiting: (surface id, time).
  std::vector<std::pair<uint32_t, uint64_t>> DataCasts() {
    std::vector<std::pair<uint32_t, uint64_t>> casts;
    pollfd ready{mSocket.m_socket, POLLIN, 0};
    while (poll(&ready, 1, 20) == 1) {
      UDPLoopBackMessageData record;
      record.messageDataEmpty();
      UDPNetwork::IPAddress from;
      if (mSocket.Receive(from, record.GetMessageData(), UDPLoopBackMessageData::kReceiveCapacity) == 0) break;
      if (record.GetMessageType() == UDPLoopBackMessageData::MessageType_ServerDataCast)
        casts.emplace_back(uint32_t(record.GetValue1()), record.GetValue2());
    }
    return casts;
  }

private:
  UDPNetwork::Socket mSocket;
};

class Publishing : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(import_IOSurfaceSharingFBONetworkAndMachMessageController());
    mController = NS::Ref<ApplicationController>::Adopt(ApplicationController::new_());
    mController->awakeFromNib();
    mController->setRenderSceneDelegate(&mFrames);
    ASSERT_TRUE(mController->outputConnect());
    // The clients talk to this process's server, not to another one holding the port.
    ASSERT_TRUE(Testing::HoldsUDPPort(getpid(), 30200));
    for (uint32_t i = 0; i < 3; ++i) {
      auto* texture = mController->surfaceTextures()->textureWithIndex(i);
      ASSERT_NE(texture, nil) << i;
      mRingIDs.push_back(IOSurfaceGetID(texture->surface()));
    }
  }
  void TearDown() override {
    if (mController) mController->outputDisconnect();
    mController = nullptr;
  }
  // Publishes a frame as the monitor panel does, a frame period after the last.
  void PublishFrame(BOOL announce = YES, BOOL render = YES) {
    mController->broadcastNextSurface_render(announce, render);
    ++mFrames.mFrame;
    std::this_thread::sleep_for(std::chrono::milliseconds(33));  // a 30 fps frame period
  }
  static Peer Client(const char* tag, int frames) {
    return Peer({"client", kServiceName, tag, std::to_string(frames)});
  }
  // The file behind a ring surface, as other processes of the user find it.
  static std::string SurfaceFile(uint32_t surfaceID) {
    const std::string name = "lumivex-iosurface-" + std::to_string(geteuid()) + "-" + std::to_string(surfaceID);
    return (sSurfaceFolder.path() / name).string();
  }

  NS::AutoreleasePool mPool;
  Testing::TemporaryFolder mMachFolder{"lumivex-publish-mach"};
  Testing::ScopedEnvironment mMachDir{"LUMIVEX_MACH_DIR", mMachFolder.path().c_str()};
  ColourFrames mFrames;
  NS::Ref<ApplicationController> mController;
  std::vector<uint32_t> mRingIDs;
};

// Frame after frame goes into surfaces 0, 1, 2, 0 ...; both Mach clients receive every frame with its
// surface and time, and find that frame's pixels in the surface; the UDP client is told the same
// surface and time; a client that checked in and never answers holds nobody up.
TEST_F(Publishing, EveryFrameGoesToTheNextSurfaceAndEveryClientReadsIt) {
  constexpr int kFrames = 40;
  LoopbackClient udp;
  ASSERT_TRUE(udp.Ping());
  Peer first = Client("first", kFrames);
  ASSERT_EQ(first.ReadLine(), "index 1");
  Peer second = Client("second", kFrames);
  ASSERT_EQ(second.ReadLine(), "index 2");
  Peer hidden({"hidden", kServiceName});
  ASSERT_EQ(hidden.ReadLine(), "index 3");

  // The UDP client pings on its own clock, as a live one does, not at the publisher's pace; each frame waits
  // for both Mach clients to have the one before (a client four frames behind is skipped by design, which a
  // loaded machine would otherwise bring about).
  std::vector<Frame> firstFrames, secondFrames;
  auto lastPing = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) {
    if (std::chrono::steady_clock::now() - lastPing > std::chrono::milliseconds(400)) {
      udp.Ping();
      lastPing = std::chrono::steady_clock::now();
    }
    PublishFrame();
    for (auto [peer, frames] : {std::pair{&first, &firstFrames}, std::pair{&second, &secondFrames}})
      if (const std::optional<Frame> frame = peer->NextFrame()) frames->push_back(*frame);
  }
  EXPECT_EQ(mController->nextSurfaceIndex(), uint32_t(kFrames));
  EXPECT_EQ(first.ReadLine(), "done");
  EXPECT_EQ(second.ReadLine(), "done");

  ASSERT_EQ(firstFrames.size(), size_t(kFrames));
  EXPECT_EQ(secondFrames, firstFrames);
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(firstFrames[i].surfaceID, mRingIDs[i % 3]);
    EXPECT_EQ(firstFrames[i].pixel, ColourFrames::Pixel(i));
    if (i > 0) {
      EXPECT_GT(firstFrames[i].time, firstFrames[i - 1].time);
    }
  }
  const auto casts = udp.DataCasts();
  ASSERT_EQ(casts.size(), size_t(kFrames));
  for (int i = 0; i < kFrames; ++i)
    EXPECT_EQ(casts[i], std::make_pair(firstFrames[i].surfaceID, firstFrames[i].time)) << i;
  EXPECT_TRUE(mController->serverOutputMachMessage()->machSurfaceServer()->hasClientWithUniqueID(0x4849444E));
  hidden.CloseInput();
}

// What is rendered and what is announced: nothing without render; rendered but not announced without
// announce or when the delegate drew nothing; the ring advances on every render.
TEST_F(Publishing, OnlyRenderedFramesAreAnnounced) {
  LoopbackClient udp;
  ASSERT_TRUE(udp.Ping());
  PublishFrame(YES, NO);
  EXPECT_EQ(mController->nextSurfaceIndex(), 0u);
  PublishFrame(NO, YES);
  mFrames.mAnswer = NO;
  PublishFrame();
  mFrames.mAnswer = YES;
  EXPECT_EQ(mController->nextSurfaceIndex(), 2u);
  EXPECT_TRUE(udp.DataCasts().empty());
  PublishFrame();
  const auto casts = udp.DataCasts();
  ASSERT_EQ(casts.size(), 1u);
  EXPECT_EQ(casts[0].first, mRingIDs[2]);
}

// How many lines of the log hold `text`.
size_t LinesWith(const std::string& log, const std::string& text) {
  size_t lines = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++lines;
  return lines;
}

// A reader holding a surface never makes the renderer wait: the next surface is rendered instead. With
// every surface held frames are skipped, until the renderer gives a held surface up to the reader (after a
// second without a frame) and goes on with a new one, saying so once.
TEST_F(Publishing, ASurfaceAReaderHoldsIsPassedOverAndGivenUpWhenSharingStops) {
  LoopbackClient udp;
  ASSERT_TRUE(udp.Ping());
  {
    Peer reader({"hold", std::to_string(mRingIDs[1])}, false);
    ASSERT_EQ(reader.ReadLine(), "held");
    EXPECT_EQ(mController->renderNextSurface(), mController->surfaceTextures()->textureWithIndex(0));
    EXPECT_EQ(mController->renderNextSurface(), mController->surfaceTextures()->textureWithIndex(2));
    EXPECT_EQ(mController->nextSurfaceIndex(), 3u);
    // Held for a long time, but the others take the frames: it is not given up.
    const double giveUp = IOSurfaceSharingOutputFBOController::kHeldSurfaceGiveUpSeconds;
    std::this_thread::sleep_for(std::chrono::duration<double>(giveUp));
    EXPECT_EQ(mController->renderNextSurface(), mController->surfaceTextures()->textureWithIndex(0));
    EXPECT_EQ(mController->renderNextSurface(), mController->surfaceTextures()->textureWithIndex(2));
    EXPECT_EQ(IOSurfaceGetID(mController->surfaceTextures()->textureWithIndex(1)->surface()), mRingIDs[1]);
  }
  Testing::CapturedOutput log(STDERR_FILENO);
  {
    Peer reader({"hold", std::to_string(mRingIDs[0]), std::to_string(mRingIDs[1]), std::to_string(mRingIDs[2])},
                false);
    ASSERT_EQ(reader.ReadLine(), "held");
    (void)udp.DataCasts();
    PublishFrame();
    EXPECT_TRUE(udp.DataCasts().empty());
    std::vector<std::pair<uint32_t, uint64_t>> resumed;
    for (int frame = 1; frame < 300 && resumed.size() < 3; ++frame) {
      if (frame % 20 == 0) udp.Ping();
      PublishFrame();
      for (const auto& cast : udp.DataCasts()) resumed.push_back(cast);
    }
    ASSERT_EQ(resumed.size(), 3u) << "announcements did not come back while a reader held every surface";
    for (const auto& [surfaceID, time] : resumed) {
      EXPECT_EQ(std::count(mRingIDs.begin(), mRingIDs.end(), surfaceID), 0) << surfaceID << " is still held";
      EXPECT_EQ(surfaceID, resumed[0].first) << "one surface was given up";
    }
  }
  const std::string text = log.Text();
  EXPECT_EQ(LinesWith(text, "has been held by readers, with the whole ring"), 1u) << text;
  EXPECT_EQ(LinesWith(text, "takes its place"), 1u) << text;
}

// Surfaces of the ring that another process cuts short or takes out of the registry are replaced before
// they are rendered again, so the clients in other processes go on receiving every frame, each on a
// surface they find, holding that frame; the log has one line for each surface replaced. A surface a
// reader holds meanwhile is passed over.
TEST_F(Publishing, SurfacesCutShortOrWithdrawnAreReplacedAndEveryFrameStillReachesTheClients) {
  constexpr int kFrames = 45;
  Testing::CapturedOutput log(STDERR_FILENO);
  Peer mach = Client("reader", kFrames);
  ASSERT_EQ(mach.ReadLine(), "index 1");
  Peer udp({"udp", std::to_string(kFrames), "60"}, false);
  ASSERT_EQ(udp.ReadLine(), "ready");
  std::optional<Peer> holder;
  for (int i = 0; i < kFrames; ++i) {
    if (i == 10) ASSERT_EQ(::truncate(SurfaceFile(mRingIDs[1]).c_str(), 4096 + 100), 0);  // rendered next
    if (i == 20) ASSERT_EQ(::unlink(SurfaceFile(mRingIDs[2]).c_str()), 0);
    if (i == 30) {
      holder.emplace(std::vector<std::string>{"hold", std::to_string(mRingIDs[0])}, false);
      ASSERT_EQ(holder->ReadLine(), "held");
    }
    if (i == 40) holder.reset();
    PublishFrame();
  }
  const std::vector<Frame> machFrames = mach.Frames(), udpFrames = udp.Frames();
  ASSERT_EQ(machFrames.size(), size_t(kFrames));
  ASSERT_EQ(udpFrames.size(), size_t(kFrames));
  // A surface cut short is found at its next frame; a removed entry within the check interval, some
  // frames later (they carry an id nobody finds).
  const int kNoticed =
      20 + int(IOSurfaceSharingOutputFBOController::kFoundByIDCheckSeconds / 0.033) + 1;
  std::set<uint32_t> replacements;
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    const uint32_t id = machFrames[i].surfaceID;
    EXPECT_EQ(udpFrames[i].surfaceID, id);
    EXPECT_EQ(udpFrames[i].time, machFrames[i].time);
    if (i >= 10) EXPECT_NE(id, mRingIDs[1]);
    if (i >= kNoticed) EXPECT_NE(id, mRingIDs[2]);
    if (i >= 30 && i < 40) EXPECT_NE(id, mRingIDs[0]) << "a held surface was rendered";
    if (!(i >= 20 && id == mRingIDs[2])) EXPECT_EQ(machFrames[i].pixel, ColourFrames::Pixel(i));
    if (std::count(mRingIDs.begin(), mRingIDs.end(), id) == 0) replacements.insert(id);
  }
  EXPECT_EQ(replacements.size(), 2u);
  const std::string text = log.Text();
  EXPECT_EQ(LinesWith(text, "takes its place"), 2u) << text;
  for (const uint32_t gone : {mRingIDs[1], mRingIDs[2]})
    EXPECT_EQ(LinesWith(text, "surface " + std::to_string(gone) + " of the frame ring"), 1u) << text;
}

}  // namespace

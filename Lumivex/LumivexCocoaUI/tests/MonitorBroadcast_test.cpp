// The monitor panel publishing the master output: each master frame is uploaded, rendered into the next
// surface of the ring and announced over UDP loopback and Mach messages while broadcasting is enabled,
// and not at all while it is not. The clients are other processes: one that speaks only the UDP
// datagrams, one Mach client; both read the pixels of the surface they are told of, from this process's
// servers. The panel's status line says when the UDP port is taken. GL runs headless.
#include <LumivexCocoaUI/MixMonitorPanel.h>
#include <LumivexCocoaUI/NSOGL_FBO_IOSurfaceSharingController.h>
#include <LumivexCocoaUI/QCamOutTextureController.h>
#include <LumivexQCamOutput/QCamOutputBase.h>

#include <Testing/PipedProcess.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/SocketOwner.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/UserLibrary.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace {

const Testing::TemporaryFolder sSurfaceFolder("lumivex-monitor-surfaces");
const Testing::ScopedEnvironment sSurfaceFolderSetting("LUMIVEX_IOSURFACE_DIR", sSurfaceFolder.path().c_str());

constexpr const char* kServiceName = "com.q-u-o-r-v-e-l.Lumivex.IOSurfaceSharing";

struct Frame {
  uint32_t surfaceID;
  uint64_t time;
  uint32_t pixel;
};

// Collects a client's "frame" lines on a thread of its own until it prints "done".
class ClientLines {
public:
  explicit ClientLines(Testing::PipedProcess& client)
      : mThread([this, &client] {
          for (std::string line = client.ReadLine(); !line.empty() && line != "done"; line = client.ReadLine()) {
            std::istringstream in(line);
            std::string word;
            Frame f{};
            if (in >> word && word == "frame" && in >> f.surfaceID >> f.time >> f.pixel) {
              std::lock_guard lock(mMutex);
              mFrames.push_back(f);
            }
          }
          mDone = true;
        }) {}
  ~ClientLines() { mThread.join(); }
  bool done() const { return mDone; }
  std::vector<Frame> frames() {
    std::lock_guard lock(mMutex);
    return mFrames;
  }

private:
  std::mutex mMutex;
  std::vector<Frame> mFrames;
  std::atomic<bool> mDone{false};
  std::thread mThread;
};

// The master output: a private frame of one '2vuy' colour.
class MasterOutput : public QCamOutputBuffer {
public:
  MasterOutput() {
    Q_2vuy_format format;
    GetOutputFormat(format);
  }
  // Writes the colour and answers the B G R A pixel a surface shows of it, as a little-endian number.
  uint32_t Show(UInt8 y, UInt8 cb, UInt8 cr) {
    Q_2vuy_data frame;
    GetWriteBuffer(frame);
    frame.CopyPixelsFromColor(y, cb, cr);
    SetReadBuffer(frame, false);
    const UInt8 pair[4] = {cb, y, cr, y};
    UInt8 argb[8];
    Q_2vuy_data::ConvertScanline_2vuy_to_ARGB(pair, argb, 2);
    return uint32_t(argb[3]) | uint32_t(argb[2]) << 8 | uint32_t(argb[1]) << 16 | uint32_t(argb[0]) << 24;
  }
};

class MonitorBroadcast : public ::testing::Test {
protected:
  void SetUp() override {
    NSApplication::sharedApplication();
    mTextures = NS::Ref<QCamOutTextureController>::Adopt(QCamOutTextureController::new_());
    mTextures->awakeFromNib();
    mSharing = NS::Ref<NSOGL_FBO_IOSurfaceSharingController>::Adopt(NSOGL_FBO_IOSurfaceSharingController::new_());
    mSharing->awakeFromNib();
    mPanel = NS::Ref<MixMonitorPanel>::Adopt(static_cast<MixMonitorPanel*>(MixMonitorPanel::alloc()->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(0, 0, 320, 240), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO)));
    mPanel->setTextureController(mTextures);
    mPanel->setSurfaceSharingController(mSharing);
    mStatus = NS::Ref<NSTextField>::Adopt(
        static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(0, 0, 320, 18))));
    mStatus->setHidden(YES);
    mPanel->setSharingStatusField(mStatus);
    mPanel->awakeFromNib();
    mPanel->applicationDidFinishLaunching(nil);  // the Mach service is published
    for (uint32_t i = 0; i < 3; ++i) {
      auto* texture = mSharing->surfaceTextures()->textureWithIndex(i);
      ASSERT_NE(texture, nil);
      mRing.push_back(IOSurfaceGetID(texture->surface()));
    }
  }
  void TearDown() override {
    if (mPanel) mPanel->applicationWillTerminate(nil);
  }
  // As the mixer does, by selector.
  void Send(const char* selector, id argument = nil) { mPanel->performSelector_withObject(sel_registerName(selector), argument); }
  void MixUpdated() {
    Send("mixUpdated");
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }

  NS::AutoreleasePool mPool;
  Testing::UserLibrary mLibrary{"lumivex-monitor"};
  Testing::TemporaryFolder mMachFolder{"lumivex-monitor-mach"};
  Testing::ScopedEnvironment mMachDir{"LUMIVEX_MACH_DIR", mMachFolder.path().c_str()};
  NS::Ref<QCamOutTextureController> mTextures;
  NS::Ref<NSOGL_FBO_IOSurfaceSharingController> mSharing;
  NS::Ref<MixMonitorPanel> mPanel;
  NS::Ref<NSTextField> mStatus;
  std::vector<uint32_t> mRing;
};

// Another program holds the UDP port before the panel and its sharing controller are made.
class MonitorBroadcastWhileThePortIsTaken : public MonitorBroadcast {
protected:
  void SetUp() override {
    mSquatter = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(30200);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(mSquatter, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    MonitorBroadcast::SetUp();
  }
  void TearDown() override {
    FreePort();
    MonitorBroadcast::TearDown();
  }
  void FreePort() {
    if (mSquatter >= 0) ::close(mSquatter);
    mSquatter = -1;
  }
  int mSquatter = -1;
};

TEST_F(MonitorBroadcast, MasterFramesReachUDPAndMachClientsOnlyWhileConnectionsAreAllowed) {
  constexpr int kFrames = 6;
  MasterOutput master;
  ASSERT_TRUE(Testing::HoldsUDPPort(getpid(), 30200)) << "the UDP client would reach another process's server";
  EXPECT_TRUE(mStatus->isHidden()) << "nothing keeps frames from being shared";
  Testing::PipedProcess udp(MONITOR_UDP_CLIENT, {std::to_string(kFrames), "30"});
  ASSERT_EQ(udp.ReadLine(), "ready");
  Testing::PipedProcess mach(IOSURFACE_MACH_SERVER_TEST_PEER, {"client", kServiceName, "monitor", std::to_string(kFrames)});
  ASSERT_EQ(mach.ReadLine(), "server " + std::to_string(getpid())) << "the client reached another process's service";
  ASSERT_EQ(mach.ReadLine(), "index 1");
  ClientLines udpLines(udp), machLines(mach);

  // Connections not allowed: the panel still takes the frames, but nothing is rendered or announced.
  const uint32_t hidden = master.Show(200, 40, 60);
  Send("setCamOutput:", NSValue::valueWithPointer(static_cast<QCamOutputBase*>(&master)));
  Send("setBroadcastFramesEnabled:", NSNumber::numberWithBool(NO));
  for (int i = 0; i < 10; ++i) MixUpdated();
  EXPECT_EQ(mSharing->nextSurfaceIndex(), 0u);

  // Allowed again: every frame goes out, showing the master output's picture.
  const uint32_t shown = master.Show(81, 90, 240);
  ASSERT_NE(shown, hidden);
  Send("setBroadcastFramesEnabled:", NSNumber::numberWithBool(YES));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(udpLines.done() && machLines.done()) && std::chrono::steady_clock::now() < end) MixUpdated();
  ASSERT_TRUE(udpLines.done() && machLines.done()) << "the clients did not get their frames";

  for (ClientLines* lines : {&udpLines, &machLines}) {
    const std::vector<Frame> frames = lines->frames();
    ASSERT_EQ(frames.size(), size_t(kFrames));
    for (const Frame& f : frames) {
      EXPECT_NE(std::find(mRing.begin(), mRing.end(), f.surfaceID), mRing.end()) << f.surfaceID;
      EXPECT_EQ(f.pixel, shown) << std::hex << f.pixel;
    }
  }
}

TEST_F(MonitorBroadcast, AFrameIsDrawnOnlyWhenThereIsATextureAndTheMatrixSwitchTogglesBack) {
  // Without a texture nothing is drawn, and the render says so (so the surface is not announced).
  NS::Ref<MixMonitorPanel> bare = NS::Ref<MixMonitorPanel>::Adopt(static_cast<MixMonitorPanel*>(
      MixMonitorPanel::alloc()->initWithContentRect_styleMask_backing_defer(NSMakeRect(0, 0, 10, 10), 0,
                                                                           NSBackingStoreBuffered, NO)));
  EXPECT_TRUE(bare->broadcastFramesEnabled());
  EXPECT_FALSE(bare->renderScene_drawableRect(mSharing, NSMakeRect(-0.5, -0.5, 1, 1)));

  auto button = NS::Ref<NSButton>::Adopt(static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10))));
  mPanel->setApplyTextureMatrixToIOSurfaceBroadcastButton(button);
  const BOOL initial = mPanel->applyTextureMatrixToIOSurfaceBroadcast();
  Send("setApplyTextureMatrixToIOSurfaceBroadcast:", button);
  EXPECT_NE(mPanel->applyTextureMatrixToIOSurfaceBroadcast(), initial);
  Send("setApplyTextureMatrixToIOSurfaceBroadcast:", button);
  EXPECT_EQ(mPanel->applyTextureMatrixToIOSurfaceBroadcast(), initial);
}

// The status line of the panel says that the UDP port is taken, from launch on and unchanged frame after
// frame; once the port is free the next frame takes it and the line is hidden.
TEST_F(MonitorBroadcastWhileThePortIsTaken, ThePanelSaysSoUntilThePortIsFree) {
  MasterOutput master;
  master.Show(81, 90, 240);
  Send("setCamOutput:", NSValue::valueWithPointer(static_cast<QCamOutputBase*>(&master)));
  EXPECT_FALSE(mStatus->isHidden());
  EXPECT_TRUE(mStatus->stringValue()->isEqualToString("UDP port 30200 is taken: announcing once it is free"_ns))
      << mStatus->stringValue()->UTF8String();
  for (int frame = 0; frame < 3; ++frame) MixUpdated();
  EXPECT_FALSE(mStatus->isHidden());

  FreePort();
  MixUpdated();
  EXPECT_TRUE(mStatus->isHidden());
  EXPECT_TRUE(Testing::HoldsUDPPort(getpid(), 30200));
}

}  // namespace

// The monitor panel publishing the master output: each master frame is uploaded, rendered into the next
// surface of the ring and announced over UDP loopback and Mach messages while broadcasting is enabled,
// and not at all while it is not. The clients are other processes: one that speaks only the UDP
// datagrams, one Mach client; both read the pixels of the surface they are told of, from this process's
// servers. The panel's status line says when the UDP port is taken. GL runs headless.
#include "ColourOutput.h"

#include <LumivexCocoaUI/MixMonitorPanel.h>
#include <LumivexCocoaUI/NSOGL_FBO_IOSurfaceSharingController.h>
#include <LumivexCocoaUI/QCamOutTextureController.h>
#include <LumivexCocoaUI/QCamOutTextureMatrixController.h>
#include <LumivexCocoaUI/QCamOutView.h>
#include <LumivexQCamOutput/QCamOutputBase.h>

#include <Testing/PipedProcess.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/SocketOwner.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/UserLibrary.h>

#include <gtest/gtest.h>

#include <CoreGraphics/CGBitmapContext.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

const Testing::TemporaryFolder sSurfaceFolder("lumivex-monitor-surfaces");
const Testing::ScopedEnvironment sSurfaceFolderSetting("LUMIVEX_IOSURFACE_DIR", sSurfaceFolder.path().c_str());

constexpr const char* kServiceName = "com.q-u-o-r-v-e-l.Lumivex.IOSurfaceSharing";

// The pixels at the middles of a picture's quarters: top left, top right, bottom left, bottom right.
using Quarters = std::array<uint32_t, 4>;

Quarters Mirrored(const Quarters& q) { return {q[1], q[0], q[3], q[2]}; }
Quarters UpsideDown(const Quarters& q) { return {q[2], q[3], q[0], q[1]}; }

struct Frame {
  uint32_t surfaceID;
  uint64_t time;
  uint32_t pixel;
  Quarters quarters;  // in the surface's row order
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
              uint32_t row;
              in >> row >> f.quarters[0] >> f.quarters[1] >> f.quarters[2] >> f.quarters[3];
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

// The master output: a private frame of one '2vuy' colour. Show answers the B G R A pixel a surface shows of
// it, as a little-endian number.
class MasterOutput : public ColourOutput {
public:
  uint32_t Show(UInt8 y, UInt8 cb, UInt8 cr) {
    const auto argb = ColourOutput::Show(y, cb, cr);
    return uint32_t(argb[3]) | uint32_t(argb[2]) << 8 | uint32_t(argb[1]) << 16 | uint32_t(argb[0]) << 24;
  }
};

template <class T>
NS::Ref<T> Adopted(id object) {
  return NS::Ref<T>::Adopt(static_cast<T*>(object));
}

// B G R A as a little-endian number, as the clients print pixels.
uint32_t BGRA(UInt8 y, UInt8 cb, UInt8 cr) {
  const UInt8 pair[4] = {cb, y, cr, y};
  UInt8 argb[8];
  Q_2vuy_data::ConvertScanline_2vuy_to_ARGB(pair, argb, 2);
  return uint32_t(argb[3]) | uint32_t(argb[2]) << 8 | uint32_t(argb[1]) << 16 | uint32_t(argb[0]) << 24;
}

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
  // The picture of the next frames announced, as a UDP client reads it.
  Quarters Broadcast(const std::function<void()>& beforeEachFrame = {}) {
    EXPECT_TRUE(Testing::HoldsUDPPort(getpid(), 30200)) << "the UDP client would reach another process's server";
    Testing::PipedProcess udp(MONITOR_UDP_CLIENT, {"2", "30"});
    EXPECT_EQ(udp.ReadLine(), "ready");
    ClientLines lines(udp);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!lines.done() && std::chrono::steady_clock::now() < end) {
      if (beforeEachFrame) beforeEachFrame();
      MixUpdated();
    }
    const std::vector<Frame> frames = lines.frames();
    EXPECT_FALSE(frames.empty()) << "no frame announced";
    return frames.empty() ? Quarters{} : frames.back().quarters;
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

// While no client reads the ring, master frames are neither rendered into its surfaces nor read back; the
// first client that comes gets the frame of the moment.
TEST_F(MonitorBroadcast, TheRingIsRenderedOnlyWhileAClientReadsIt) {
  MasterOutput master;
  ASSERT_TRUE(Testing::HoldsUDPPort(getpid(), 30200)) << "the UDP client would reach another process's server";
  Send("setCamOutput:", NSValue::valueWithPointer(static_cast<QCamOutputBase*>(&master)));
  for (int i = 0; i < 10; ++i) {
    master.Show(200, 40, 60);
    MixUpdated();
  }
  EXPECT_EQ(mSharing->nextSurfaceIndex(), 0u) << "surfaces rendered with no client";

  const uint32_t shown = master.Show(81, 90, 240);
  EXPECT_EQ(Broadcast(), (Quarters{shown, shown, shown, shown}));
  EXPECT_NE(mSharing->nextSurfaceIndex(), 0u);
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

// The monitor's flips are the monitor's own: with "Picture to Broadcast" off, the announced surfaces hold
// the frame as it is while the monitor's view shows it mirrored and upside down; on, both are.
TEST_F(MonitorBroadcast, TheMonitorsFlipsReachTheSurfacesOnlyWithPictureToBroadcastOn) {
  // A master frame of four colours, one a quarter.
  MasterOutput master;
  const UInt8 colours[4][3] = {{60, 100, 200}, {120, 200, 100}, {180, 60, 60}, {235, 128, 128}};
  {
    Q_2vuy_buffer frame;
    master.GetWriteBuffer(frame);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; x += 2) {
        const UInt8* c = colours[(y < 240 ? 0 : 2) + (x < 320 ? 0 : 1)];
        UInt8* pair = frame.Row(y) + x * 2;
        pair[0] = c[1], pair[1] = c[0], pair[2] = c[2], pair[3] = c[0];
      }
    master.SetReadBuffer(frame, false);
  }

  // The monitor's view and picture settings, as the nib connects them.
  const NSRect small = NSMakeRect(0, 0, 1, 1);
  auto matrix = Adopted<QCamOutTextureMatrixController>(QCamOutTextureMatrixController::alloc()->initWithFrame(small));
  auto button = [&] { return Adopted<NSButton>(NSButton::alloc()->initWithFrame(small)); };
  auto enabled = button(), flipX = button(), flipY = button(), toBroadcast = button();
  auto scale = Adopted<NSSlider>(NSSlider::alloc()->initWithFrame(small));
  scale->setMinValue(0);
  scale->setMaxValue(1);
  scale->setDoubleValue(0.5);  // unscaled
  matrix->setOutletMatrixScaleSlider(scale);
  matrix->setOutletTextureEnabled(enabled);
  matrix->setOutletTextureFlippedX(flipX);
  matrix->setOutletTextureFlippedY(flipY);
  enabled->setState(NSControlStateValueOn);
  auto window = Adopted<NSWindow>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 0, 160, 120), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  auto view = Adopted<QCamOutView>(QCamOutView::alloc()->initWithFrame(NSMakeRect(0, 0, 160, 120)));
  view->setRenderTimer(nil);
  view->setConstrainVideo(0);
  view->setTextureController(mTextures);
  view->setTextureMatrixController(matrix);
  window->setContentView(view);
  mPanel->setMixMonitorView(view);
  mPanel->setTextureMatrixController(matrix);
  mPanel->setApplyTextureMatrixToIOSurfaceBroadcastButton(toBroadcast);
  Send("setCamOutput:", NSValue::valueWithPointer(static_cast<QCamOutputBase*>(&master)));

  // What the view shows, top first; the view draws before each frame is announced, as its timer would.
  const auto shown = [&] {
    view->renderScene();
    CGContextRef c = window->backingStore();
    const auto* pixels = static_cast<const uint8_t*>(CGBitmapContextGetData(c));
    Quarters q;
    for (int i = 0; i < 4; ++i) {
      const size_t row = CGBitmapContextGetHeight(c) - 1 - size_t(i < 2 ? 90 : 30), x = i % 2 ? 120 : 40;
      std::memcpy(&q[i], pixels + row * CGBitmapContextGetBytesPerRow(c) + x * 4, sizeof q[i]);
    }
    return q;
  };
  const auto drawView = [&] { shown(); };

  const Quarters frameAsItIs = Broadcast(drawView);
  const Quarters viewAsItIs = shown();
  // Each colour once: the quarters tell the picture's orientation.
  EXPECT_EQ(std::set<uint32_t>(frameAsItIs.begin(), frameAsItIs.end()).size(), 4u);
  EXPECT_EQ(std::set<uint32_t>(viewAsItIs.begin(), viewAsItIs.end()).size(), 4u);
  EXPECT_EQ(std::set<uint32_t>(frameAsItIs.begin(), frameAsItIs.end()),
            (std::set<uint32_t>{BGRA(60, 100, 200), BGRA(120, 200, 100), BGRA(180, 60, 60), BGRA(235, 128, 128)}));

  flipX->setState(NSControlStateValueOn);
  flipY->setState(NSControlStateValueOn);
  EXPECT_EQ(Broadcast(drawView), frameAsItIs) << "Picture to Broadcast off: the surfaces are not flipped";
  EXPECT_EQ(shown(), Mirrored(UpsideDown(viewAsItIs))) << "while the monitor flips";

  Send("setApplyTextureMatrixToIOSurfaceBroadcast:", toBroadcast);
  ASSERT_TRUE(mPanel->applyTextureMatrixToIOSurfaceBroadcast());
  EXPECT_EQ(Broadcast(drawView), Mirrored(UpsideDown(frameAsItIs)));
  flipY->setState(NSControlStateValueOff);
  EXPECT_EQ(Broadcast(drawView), Mirrored(frameAsItIs));
  EXPECT_EQ(shown(), Mirrored(viewAsItIs));

  // The panel keeps its outlets unretained; these go with the test.
  mPanel->setMixMonitorView(nil);
  mPanel->setTextureMatrixController(nil);
  mPanel->setApplyTextureMatrixToIOSurfaceBroadcastButton(nil);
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

// The mixer over the real master output: each test runs in a fresh process whose shared camera
// lives in a temporary folder, and reads the published frames back from the shared file.
#include "MixerTestSupport.h"
#include "OutputTestSupport.h"

#include <LumivexQCamOutput/QCamOutputCam.h>
#include <Testing/ChildTest.h>

namespace {

using mixtest::MixerRig;
using mixtest::OwnedFrame;
using test::CameraSandbox;

constexpr const char* kChildVariable = "LUMIVEX_MIX_SHARED_CAMERA_CHILD";

// Runs the body in a new run of this program limited to the current test; there, the test runs the body
// itself. Not a fork: the shared camera component is loaded once per process, with the environment of
// its first use, and an earlier test of this program may already have loaded it for its own sandbox.
int InNewProcess(const std::function<void()>& body) {
  if (std::getenv(kChildVariable)) {
    body();
    return 0;
  }
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return Testing::RunTestInChild(std::string(test->test_suite_name()) + "." + test->name(),
                                 {std::string(kChildVariable) + "=1"});
}

// The frame of a slot as the shared file holds it.
std::vector<UInt8> SlotBytes(const CameraSandbox& sandbox, int slot) {
  const auto bytes = test::ReadBytes(sandbox.CameraFile());
  const size_t at = slot == 0 ? SharedGWorldMemory::kBuffer0Offset : SharedGWorldMemory::kBuffer1Offset;
  if (bytes.size() < at + SharedGWorldMemory::kFrameSizeBytes) return {};
  return {bytes.begin() + at, bytes.begin() + at + SharedGWorldMemory::kFrameSizeBytes};
}

bool Holds(const std::vector<UInt8>& slot, const Q_2vuy_data& frame) {
  return slot.size() == frame._PixelDataSize && std::memcmp(slot.data(), frame._PixelData, slot.size()) == 0;
}

void OneCycle(MixerRig& rig) {
  rig.NextFrame();
  for (int phase = 0; phase < 3; ++phase) rig.mixer->mixTimerTick_(phase);
}

TEST(MixIntoSharedCamera, ComposedFramesArePublishedAndASlotKeptElsewhereIsSkippedWithoutReleasingIt) {
  CameraSandbox sandbox;
  const int status = InNewProcess([&] {
    sandbox.Export();
    QCamOutFinal master;
    MixerRig rig(&master);
    rig.mixer->mixStart_(30.0);
    rig.mixer->setMasterFade(0.5f);
    rig.mixer->mixCrossfadeSliderChanged_(rig.mixer->mixFadeSlider());
    const Q_2vuy_data& a = rig.cameraA->mPicture;
    const Q_2vuy_data& b = rig.cameraB->mPicture;
    OwnedFrame half, quarter;
    half.CopyPixelsFrom(a, b, 0.5f);
    quarter.CopyPixelsFrom(a, b, 0.25f);

    OneCycle(rig);
    const int kept = sandbox.PublishedSlot(), other = 1 - kept;
    ASSERT_GE(kept, 0);
    EXPECT_TRUE(Holds(SlotBytes(sandbox, kept), half));
    EXPECT_EQ(sandbox.stem.Value(0), 1);
    EXPECT_EQ(sandbox.stem.Value(1), 1);

    // Another process locks the published slot and keeps it; it finds the component installed.
    test::fs::create_symlink(LUMIVEX_VDIG64_BUNDLE, sandbox.folders.system / "QuickTime" / "Lumivex64.component");
    test::Process holder(sandbox, SHARED_CAMERA_READER, {"hold"});
    ASSERT_TRUE(holder.Started());
    ASSERT_TRUE(holder.WaitForOutput("held", 30)) << holder.Err();
    EXPECT_EQ(sandbox.stem.Value(kept), 0);

    OneCycle(rig);
    EXPECT_EQ(sandbox.PublishedSlot(), other);
    EXPECT_TRUE(Holds(SlotBytes(sandbox, other), half));
    rig.mixer->setMasterFade(0.25f);
    OneCycle(rig);  // the kept slot's turn: skipped, and its lock left to its holder
    EXPECT_EQ(sandbox.PublishedSlot(), other);
    EXPECT_TRUE(Holds(SlotBytes(sandbox, kept), half));
    EXPECT_EQ(sandbox.stem.Value(kept), 0);
    OneCycle(rig);  // the next frame goes to the free slot
    EXPECT_EQ(sandbox.PublishedSlot(), other);
    EXPECT_TRUE(Holds(SlotBytes(sandbox, other), quarter));
    EXPECT_EQ(sandbox.stem.Value(kept), 0);
    EXPECT_EQ(sandbox.stem.Value(other), 1);
  });
  EXPECT_EQ(status, 0);
}

TEST(MixIntoSharedCamera, ACameraShownAloneWritesTheSharedCameraWithoutTheLock) {
  CameraSandbox sandbox;
  const int status = InNewProcess([&] {
    sandbox.Export();
    QCamOutFinal master;
    MixerRig rig(&master);
    rig.mixer->mixStart_(30.0);
    rig.mixer->setMasterFade(1.0f);
    rig.mixer->mixCrossfadeSliderChanged_(rig.mixer->mixFadeSlider());
    OneCycle(rig);
    const int slot = sandbox.PublishedSlot();
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(Holds(SlotBytes(sandbox, slot), rig.cameraB->mPicture));
    EXPECT_EQ(sandbox.stem.Value(0), 1);
    EXPECT_EQ(sandbox.stem.Value(1), 1);
  });
  EXPECT_EQ(status, 0);
}

TEST(MixIntoSharedCamera, TheAllowSwitchGoesToTheSharedCameraAndTheMonitor) {
  CameraSandbox sandbox;
  const int status = InNewProcess([&] {
    sandbox.Export();
    QCamOutFinal master;
    MixerRig rig(&master);
    auto allow = mixtest::MakeView<NSButton>();
    allow->setButtonType(NSButtonTypeSwitch);
    rig.mixer->setAllowCameraConnections(allow.get());
    const auto allowWord = [&] {
      const auto bytes = test::ReadBytes(sandbox.CameraFile());
      UInt32 word = 1;
      if (bytes.size() == SharedGWorldMemory::kFileSizeBytes)
        std::memcpy(&word, &bytes[SharedGWorldMemory::kAllowConnectionsOffset], 4);
      return word;
    };
    const struct {
      NSControlStateValue state;
      UInt32 word;  // 0 all connections, all bits one none
      int broadcast;
    } cases[] = {{NSControlStateValueOff, 0xFFFFFFFFu, 0}, {NSControlStateValueOn, 0, 1}};
    for (const auto& c : cases) {
      allow->setState(c.state);
      rig.mixer->allowCameraConnectionsChanged_(allow.get());
      EXPECT_EQ(allowWord(), c.word) << c.state;
      EXPECT_EQ(rig.monitor->mBroadcast, c.broadcast) << c.state;
    }
  });
  EXPECT_EQ(status, 0);
}

}  // namespace

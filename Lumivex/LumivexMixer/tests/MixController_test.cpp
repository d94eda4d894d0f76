#include "MixerTestSupport.h"

#include <CameraUI/QCamReflecterView.h>
#include <LumivexQCamOutput/QCamOutputCam.h>
#include <Testing/ReportCapture.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <cstring>

namespace {

using mixtest::MixerRig;
using mixtest::OwnedFrame;
using mixtest::RecordingOutput;

const char* const kTransitionNames[] = {"cross-fade", "cut", "wipe", "two-up", "picture-in-picture", "gradient"};

// The gradient's mask: white grows from left to right.
void FillMask(CoreGraphics::MaskContext& mask) {
  for (unsigned long r = 0; r < mask.mImageHeight; ++r)
    for (unsigned long c = 0; c < mask.mImageWidth; ++c)
      mask.mImageDataBytes[r * mask.mImageRowBytes + c] = UInt8(c * 255 / (mask.mImageWidth - 1));
}

// One cycle of the master clock, each phase when it is due.
void OneCycle(MixerRig& rig) {
  rig.NextFrame();
  rig.mixer->mixTimerTick_(0);
  rig.mixer->mixTimerTick_(1);
  rig.mixer->mixTimerTick_(2);
}

TEST(MixTransitions, MasterFrameAtEachFaderPositionIsTheComposedFrame) {
  constexpr float kVertical = 0.25f;
  const struct {
    int transition;
    float fade;
    int selection;
    bool withoutMask;
  } cases[] = {
      {kMixTransitionCrossFade, 0, kMixSelectCameraA},   {kMixTransitionCrossFade, 0.5f, kMixSelectComposed},
      {kMixTransitionCrossFade, 1, kMixSelectCameraB},   {kMixTransitionCut, 0, kMixSelectCameraA},
      {kMixTransitionCut, 0.5f, kMixSelectCameraA},      {kMixTransitionCut, 1, kMixSelectCameraB},
      {kMixTransitionWipe, 0, kMixSelectCameraA},        {kMixTransitionWipe, 0.5f, kMixSelectComposed},
      {kMixTransitionWipe, 1, kMixSelectCameraB},        {kMixTransitionTwoUp, 0, kMixSelectCameraA},
      {kMixTransitionTwoUp, 0.5f, kMixSelectCameraA},    {kMixTransitionTwoUp, 1, kMixSelectComposed},
      {kMixTransitionPIP, 0, kMixSelectComposed},        {kMixTransitionPIP, 0.5f, kMixSelectComposed},
      {kMixTransitionPIP, 1, kMixSelectComposed},        {kMixTransitionGradient, 0, kMixSelectCameraA},
      {kMixTransitionGradient, 0.5f, kMixSelectComposed}, {kMixTransitionGradient, 1, kMixSelectCameraB},
      {kMixTransitionGradient, 0.5f, kMixSelectComposed, true},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(kTransitionNames[c.transition]) + " at " + std::to_string(c.fade) +
                             (c.withoutMask ? " without a mask" : "");
    RecordingOutput master;
    MixerRig rig(&master);
    ASSERT_NE(rig.mixer->mixGradientWipeMaskContext(), nullptr);
    FillMask(*rig.mixer->mixGradientWipeMaskContext());
    if (c.withoutMask) rig.mixer->setMixMaskController(nullptr);
    rig.mixer->mixStart_(30.0);
    rig.mixer->setTransition(c.transition);
    rig.mixer->setVerticalFade(kVertical);
    rig.mixer->setMasterFade(c.fade);
    rig.mixer->mixCrossfadeSliderChanged_(rig.mixer->mixFadeSlider());
    EXPECT_EQ(rig.mixer->mixCameraSelect(), c.selection) << name;

    // The master's content before the cycle: what a transition does not write stays.
    Q_2vuy_buffer before;
    ASSERT_TRUE(master.GetReadBuffer(before));
    OwnedFrame expected;
    std::memcpy(expected._PixelData, before._PixelData, expected._PixelDataSize);
    const Q_2vuy_data& a = rig.cameraA->mPicture;
    const Q_2vuy_data& b = rig.cameraB->mPicture;
    switch (c.selection) {
      case kMixSelectCameraA: expected.CopyPixelsFrom(a); break;
      case kMixSelectCameraB: expected.CopyPixelsFrom(b); break;
      default:
        switch (c.transition) {
          case kMixTransitionWipe: expected.WipeLeftToRightPixelsFrom(a, b, c.fade); break;
          case kMixTransitionTwoUp:
            expected.WipeTwoUpPixelsFrom(a, b, rig.cameraA->mBackground, 1 - kVertical);
            break;
          case kMixTransitionPIP: expected.WipePIPPixelsFrom(a, b, c.fade, 1 - kVertical); break;
          case kMixTransitionGradient:
            if (!c.withoutMask) {
              expected.WipePixelsFrom(a, b, *rig.maskEditor->mask(), c.fade);
              break;
            }
            [[fallthrough]];
          default: expected.CopyPixelsFrom(a, b, c.fade); break;
        }
    }

    master.mLocks = master.mUnlocks = master.mCommits = 0;
    OneCycle(rig);
    Q_2vuy_buffer shown;
    ASSERT_TRUE(master.GetReadBuffer(shown));
    EXPECT_TRUE(expected.SameBytes(shown)) << name;
    // Only a composition takes the slot lock; a camera shown alone writes the master itself.
    const bool composed = c.selection == kMixSelectComposed;
    EXPECT_EQ(master.mLocks, composed ? 1 : 0) << name;
    EXPECT_EQ(master.mUnlocks, master.mLocks) << name;
    EXPECT_EQ(master.mCommits, 1) << name;
  }
}

TEST(MixTransitions, SelectionAtTheThresholds) {
  const struct {
    int transition;
    float fade;
    int selection;
  } cases[] = {
      {kMixTransitionCut, 0.5f, kMixSelectCameraA},        {kMixTransitionCut, 0.5000001f, kMixSelectCameraB},
      {kMixTransitionTwoUp, 0.5f, kMixSelectCameraA},      {kMixTransitionTwoUp, 0.5000001f, kMixSelectComposed},
      {kMixTransitionCrossFade, 0.001f, kMixSelectComposed}, {kMixTransitionWipe, 0.999f, kMixSelectComposed},
      {kMixTransitionGradient, 0, kMixSelectCameraA},      {kMixTransitionPIP, 0, kMixSelectComposed},
      {7, 1, kMixSelectCameraB},  // an unknown number selects the cross-fade
  };
  RecordingOutput master;
  MixerRig rig(&master);
  for (const auto& c : cases) {
    rig.mixer->setTransition(c.transition);
    rig.mixer->setMasterFade(c.fade);
    EXPECT_EQ(rig.mixer->mixCameraSelect(), c.selection) << c.transition << " at " << c.fade;
  }
}

TEST(MixTransitions, ButtonsShowTheSelectedTransition) {
  RecordingOutput master;
  MixerRig rig(&master);
  const struct {
    int set;
    int selected;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {7, 0}, {-1, 0}};
  for (const auto& c : cases) {
    rig.mixer->setTransition(c.set);
    EXPECT_EQ(rig.mixer->transition(), c.selected) << c.set;
    for (int n = 0; n < 6; ++n)
      EXPECT_EQ(rig.buttons[n]->state(), n == c.selected ? NSControlStateValueOn : NSControlStateValueOff) << c.set;
    EXPECT_EQ(rig.vertical->isHidden(), !(c.selected == kMixTransitionTwoUp || c.selected == kMixTransitionPIP));
    EXPECT_EQ(rig.mixer->isMasterMixTwoUp(), c.selected == 3);
    EXPECT_EQ(rig.mixer->isMasterMixPIP(), c.selected == 4);
    EXPECT_EQ(rig.mixer->isMasterMixMaskWipe(), c.selected == 2);
    EXPECT_EQ(rig.mixer->isMasterMixMaskGradient(), c.selected == 5);
  }
  // The commands: a number, and the slider's plain value.
  rig.mixer->Command_setTransitionNumber_(NSNumber::numberWithInt(4));
  EXPECT_EQ(rig.mixer->transition(), 4);
  rig.mixer->Command_setTransitionNumber_(NSNumber::numberWithInt(9));
  EXPECT_EQ(rig.mixer->transition(), 0);
  rig.mixer->Command_setCrossfadeSlider_(NSNumber::numberWithFloat(0.75f));
  EXPECT_FLOAT_EQ(rig.mixer->masterFade(), 0.75f);
  EXPECT_EQ(rig.mixer->mixCameraSelect(), kMixSelectComposed);
  // Selecting a button the mixer does not know of changes nothing; nil is ignored.
  rig.mixer->mixSetWipeMode_(nullptr);
  EXPECT_EQ(rig.mixer->transition(), 0);
}

TEST(MixRouting, CamerasFollowTheSelectionAndAComposedStartIsSeededFromTheMaster) {
  RecordingOutput master;
  MixerRig rig(&master);
  rig.mixer->mixStart_(30.0);
  EXPECT_DOUBLE_EQ(rig.cameraA->mRate, 30.0);
  QCamOutputBase* const own[2] = {&rig.mixer->camOutputA(), &rig.mixer->camOutputB()};
  EXPECT_EQ(rig.cameraA->mOutput, &master);
  EXPECT_EQ(rig.cameraB->mOutput, own[1]);

  // The master's last frame, as camera A left it.
  OneCycle(rig);
  OwnedFrame last;
  last.FillPattern(3);
  Q_2vuy_buffer shown;
  ASSERT_TRUE(master.GetReadBuffer(shown));
  std::memcpy(shown._PixelData, last._PixelData, last._PixelDataSize);

  const struct {
    int transition;
    float fade;
    QCamOutputBase* outputA;
    QCamOutputBase* outputB;
  } steps[] = {
      {kMixTransitionCrossFade, 0.5f, own[0], own[1]},
      {kMixTransitionCrossFade, 1, own[0], &master},
      {kMixTransitionCut, 0.5f, &master, own[1]},
      {kMixTransitionCut, 0.75f, own[0], &master},
      {kMixTransitionPIP, 0.75f, own[0], own[1]},
      {kMixTransitionTwoUp, 0.25f, &master, own[1]},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    // A button press grabs the cameras at once; the first step moves the fader only.
    if (s.transition != rig.mixer->transition()) rig.mixer->setTransition(s.transition);
    rig.mixer->setMasterFade(s.fade);
    rig.mixer->mixCrossfadeSliderChanged_(rig.mixer->mixFadeSlider());
    if (i == 0) {
      // Camera A wrote the master until now: its buffer starts with the master's frame.
      Q_2vuy_buffer seeded;
      ASSERT_TRUE(own[0]->GetReadBuffer(seeded));
      EXPECT_TRUE(last.SameBytes(seeded));
    }
    EXPECT_EQ(rig.cameraA->mOutput, s.outputA) << i;
    EXPECT_EQ(rig.cameraB->mOutput, s.outputB) << i;
  }
}

TEST(MixClock, PhasesGrabEachCameraAndMixAtMostOncePerFrame) {
  RecordingOutput master;
  MixerRig rig(&master);
  rig.StartComposing();
  rig.ForgetCalls();
  const int updates = rig.monitor->mUpdates;
  master.mLocks = 0;

  rig.mixer->mixTimerTick_(0);
  EXPECT_EQ(rig.cameraA->TakeCalls(), std::vector<std::string>{"grab"});
  EXPECT_TRUE(rig.cameraB->TakeCalls().empty());
  rig.mixer->mixTimerTick_(1);
  EXPECT_EQ(rig.cameraB->TakeCalls(), std::vector<std::string>{"grab"});
  EXPECT_EQ(rig.monitor->mUpdates, updates) << "the composed output follows the mix phase only";
  rig.mixer->mixTimerTick_(2);
  EXPECT_EQ(master.mLocks, 1);
  EXPECT_EQ(rig.monitor->mUpdates, updates + 1);

  // A tick that comes early skips its mix; the next due one mixes.
  rig.NewCameraFrames();
  rig.clock.Advance(20);
  rig.mixer->mixTimerTick_(2);
  EXPECT_EQ(master.mLocks, 1);
  rig.clock.Advance(20);
  rig.mixer->mixTimerTick_(2);
  EXPECT_EQ(master.mLocks, 2);

  // A movie frame committed into camera B's buffer waits for the mix phase: nothing is grabbed or mixed
  // for it, so the output is mixed once a frame whatever the movies' rates. The mix phase first has each
  // movie draw the frame due at that moment.
  rig.ForgetCalls();
  rig.NextFrame();
  const int monitored = rig.monitor->mUpdates;
  Q_2vuy_buffer frame;
  ASSERT_TRUE(rig.mixer->camOutputB().GetWriteBuffer(frame));
  rig.mixer->camOutputB().SetReadBuffer(frame, true);
  rig.mixer->camOutputA().SetReadBuffer(frame, true);
  EXPECT_TRUE(rig.cameraA->TakeCalls().empty());
  EXPECT_TRUE(rig.cameraB->TakeCalls().empty());
  EXPECT_EQ(master.mLocks, 2);
  EXPECT_EQ(rig.monitor->mUpdates, monitored);
  rig.mixer->mixTimerTick_(2);
  EXPECT_EQ(master.mLocks, 3);
  EXPECT_EQ(rig.cameraA->TakeCalls(), std::vector<std::string>{"movie task"});
  EXPECT_EQ(rig.cameraB->TakeCalls(), std::vector<std::string>{"movie task"});

  // Camera A alone: the monitor follows camera A's grab.
  rig.mixer->setMasterFade(0);
  rig.mixer->mixCrossfadeSliderChanged_(rig.mixer->mixFadeSlider());
  const int before = rig.monitor->mUpdates;
  rig.mixer->mixTimerTick_(1);
  rig.mixer->mixTimerTick_(2);
  EXPECT_EQ(rig.monitor->mUpdates, before);
  rig.mixer->mixTimerTick_(0);
  EXPECT_EQ(rig.monitor->mUpdates, before + 1);
}

// The mix phase comes every 1/30 s, each tick a little early or late as the 90 Hz clock's ticks are: every
// one is a master frame, so the output keeps 30 frames a second. After a stall the schedule starts again
// without a burst of frames to catch up.
TEST(MixClock, EveryMixPhaseOfThe30HzScheduleIsAFrameWhetherItComesEarlyOrLate) {
  RecordingOutput master;
  MixerRig rig(&master);
  rig.StartComposing();
  rig.mixer->mixTimerTick_(2);  // the first frame starts the schedule
  master.mLocks = 0;

  // Microseconds from the planned tick.
  const double jitter[] = {-2500, 800, -300, 2400, -1800, 0, 1200, -900};
  double now = 0;  // since the first frame
  for (int tick = 1; tick <= 90; ++tick) {
    const double at = tick * 1e6 / 30 + jitter[tick % 8];
    rig.clock.Advance((at - now) / 1000);
    now = at;
    rig.NewCameraFrames();
    rig.mixer->mixTimerTick_(2);
  }
  EXPECT_EQ(master.mLocks, 90) << "mix phases of three seconds that made no frame: " << 90 - master.mLocks;

  // A stall of a fifth of a second: the next phase mixes, and a mix asked for at once after it does not.
  rig.clock.Advance(200);
  rig.NewCameraFrames();
  rig.mixer->mixTimerTick_(2);
  EXPECT_EQ(master.mLocks, 91);
  rig.clock.Advance(11);
  rig.NewCameraFrames();
  rig.mixer->mixVideoOut();
  EXPECT_EQ(master.mLocks, 91);
  rig.clock.Advance(1000.0 / 30 - 11);
  rig.mixer->mixTimerTick_(2);
  EXPECT_EQ(master.mLocks, 92);
}

// Every due mix phase publishes a master frame, so readers keep getting the output's rate; it is composed only
// when something it is made of changed. With nothing new the picture the slot holds goes out again as it is,
// and the master's count of new pictures (what its views redraw by) stays.
TEST(MixClock, ADueMixWithNothingNewPublishesThePictureAgainWithoutComposingIt) {
  RecordingOutput master;
  MixerRig rig(&master);
  rig.StartComposing();
  rig.mixer->mixTimerTick_(2);
  const auto commit = [](QCamOutputBase& output) {
    Q_2vuy_buffer frame;
    ASSERT_TRUE(output.GetWriteBuffer(frame));
    output.SetReadBuffer(frame, NO);
  };
  // A mark in the master's first pixels that composing overwrites.
  static const UInt8 kMark[4] = {1, 2, 3, 4};
  const auto markMaster = [&] {
    Q_2vuy_buffer frame;
    ASSERT_TRUE(master.GetReadBuffer(frame));
    std::memcpy(frame.PixelData(), kMark, sizeof kMark);
  };
  const auto composed = [&] {
    Q_2vuy_buffer frame;
    return master.GetReadBuffer(frame) && std::memcmp(frame.PixelData(), kMark, sizeof kMark) != 0;
  };
  // One due mix phase: it publishes a frame; whether it composed one.
  const auto dueMix = [&] {
    rig.NextFrame();
    markMaster();
    const int commits = master.mCommits;
    rig.mixer->mixTimerTick_(2);
    EXPECT_EQ(master.mCommits - commits, 1) << "a due phase published no frame";
    return composed();
  };
  struct Case {
    const char* change;
    std::function<void()> make;
    bool mixes;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"a frame of camera A", [&] { commit(rig.mixer->camOutputA()); }, true},
      {"a frame of camera B", [&] { commit(rig.mixer->camOutputB()); }, true},
      {"the cross-fader", [&] { rig.mixer->setMasterFade(0.6f); }, true},
      {"the vertical fader", [&] { rig.mixer->setVerticalFade(0.3f); }, true},
      {"the transition", [&] { rig.mixer->mixSetWipeMode_(rig.mixer->mixWipe()); }, true},
      {"a frame another writer put into the master", [&] { commit(master); }, true},
      // The mask editor keeps no record of its changes: under the gradient every due frame is composed.
      {"the gradient selected", [&] { rig.mixer->mixSetWipeMode_(rig.mixer->mixGradient()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    uint64_t pictures = master.FramesCommitted();
    EXPECT_EQ(dueMix(), c.mixes);
    EXPECT_EQ(master.FramesCommitted() - pictures, c.mixes ? 1u : 0u);
    // The same again: published, not composed, unless the gradient's mask may have changed.
    const bool gradient = rig.mixer->isMasterMixMaskGradient();
    pictures = master.FramesCommitted();
    EXPECT_EQ(dueMix(), gradient);
    EXPECT_EQ(master.FramesCommitted() - pictures, gradient ? 1u : 0u);
  }
}

TEST(MixClock, FastBufferingFollowsItsSwitchAtEachMonitorUpdate) {
  RecordingOutput master;
  MixerRig rig(&master);
  for (const bool on : {true, false}) {
    rig.fast->setState(on ? NSControlStateValueOn : NSControlStateValueOff);
    rig.mixer->mixMonitorUpdate();
    EXPECT_EQ(QCamOutFinal::sFastBufferingMode, on);
  }
}

TEST(MixSlotLock, TheSlotIsReleasedExactlyWhenItWasTaken) {
  const struct {
    const char* name;
    bool lockFails;
    int camerasReady;  // how many camera buffers hold a frame (A first)
    int locks, unlocks, commits;
  } cases[] = {
      {"composed", false, 2, 1, 1, 1},
      {"slot not had", true, 2, 1, 0, 0},
      {"camera B has no frame", false, 1, 1, 1, 0},
      {"no camera has a frame", false, 0, 1, 1, 0},
  };
  for (const auto& c : cases) {
    RecordingOutput master;
    MixerRig rig(&master);
    Q_2vuy_format format;
    if (c.camerasReady > 0) rig.mixer->camOutputA().GetOutputFormat(format);
    if (c.camerasReady > 1) rig.mixer->camOutputB().GetOutputFormat(format);
    rig.mixer->setMasterFade(0.5f);
    master.mLockFails = c.lockFails;
    Q_2vuy_buffer shown;
    ASSERT_TRUE(master.GetReadBuffer(shown));
    std::memset(shown._PixelData, 0x5A, shown._PixelDataSize);

    rig.NextFrame();
    rig.mixer->mixVideoOut();
    EXPECT_EQ(master.mLocks, c.locks) << c.name;
    EXPECT_EQ(master.mUnlocks, c.unlocks) << c.name;
    EXPECT_EQ(master.mCommits, c.commits) << c.name;
    EXPECT_EQ(master.mHeld, 0) << c.name;
    EXPECT_EQ(shown._PixelData[1000] != 0x5A, c.commits == 1) << c.name;
  }
}

TEST(MixController, MessagesToTheViewsAndTheMonitor) {
  RecordingOutput master;
  MixerRig rig(&master);
  EXPECT_EQ(rig.monitor->mOutput, &master);
  rig.ForgetCalls();

  auto design = NS::Ref<NSObject>::Adopt(NSObject::new_());
  rig.mixer->setTitleDesign(design.get());
  rig.mixer->applicationDidFinishLaunching_(nullptr);
  rig.mixer->oneSecondTimer();
  rig.mixer->mixEnd();
  const std::vector<std::string> expected{"titleHeightChanged", "updateTitle", "oneSecondTimer", "end"};
  EXPECT_EQ(rig.cameraA->TakeCalls(), expected);
  EXPECT_EQ(rig.cameraB->TakeCalls(), expected);

  Testing::ReportCapture reports;
  rig.mixer->setMasterOut(nullptr);
  EXPECT_EQ(reports.Containing(" code : _masterOutput = masterOutput"), 1u);
  EXPECT_EQ(rig.monitor->mOutput, nullptr);
  // Without a master nothing is mixed and nothing fails.
  rig.mixer->setMasterFade(0.5f);
  rig.NextFrame();
  rig.mixer->mixVideoOut();
  EXPECT_EQ(master.mLocks, 0);
}

TEST(MixController, AwakeningReportsWhatIsMissing) {
  NS::AutoreleasePool pool;
  auto mixer = mixtest::MakeView<MixController>();
  RecordingOutput master;
  mixer->setMasterOut(&master);
  Testing::ReportCapture reports;
  mixer->awakeFromNib();
  EXPECT_EQ(reports.Containing("_mixMaskController"), 1u);
  EXPECT_EQ(reports.Containing(" code : _masterOutput == 0"), 1u);
  // Started with no views, buttons or fader: nothing is sent, and the missing button is reported.
  mixer->mixStart_(30.0);
  EXPECT_EQ(reports.Containing("_mixMode"), 1u);
  EXPECT_EQ(mixer->mixCameraSelect(), kMixSelectCameraA);
}

}  // namespace

namespace {

// The camera views of the application answer every message the mixer sends them.
TEST(MixCameraViews, ARealCameraViewAnswersTheMixersMessages) {
  NS::AutoreleasePool pool;
  import_MixController();
  Testing::TemporaryFolder noCameras("MixCameraViews");
  Testing::ScopedEnvironment devices("LUMIVEX_VIDEO_DEVICE_DIR", noCameras.path().c_str());
  auto view = mixtest::MakeView<QCamReflecterView>();
  const struct {
    const char* selector;
    unsigned arity;
  } messages[] = {
      {"cameraGrabBegin:frameRate:activeCamera:", 3}, {"cameraGrabTimer:", 1}, {"cameraGrabSetCamOutput:", 1},
      {"cameraGrabEnd", 0}, {"backgroundImageContext", 0}, {"oneSecondTimer", 0}, {"cameraMovieTask", 0},
  };
  for (const auto& m : messages) {
    const auto method = view->getClass()->instanceMethod(sel_registerName(m.selector));
    ASSERT_TRUE(method) << m.selector;
    EXPECT_EQ(method->arity, m.arity) << m.selector;
  }
  EXPECT_EQ(MixMessage::Send<CoreGraphics::BitmapContext*>(view.get(), "backgroundImageContext"),
            static_cast<CoreGraphics::BitmapContext*>(view->backgroundImageContext()));

  // Started, routed and ended over real views: no camera, so each shows its image source.
  RecordingOutput master;
  Q_2vuy_format format;
  master.GetOutputFormat(format);
  auto other = mixtest::MakeView<QCamReflecterView>();
  auto mixer = mixtest::MakeView<MixController>();
  mixer->setMixCamViewA(view.get());
  mixer->setMixCamViewB(other.get());
  mixer->setMasterOut(&master);
  mixer->mixStart_(30.0);
  mixer->mixEnd();
}

}  // namespace

// A mixer as the nib wires it, headless: the cross-fader, the six transition buttons, the vertical
// fader, a mask editor, two camera views that write a fixed picture each into whatever output they
// are given when grabbed, and a clock stepped by hand.
#pragma once

#include <LumivexMixer/MixController.h>
#include <LumivexMixer/MixMessage.h>
#include <LumivexMixer/XFadeController.h>

#include <CarbonCore/DriverServices.h>
#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace mixtest {

// A frame of its own memory.
struct OwnedFrame : Q_2vuy_data {
  OwnedFrame() {
    Q_2vuy_format format;
    format._Width = 640;
    format._Height = 480;
    format._RowBytes = 1280;
    AllocateBuffer(format);
  }
  ~OwnedFrame() { FreeBuffer(); }
  OwnedFrame(const OwnedFrame&) = delete;
  OwnedFrame& operator=(const OwnedFrame&) = delete;
  // Bytes from a small generator: every byte value occurs, neighbours differ.
  void FillPattern(unsigned seed) {
    UInt32 state = seed * 2654435761u + 1;
    for (size_t i = 0; i < _PixelDataSize; ++i) {
      state = state * 1664525u + 1013904223u;
      _PixelData[i] = UInt8(state >> 24);
    }
  }
  bool SameBytes(const Q_2vuy_buffer& other) const {
    return other._PixelData && other._PixelDataSize >= _PixelDataSize &&
           std::memcmp(other._PixelData, _PixelData, _PixelDataSize) == 0;
  }
};

// A camera view as the mixer sees one: it keeps the output it is given and, on each grab, writes its
// picture into it and commits (notify off, as a camera frame).
class FakeCameraView : public NSView {
  NS_DECLARE_CLASS(FakeCameraView, NSView)

public:
  OSStatus cameraGrabBegin_frameRate_activeCamera(QCamOutputBase* output, double rate, BOOL active) {
    mCalls.push_back("begin");
    mRate = rate;
    mOutput = output;
    Q_2vuy_format format;
    if (output) output->GetOutputFormat(format);
    return 0;
  }
  void cameraGrabTimer_(BOOL force) {
    mCalls.push_back(force ? "grab now" : "grab");
    Q_2vuy_buffer frame;
    if (!mOutput || !mOutput->GetWriteBuffer(frame)) return;
    std::memcpy(frame._PixelData, mPicture._PixelData, mPicture._PixelDataSize);
    mOutput->SetReadBuffer(frame, NO);
  }
  void cameraGrabSetCamOutput_(QCamOutputBase* output) { mOutput = output; }
  void cameraGrabEnd() { mCalls.push_back("end"); }
  CoreGraphics::BitmapContext* backgroundImageContext() { return &mBackground; }
  void titleHeightChanged_(id design) { mCalls.push_back("titleHeightChanged"); }
  void updateTitle_(id design) { mCalls.push_back("updateTitle"); }
  void oneSecondTimer() { mCalls.push_back("oneSecondTimer"); }
  void cameraMovieTask() { mCalls.push_back("movie task"); }

  void Setup(unsigned seed) {
    mPicture.FillPattern(seed);
    mBackground.Construct(640, 480, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr);
    for (unsigned long i = 0; i < mBackground.mImageDataSize; ++i) mBackground.mImageDataBytes[i] = UInt8(i * 7 + seed);
  }
  // The calls so far, then forgotten.
  std::vector<std::string> TakeCalls() { return std::exchange(mCalls, {}); }

  OwnedFrame mPicture;
  CoreGraphics::BitmapContext mBackground;
  QCamOutputBase* mOutput = nullptr;
  double mRate = 0;
  std::vector<std::string> mCalls;
};

// A monitor panel that counts its updates.
class FakeMonitorPanel : public NSObject {
  NS_DECLARE_CLASS(FakeMonitorPanel, NSObject)

public:
  void mixUpdated() { ++mUpdates; }
  void setCamOutput_(QCamOutputBase* output) { mOutput = output; }
  void setBroadcastFramesEnabled_(BOOL enabled) { mBroadcast = enabled; }

  int mUpdates = 0;
  QCamOutputBase* mOutput = nullptr;
  int mBroadcast = -1;
};

// A private master output that counts what the mixer does with it; its lock can be made to fail.
class RecordingOutput : public QCamOutputBuffer {
public:
  bool SetReadBuffer(const Q_2vuy_buffer& in_data, bool notify) override {
    ++mCommits;
    return QCamOutputBuffer::SetReadBuffer(in_data, notify);
  }
  bool LockFrameBuffer(const Q_2vuy_buffer& in_data) override {
    ++mLocks;
    if (mLockFails) return false;
    ++mHeld;
    return true;
  }
  bool UnLockFrameBuffer(const Q_2vuy_buffer& in_data) override {
    ++mUnlocks;
    --mHeld;
    return true;
  }
  int mCommits = 0, mLocks = 0, mUnlocks = 0, mHeld = 0;
  bool mLockFails = false;
};

// The microsecond clock, stepped by hand for the lifetime of the object.
class SteppedClock {
public:
  SteppedClock() {
    SetMicrosecondsClock([this] { return mNow; });
  }
  ~SteppedClock() { SetMicrosecondsClock({}); }
  void Advance(double milliseconds) { mNow += UInt64(milliseconds * 1000.0); }

private:
  UInt64 mNow = 1000000000;
};

template <class T>
NS::Ref<T> MakeView() {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20))));
}

// The mixer with everything its nib connects, awake, with its master output set and camera pictures
// 1 (camera A) and 2 (camera B).
struct MixerRig {
  explicit MixerRig(QCamOutputBase* master) {
    import_MixController();
    fader->awakeFromNib();
    mixer->setCrossFadeSliderView(fader.get());
    for (int n = 0; n < 6; ++n) buttons[n] = MakeView<NSButton>();
    mixer->setMixRamp(buttons[0].get());
    mixer->setMixStep(buttons[1].get());
    mixer->setMixWipe(buttons[2].get());
    mixer->setMixTwoUp(buttons[3].get());
    mixer->setMixPIP(buttons[4].get());
    mixer->setMixGradient(buttons[5].get());
    vertical->setMinValue(0);
    vertical->setMaxValue(1);
    mixer->setMixVerticalSlider(vertical.get());
    mixer->setMixMaskController(maskEditor.get());
    cameraA->Setup(1);
    cameraB->Setup(2);
    mixer->setMixCamViewA(cameraA.get());
    mixer->setMixCamViewB(cameraB.get());
    mixer->setMixMonitorPanel(monitor.get());
    fast->setButtonType(NSButtonTypeSwitch);
    mixer->setFastBufferingMode(fast.get());
    mixer->awakeFromNib();
    Q_2vuy_format format;
    master->GetOutputFormat(format);  // as the application controller does at launch
    mixer->setMasterOut(master);
  }

  // The next mix is due.
  void NextFrame() { clock.Advance(40); }
  // The clock started at 30 frames a second with the fader half-way, both cameras composed.
  void StartComposing() {
    mixer->mixStart_(30.0);
    mixer->setMasterFade(0.5f);
    mixer->mixCrossfadeSliderChanged_(mixer->mixFadeSlider());
    NextFrame();
  }
  // Both cameras commit a frame, as live cameras do every frame.
  void NewCameraFrames() {
    for (QCamOutController* output : {&mixer->camOutputA(), &mixer->camOutputB()}) {
      Q_2vuy_buffer frame;
      if (output->GetWriteBuffer(frame)) output->SetReadBuffer(frame, NO);
    }
  }
  void ForgetCalls() {
    cameraA->TakeCalls();
    cameraB->TakeCalls();
  }

  NS::AutoreleasePool pool;
  SteppedClock clock;
  NS::Ref<MixController> mixer = MakeView<MixController>();
  NS::Ref<NSUICrossFaderSliderView> fader = MakeView<NSUICrossFaderSliderView>();
  NS::Ref<NSButton> buttons[6];
  NS::Ref<NSSlider> vertical = MakeView<NSSlider>();
  NS::Ref<NSUIMaskImageViewController> maskEditor = MakeView<NSUIMaskImageViewController>();
  NS::Ref<FakeCameraView> cameraA = MakeView<FakeCameraView>();
  NS::Ref<FakeCameraView> cameraB = MakeView<FakeCameraView>();
  NS::Ref<FakeMonitorPanel> monitor = NS::Ref<FakeMonitorPanel>::Adopt(FakeMonitorPanel::new_());
  NS::Ref<NSButton> fast = MakeView<NSButton>();
};

}  // namespace mixtest

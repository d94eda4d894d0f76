/*
 * Chooses from the transition and the cross-fader whether camera A, camera B or a composition
 * feeds the master output. A camera shown alone writes straight into the master; otherwise both
 * write their own buffers and mixVideoOut composes from those. Selections and clock phases share
 * the numbers 0, 1 and 2, which ties routing, ticking and monitor refresh together. A change must
 * select the mode first, then route, then grab and mix, because each step reads what the one
 * before it set. Composed pictures are remembered by pixel address, so unchanged inputs cost no
 * new composition.
 */
#include "MixController.h"

#include "MixMessage.h"

#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>
#include <CoreX/CoreMachDebugLog.h>
#include <LumivexQCamOutput/QCamOutputCam.h>

bool import_QCamReflecterView_MixMessages();

bool import_MixController() {
  return VERIFY(import_NSUIMaskImageViewController()) && import_NSUICrossFaderSliderView() &&
         import_QCamReflecterView_MixMessages();
}

// The strings are the names that outlets and messages use, separate from the C++ names beside
// them. mixFadeSlider has a getter only, because it is derived from crossFadeSliderView.
NS_DEFINE_CLASS(MixController, c) {
  c.property("crossFadeSliderView", &MixController::crossFadeSliderView, &MixController::setCrossFadeSliderView);
  c.property("mixFadeSlider", &MixController::mixFadeSlider);
  c.property("_allowCameraConnections", &MixController::allowCameraConnections,
             &MixController::setAllowCameraConnections);
  c.property("_fastBufferingMode", &MixController::fastBufferingMode, &MixController::setFastBufferingMode);
  c.property("_mixCamViewA", &MixController::mixCamViewA, &MixController::setMixCamViewA);
  c.property("_mixCamViewB", &MixController::mixCamViewB, &MixController::setMixCamViewB);
  c.property("_titleDesign", &MixController::titleDesign, &MixController::setTitleDesign);
  c.property("_mixVerticalSlider", &MixController::mixVerticalSlider, &MixController::setMixVerticalSlider);
  c.property("_mixRamp", &MixController::mixRamp, &MixController::setMixRamp);
  c.property("_mixStep", &MixController::mixStep, &MixController::setMixStep);
  c.property("_mixWipe", &MixController::mixWipe, &MixController::setMixWipe);
  c.property("_mixTwoUp", &MixController::mixTwoUp, &MixController::setMixTwoUp);
  c.property("_mixPIP", &MixController::mixPIP, &MixController::setMixPIP);
  c.property("_mixGradient", &MixController::mixGradient, &MixController::setMixGradient);
  c.property("_mixMaskController", &MixController::mixMaskController, &MixController::setMixMaskController);
  c.property("_mixMonitorPanel", &MixController::mixMonitorPanel, &MixController::setMixMonitorPanel);
  c.property("masterFade", &MixController::masterFade, &MixController::setMasterFade);
  c.property("verticalFade", &MixController::verticalFade, &MixController::setVerticalFade);
  c.property("transition", &MixController::transition, &MixController::setTransition);
  c.method("mixCameraSelect", &MixController::mixCameraSelect);
  c.method("isMasterMixTwoUp", &MixController::isMasterMixTwoUp);
  c.method("isMasterMixPIP", &MixController::isMasterMixPIP);
  c.method("isMasterMixMaskWipe", &MixController::isMasterMixMaskWipe);
  c.method("isMasterMixMaskGradient", &MixController::isMasterMixMaskGradient);
  c.method("mixModeButtonChanged:", &MixController::mixModeButtonChanged_);
  c.method("mixSetWipeMode:", &MixController::mixSetWipeMode_);
  c.method("mixModeMaskChanged:", &MixController::mixModeMaskChanged_);
  c.method("mixStart:", &MixController::mixStart_);
  c.method("mixEnd", &MixController::mixEnd);
  c.method("mixTimerTick:", &MixController::mixTimerTick_);
  c.method("mixVideoOut", &MixController::mixVideoOut);
  c.method("mixCameraUpdated:", &MixController::mixCameraUpdated_);
  c.method("mixOutputConfiguration:", &MixController::mixOutputConfiguration_);
  c.method("mixMonitorUpdate", &MixController::mixMonitorUpdate);
  c.method("oneSecondTimer", &MixController::oneSecondTimer);
  c.method("mixCrossfadeSliderChanged:", &MixController::mixCrossfadeSliderChanged_);
  c.method("mixCrossfadeSliderChanged:update:", &MixController::mixCrossfadeSliderChanged_update);
  c.method("mixVerticalSliderChanged:", &MixController::mixVerticalSliderChanged_);
  c.method("Command_setTransitionNumber:", &MixController::Command_setTransitionNumber_);
  c.method("Command_setCrossfadeSlider:", &MixController::Command_setCrossfadeSlider_);
  c.method("allowCameraConnectionsChanged:", &MixController::allowCameraConnectionsChanged_);
  c.method("titleDesignUpdated:", &MixController::titleDesignUpdated_);
  c.method("applicationDidFinishLaunching:", &MixController::applicationDidFinishLaunching_);
}

namespace {

// A frame record over a buffer's memory, for the compose functions.
Q_2vuy_data Frame(const Q_2vuy_buffer& buffer) {
  Q_2vuy_data frame;
  // Only the buffer part is assigned, so the record refers to the same pixels and writing through
  // it writes the buffer.
  static_cast<Q_2vuy_buffer&>(frame) = buffer;
  return frame;
}

// Callers pass their own function name and line, so the report points at the place that found the
// object missing.
void ReportMissingObject(id object, const char* name, const char* function, int line) {
  NSLog("VerifyNSObject %@\n"_ns, object);
  _CoreMachDebugVerifyBody(function, __FILE__, line, name);
}

}  // namespace

MixController::MixController() : _camOutputA(this, 0), _camOutputB(this, 1) {}

MixController::~MixController() = default;

NSSlider* MixController::mixFadeSlider() const { return mCrossFadeSliderView ? mCrossFadeSliderView->slider() : nullptr; }

// ---- Outputs ----

void MixController::setMasterOut(QCamOutputBase* masterOutput) {
  VERIFY(_masterOutput = masterOutput);
  // Slots are known by pixel address alone, so records made for the previous master must not be
  // matched against the new one.
  mixForgetSlots();
  MixMessage::Send(_mixMonitorPanel, "setCamOutput:", masterOutput);
}

// ---- Faders ----

float MixController::masterFade() const {
  // Without a slider the fade reads 0, which stands for camera A.
  NSSlider* slider = mixFadeSlider();
  return slider ? float(NSSlider_NormalValue::normalValue(slider)) : 0.0f;
}

void MixController::setMasterFade(float value) {
  if (NSSlider* slider = mixFadeSlider()) NSSlider_NormalValue::setNormalValue(slider, value);
}

float MixController::verticalFade() const {
  return _mixVerticalSlider ? float(NSSlider_NormalValue::normalValue(_mixVerticalSlider)) : 0.0f;
}

void MixController::setVerticalFade(float value) {
  if (_mixVerticalSlider) NSSlider_NormalValue::setNormalValue(_mixVerticalSlider, value);
}

CoreGraphics::MaskContext* MixController::mixGradientWipeMaskContext() const {
  return _mixMaskController ? _mixMaskController->mask() : nullptr;
}

// ---- Transitions ----

int MixController::mixCameraSelect() const {
  // At a fade of exactly 0.5 a cut still shows camera A, and so does two-up, which composes only
  // above the middle. Picture-in-picture composes at every position, even at the ends. The others
  // compose strictly between the ends: 0.3 gives 2, while 0 gives 0 and 1 gives 1, so a camera at
  // full strength needs no mixing.
  const float f = masterFade();
  switch (transition()) {
    case kMixTransitionCut:
      return f > 0.5f ? kMixSelectCameraB : kMixSelectCameraA;
    case kMixTransitionTwoUp:
      return f > 0.5f ? kMixSelectComposed : kMixSelectCameraA;
    case kMixTransitionPIP:
      return kMixSelectComposed;
    default:
      if (f <= 0.0f) return kMixSelectCameraA;
      if (f >= 1.0f) return kMixSelectCameraB;
      return kMixSelectComposed;
  }
}

int MixController::transition() const {
  // The index in this array is the transition number, so the order must match the enum and the
  // array in setTransition. The test of _mixMode in the loop keeps an unset mode from matching an
  // unconnected button: with only _mixStep missing, it would otherwise return 1.
  const NSButton* buttons[] = {_mixRamp, _mixStep, _mixWipe, _mixTwoUp, _mixPIP, _mixGradient};
  for (int n = 0; n < 6; ++n)
    if (_mixMode && buttons[n] == _mixMode) return n;
  return kMixTransitionCrossFade;
}

void MixController::setTransition(int transition) {
  NSButton* buttons[] = {_mixRamp, _mixStep, _mixWipe, _mixTwoUp, _mixPIP, _mixGradient};
  // A number such as 7 or -1 becomes 0. If the chosen button is not connected, the mode stays as
  // it was, though the refresh below still runs.
  if (transition < 0 || transition > 5) transition = kMixTransitionCrossFade;
  // Through the button's own path, so that a command or a restored setting re-routes at once.
  mixModeButtonChanged_(buttons[transition]);
}

BOOL MixController::isMasterMixTwoUp() const { return _mixMode && _mixMode == _mixTwoUp; }
BOOL MixController::isMasterMixPIP() const { return _mixMode && _mixMode == _mixPIP; }
BOOL MixController::isMasterMixMaskWipe() const { return _mixMode && _mixMode == _mixWipe; }
BOOL MixController::isMasterMixMaskGradient() const { return _mixMode && _mixMode == _mixGradient; }

void MixController::mixModeButtonChanged_(id button) {
  // The mode comes first because mixCameraSelect reads it. Routing follows, so that the two grabs
  // land in the outputs the new selection needs, and the mix then finds fresh frames. The mix may
  // still publish nothing if no frame is due yet.
  mixSetWipeMode_(button);
  mixOutputConfiguration_(NO);
  mixTimerTick_(0);
  mixTimerTick_(1);
  mixVideoOut();
}

void MixController::mixSetWipeMode_(id button) {
  // A null sender or one that is not a button leaves the mode and the button states unchanged.
  auto* selected = dynamic_cast<NSButton*>(button);
  if (!selected) return;
  _mixMode = selected;
  // The six buttons act as a radio group: setting one clears the rest, and outlets not connected
  // are skipped.
  for (NSButton* each : {_mixRamp, _mixStep, _mixWipe, _mixTwoUp, _mixPIP, _mixGradient})
    if (each) each->setState(each == selected ? NSControlStateValueOn : NSControlStateValueOff);
  // Only two-up and picture-in-picture use the second fader, so it is hidden for the other four.
  if (_mixVerticalSlider) _mixVerticalSlider->setHidden(!(isMasterMixTwoUp() || isMasterMixPIP()));
}

// ---- The master clock ----

void MixController::mixStart_(double framesPerSecond) {
  NSLog("MixController::mixStart: %@ mixFramesPerSecond:%1.2lf\n"_ns, this, framesPerSecond);
  mixSetWipeMode_(_mixRamp);
  _mixPrevCameraSelect = kMixSelectCameraA;
  // The rate must be above zero; 30 gives about 0.0333 s.
  _mixFrameDuration_s = float(1.0 / framesPerSecond);
  // Zero marks that no frame has been scheduled, so the first mix is due at once.
  _mixFrameDue_us = 0;
  mixForgetSlots();

  // Both cameras begin on their own buffers; the forced routing below moves one to the master if
  // it is shown alone.
  MixMessage::Send<OSStatus>(_mixCamViewA, "cameraGrabBegin:frameRate:activeCamera:",
                          static_cast<QCamOutputBase*>(&_camOutputA), framesPerSecond, BOOL(YES));
  MixMessage::Send<OSStatus>(_mixCamViewB, "cameraGrabBegin:frameRate:activeCamera:",
                          static_cast<QCamOutputBase*>(&_camOutputB), framesPerSecond, BOOL(YES));

  mixTimerTick_(0);
  mixTimerTick_(1);
  // Forced, because the previous selection was set to camera A above. With the fader at 0 the
  // selection is also A, and an unforced call would see no change and leave camera A writing its
  // own buffer instead of the master.
  mixOutputConfiguration_(YES);

  if (!_mixMode) ReportMissingObject(_mixMode, "_mixMode", __func__, __LINE__);
  mixModeButtonChanged_(_mixMode);
  mixCrossfadeSliderChanged_(mixFadeSlider());
}

void MixController::mixEnd() {
  MixMessage::Send(_mixCamViewA, "cameraGrabEnd");
  MixMessage::Send(_mixCamViewB, "cameraGrabEnd");
}

void MixController::mixTimerTick_(int phase) {
  // Read before the phase runs and compared with it afterwards. In a cross-fade at 0.3 the
  // selection is 2, so the monitor is refreshed at phase 2; at 0 it is 2 no longer but 0, and the
  // refresh comes right after camera A's grab.
  const int selection = mixCameraSelect();
  if (phase == 0) MixMessage::Send(_mixCamViewA, "cameraGrabTimer:", BOOL(NO));
  else if (phase == 1) MixMessage::Send(_mixCamViewB, "cameraGrabTimer:", BOOL(NO));
  else if (phase == 2) mixVideoOut();
  if (phase == selection) mixMonitorUpdate();
}

// A true answer also books the frame by moving the due time on, so ask once per mix: a second call
// straight after it returns false.
bool MixController::mixFrameDue() {
  const double now = CoreElapsedTime::NowMicroseconds();
  const double period = 1e6 * double(_mixFrameDuration_s);
  // The mix phase comes every third tick of the 90 Hz clock, a little early or late: a tick up to half a
  // tick early still takes the frame due, and one that is late moves no later frame, so the output keeps
  // the frame rate exactly instead of losing a frame whenever a tick comes early.
  constexpr double kEarlyPart = 1.0 / 6;  // half a tick, as a part of the three ticks a frame lasts
  // At 30 frames a second the period is 33333 µs and the allowance 5556 µs. With a frame due at
  // 100000, a tick at 94000 is refused and one at 95000 accepted; the next is then due at 133333,
  // not 128333. A tick at 140000 would be more than a period late and restart the schedule, making
  // the next due at 173333.
  if (_mixFrameDue_us > 0 && now < _mixFrameDue_us - kEarlyPart * period) return false;
  // A whole frame behind (a stall, the first frame): the schedule starts again from now, with no burst of
  // frames to catch up.
  if (now >= _mixFrameDue_us + period) _mixFrameDue_us = now;
  _mixFrameDue_us += period;
  return true;
}

// The commit counts stand in for the camera pictures: a new frame changes a count, so comparing
// these few numbers replaces comparing pixels.
MixController::MixInputs MixController::currentMixInputs() const {
  MixInputs inputs;
  inputs.framesA = _camOutputA.FramesCommitted();
  inputs.framesB = _camOutputB.FramesCommitted();
  inputs.fade = masterFade();
  inputs.vertical = verticalFade();
  inputs.transition = transition();
  return inputs;
}

bool MixController::mixSlotHolds(const void* pixels, const MixInputs& inputs) const {
  // An address not recorded counts as not held, which leads to composing. A cleared slot cannot
  // match either, since its transition is -1 and real ones run from 0 to 5. Fades are compared
  // exactly, so the smallest move composes anew.
  for (const ComposedSlot& slot : _mixComposedSlots)
    if (slot.pixels == pixels) return slot.inputs == inputs;
  return false;
}

void MixController::mixRememberSlot(const void* pixels, const MixInputs& inputs) {
  // An address already known keeps its entry; a new one replaces the entry not used last. Starting
  // empty with _mixLastSlot at 0, buffer P goes to entry 1, Q to entry 0, and P is then found at 1
  // again. A third buffer arriving after Q would replace P.
  int index = _mixComposedSlots[0].pixels == pixels ? 0 : _mixComposedSlots[1].pixels == pixels ? 1 : 1 - _mixLastSlot;
  _mixComposedSlots[index] = {pixels, inputs};
  _mixLastSlot = index;
}

void MixController::mixForgetSlots() {
  // _mixLastSlot may keep its value, because with both entries empty it does not matter which is
  // filled first.
  _mixComposedSlots[0] = _mixComposedSlots[1] = {};
}

void MixController::mixVideoOut() {
  // Asked before the selection is tested, so the schedule keeps advancing while one camera feeds
  // the master directly and a later composition joins it in step.
  if (!mixFrameDue()) return;
  const int selection = mixCameraSelect();
  if (selection != kMixSelectComposed || !_masterOutput) return;
  // Each movie brings the frame due now into its buffer. Left to its own 0.01 s timer, a 30 fps movie's frames
  // came in a pattern of 30, 40 and 30 ms that beat against this 1/30 s schedule: in some phases every third
  // mix found no new frame of either movie (20 new frames a second).
  MixMessage::Send(_mixCamViewA, "cameraMovieTask");
  MixMessage::Send(_mixCamViewB, "cameraMovieTask");
  // Taken after both movie messages, so that the frames they bring in are already counted.
  const MixInputs inputs = currentMixInputs();
  if (_masterOutput->FramesCommitted() != _mixMasterFrames) mixForgetSlots();  // another writer's frame

  Q_2vuy_buffer master;
  // When no buffer is to be had, this frame is dropped; its due time has been used up, so the next
  // attempt waits for the next frame.
  if (!_masterOutput->GetWriteBuffer(master)) return;
  // A slot that could not be had is skipped: releasing a lock not taken would let a second writer in.
  if (!_masterOutput->LockFrameBuffer(master)) return;
  // The same inputs make the same picture: one the slot holds already goes out again uncomposed, so readers
  // keep getting a frame at the output's rate while an idle mixer composes nothing.
  if (!(isMasterMixMaskGradient() && mixGradientWipeMaskContext()) && mixSlotHolds(master.PixelData(), inputs)) {
    // A gradient with a mask does not come here. Without a mask it can, since it is then composed
    // as a plain cross-fade, whose inputs are all recorded.
    _masterOutput->RecommitReadBuffer(master);
    _masterOutput->UnLockFrameBuffer(master);
    return;
  }

  Q_2vuy_buffer cameraA, cameraB;
  // Composing needs a readable frame from both cameras. Each way out from here on must release the
  // master's lock.
  if (!_camOutputA.GetReadBuffer(cameraA) || !_camOutputB.GetReadBuffer(cameraB)) {
    _masterOutput->UnLockFrameBuffer(master);
    return;
  }

  const float f = masterFade();
  const float v = verticalFade();
  CoreGraphics::MaskContext* mask = mixGradientWipeMaskContext();
  Q_2vuy_data out = Frame(master);
  const Q_2vuy_data a = Frame(cameraA), b = Frame(cameraB);
  // A gradient whose mask is missing passes this test by and falls through to the plain cross-fade
  // at the end of the chain.
  if (isMasterMixMaskGradient() && mask) {
    out.WipePixelsFrom(a, b, *mask, f);
  } else if (isMasterMixMaskWipe()) {
    out.WipeLeftToRightPixelsFrom(a, b, f);
  } else if (isMasterMixTwoUp()) {
    // Stands in when the view returns no background, so the call below has an object to refer to;
    // it is built once and kept.
    static const CoreGraphics::BitmapContext kNoBackground;
    const auto* background =
        MixMessage::Send<CoreGraphics::BitmapContext*>(_mixCamViewA, "backgroundImageContext");
    // The second fader goes in reversed, here and for picture-in-picture: a slider at 0.25 passes
    // 0.75.
    out.WipeTwoUpPixelsFrom(a, b, background ? *background : kNoBackground, 1.0f - v);
  } else if (isMasterMixPIP()) {
    out.WipePIPPixelsFrom(a, b, f, 1.0f - v);
  } else {
    out.CopyPixelsFrom(a, b, f);
  }

  // The finished picture is made the readable one while the lock is still held, and only then is
  // the buffer released.
  _masterOutput->SetReadBuffer(master, NO);
  _masterOutput->UnLockFrameBuffer(master);
  mixRememberSlot(master.PixelData(), inputs);
  // Read after the commit above, so that the mixer's own frame is not mistaken for another
  // writer's at the next mix, which would throw the remembered slots away.
  _mixMasterFrames = _masterOutput->FramesCommitted();
}

void MixController::mixCameraUpdated_(int) {}

void MixController::mixOutputConfiguration_(BOOL force) {
  const int selection = mixCameraSelect();
  // A previous selection of -1, as awakeFromNib leaves it, equals no real selection, so the first
  // call routes even unforced.
  if (selection != _mixPrevCameraSelect || force) {
    // Both start on their own buffers, and at most one is replaced by the master. Two cameras are
    // thus not routed into the master at the same time.
    QCamOutputBase* outputA = &_camOutputA;
    QCamOutputBase* outputB = &_camOutputB;
    if (selection == kMixSelectCameraA) {
      outputA = _masterOutput;
    } else if (selection == kMixSelectCameraB) {
      outputB = _masterOutput;
    } else {
      // The camera that wrote the master until now finds the master's last frame in its buffer.
      if (_mixPrevCameraSelect == kMixSelectCameraB) mixOutputCopyToCameraBuffer_(&_camOutputB);
      else if (_mixPrevCameraSelect == kMixSelectCameraA) mixOutputCopyToCameraBuffer_(&_camOutputA);
    }
    // Sent after the copy above, so the seeded frame is in place before the camera is pointed back
    // at its own buffer. Moving a cross-fade from 1.0 to 0.9, for example, changes the selection
    // from 1 to 2: camera B's buffer takes the master's frame first, and the mix does not start
    // from an old picture of B.
    MixMessage::Send(_mixCamViewA, "cameraGrabSetCamOutput:", outputA);
    MixMessage::Send(_mixCamViewB, "cameraGrabSetCamOutput:", outputB);
    _mixPrevCameraSelect = selection;
  }
  // Runs even when the routing stands, because a fader move within a composition changes the
  // picture without changing the selection.
  mixMonitorUpdate();
}

void MixController::mixOutputCopyToCameraBuffer_(QCamOutputBase* output) {
  if (!output || !_masterOutput) return;
  QCamOutputBase& camOutput = *output;
  Q_2vuy_buffer cameraData, master;
  if (!VERIFY(camOutput.GetWriteBuffer(cameraData))) return;
  if (!VERIFY(_masterOutput->GetReadBuffer(master))) return;
  Q_2vuy_data copy = Frame(cameraData);
  copy.CopyPixelsFrom(Frame(master));
  // Makes the copy the buffer's readable frame; until then GetReadBuffer would not return it to
  // the mix.
  camOutput.SetReadBuffer(cameraData, NO);
}

void MixController::mixMonitorUpdate() {
  if (!_mixMonitorPanel) return;
  // The switch is a static member, so it holds for the whole output class, and it is set before
  // the panel is told to update. An unconnected button counts as off, and without a panel the
  // setting is left untouched.
  QCamOutFinal::sFastBufferingMode = _fastBufferingMode && _fastBufferingMode->state() == NSControlStateValueOn;
  MixMessage::Send(_mixMonitorPanel, "mixUpdated");
}

void MixController::oneSecondTimer() {
  MixMessage::Send(_mixCamViewA, "oneSecondTimer");
  MixMessage::Send(_mixCamViewB, "oneSecondTimer");
}

// ---- Actions and commands ----

void MixController::mixCrossfadeSliderChanged_(id sender) { mixOutputConfiguration_(NO); }

// The fade is read from the slider itself, not from the sender. With update set, both cameras are
// grabbed after routing and a mix is tried at once instead of waiting for the clock.
void MixController::mixCrossfadeSliderChanged_update(id sender, BOOL update) {
  mixOutputConfiguration_(NO);
  if (!update) return;
  mixTimerTick_(0);
  mixTimerTick_(1);
  mixVideoOut();
}

// The second fader has no part in the selection, so moving it causes no re-routing by itself. The
// call refreshes the monitor, and the next due mix sees the new value in its inputs.
void MixController::mixVerticalSliderChanged_(id sender) { mixOutputConfiguration_(NO); }

// A null number selects transition 0, the cross-fade; setTransition handles numbers out of range.
void MixController::Command_setTransitionNumber_(NSNumber* number) { setTransition(number ? number->intValue() : 0); }

void MixController::Command_setCrossfadeSlider_(NSNumber* number) {
  NSSlider* slider = mixFadeSlider();
  if (slider) slider->setFloatValue(number ? number->floatValue() : 0.0f);
  // In AppKit, setting a control's value from code does not send its action, so the handler is
  // called here to re-route.
  mixCrossfadeSliderChanged_(slider);
}

void MixController::allowCameraConnectionsChanged_(id sender) {
  const bool flag = _allowCameraConnections && _allowCameraConnections->intValue() != 0;
  // The record starts with its own size, followed by 1 for allowed or 0 for not. A missing button
  // counts as not allowed.
  tagSHARED_CAMERA_CONTROL control{sizeof(tagSHARED_CAMERA_CONTROL), flag ? 1u : 0u};
  LumivexSharedCamera().SetCameraControl(&control);
  MixMessage::Send(_mixMonitorPanel, "setBroadcastFramesEnabled:", BOOL(flag));
}

void MixController::titleDesignUpdated_(id design) {
  for (NSView* view : {_mixCamViewA, _mixCamViewB}) {
    // Each view receives the title's height before the title itself.
    MixMessage::Send(view, "titleHeightChanged:", design);
    MixMessage::Send(view, "updateTitle:", design);
  }
}

void MixController::applicationDidFinishLaunching_(id notification) { titleDesignUpdated_(_titleDesign); }

void MixController::awakeFromNib() {
  NSUITargetActionView::awakeFromNib();
  if (_mixMaskController) _mixMaskController->setMaskSizePixels(NSMakeSize(640, 480));
  else ReportMissingObject(_mixMaskController, "_mixMaskController", __func__, __LINE__);
  VERIFY(_masterOutput == 0);
  // No selection has this value, so routing cannot be skipped as unchanged before the first one is
  // made.
  _mixPrevCameraSelect = -1;
  // Gives _mixMode a value at load time, so that mode queries and routing have a transition to
  // work with before mixStart_ runs.
  mixSetWipeMode_(_mixRamp);
}

// MixController: the mixer. For every frame it decides which camera source feeds the master output
// and, when both are shown, composes them with one of six transitions under the cross-fader.
//
// It owns the two camera buffers, routes each camera view either straight into the master output or
// into its buffer, runs the three phases of the master clock (grab camera A, grab camera B, mix) and
// tells the monitor panel when the visible output has changed. Main thread only.
//
// The camera views, the title design and the monitor panel are reached through their outlets by
// message (MixMessage.h), as the nib connects them; the messages sent are listed there.
#pragma once

#include <CocoaX/CocoaGraphics/NSUIMaskImageViewController.h>
#include <CocoaX/UICocoaControls/NSUICrossFaderSlider.h>
#include <CocoaX/UICocoaControls/NSUITargetActionView.h>
#include <CoreX/CoreElapsedTime.h>
#include <LumivexQCamOutput/QCamOutController.h>

bool import_MixController();

// Transition numbers: the order of the six buttons, and the order the MIDI map numbers them in.
enum : int {
  kMixTransitionCrossFade = 0,
  kMixTransitionCut = 1,
  kMixTransitionWipe = 2,
  kMixTransitionTwoUp = 3,
  kMixTransitionPIP = 4,
  kMixTransitionGradient = 5,
};

// What the master output shows (mixCameraSelect).
enum : int {
  kMixSelectCameraA = 0,
  kMixSelectCameraB = 1,
  kMixSelectComposed = 2,
};

class MixController : public NSUITargetActionView, public QCamOutController::Mixer {
  NS_DECLARE_CLASS(MixController, NSUITargetActionView)

public:
  // Builds the two camera buffers (cameras 0 and 1) and starts the mix clock.
  MixController();
  ~MixController() override;

  // ---- Outlets (not retained) ----
  NSUICrossFaderSliderView* crossFadeSliderView() const { return mCrossFadeSliderView; }
  void setCrossFadeSliderView(NSUICrossFaderSliderView* view) { mCrossFadeSliderView = view; }
  // The cross-fader's slider.
  NSSlider* mixFadeSlider() const;
  NSButton* allowCameraConnections() const { return _allowCameraConnections; }
  void setAllowCameraConnections(NSButton* button) { _allowCameraConnections = button; }
  NSButton* fastBufferingMode() const { return _fastBufferingMode; }
  void setFastBufferingMode(NSButton* button) { _fastBufferingMode = button; }
  // The camera views (LumiReflecterView).
  NSView* mixCamViewA() const { return _mixCamViewA; }
  void setMixCamViewA(NSView* view) { _mixCamViewA = view; }
  NSView* mixCamViewB() const { return _mixCamViewB; }
  void setMixCamViewB(NSView* view) { _mixCamViewB = view; }
  // The title design (LumiTitleDesign).
  id titleDesign() const { return _titleDesign; }
  void setTitleDesign(id design) { _titleDesign = design; }
  NSSlider* mixVerticalSlider() const { return _mixVerticalSlider; }
  void setMixVerticalSlider(NSSlider* slider) { _mixVerticalSlider = slider; }
  // The six transition buttons, transition numbers 0 to 5.
  NSButton* mixRamp() const { return _mixRamp; }
  void setMixRamp(NSButton* button) { _mixRamp = button; }
  NSButton* mixStep() const { return _mixStep; }
  void setMixStep(NSButton* button) { _mixStep = button; }
  NSButton* mixWipe() const { return _mixWipe; }
  void setMixWipe(NSButton* button) { _mixWipe = button; }
  NSButton* mixTwoUp() const { return _mixTwoUp; }
  void setMixTwoUp(NSButton* button) { _mixTwoUp = button; }
  NSButton* mixPIP() const { return _mixPIP; }
  void setMixPIP(NSButton* button) { _mixPIP = button; }
  NSButton* mixGradient() const { return _mixGradient; }
  void setMixGradient(NSButton* button) { _mixGradient = button; }
  NSUIMaskImageViewController* mixMaskController() const { return _mixMaskController; }
  void setMixMaskController(NSUIMaskImageViewController* controller) { _mixMaskController = controller; }
  // The monitor panel (MixMonitorPanel).
  id mixMonitorPanel() const { return _mixMonitorPanel; }
  void setMixMonitorPanel(id panel) { _mixMonitorPanel = panel; }

  // ---- Outputs ----
  // The master output (not owned); also handed to the monitor panel. A null one is reported.
  void setMasterOut(QCamOutputBase* masterOutput);
  QCamOutputBase* masterOut() const { return _masterOutput; }
  QCamOutController& camOutputA() { return _camOutputA; }
  QCamOutController& camOutputB() { return _camOutputB; }

  // ---- Faders: normal values 0..1 ----
  // The cross-fader: 0 camera A, 1 camera B.
  float masterFade() const;
  void setMasterFade(float value);
  // The second fader, used by two-up and picture-in-picture.
  float verticalFade() const;
  void setVerticalFade(float value);
  // The gradient transition's grey mask (the mask editor's), or null.
  CoreGraphics::MaskContext* mixGradientWipeMaskContext() const;

  // ---- Transitions ----
  // 0 camera A alone, 1 camera B alone, 2 both composed: from the transition and the cross-fader.
  int mixCameraSelect() const;
  void setTransition(int transition);  // numbers other than 0..5 select the cross-fade
  int transition() const;
  BOOL isMasterMixTwoUp() const;
  BOOL isMasterMixPIP() const;
  BOOL isMasterMixMaskWipe() const;
  BOOL isMasterMixMaskGradient() const;
  // A transition button was pressed: selects it, re-routes, grabs both cameras and mixes.
  void mixModeButtonChanged_(id button);
  // Selects a transition button without refreshing; nil is ignored.
  void mixSetWipeMode_(id button);
  void mixModeMaskChanged_(id sender) {}

  // ---- The master clock ----
  // Starts mixing at `framesPerSecond` and both cameras' grabbing.
  void mixStart_(double framesPerSecond);
  void mixEnd();
  // Phase 0 grabs camera A, 1 camera B, 2 mixes; the monitor follows the phase that feeds the output.
  void mixTimerTick_(int phase);
  // Publishes one master frame when one is due and the selection composes. It is composed when something it
  // is made of changed (a camera's frame, a fader, the transition, a frame written over it); otherwise the
  // slot's picture, the same, goes out again.
  void mixVideoOut();
  // A movie frame arrived in that camera's buffer. Nothing more: the next mix phase takes it, so that the
  // output is composed and published once a frame, whatever the movies' rates.
  void mixCameraUpdated_(int camera);
  void mixCameraUpdated(int camera) override { mixCameraUpdated_(camera); }
  // Routes the camera views for the current selection when it changed (or always, forced).
  void mixOutputConfiguration_(BOOL force);
  // Seeds a camera buffer with the master's finished frame.
  void mixOutputCopyToCameraBuffer_(QCamOutputBase* camOutput);
  // Hands the fast-buffering switch to the output chain and refreshes the monitor.
  void mixMonitorUpdate();
  void oneSecondTimer();

  // ---- Actions and commands ----
  void mixCrossfadeSliderChanged_(id sender);
  void mixCrossfadeSliderChanged_update(id sender, BOOL update);
  void mixVerticalSliderChanged_(id sender);
  void Command_setTransitionNumber_(NSNumber* number);
  // The slider's plain value, not its normal value.
  void Command_setCrossfadeSlider_(NSNumber* number);
  void allowCameraConnectionsChanged_(id sender);
  void titleDesignUpdated_(id design);
  void applicationDidFinishLaunching_(id notification);

  void awakeFromNib() override;

private:
  NSUICrossFaderSliderView* mCrossFadeSliderView = nullptr;
  NSButton* _allowCameraConnections = nullptr;
  NSButton* _fastBufferingMode = nullptr;
  NSView* _mixCamViewA = nullptr;
  NSView* _mixCamViewB = nullptr;
  id _titleDesign = nullptr;
  NSSlider* _mixVerticalSlider = nullptr;
  NSButton* _mixRamp = nullptr;
  NSButton* _mixStep = nullptr;
  NSButton* _mixWipe = nullptr;
  NSButton* _mixTwoUp = nullptr;
  NSButton* _mixPIP = nullptr;
  NSButton* _mixGradient = nullptr;
  NSUIMaskImageViewController* _mixMaskController = nullptr;
  id _mixMonitorPanel = nullptr;
  QCamOutputBase* _masterOutput = nullptr;
  QCamOutController _camOutputA;
  QCamOutController _camOutputB;
  NSButton* _mixMode = nullptr;
  // Master frames fall due on a fixed schedule of 1/30 s (the frame rate's), from the first one on.
  bool mixFrameDue();

  // What a master frame is made of. The gradient's mask has no record of its changes, so a gradient wipe
  // composes at every due frame.
  struct MixInputs {
    uint64_t framesA = 0, framesB = 0;
    float fade = 0, vertical = 0;
    int transition = -1;
    bool operator==(const MixInputs&) const = default;
  };
  MixInputs currentMixInputs() const;
  // The master's slots (by their pixels) and what the picture in each was composed of; forgotten when the
  // master or its frames come from elsewhere.
  struct ComposedSlot {
    const void* pixels = nullptr;
    MixInputs inputs;
  };
  bool mixSlotHolds(const void* pixels, const MixInputs& inputs) const;
  void mixRememberSlot(const void* pixels, const MixInputs& inputs);
  void mixForgetSlots();
  ComposedSlot _mixComposedSlots[2];
  int _mixLastSlot = 0;
  uint64_t _mixMasterFrames = 0;  // the master's count after the mixer's last commit

  int _mixPrevCameraSelect = -1;
  double _mixFrameDue_us = 0;  // on the Microseconds clock; 0 before the first frame
  float _mixFrameDuration_s = 1.0f / 30.0f;
};

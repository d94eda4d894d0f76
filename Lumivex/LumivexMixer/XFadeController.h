// XFadeController: moves the cross-fader on the user's behalf. It cuts to one side at once, or
// animates the fader towards one end in fixed steps driven by the master clock (fastTimerTick), and
// after every change tells the mixer. The fade menu items and buttons are wired to it from the nib.
// Main thread only.
#pragma once

#include "MixController.h"

bool import_XFadeController();

class XFadeController : public NSView {
  NS_DECLARE_CLASS(XFadeController, NSView)

public:
  // Change of the fader's normal value per step: "normal" fades step 0.075 (14 steps end to end),
  // "slow" ones 0.15.
  static constexpr double kFadeStepNormal = 0.075;
  static constexpr double kFadeStepSlow = 0.15;
  // Steps are at least this far apart (strictly more).
  static constexpr double kFadeStepInterval_s = 0.025;

  // Starts the step clock.
  XFadeController();

  // ---- Outlets (not retained) ----
  NSMenuItem* fadeNowMenuItem() const { return _fadeNowMenuItem; }
  void setFadeNowMenuItem(NSMenuItem* item) { _fadeNowMenuItem = item; }
  NSMenuItem* fadeNormalMenuItem() const { return _fadeNormalMenuItem; }
  void setFadeNormalMenuItem(NSMenuItem* item) { _fadeNormalMenuItem = item; }
  NSMenuItem* fadeLeftMenuItem() const { return _fadeLeftMenuItem; }
  void setFadeLeftMenuItem(NSMenuItem* item) { _fadeLeftMenuItem = item; }
  NSMenuItem* fadeRightMenuItem() const { return _fadeRightMenuItem; }
  void setFadeRightMenuItem(NSMenuItem* item) { _fadeRightMenuItem = item; }
  NSMenuItem* switchLeftMenuItem() const { return _switchLeftMenuItem; }
  void setSwitchLeftMenuItem(NSMenuItem* item) { _switchLeftMenuItem = item; }
  NSMenuItem* switchRightMenuItem() const { return _switchRightMenuItem; }
  void setSwitchRightMenuItem(NSMenuItem* item) { _switchRightMenuItem = item; }
  NSUICrossFaderSliderView* crossFadeSliderView() const { return mCrossFadeSliderView; }
  void setCrossFadeSliderView(NSUICrossFaderSliderView* view) { mCrossFadeSliderView = view; }
  NSButton* fadeLeftButton() const { return _fadeLeftButton; }
  void setFadeLeftButton(NSButton* button) { _fadeLeftButton = button; }
  NSButton* fadeRightButton() const { return _fadeRightButton; }
  void setFadeRightButton(NSButton* button) { _fadeRightButton = button; }
  MixController* mixController() const { return _mixController; }
  void setMixController(MixController* controller) { _mixController = controller; }

  // The cross-fader's slider (the mixer's too).
  NSSlider* mixFadeSlider() const;
  double fadeDelta() const { return _fadeDelta; }
  double fadeResult() const { return _fadeResult; }

  // ---- Actions ----
  // Cut to the other side: 1 below 0.5, else 0.
  void crossFadeNow_(id sender);
  void crossFadeNowLeft_(id sender);
  void crossFadeNowRight_(id sender);
  // Animate towards the far side.
  void crossFadeNormal_(id sender);
  void crossFadeSlow_(id sender);
  void fadeLeftNormal_(id sender);
  void fadeRightNormal_(id sender);
  void fadeLeftSlow_(id sender);
  void fadeRightSlow_(id sender);

  // Starts an animation: the first step comes with the next tick more than 25 ms later.
  void setFadeDelta_fadeResult(double delta, double result);
  // Stops the animation where it is.
  void setFadeNotAnimated();
  // Sets the slider's plain value, then tells the mixer without grabbing.
  void setCrossFadeNormalValue_(NSNumber* value);
  // Tells the mixer; with `update` it also grabs both cameras and mixes at once.
  void crossfadeActionUpdate_(BOOL update);
  // Every tick of the master clock: one animation step when due.
  void fastTimerTick();

  void awakeFromNib() override;

private:
  NSMenuItem* _fadeNowMenuItem = nullptr;
  NSMenuItem* _fadeNormalMenuItem = nullptr;
  NSMenuItem* _fadeLeftMenuItem = nullptr;
  NSMenuItem* _fadeRightMenuItem = nullptr;
  NSMenuItem* _switchLeftMenuItem = nullptr;
  NSMenuItem* _switchRightMenuItem = nullptr;
  NSUICrossFaderSliderView* mCrossFadeSliderView = nullptr;
  NSButton* _fadeLeftButton = nullptr;
  NSButton* _fadeRightButton = nullptr;
  MixController* _mixController = nullptr;
  CoreElapsedTime _fadeTime;
  double _fadeDelta = 0;
  double _fadeResult = 0;
};

/*
 * Turns cut and fade commands into slider positions and reports each new position to the mixer. A
 * cut writes 0 or 1 to the slider directly; a fade stores a signed step and an end value, which
 * fastTimerTick then applies piece by piece. The slider itself holds the current position, so a
 * new command carries on from wherever the last one left it. A step of exactly zero marks the idle
 * state shared by all of these paths. Both ways end in crossfadeActionUpdate_, the one place that
 * talks to the mixer.
 */
#include "XFadeController.h"

#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>

// True when both imports succeed; if the mixer's fails, the slider view's is not attempted.
bool import_XFadeController() { return import_MixController() && import_NSUICrossFaderSliderView(); }

NS_DEFINE_CLASS(XFadeController, c) {
  c.property("_fadeNowMenuItem", &XFadeController::fadeNowMenuItem, &XFadeController::setFadeNowMenuItem);
  c.property("_fadeNormalMenuItem", &XFadeController::fadeNormalMenuItem, &XFadeController::setFadeNormalMenuItem);
  c.property("_fadeLeftMenuItem", &XFadeController::fadeLeftMenuItem, &XFadeController::setFadeLeftMenuItem);
  c.property("_fadeRightMenuItem", &XFadeController::fadeRightMenuItem, &XFadeController::setFadeRightMenuItem);
  c.property("_switchLeftMenuItem", &XFadeController::switchLeftMenuItem, &XFadeController::setSwitchLeftMenuItem);
  c.property("_switchRightMenuItem", &XFadeController::switchRightMenuItem,
             &XFadeController::setSwitchRightMenuItem);
  c.property("crossFadeSliderView", &XFadeController::crossFadeSliderView, &XFadeController::setCrossFadeSliderView);
  c.property("_fadeLeftButton", &XFadeController::fadeLeftButton, &XFadeController::setFadeLeftButton);
  c.property("_fadeRightButton", &XFadeController::fadeRightButton, &XFadeController::setFadeRightButton);
  c.property("_mixController", &XFadeController::mixController, &XFadeController::setMixController);
  // Getter without a setter, because the slider is derived from crossFadeSliderView and follows
  // whatever view is connected there.
  c.property("mixFadeSlider", &XFadeController::mixFadeSlider);
  c.method("crossFadeNow:", &XFadeController::crossFadeNow_);
  c.method("crossFadeNowLeft:", &XFadeController::crossFadeNowLeft_);
  c.method("crossFadeNowRight:", &XFadeController::crossFadeNowRight_);
  c.method("crossFadeNormal:", &XFadeController::crossFadeNormal_);
  c.method("crossFadeSlow:", &XFadeController::crossFadeSlow_);
  c.method("fadeLeftNormal:", &XFadeController::fadeLeftNormal_);
  c.method("fadeRightNormal:", &XFadeController::fadeRightNormal_);
  c.method("fadeLeftSlow:", &XFadeController::fadeLeftSlow_);
  c.method("fadeRightSlow:", &XFadeController::fadeRightSlow_);
  c.method("setFadeDelta:fadeResult:", &XFadeController::setFadeDelta_fadeResult);
  c.method("setFadeNotAnimated", &XFadeController::setFadeNotAnimated);
  c.method("setCrossFadeNormalValue:", &XFadeController::setCrossFadeNormalValue_);
  c.method("crossfadeActionUpdate:", &XFadeController::crossfadeActionUpdate_);
  c.method("fastTimerTick", &XFadeController::fastTimerTick);
}

namespace {

// A missing slider reads as 0, so the toggling actions, which compare with 0.5, then pick 1 as
// their goal.
double NormalValue(NSSlider* slider) { return slider ? NSSlider_NormalValue::normalValue(slider) : 0.0; }

void SetNormalValue(NSSlider* slider, double value) {
  if (slider) NSSlider_NormalValue::setNormalValue(slider, value);
}

// A key equivalent is a string, and each arrow key is a single UTF-16 unit, hence the length of 1.
// An unconnected item is skipped.
void SetKey(NSMenuItem* item, unichar key) {
  if (item) item->setKeyEquivalent(NSString::stringWithCharacters_length(&key, 1));
}

}  // namespace

XFadeController::XFadeController() { _fadeTime.Start(); }

NSSlider* XFadeController::mixFadeSlider() const {
  return mCrossFadeSliderView ? mCrossFadeSliderView->slider() : nullptr;
}

void XFadeController::crossFadeNow_(id sender) {
  SetNormalValue(mixFadeSlider(), NormalValue(mixFadeSlider()) < 0.5 ? 1.0 : 0.0);
  // Ends a running fade before the mixer hears of the cut.
  setFadeNotAnimated();
  crossfadeActionUpdate_(YES);
}

void XFadeController::crossFadeNowLeft_(id sender) {
  SetNormalValue(mixFadeSlider(), 0.0);
  crossfadeActionUpdate_(YES);
  // Without this a rightward fade in progress would pull the fader from 0 to 0.075 at the next due
  // tick.
  setFadeNotAnimated();
}

void XFadeController::crossFadeNowRight_(id sender) {
  SetNormalValue(mixFadeSlider(), 1.0);
  crossfadeActionUpdate_(YES);
  setFadeNotAnimated();
}

void XFadeController::crossFadeNormal_(id sender) {
  // The side is chosen from the present position, not from the goal of a fade under way. At 0.3
  // the fader heads for 1; pressed again at 0.6, it turns back to 0.
  if (NormalValue(mixFadeSlider()) < 0.5) setFadeDelta_fadeResult(kFadeStepNormal, 1.0);
  else setFadeDelta_fadeResult(-kFadeStepNormal, 0.0);
}

void XFadeController::crossFadeSlow_(id sender) {
  if (NormalValue(mixFadeSlider()) < 0.5) setFadeDelta_fadeResult(kFadeStepSlow, 1.0);
  else setFadeDelta_fadeResult(-kFadeStepSlow, 0.0);
}

// The direction is fixed whatever the position. With the fader already at 0, the first due step
// computes -0.075, writes 0 again and ends the fade.
void XFadeController::fadeLeftNormal_(id sender) { setFadeDelta_fadeResult(-kFadeStepNormal, 0.0); }
void XFadeController::fadeRightNormal_(id sender) { setFadeDelta_fadeResult(kFadeStepNormal, 1.0); }
void XFadeController::fadeLeftSlow_(id sender) { setFadeDelta_fadeResult(-kFadeStepSlow, 0.0); }
void XFadeController::fadeRightSlow_(id sender) { setFadeDelta_fadeResult(kFadeStepSlow, 1.0); }

// The sign of delta must point towards result: fastTimerTick judges the end by the sign and the
// bounds 0 and 1, and only then writes result. A call during a fade replaces it.
void XFadeController::setFadeDelta_fadeResult(double delta, double result) {
  _fadeDelta = delta;
  _fadeResult = result;
  // Restarting here makes the first step wait a whole interval; otherwise time left over from an
  // earlier fade would let the next tick move at once.
  _fadeTime.Start();
}

// _fadeResult and the slider stay as they are; a zero step alone makes fastTimerTick return early.
void XFadeController::setFadeNotAnimated() { _fadeDelta = 0; }

void XFadeController::setCrossFadeNormalValue_(NSNumber* value) {
  // A nil value counts as 0. A running fade is not stopped and goes on from the value written
  // here.
  if (NSSlider* slider = mixFadeSlider()) slider->setFloatValue(value ? value->floatValue() : 0.0f);
  crossfadeActionUpdate_(NO);
}

void XFadeController::crossfadeActionUpdate_(BOOL update) {
  if (_mixController) _mixController->mixCrossfadeSliderChanged_update(mixFadeSlider(), update);
}

void XFadeController::fastTimerTick() {
  // Comparing a double with 0 is exact here, since idle is assigned and not the outcome of a sum.
  if (_fadeDelta == 0) return;
  if (_fadeTime.ElapsedSeconds() <= kFadeStepInterval_s) return;
  // Time counts from this tick, so delays are not made up: after a stall of 100 ms the fader moves
  // one step, not four.
  _fadeTime.Start();
  NSSlider* slider = mixFadeSlider();
  const double next = NormalValue(slider) + _fadeDelta;
  // A step that lands on the end keeps going; the one past it sets the result and stops.
  if ((_fadeDelta < 0 && next < 0) || (_fadeDelta > 0 && next > 1)) {
    // From 0 by 0.15, six steps reach 0.9 and the seventh computes 1.05, so 1 is written instead
    // and the fade is over. Going left from 0.05 by 0.075 gives -0.025 and ends at 0.
    _fadeDelta = 0;
    SetNormalValue(slider, _fadeResult);
  } else {
    SetNormalValue(slider, next);
  }
  // Reached on the final step too, so the mixer also gets the end position.
  crossfadeActionUpdate_(YES);
}

void XFadeController::awakeFromNib() {
  NSView::awakeFromNib();
  _fadeDelta = 0;
  // The fader's position from the nib becomes the result, with no fade pending and no message to
  // the mixer.
  _fadeResult = NormalValue(mixFadeSlider());
  SetKey(_fadeNowMenuItem, NSUpArrowFunctionKey);
  SetKey(_fadeNormalMenuItem, NSDownArrowFunctionKey);
  SetKey(_fadeLeftMenuItem, NSLeftArrowFunctionKey);
  SetKey(_fadeRightMenuItem, NSRightArrowFunctionKey);
  SetKey(_switchLeftMenuItem, NSLeftArrowFunctionKey);
  SetKey(_switchRightMenuItem, NSRightArrowFunctionKey);
  // The switch items share their arrows with the fade items. Control replaces the default Command
  // modifier, which keeps the two pairs apart.
  for (NSMenuItem* item : {_switchLeftMenuItem, _switchRightMenuItem})
    if (item) item->setKeyEquivalentModifierMask(NSControlKeyMask);
}

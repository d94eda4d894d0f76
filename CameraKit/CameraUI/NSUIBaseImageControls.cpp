/*
 * Carries the values of sliders and a check box to a camera source. The controls themselves are
 * the store: a property getter reads its control, a setter moves it, and no second copy is kept
 * that could drift apart. A slider action reads its property, clamps it and calls the source, and
 * does nothing while no source is attached. Attaching a source runs the slider actions once, so
 * that it starts with what the sliders show.
 */
#include "NSUIBaseImageControls.h"

#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>
#include <CoreX/CoreMachDebugLog.h>
#include <QCamReflecter/QCamReflecter.h>

#include <algorithm>

bool import_NSUIBaseImageControls() { return import_NSUITargetActionView() && import_NSControl_NormalValue(); }

namespace {

float Clamped(double value) { return std::clamp(float(value), 0.0f, 1.0f); }

}  // namespace

NS_DEFINE_CLASS(NSUIBaseImageControls, c) {
  // The outlet setter casts dynamically, so connecting an object of another class stores null,
  // just like an outlet left unconnected.
  NSUIImageControlsOutlet<NSUIBaseImageControls, NSButton, &NSUIBaseImageControls::mResetButton>(c, "_ResetButton");
  NSUIImageControlsOutlet<NSUIBaseImageControls, NSButton, &NSUIBaseImageControls::mEnabledButton>(c, "_EnabledButton");
  NSUIImageControlsOutlet<NSUIBaseImageControls, NSSlider, &NSUIBaseImageControls::mBrightnessSlider>(c, "_BrightnessSlider");
  NSUIImageControlsOutlet<NSUIBaseImageControls, NSSlider, &NSUIBaseImageControls::mContrastSlider>(c, "_ContrastSlider");
  NSUIImageControlsOutlet<NSUIBaseImageControls, NSSlider, &NSUIBaseImageControls::mGammaSlider>(c, "_GammaSlider");
  NSUIImageControlsOutlet<NSUIBaseImageControls, NSSlider, &NSUIBaseImageControls::mBlackLevelSlider>(c, "_BlackLevelSlider");
  NSUIImageControlsOutlet<NSUIBaseImageControls, NSSlider, &NSUIBaseImageControls::mWhiteLevelSlider>(c, "_WhiteLevelSlider");
  c.property("enabled", &NSUIBaseImageControls::enabled, &NSUIBaseImageControls::setEnabled);
  c.property("brightness", &NSUIBaseImageControls::brightness, &NSUIBaseImageControls::setBrightness);
  c.property("contrast", &NSUIBaseImageControls::contrast, &NSUIBaseImageControls::setContrast);
  c.property("gamma", &NSUIBaseImageControls::gamma, &NSUIBaseImageControls::setGamma);
  c.property("blackLevel", &NSUIBaseImageControls::blackLevel, &NSUIBaseImageControls::setBlackLevel);
  c.property("whiteLevel", &NSUIBaseImageControls::whiteLevel, &NSUIBaseImageControls::setWhiteLevel);
  c.method("enabledButtonChanged:", &NSUIBaseImageControls::enabledButtonChanged);
  c.method("showControlsEnabled:", &NSUIBaseImageControls::showControlsEnabled);
  c.method("brightnessSliderChanged:", &NSUIBaseImageControls::brightnessSliderChanged);
  c.method("contrastSliderChanged:", &NSUIBaseImageControls::contrastSliderChanged);
  c.method("gammaSliderChanged:", &NSUIBaseImageControls::gammaSliderChanged);
  c.method("levelSliderChanged:", &NSUIBaseImageControls::levelSliderChanged);
  c.method("resetButtonChanged:", &NSUIBaseImageControls::resetButtonChanged);
  // Pointers to virtual members dispatch virtually, so an override in a subclass is reached
  // through this registration and need not be registered again.
  c.method("resetDefaultValues", &NSUIBaseImageControls::resetDefaultValues);
  c.method("loadPreferences", &NSUIBaseImageControls::loadPreferences);
  c.method("savePreferences", &NSUIBaseImageControls::savePreferences);
  c.method("awakeFromNib", &NSUIBaseImageControls::awakeFromNib);
}

void NSUIBaseImageControls::setCamera(QCamReflecter* camera) {
  // The assignment is also the test: a null camera is stored before it is reported, which detaches
  // the former source and makes the slider actions idle.
  if (!(_camera = camera)) {
    _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, " code : _camera = camera");
    return;
  }
  // These actions ignore their sender and read the outlets, so they can be called directly with
  // this.
  brightnessSliderChanged(this);
  contrastSliderChanged(this);
  levelSliderChanged(this);
  gammaSliderChanged(this);
}

BOOL NSUIBaseImageControls::enabled() const {
  // The mixed state counts as enabled, since only the off state is refused; without a check box
  // the answer is NO.
  return mEnabledButton && mEnabledButton->state() != NSControlStateValueOff;
}

void NSUIBaseImageControls::setEnabled(BOOL enabled) {
  // Moves the check box only. The source and the visibility of the other controls follow when
  // enabledButtonChanged runs.
  if (mEnabledButton) mEnabledButton->setState(enabled ? NSControlStateValueOn : NSControlStateValueOff);
}

void NSUIBaseImageControls::enabledButtonChanged(id) {
  if (_camera) _camera->SetAdjustmentEnabled(enabled());
  // Runs without a source too, so the panel's look follows the check box even before a camera is
  // attached.
  showControlsEnabled(enabled());
}

void NSUIBaseImageControls::showControlsEnabled(BOOL flag) {
  // The enable check box is left out on purpose: hidden with the others, it could not be used to
  // bring them back.
  for (NSControl* control : std::initializer_list<NSControl*>{mResetButton, mBrightnessSlider, mContrastSlider,
                                                              mGammaSlider, mBlackLevelSlider, mWhiteLevelSlider})
    if (control) control->setHidden(!flag);
}

double NSUIBaseImageControls::brightness() const { return NSSlider_GetNormalValue(mBrightnessSlider); }
void NSUIBaseImageControls::setBrightness(double value) { NSSlider_SetNormalValue(mBrightnessSlider, value); }
double NSUIBaseImageControls::contrast() const { return NSSlider_GetNormalValue(mContrastSlider); }
void NSUIBaseImageControls::setContrast(double value) { NSSlider_SetNormalValue(mContrastSlider, value); }
double NSUIBaseImageControls::gamma() const { return NSSlider_GetNormalValue(mGammaSlider); }
void NSUIBaseImageControls::setGamma(double value) { NSSlider_SetNormalValue(mGammaSlider, value); }
// The level sliders run backwards: a slider at 0.25 reads as level 0.75, and setting 0.75 puts the
// slider back at 0.25. Getter and setter must both invert, or a value would not survive the round
// trip.
double NSUIBaseImageControls::blackLevel() const { return 1 - NSSlider_GetNormalValue(mBlackLevelSlider); }
void NSUIBaseImageControls::setBlackLevel(double value) { NSSlider_SetNormalValue(mBlackLevelSlider, 1 - value); }
double NSUIBaseImageControls::whiteLevel() const { return 1 - NSSlider_GetNormalValue(mWhiteLevelSlider); }
void NSUIBaseImageControls::setWhiteLevel(double value) { NSSlider_SetNormalValue(mWhiteLevelSlider, 1 - value); }

void NSUIBaseImageControls::brightnessSliderChanged(id) {
  if (_camera) _camera->SetBrightness(Clamped(brightness()));
}

void NSUIBaseImageControls::contrastSliderChanged(id) {
  if (_camera) _camera->SetContrast(Clamped(contrast()));
}

void NSUIBaseImageControls::gammaSliderChanged(id) {
  if (_camera) _camera->SetGamma(Clamped(gamma()));
}

void NSUIBaseImageControls::levelSliderChanged(id) {
  // The source takes the two levels as a pair, so moving either slider sends both.
  if (_camera) _camera->SetLevels(Clamped(blackLevel()), Clamped(whiteLevel()));
}

void NSUIBaseImageControls::resetButtonChanged(id) { resetDefaultValues(); }

void NSUIBaseImageControls::resetDefaultValues() {
  setBrightness(0.5);
  setContrast(0.5);
  setGamma(0.5);
  // Written as the slider's own value, not as a normal value: on a slider whose minimum is 0, the
  // white level then reads 1 - 0 = 1.
  if (mWhiteLevelSlider) mWhiteLevelSlider->setFloatValue(0.0f);
  setBlackLevel(0.5);
}

// No stored value is read at this level; the check box's present state is applied to the
// visibility of the controls.
void NSUIBaseImageControls::loadPreferences() { showControlsEnabled(enabled()); }

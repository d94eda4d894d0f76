/*
 * Extends the base adjustments with saturation and low light. Every override calls the base
 * version first and then treats its own two controls or the low-light setting. Low light is the
 * value kept in the user defaults: loading puts it into the check box and sends it to the source,
 * saving writes the check box back under the same key.
 */
#include "NSUICamImageControls.h"

#include <CocoaX/CocoaFoundation/NSUIPersistentPrefs.h>
#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>
#include <QCamReflecter/QCamReflecter.h>

#include <algorithm>

const char* const kNSUICamImageControlsLowLightKey = "_LowLightButton";

bool import_NSUICamImageControls() { return import_NSUIBaseImageControls() && import_NSUIPersistentPrefs(); }

NS_DEFINE_CLASS(NSUICamImageControls, c) {
  NSUIImageControlsOutlet<NSUICamImageControls, NSSlider, &NSUICamImageControls::mSaturationSlider>(c, "_SaturationSlider");
  NSUIImageControlsOutlet<NSUICamImageControls, NSButton, &NSUICamImageControls::mLowLightButton>(c, "_LowLightButton");
  c.property("saturation", &NSUICamImageControls::saturation, &NSUICamImageControls::setSaturation);
  c.property("lowLight", &NSUICamImageControls::lowLight);
  c.method("saturationSliderChanged:", &NSUICamImageControls::saturationSliderChanged);
  c.method("lowLightButtonChanged:", &NSUICamImageControls::lowLightButtonChanged);
}

void NSUICamImageControls::setCamera(QCamReflecter* camera) {
  NSUIBaseImageControls::setCamera(camera);
  // The base call has stored the pointer by now, null included, so the test and the call concern
  // the newly attached source.
  if (_camera) _camera->SetLowLight(lowLight());
}

void NSUICamImageControls::showControlsEnabled(BOOL flag) {
  NSUIBaseImageControls::showControlsEnabled(flag);
  if (mLowLightButton) mLowLightButton->setHidden(!flag);
  if (mSaturationSlider) mSaturationSlider->setHidden(!flag);
}

void NSUICamImageControls::resetDefaultValues() {
  NSUIBaseImageControls::resetDefaultValues();
  setSaturation(1.0);
  if (mLowLightButton) mLowLightButton->setState(NSControlStateValueOff);
  // Setting a button's state in code does not send its action, so the source has to be told
  // explicitly.
  lowLightButtonChanged(this);
}

void NSUICamImageControls::loadPreferences() {
  NSUIBaseImageControls::loadPreferences();
  // The number 0 is the default, so low light is off until a value has been saved.
  NS::Ref<NSNumber> stored = NSUserDefaultLoadKind(kNSUICamImageControlsLowLightKey, NSNumber::numberWithInt(0));
  if (mLowLightButton) mLowLightButton->setIntValue(stored ? stored->intValue() : 0);
  lowLightButtonChanged(this);
}

void NSUICamImageControls::savePreferences() {
  NSUIBaseImageControls::savePreferences();
  NSUserDefaultSaveObject(mLowLightButton ? NSNumber::numberWithInt(mLowLightButton->intValue()) : nil,
                          kNSUICamImageControlsLowLightKey);
}

double NSUICamImageControls::saturation() const { return NSSlider_GetNormalValue(mSaturationSlider); }
void NSUICamImageControls::setSaturation(double value) { NSSlider_SetNormalValue(mSaturationSlider, value); }

void NSUICamImageControls::saturationSliderChanged(id sender) {
  // Reads the sender, unlike the base slider actions, which read their outlets. It must therefore
  // be called with the slider itself, not with this.
  if (_camera) _camera->SetSaturation(std::clamp(float(NSSlider_GetNormalValue(sender)), 0.0f, 1.0f));
}

BOOL NSUICamImageControls::lowLight() const {
  // As with the enable check box, the mixed state counts as on and a missing button as off.
  return mLowLightButton && mLowLightButton->state() != NSControlStateValueOff;
}

void NSUICamImageControls::lowLightButtonChanged(id) {
  if (_camera) _camera->SetLowLight(lowLight());
}

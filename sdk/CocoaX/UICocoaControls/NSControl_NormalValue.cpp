/*
 * Converts control values to fractions of their range and back, and registers these operations as
 * categories. The two free slider functions do the arithmetic, and the NSSlider methods pass
 * straight to them. The NSControl methods hold no arithmetic of the range: they send normalValue
 * and setNormalValue: to the control and work on the fraction that comes back.
 */
#include "NSControl_NormalValue.h"

#include <CoreX/CoreMachDebugLog.h>

#include <algorithm>

bool import_NSControl_NormalValue() { return true; }

NS_DEFINE_CATEGORY(NSSlider, NormalValue, c) {
  c.method("normalValue", &NSSlider_NormalValue::normalValue);
  c.method("setNormalValue:", &NSSlider_NormalValue::setNormalValue);
  c.method("takeNormalValueFrom:", &NSSlider_NormalValue::takeNormalValueFrom);
}

NS_DEFINE_CATEGORY(NSControl, NormalValue, c) {
  c.method("inverseNormalValue", &NSControl_NormalValue::inverseNormalValue);
  c.method("setInverseNormalValue:", &NSControl_NormalValue::setInverseNormalValue);
  c.method("normalParam", &NSControl_NormalValue::normalParam);
  c.method("setNormalParam:", &NSControl_NormalValue::setNormalParam);
}

NS_DEFINE_CATEGORY(NSControl, RadialSliderDeltaValue, c) {
  c.method("radialSliderOffsetDegrees", &NSControl_RadialSliderDeltaValue::radialSliderOffsetDegrees);
}

double NSSlider_GetNormalValue(id object) {
  auto* slider = dynamic_cast<NSSlider*>(object);
  if (!slider) {
    _CoreMachDebugVerifyBody("NSSlider_GetNormalValue", __FILE__, 27, "slider");
    return 0.5;
  }
  const double range = slider->maxValue() - slider->minValue();
  // An empty range has its knob at the start.
  if (range == 0) return 0;
  // A slider from 10 to 30 standing at 15 gives (15 - 10) / 20 = 0.25.
  return (slider->doubleValue() - slider->minValue()) / range;
}

void NSSlider_SetNormalValue(id object, double value) {
  auto* slider = dynamic_cast<NSSlider*>(object);
  if (!slider) {
    _CoreMachDebugVerifyBody("NSSlider_SetNormalValue", __FILE__, 36, "slider");
    return;
  }
  float v = float(value);
  if (v < 0) v = 0;
  if (v > 1) v = 1;
  // With a range of 10 to 30, 0.25 sets 15, and 1.7 is first cut to 1 and sets 30.
  slider->setDoubleValue(slider->minValue() + (slider->maxValue() - slider->minValue()) * v);
}

double NSSlider_NormalValue::normalValue(NSSlider* slider) { return NSSlider_GetNormalValue(slider); }

void NSSlider_NormalValue::setNormalValue(NSSlider* slider, double value) { NSSlider_SetNormalValue(slider, value); }

void NSSlider_NormalValue::takeNormalValueFrom(NSSlider* slider, id sender) {
  if (!sender) return;
  // The order matters, because normalValue is already free of the sender's range. A slider from 0
  // to 10 at 5 hands over 0.5; its doubleValue would hand over 5, which the setter cuts to 1.
  for (SEL getter : {"normalValue"_sel, "doubleValue"_sel, "floatValue"_sel}) {
    if (sender->respondsToSelector(getter)) {
      slider->performSelector_withObject("setNormalValue:"_sel, sender->performSelector(getter));
      return;
    }
  }
}

namespace {
// Sent by selector, since normalValue is registered on NSSlider and not on NSControl. The answer
// arrives boxed and is unboxed here.
double NormalValueOf(NSControl* control) { return NS::UnboxDouble(control->performSelector("normalValue"_sel)); }
void SetNormalValueOf(NSControl* control, double value) {
  control->performSelector_withObject("setNormalValue:"_sel, NSNumber::numberWithDouble(value));
}
}  // namespace

double NSControl_NormalValue::inverseNormalValue(NSControl* control) { return 1 - NormalValueOf(control); }

void NSControl_NormalValue::setInverseNormalValue(NSControl* control, double value) {
  // Mirrors the getter: setting 0.25 stores 0.75, which inverseNormalValue reads back as 0.25.
  SetNormalValueOf(control, 1 - value);
}

NSNumber* NSControl_NormalValue::normalParam(NSControl* control) {
  return NSNumber::numberWithFloat(float(NormalValueOf(control)));
}

void NSControl_NormalValue::setNormalParam(NSControl* control, NSNumber* value) {
  SetNormalValueOf(control, value ? value->floatValue() : 0.0f);
}

double NSControl_RadialSliderDeltaValue::radialSliderOffsetDegrees(NSControl*) { return 0.0; }

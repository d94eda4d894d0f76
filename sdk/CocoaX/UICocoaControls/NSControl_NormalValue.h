// Normal values: a control's value as a double between 0 and 1 that maps linearly onto a slider's range (0 at
// minValue, 1 at maxValue). NSSlider(NormalValue) reads and sets it; NSControl(NormalValue) works on any
// control that answers normalValue and setNormalValue:; NSControl(RadialSliderDeltaValue) gives the radial
// offset of plain controls.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSControl_NormalValue();

// (doubleValue - minValue) / (maxValue - minValue), not clamped; 0 for an empty range. An object that is nil
// or no slider is reported and gives 0.5.
double NSSlider_GetNormalValue(id object);
// Clamps the value (as a float) to 0..1 and sets the slider to minValue + (maxValue - minValue) x value. An
// object that is nil or no slider is reported and left alone.
void NSSlider_SetNormalValue(id object, double value);

namespace NSSlider_NormalValue {
double normalValue(NSSlider* slider);
void setNormalValue(NSSlider* slider, double value);
// The sender's normalValue, else its doubleValue, else its floatValue; a sender with none changes nothing.
void takeNormalValueFrom(NSSlider* slider, id sender);
}  // namespace NSSlider_NormalValue

namespace NSControl_NormalValue {
double inverseNormalValue(NSControl* control);
void setInverseNormalValue(NSControl* control, double value);
// The normal value as a number holding a float; a nil number sets 0.
NSNumber* normalParam(NSControl* control);
void setNormalParam(NSControl* control, NSNumber* value);
}  // namespace NSControl_NormalValue

namespace NSControl_RadialSliderDeltaValue {
double radialSliderOffsetDegrees(NSControl* control);
}

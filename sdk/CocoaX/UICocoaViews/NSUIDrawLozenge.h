// NSUIDrawLozenge: a capsule (a round-capped thick line) of one colour filling a rectangle, with one unit
// kept clear at its top and bottom. The lozenge views, slider labels and the scrub control draw with it.
#pragma once

#include <CoreGraphics/CoreGraphics.h>

bool import_NSUIDrawLozenge();

void NSUIDrawLozenge(CGContextRef context, CGFloat x, CGFloat y, CGFloat width, CGFloat height, const float rgb[3],
                     CGFloat alpha);

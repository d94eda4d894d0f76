// Shapes the controls draw with (inside of AppKit).
#pragma once

#include <CoreGraphics/CoreGraphics.h>

namespace AppKit {

void AddRoundedRect(CGContextRef c, CGRect rect, CGFloat radius);
void FillRoundedRect(CGContextRef c, CGRect rect, CGFloat radius, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void StrokeRoundedRect(CGContextRef c, CGRect rect, CGFloat radius, CGFloat width, CGFloat r, CGFloat g, CGFloat b,
                       CGFloat a);

}  // namespace AppKit

// NSGradient: a linear blend between two colours, drawn into the current graphics context.
#pragma once

#include "NSColor.h"
#include "NSGraphicsContext.h"

class NSGradient : public NSObject {
  NS_DECLARE_CLASS(NSGradient, NSObject)

public:
  ~NSGradient() override;
  // nil unless both colours have RGB components.
  NSGradient* initWithStartingColor_endingColor(NSColor* start, NSColor* end);

  // The blend at location 0 (start) to 1 (end), autoreleased.
  NSColor* interpolatedColorAtLocation(CGFloat location) const;
  // Fills the rectangle: the start colour at the edge the angle (degrees, counter-clockwise from the
  // positive x axis) points away from, the end colour at the edge it points to. 90 runs bottom to top.
  void drawInRect_angle(NSRect rect, CGFloat angle) const;

private:
  CGFloat mStart[4] = {};
  CGFloat mEnd[4] = {};
};

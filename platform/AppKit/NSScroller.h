// NSScroller: the bar beside a scroll view's content. Its value (0 at the top or left end, 1 at the bottom or
// right end) places the knob along the track; the knob proportion is the visible part of the document. The
// user drags the knob, or presses the track before or after it to move a page; every change sends the
// action to the target (the scroll view), and hitPart says which part the user worked.
#pragma once

#include "NSControl.h"

typedef NSUInteger NSScrollerPart;
enum : NSScrollerPart {
  NSScrollerNoPart = 0,
  NSScrollerDecrementPage = 1,
  NSScrollerKnob = 2,
  NSScrollerIncrementPage = 3,
  NSScrollerKnobSlot = 6,
};

class NSScroller : public NSControl {
  NS_DECLARE_CLASS(NSScroller, NSControl)

public:
  // The breadth of a scroller (across the track).
  static CGFloat scrollerWidth() { return 15; }

  // Vertical when taller than wide.
  BOOL isVertical() const { return bounds().size.height > bounds().size.width; }
  double doubleValue() const override { return mValue; }
  void setDoubleValue(double value) override;
  CGFloat knobProportion() const { return mKnobProportion; }
  void setKnobProportion(CGFloat proportion);
  NSScrollerPart hitPart() const { return mHitPart; }
  // The knob and the track in the scroller's bounds (an empty knob when the whole document is visible).
  NSRect rectForPart(NSScrollerPart part) const;
  NSScrollerPart testPart(NSPoint pointInWindow) const;

  BOOL isFlipped() const override { return YES; }
  BOOL acceptsFirstResponder() override { return NO; }
  BOOL acceptsFirstMouse(NSEvent*) override { return YES; }
  void drawRect(NSRect dirtyRect) override;
  void mouseDown(NSEvent* event) override;

private:
  // Along the track: where it starts and how long it is, and the knob's length.
  CGFloat trackStart() const;
  CGFloat trackLength() const;
  CGFloat knobLength() const;
  CGFloat along(NSPoint point) const { return isVertical() ? point.y : point.x; }
  void changeTo(double value, NSScrollerPart part);
  double mValue = 0;
  CGFloat mKnobProportion = 1;
  NSScrollerPart mHitPart = NSScrollerNoPart;
};

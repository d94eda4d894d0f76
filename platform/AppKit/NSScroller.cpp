/*
 * Turns a value from 0 to 1 and a knob proportion into the rectangles of the track, the knob and
 * the page areas, and turns presses and drags back into values. Drawing the knob and hit testing
 * both take their geometry from rectForPart, so they agree. mouseDown runs its own event loop
 * until the release and passes each change to changeTo, which sends the action. Setting the value
 * from code redraws but sends no action.
 */
#include "NSScroller.h"

#include "AppKitDrawing.h"
#include "NSApplication.h"
#include "NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

NS_DEFINE_CLASS(NSScroller, c) {
  c.property("knobProportion", &NSScroller::knobProportion, &NSScroller::setKnobProportion);
  c.method("hitPart", &NSScroller::hitPart);
}

namespace {
constexpr CGFloat kInset = 2;          // between the scroller's edge and its track
constexpr CGFloat kMinimumKnob = 16;  // a knob stays large enough to grab
}  // namespace

void NSScroller::setDoubleValue(double value) {
  // NaN is replaced first because clamp would let it through, and as it never equals itself, the
  // early return below would not stop it.
  if (std::isnan(value)) value = 0;
  value = std::clamp(value, 0.0, 1.0);
  if (value == mValue) return;
  mValue = value;
  setNeedsDisplay(YES);
}

void NSScroller::setKnobProportion(CGFloat proportion) {
  if (std::isnan(proportion)) proportion = 1;
  proportion = std::clamp(proportion, CGFloat(0), CGFloat(1));
  if (proportion == mKnobProportion) return;
  mKnobProportion = proportion;
  setNeedsDisplay(YES);
}

CGFloat NSScroller::trackStart() const { return kInset; }

CGFloat NSScroller::trackLength() const {
  const NSSize size = bounds().size;
  return std::max(CGFloat(0), (isVertical() ? size.height : size.width) - 2 * kInset);
}

CGFloat NSScroller::knobLength() const {
  // Length 0 means there is no knob, and the other methods test for that. Otherwise the knob takes
  // its share of the track, at least 16 points but never more than the track: on a 200-point track
  // a proportion of 0.25 gives 50 and 0.01 gives 16.
  if (mKnobProportion >= 1) return 0;
  return std::min(trackLength(), std::max(kMinimumKnob, trackLength() * mKnobProportion));
}

NSRect NSScroller::rectForPart(NSScrollerPart part) const {
  const NSRect b = bounds();
  const CGFloat breadth = (isVertical() ? b.size.width : b.size.height) - 2 * kInset;
  auto span = [&](CGFloat start, CGFloat length) {
    return isVertical() ? NSMakeRect(kInset, start, breadth, length) : NSMakeRect(start, kInset, length, breadth);
  };
  const CGFloat knob = knobLength();
  // The knob travels over the track less its own length, so value 1 ends flush with the track.
  // With a track of 200 and a knob of 50, value 0.5 starts it at 2 + 75 = 77.
  const CGFloat knobStart = trackStart() + (trackLength() - knob) * CGFloat(mValue);
  switch (part) {
    case NSScrollerKnobSlot: return span(trackStart(), trackLength());
    case NSScrollerKnob: return knob > 0 ? span(knobStart, knob) : NSZeroRect;
    case NSScrollerDecrementPage: return knob > 0 ? span(trackStart(), knobStart - trackStart()) : NSZeroRect;
    case NSScrollerIncrementPage:
      return knob > 0 ? span(knobStart + knob, trackStart() + trackLength() - knobStart - knob) : NSZeroRect;
    default: return NSZeroRect;
  }
}

NSScrollerPart NSScroller::testPart(NSPoint pointInWindow) const {
  const NSPoint p = convertPoint_fromView(pointInWindow, nil);
  if (!mouse_inRect(p, bounds()) || knobLength() <= 0) return NSScrollerNoPart;
  for (NSScrollerPart part : {NSScrollerKnob, NSScrollerDecrementPage, NSScrollerIncrementPage})
    if (mouse_inRect(p, rectForPart(part))) return part;
  return NSScrollerNoPart;
}

void NSScroller::changeTo(double value, NSScrollerPart part) {
  // Stored before the action goes out, so the target can read hitPart while handling it. The
  // values are compared after clamping, so pushing past an end sends nothing.
  mHitPart = part;
  const double before = mValue;
  setDoubleValue(value);
  if (mValue != before) sendAction_to(action(), target());
}

void NSScroller::mouseDown(NSEvent* event) {
  if (!isEnabled()) return;
  // Holds the scroller until the method returns, since the actions sent below run the target's
  // code, which may let go of it.
  NS::Ref<NSScroller> keep(this);
  const NSScrollerPart part = testPart(event->locationInWindow());
  const CGFloat travel = trackLength() - knobLength();
  if (part == NSScrollerNoPart || travel <= 0) return;
  if (part != NSScrollerKnob) {
    // A page toward the press: the visible part of the document, as a share of what lies beyond it.
    const double page = mKnobProportion / std::max(CGFloat(1e-9), 1 - mKnobProportion);
    // With a quarter of the document visible a page is 0.25 / 0.75, a third of the range, so three
    // presses go from end to end.
    changeTo(mValue + (part == NSScrollerIncrementPage ? page : -page), part);
  }
  // The knob follows the pointer from where it was grabbed (after a page press too, until the release).
  const CGFloat grab = along(convertPoint_fromView(event->locationInWindow(), nil)) -
                       along(rectForPart(NSScrollerKnob).origin);
  for (;;) {
    NSEvent* next = NSApp->nextEventMatchingMask_untilDate_inMode_dequeue(
        NSEventMaskLeftMouseDragged | NSEventMaskLeftMouseUp, NSDate::distantFuture(), NSEventTrackingRunLoopMode, YES);
    if (!next || next->type() == NSEventTypeLeftMouseUp) return;
    // After a page press, drags are taken from the queue but move nothing; the loop then only
    // waits for the release.
    if (part != NSScrollerKnob) continue;
    const CGFloat knobStart = along(convertPoint_fromView(next->locationInWindow(), nil)) - grab;
    // travel is above 0 here because of the early return, and a pointer beyond the track is held
    // to 0 or 1 by setDoubleValue.
    changeTo((knobStart - trackStart()) / travel, NSScrollerKnob);
  }
}

void NSScroller::drawRect(NSRect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  const NSRect b = bounds();
  CGContextSetRGBFillColor(c, 0.94, 0.94, 0.94, 1);
  CGContextFillRect(c, b);
  CGContextSetRGBFillColor(c, 0.82, 0.82, 0.82, 1);
  CGContextFillRect(c, isVertical() ? NSMakeRect(0, 0, 1, b.size.height) : NSMakeRect(0, 0, b.size.width, 1));
  const NSRect knob = rectForPart(NSScrollerKnob);
  if (NSIsEmptyRect(knob)) return;
  const CGFloat radius = std::min(knob.size.width, knob.size.height) / 2;
  const CGFloat grey = isEnabled() ? 0.55 : 0.75;
  AppKit::FillRoundedRect(c, NSInsetRect(knob, 1, 1), radius - 1, grey, grey, grey, 1);
}

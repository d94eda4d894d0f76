/*
 * Keeps a slider's value between its minimum and maximum and maps it to a place along the bar and
 * back. Drawing goes through positionForValue and mouse tracking through valueForPosition, which
 * must stay inverses of each other or the knob would drift from the mouse. Both work in a frame
 * that drawing and tracking store in mTrackFrame before anything reads it. A press records its
 * distance from the knob's centre, and the drag that follows subtracts it. The control hands its
 * values to the cell and redraws where the look depends on them.
 */
#include "NSSlider.h"

#include "AppKitDrawing.h"
#include "NSColor.h"
#include "NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

NS_DEFINE_CLASS(NSSliderCell, c) {
  c.property("minValue", &NSSliderCell::minValue, &NSSliderCell::setMinValue);
  c.property("maxValue", &NSSliderCell::maxValue, &NSSliderCell::setMaxValue);
}

NS_DEFINE_CLASS(NSSlider, c) {
  c.property("minValue", &NSSlider::minValue, &NSSlider::setMinValue);
  c.property("maxValue", &NSSlider::maxValue, &NSSlider::setMaxValue);
  c.property("knobThickness", &NSSlider::knobThickness);
  c.method("isVertical", &NSSlider::isVertical);
  c.method("acceptsFirstMouse:", &NSSlider::acceptsFirstMouse);
}

namespace {
[[maybe_unused]] const bool sSliderCell = (NSControl::setCellClass(NSSlider::class_(), NSSliderCell::class_()), true);

constexpr CGFloat kBarThickness = 4;
constexpr CGFloat kTickLength = 3;
}  // namespace

id NSSliderCell::initTextCell(NSString* string) {
  if (!NSActionCell::initTextCell(string)) return nil;
  setContinuous(YES);
  // Goes through the clamp, so the cell starts with a number in its range in place of the text it
  // was given.
  setDoubleValue(0);
  return this;
}

id NSSliderCell::initWithCoder(NSCoder* coder) {
  if (!NSActionCell::initWithCoder(coder)) return nil;
  // Only an archive without the key gets this default; a stored setting is not overridden here.
  if (!coder->containsValueForKey("continuous"_ns)) setContinuous(YES);
  if (coder->containsValueForKey("minValue"_ns)) mMin = coder->decodeDoubleForKey("minValue"_ns);
  if (coder->containsValueForKey("maxValue"_ns)) mMax = coder->decodeDoubleForKey("maxValue"_ns);
  setNumberOfTickMarks(coder->decodeIntegerForKey("numberOfTickMarks"_ns));
  mTickMarkPosition = coder->decodeIntegerForKey("tickMarkPosition"_ns);
  mTickValuesOnly = coder->decodeBoolForKey("allowsTickMarkValuesOnly"_ns);
  mAltIncrement = coder->decodeDoubleForKey("altIncrementValue"_ns);
  if (coder->containsValueForKey("vertical"_ns)) setVertical(coder->decodeBoolForKey("vertical"_ns));
  mSliderType = NSSliderType(coder->decodeIntegerForKey("sliderType"_ns));
  setKnobThickness(coder->decodeDoubleForKey("knobThickness"_ns));
  // Set last because setDoubleValue clamps to the range: before the limits were read, a stored 50
  // could be cut to the old ones. Without a stored value the slider starts at its minimum.
  setDoubleValue(coder->containsValueForKey("doubleValue"_ns) ? coder->decodeDoubleForKey("doubleValue"_ns) : mMin);
  return this;
}

// Any object is reduced to a number: a string is parsed, and nil or another type counts as 0. The
// clamp then applies, so with a range of 10 to 20, nil gives 10.
void NSSliderCell::setObjectValue(id value) {
  double v = 0;
  if (auto* number = dynamic_cast<NSNumber*>(value)) v = number->doubleValue();
  else if (auto* string = dynamic_cast<NSString*>(value)) v = string->doubleValue();
  setDoubleValue(v);
}

void NSSliderCell::setDoubleValue(double value) {
  if (std::isnan(value)) value = mMin;
  // clamp requires an upper limit that is not below the lower one. If the maximum is less than the
  // minimum, the minimum is the only value possible.
  const double high = std::max(mMin, mMax);
  // Calls the superclass by name, because this class's own setObjectValue calls setDoubleValue and
  // the two would recurse without end.
  NSActionCell::setObjectValue(NSNumber::numberWithDouble(std::clamp(value, mMin, high)));
}

CGFloat NSSliderCell::knobThickness() const {
  // A thickness set explicitly wins; otherwise the control size decides.
  if (mKnobThickness > 0) return mKnobThickness;
  switch (controlSize()) {
    case NSControlSizeMini: return 12;
    case NSControlSizeSmall: return 16;
    default: return 20;
  }
}

double NSSliderCell::tickMarkValueAtIndex(NSInteger index) const {
  // A single mark sits in the middle of the range, which also avoids dividing by mTickMarks - 1
  // when that is 0. With 5 marks from 0 to 100, index 1 gives 100 * 1 / 4 = 25, and indexes beyond
  // the ends give the end marks.
  if (mTickMarks <= 1) return (mMin + mMax) / 2;
  index = std::clamp<NSInteger>(index, 0, mTickMarks - 1);
  return mMin + (mMax - mMin) * double(index) / double(mTickMarks - 1);
}

double NSSliderCell::closestTickMarkValueToValue(double value) const {
  if (mTickMarks <= 0 || std::isnan(value)) return value;
  // Equal limits would make the step 0 and the division below meaningless.
  if (mTickMarks == 1 || mMax == mMin) return tickMarkValueAtIndex(0);
  const double step = (mMax - mMin) / double(mTickMarks - 1);
  // With 5 marks from 0 to 100 the step is 25, so 40 becomes 1.6, rounds to index 2 and gives 50.
  // Values outside the range land on an end mark, as tickMarkValueAtIndex clamps the index.
  return tickMarkValueAtIndex(NSInteger(std::llround((value - mMin) / step)));
}

NSRect NSSliderCell::rectOfTickMarkAtIndex(NSInteger index) const {
  if (index < 0 || index >= mTickMarks) return NSZeroRect;
  const NSRect frame = geometryFrame();
  const BOOL flipped = controlView() && controlView()->isFlipped();
  const CGFloat p = positionForValue(tickMarkValueAtIndex(index), frame, flipped);
  // Position 1 is above a horizontal bar (left of a vertical one), 0 below (right).
  if (vertical(frame)) {
    const CGFloat x = mTickMarkPosition == 1 ? NSMinX(frame) : NSMaxX(frame) - kTickLength;
    return NSMakeRect(x, p - 0.5, kTickLength, 1);
  }
  // The maximum y is the top of an unflipped view but the bottom of a flipped one, so the edge for
  // a given position swaps with the flippedness.
  const bool atMaxY = (mTickMarkPosition == 1) != bool(flipped);
  return NSMakeRect(p - 0.5, atMaxY ? NSMaxY(frame) - kTickLength : NSMinY(frame), 1, kTickLength);
}

bool NSSliderCell::vertical(NSRect frame) const {
  // A negative mVertical leaves the choice to the frame's shape, and a square frame then counts as
  // horizontal.
  return mVertical < 0 ? frame.size.height > frame.size.width : mVertical == 1;
}

CGFloat NSSliderCell::positionForValue(double value, NSRect frame, BOOL flipped) const {
  const CGFloat k = knobThickness();
  const bool v = vertical(frame);
  // The knob's centre stays half a knob from either end, so the knob does not stick out. A
  // horizontal frame 120 wide with a knob of 20 gives centres from 10 to 110, and 25 in a range of
  // 0 to 100 lands at 35.
  const CGFloat start = (v ? NSMinY(frame) : NSMinX(frame)) + k / 2;
  const CGFloat length = std::max(CGFloat(0), (v ? NSHeight(frame) : NSWidth(frame)) - k);
  const double t = mMax > mMin ? (value - mMin) / (mMax - mMin) : 0;
  // A vertical bar has its minimum at the bottom, which is the maximum y of a flipped view.
  return v && flipped ? start + length * CGFloat(1 - t) : start + length * CGFloat(t);
}

double NSSliderCell::valueForPosition(CGFloat position, NSRect frame, BOOL flipped) const {
  const CGFloat k = knobThickness();
  const bool v = vertical(frame);
  const CGFloat start = (v ? NSMinY(frame) : NSMinX(frame)) + k / 2;
  const CGFloat length = (v ? NSHeight(frame) : NSWidth(frame)) - k;
  // A frame no longer than the knob leaves it no room to move, and the division below would have
  // no meaning.
  if (length <= 0) return mMin;
  // The clamp lets the mouse run past the ends. Position 35 in a frame 120 wide with a knob of 20
  // gives (35 - 10) / 100 = 0.25, the reverse of positionForValue.
  double t = std::clamp(double((position - start) / length), 0.0, 1.0);
  if (v && flipped) t = 1 - t;
  return mMin + t * (mMax - mMin);
}

NSRect NSSliderCell::geometryFrame() const {
  // The view's bounds serve only while no usable frame has been stored by drawing or tracking.
  if (!NSIsEmptyRect(mTrackFrame)) return mTrackFrame;
  return controlView() ? controlView()->bounds() : NSZeroRect;
}

NSRect NSSliderCell::knobRectFlipped(BOOL flipped) const {
  const NSRect frame = geometryFrame();
  const CGFloat k = knobThickness();
  // In a thin frame the knob is drawn smaller, but its centre is still placed with the full
  // thickness, so it keeps to the ends of the bar.
  const CGFloat d = std::min(k, vertical(frame) ? NSWidth(frame) : NSHeight(frame));
  const CGFloat p = positionForValue(doubleValue(), frame, flipped);
  if (vertical(frame)) return NSMakeRect(NSMidX(frame) - d / 2, p - d / 2, d, d);
  return NSMakeRect(p - d / 2, NSMidY(frame) - d / 2, d, d);
}

NSRect NSSliderCell::barRectFlipped(BOOL) const {
  const NSRect frame = geometryFrame();
  // The bar is shortened by half a knob at each end, so it spans exactly the places the knob's
  // centre can reach.
  const CGFloat k = knobThickness();
  if (vertical(frame))
    return NSMakeRect(NSMidX(frame) - kBarThickness / 2, NSMinY(frame) + k / 2, kBarThickness, NSHeight(frame) - k);
  return NSMakeRect(NSMinX(frame) + k / 2, NSMidY(frame) - kBarThickness / 2, NSWidth(frame) - k, kBarThickness);
}

void NSSliderCell::drawBarInside_flipped(NSRect rect, BOOL flipped) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  const NSRect bar = barRectFlipped(flipped);
  AppKit::FillRoundedRect(c, bar, kBarThickness / 2, 180 / 255.0, 180 / 255.0, 180 / 255.0, 1);
  // The part from the minimum to the knob.
  const NSRect knob = knobRectFlipped(flipped);
  NSRect filled = bar;
  if (vertical(geometryFrame())) {
    // In a flipped view the minimum is at the largest y, so the filled part starts at the knob's
    // centre and runs to the end of the bar. Otherwise it starts at the bar's origin and only its
    // length changes.
    if (flipped) {
      filled.origin.y = NSMidY(knob);
      filled.size.height = NSMaxY(bar) - NSMidY(knob);
    } else {
      filled.size.height = NSMidY(knob) - NSMinY(bar);
    }
  } else {
    filled.size.width = NSMidX(knob) - NSMinX(bar);
  }
  // At the minimum the filled part has no length, and only the grey bar shows.
  if (NSIsEmptyRect(filled)) return;
  NSColor* tint = NSColor::colorForControlTint(controlTint())->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
  if (isEnabled())
    AppKit::FillRoundedRect(c, filled, kBarThickness / 2, tint->redComponent(), tint->greenComponent(),
                            tint->blueComponent(), 1);
  else
    AppKit::FillRoundedRect(c, filled, kBarThickness / 2, 0.6, 0.6, 0.6, 1);
}

void NSSliderCell::drawKnob(NSRect knobRect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  CGContextSaveGState(c);
  const NSRect inner = NSInsetRect(knobRect, 1, 1);
  const CGFloat fill = isHighlighted() ? 0.9 : 1.0;
  CGContextSetRGBFillColor(c, fill, fill, fill, 1);
  CGContextFillEllipseInRect(c, inner);
  CGContextSetRGBStrokeColor(c, 80 / 255.0, 80 / 255.0, 80 / 255.0, 1);
  CGContextSetLineWidth(c, 1);
  CGContextStrokeEllipseInRect(c, inner);
  CGContextRestoreGState(c);
}

void NSSliderCell::drawKnob() {
  NSView* view = controlView();
  drawKnob(knobRectFlipped(view && view->isFlipped()));
}

void NSSliderCell::drawWithFrame_inView(NSRect frame, NSView* view) {
  // Stored first, because the bar, the tick marks and the knob all take their geometry from it.
  mTrackFrame = frame;
  const BOOL flipped = view && view->isFlipped();
  drawBarInside_flipped(frame, flipped);
  if (mTickMarks > 0) {
    if (NSGraphicsContext* context = NSGraphicsContext::currentContext()) {
      CGContextRef c = context->CGContext();
      CGContextSetRGBFillColor(c, 0.35, 0.35, 0.35, 1);
      for (NSInteger i = 0; i < mTickMarks; ++i) CGContextFillRect(c, rectOfTickMarkAtIndex(i));
    }
  }
  drawKnob(knobRectFlipped(flipped));
}

NSSize NSSliderCell::cellSizeForBounds(NSRect bounds) const {
  const NSSize s = cellSize();
  return NSMakeSize(std::min(s.width, NSWidth(bounds)), std::min(s.height, NSHeight(bounds)));
}

NSSize NSSliderCell::cellSize() const { return NSMakeSize(knobThickness() * 4, knobThickness() + 1); }

double NSSliderCell::trackedValue(CGFloat position, BOOL flipped) const {
  // Uses the stored frame, so the callers set it beforehand. Snapping has no effect without tick
  // marks, as closestTickMarkValueToValue then returns the value unchanged.
  const double value = valueForPosition(position, mTrackFrame, flipped);
  return mTickValuesOnly ? closestTickMarkValueToValue(value) : value;
}

BOOL NSSliderCell::trackMouse_inRect_ofView_untilMouseUp(NSEvent* event, NSRect frame, NSView* view, BOOL untilMouseUp) {
  mTrackFrame = frame;
  // Tells startTrackingAt_inView to keep this frame and not put the view's bounds in its place,
  // which matters when the cell fills only part of the view. The local struct clears the flag on
  // every way out, an exception included.
  mFrameGiven = YES;
  struct Reset {
    BOOL& flag;
    ~Reset() { flag = NO; }
  } reset{mFrameGiven};
  return NSActionCell::trackMouse_inRect_ofView_untilMouseUp(event, frame, view, untilMouseUp);
}

BOOL NSSliderCell::startTrackingAt_inView(NSPoint point, NSView* view) {
  // Reached without a given frame, the press is measured in the view's bounds; without a view the
  // last stored frame stands.
  if (!mFrameGiven) mTrackFrame = view ? view->bounds() : mTrackFrame;
  const BOOL flipped = view && view->isFlipped();
  const bool v = vertical(mTrackFrame);
  const NSRect knob = knobRectFlipped(flipped);
  const CGFloat along = v ? point.y : point.x;
  // A press on the knob keeps the knob where it is under the mouse; a press on the bar moves it there.
  mGrabOffset = NSMouseInRect(point, knob, flipped) ? along - (v ? NSMidY(knob) : NSMidX(knob)) : 0;
  // With the knob's centre at 35, a press on it at 38 gives an offset of 3, so position 35 is
  // asked for again and the value does not jump. It can still snap when only tick values are
  // allowed.
  setDoubleValue(trackedValue(along - mGrabOffset, flipped));
  if (view) view->setNeedsDisplay(YES);
  return YES;
}

// Relies on the frame and grab offset left by startTrackingAt_inView. The point is not tested
// against the bar, so the drag goes on when the mouse strays to the side.
BOOL NSSliderCell::continueTracking_at_inView(NSPoint, NSPoint current, NSView* view) {
  const BOOL flipped = view && view->isFlipped();
  const CGFloat along = vertical(mTrackFrame) ? current.y : current.x;
  setDoubleValue(trackedValue(along - mGrabOffset, flipped));
  if (view) view->setNeedsDisplay(YES);
  return YES;
}

double NSSlider::minValue() const { return sliderCell() ? sliderCell()->minValue() : 0; }
void NSSlider::setMinValue(double value) {
  if (NSSliderCell* c = sliderCell()) c->setMinValue(value);
  setNeedsDisplay(YES);
}
double NSSlider::maxValue() const { return sliderCell() ? sliderCell()->maxValue() : 0; }
void NSSlider::setMaxValue(double value) {
  if (NSSliderCell* c = sliderCell()) c->setMaxValue(value);
  setNeedsDisplay(YES);
}
CGFloat NSSlider::knobThickness() const { return sliderCell() ? sliderCell()->knobThickness() : 0; }
BOOL NSSlider::isVertical() const {
  NSSliderCell* c = sliderCell();
  // A negative answer from the cell means no orientation was set, and the control's own shape
  // decides.
  if (c && c->isVertical() >= 0) return c->isVertical() == 1;
  return frame().size.height > frame().size.width;
}
double NSSlider::altIncrementValue() const { return sliderCell() ? sliderCell()->altIncrementValue() : 0; }
// The drawing code does not read this value, so no redraw is asked for.
void NSSlider::setAltIncrementValue(double value) {
  if (NSSliderCell* c = sliderCell()) c->setAltIncrementValue(value);
}

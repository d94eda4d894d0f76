/*
 * Keeps a row of segments in the cell, while the control passes its calls on and asks for a redraw
 * after each change. Drawing and hit testing share the layout of rectForSegment_inFrame, so the
 * segment drawn under the mouse is the one selected. The cell owns a reference to each label and
 * image and gives it up when the segment changes or goes away. The segment count has to be set
 * before the contents or the selection, because setters ignore an index out of range and selecting
 * one clears the selection.
 */
#include "NSSegmentedControl.h"

#include "NSColor.h"
#include "NSFont.h"
#include "NSGraphicsContext.h"
#include "NSImage.h"
#include "NSStringDrawing.h"

#include <algorithm>
#include <cmath>

NS_DEFINE_CLASS(NSSegmentedCell, c) {
  c.property("selectedSegment", &NSSegmentedCell::selectedSegment, &NSSegmentedCell::setSelectedSegment);
}

NS_DEFINE_CLASS(NSSegmentedControl, c) {
  c.property("segmentCount", &NSSegmentedControl::segmentCount, &NSSegmentedControl::setSegmentCount);
  c.property("selectedSegment", &NSSegmentedControl::selectedSegment, &NSSegmentedControl::setSelectedSegment);
}

namespace {
// Registers the cell class during static initialization; the comma expression only supplies a
// value for the constant to hold.
[[maybe_unused]] const bool sCellClass =
    (NSControl::setCellClass(NSSegmentedControl::class_(), NSSegmentedCell::class_()), true);
}  // namespace

// Shrinking to no segments releases the labels and images still held; destroying the vector would
// drop only the pointers.
NSSegmentedCell::~NSSegmentedCell() { setSegmentCount(0); }

id NSSegmentedCell::initWithCoder(NSCoder* coder) {
  if (!NSActionCell::initWithCoder(coder)) return nil;
  if (auto* labels = dynamic_cast<NSArray*>(coder->decodeObjectForKey("labels"_ns))) {
    setSegmentCount(NSInteger(labels->count()));
    NSInteger segment = 0;
    // An entry that is not a string leaves its segment without a label but still uses up an index,
    // so later labels stay in place.
    for (id label : *labels) setLabel_forSegment(dynamic_cast<NSString*>(label), segment++);
  }
  // Read after the labels, which set the count; before them the index would be out of range and
  // turn into -1.
  if (coder->containsValueForKey("selectedSegment"_ns)) setSelectedSegment(coder->decodeIntegerForKey("selectedSegment"_ns));
  return this;
}

void NSSegmentedCell::setSegmentCount(NSInteger count) {
  count = std::max<NSInteger>(0, count);
  // A segment does not release what it points to, so this is done by hand before each pop. Going
  // from 5 to 3 releases segments 4 and 3 and leaves the first three as they were.
  while (NSInteger(mSegments.size()) > count) {
    if (mSegments.back().label) mSegments.back().label->release();
    if (mSegments.back().image) mSegments.back().image->release();
    mSegments.pop_back();
  }
  mSegments.resize(size_t(count));
  // A selection that fell off the end is cleared, not moved to the new last segment.
  if (mSelected >= count) mSelected = -1;
}

NSString* NSSegmentedCell::labelForSegment(NSInteger segment) const {
  return segment >= 0 && segment < segmentCount() ? mSegments[size_t(segment)].label : nil;
}

void NSSegmentedCell::setLabel_forSegment(NSString* label, NSInteger segment) {
  if (segment < 0 || segment >= segmentCount()) return;
  // The copy is made before the old label is released, so passing in the label already held works,
  // and later changes to a mutable string do not reach the segment. The segment keeps the
  // reference that the copy comes with.
  NSString* copy = label ? static_cast<NSString*>(label->copy()) : nullptr;
  if (mSegments[size_t(segment)].label) mSegments[size_t(segment)].label->release();
  mSegments[size_t(segment)].label = copy;
}

NSImage* NSSegmentedCell::imageForSegment(NSInteger segment) const {
  return segment >= 0 && segment < segmentCount() ? mSegments[size_t(segment)].image : nil;
}

void NSSegmentedCell::setImage_forSegment(NSImage* image, NSInteger segment) {
  if (segment < 0 || segment >= segmentCount()) return;
  // Retained before the old one is released, since setting the same image again could otherwise
  // destroy it in between.
  if (image) image->retain();
  if (mSegments[size_t(segment)].image) mSegments[size_t(segment)].image->release();
  mSegments[size_t(segment)].image = image;
}

CGFloat NSSegmentedCell::widthForSegment(NSInteger segment) const {
  return segment >= 0 && segment < segmentCount() ? mSegments[size_t(segment)].width : 0;
}

void NSSegmentedCell::setWidth_forSegment(CGFloat width, NSInteger segment) {
  if (segment < 0 || segment >= segmentCount()) return;
  // Width 0 means automatic, so a negative, infinite or NaN width falls back to a share of the
  // remaining space.
  mSegments[size_t(segment)].width = std::isfinite(width) ? std::max(CGFloat(0), width) : 0;
}

NSRect NSSegmentedCell::rectForSegment_inFrame(NSInteger segment, NSRect frame) const {
  if (segment < 0 || segment >= segmentCount()) return NSZeroRect;
  // The first pass adds up the fixed widths and counts the automatic segments; the second walks to
  // the segment asked for. In a frame 300 wide, widths 100, 0 and 0 give each automatic segment
  // (300 - 100) / 2 = 100, so the last starts at 200. Fixed widths that exceed the frame leave the
  // automatic ones with 0, and the row runs past the frame.
  CGFloat fixed = 0;
  size_t automatic = 0;
  for (const Segment& s : mSegments) {
    fixed += s.width;
    automatic += s.width <= 0;
  }
  const CGFloat shared = automatic ? std::max(CGFloat(0), frame.size.width - fixed) / CGFloat(automatic) : 0;
  CGFloat x = frame.origin.x;
  for (NSInteger i = 0; i < segment; ++i) x += mSegments[size_t(i)].width > 0 ? mSegments[size_t(i)].width : shared;
  const CGFloat w = mSegments[size_t(segment)].width > 0 ? mSegments[size_t(segment)].width : shared;
  return NSMakeRect(x, frame.origin.y, w, frame.size.height);
}

void NSSegmentedCell::setSelectedSegment(NSInteger segment) {
  mSelected = segment >= 0 && segment < segmentCount() ? segment : -1;
}

void NSSegmentedCell::drawWithFrame_inView(NSRect frame, NSView* view) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context || mSegments.empty()) return;
  CGContextRef c = context->CGContext();
  // Converted to RGB because the component calls below need a colour in an RGB space.
  NSColor* tint = NSColor::colorForControlTint(controlTint())->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
  NSDictionary* attributes = NSDictionary::dictionaryWithObjectsAndKeys(
      {{NSFont::systemFontOfSize(11), NSFontAttributeName}, {NSColor::blackColor(), NSForegroundColorAttributeName}});
  for (NSInteger i = 0; i < segmentCount(); ++i) {
    // A stroke lies half on each side of its path, so half a point of inset keeps the one-point
    // outline inside the segment.
    const NSRect segment = NSInsetRect(rectForSegment_inFrame(i, frame), 0.5, 0.5);
    if (i == mSelected) CGContextSetRGBFillColor(c, tint->redComponent(), tint->greenComponent(), tint->blueComponent(), 1);
    else CGContextSetRGBFillColor(c, 0.96, 0.96, 0.96, 1);
    CGContextFillRect(c, segment);
    CGContextSetRGBStrokeColor(c, 0.45, 0.45, 0.45, 1);
    CGContextSetLineWidth(c, 1);
    CGContextStrokeRect(c, segment);
    const Segment& s = mSegments[size_t(i)];
    CGFloat textLeft = NSMinX(segment);
    if (s.image) {
      // The image at its size (shrunk to fit the height), left of the label when there is one.
      const NSSize size = s.image->size();
      // The scale only shrinks: in a segment 22 high, an image 40 high gets (22 - 2) / 40 = 0.5,
      // while one 16 high stays at 1.
      const CGFloat scale = size.height > NSHeight(segment) - 2 && size.height > 0 ? (NSHeight(segment) - 2) / size.height : 1;
      const NSSize drawn = NSMakeSize(size.width * scale, size.height * scale);
      const CGFloat x = s.label ? NSMinX(segment) + 3 : NSMidX(segment) - drawn.width / 2;
      s.image->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
          NSMakeRect(x, NSMidY(segment) - drawn.height / 2, drawn.width, drawn.height), NSZeroRect,
          NSCompositingOperationSourceOver, 1.0, YES, nil);
      textLeft = x + drawn.width;
    }
    if (NSString* label = s.label) {
      const NSSize size = NSString_NSStringDrawing::sizeWithAttributes(label, attributes);
      // The label is centred in the space right of the image. In a segment from 0 to 100 with an
      // image ending at 23, the middle is 61.5; without an image it is 50.
      const CGFloat middle = (textLeft + NSMaxX(segment)) / 2;
      NSString_NSStringDrawing::drawAtPoint_withAttributes(label, NSMakePoint(middle - size.width / 2, NSMidY(segment) - size.height / 2),
                                                           attributes);
    }
  }
}

BOOL NSSegmentedCell::startTrackingAt_inView(NSPoint point, NSView* view) {
  if (!view || mSegments.empty()) return YES;
  const NSRect b = view->bounds();
  // The last segment stands when the press lies right of the whole row. Otherwise the loop takes
  // the first segment whose right edge is beyond the point, so a press exactly on a shared edge
  // goes to the segment on the right. The vertical position plays no part.
  NSInteger hit = point.x < NSMinX(b) ? 0 : segmentCount() - 1;
  for (NSInteger i = 0; i < segmentCount(); ++i)
    if (point.x < NSMaxX(rectForSegment_inFrame(i, b))) {
      hit = i;
      break;
    }
  setSelectedSegment(hit);
  view->setNeedsDisplay(YES);
  return YES;
}

// segmentedCell is nil when the control's cell is of another class. The getters from here on then
// answer 0, nil, -1 or NO, and the setters change nothing but still ask for a redraw.
NSInteger NSSegmentedControl::segmentCount() const { return segmentedCell() ? segmentedCell()->segmentCount() : 0; }
void NSSegmentedControl::setSegmentCount(NSInteger count) {
  if (NSSegmentedCell* c = segmentedCell()) c->setSegmentCount(count);
  setNeedsDisplay(YES);
}
NSString* NSSegmentedControl::labelForSegment(NSInteger segment) const {
  return segmentedCell() ? segmentedCell()->labelForSegment(segment) : nil;
}
void NSSegmentedControl::setLabel_forSegment(NSString* label, NSInteger segment) {
  if (NSSegmentedCell* c = segmentedCell()) c->setLabel_forSegment(label, segment);
  setNeedsDisplay(YES);
}
NSInteger NSSegmentedControl::selectedSegment() const { return segmentedCell() ? segmentedCell()->selectedSegment() : -1; }
void NSSegmentedControl::setSelectedSegment(NSInteger segment) {
  if (NSSegmentedCell* c = segmentedCell()) c->setSelectedSegment(segment);
  setNeedsDisplay(YES);
}
NSImage* NSSegmentedControl::imageForSegment(NSInteger segment) const {
  return segmentedCell() ? segmentedCell()->imageForSegment(segment) : nil;
}
void NSSegmentedControl::setImage_forSegment(NSImage* image, NSInteger segment) {
  if (NSSegmentedCell* c = segmentedCell()) c->setImage_forSegment(image, segment);
  setNeedsDisplay(YES);
}
CGFloat NSSegmentedControl::widthForSegment(NSInteger segment) const {
  return segmentedCell() ? segmentedCell()->widthForSegment(segment) : 0;
}
void NSSegmentedControl::setWidth_forSegment(CGFloat width, NSInteger segment) {
  if (NSSegmentedCell* c = segmentedCell()) c->setWidth_forSegment(width, segment);
  setNeedsDisplay(YES);
}
// Asking about segment -1 gives NO even when nothing is selected, because the cell rejects
// negative indexes before comparing.
BOOL NSSegmentedControl::isSelectedForSegment(NSInteger segment) const {
  return segmentedCell() && segmentedCell()->isSelectedForSegment(segment);
}

#include "NSSegmentedControl.h"

#include "NSColor.h"
#include "NSFont.h"
#include "NSGraphicsContext.h"
#include "NSStringDrawing.h"

#include <algorithm>

NS_DEFINE_CLASS(NSSegmentedCell, c) {
  c.property("selectedSegment", &NSSegmentedCell::selectedSegment, &NSSegmentedCell::setSelectedSegment);
}

NS_DEFINE_CLASS(NSSegmentedControl, c) {
  c.property("segmentCount", &NSSegmentedControl::segmentCount, &NSSegmentedControl::setSegmentCount);
  c.property("selectedSegment", &NSSegmentedControl::selectedSegment, &NSSegmentedControl::setSelectedSegment);
}

namespace {
[[maybe_unused]] const bool sCellClass =
    (NSControl::setCellClass(NSSegmentedControl::class_(), NSSegmentedCell::class_()), true);
}  // namespace

NSSegmentedCell::~NSSegmentedCell() {
  for (NSString* label : mLabels)
    if (label) label->release();
}

id NSSegmentedCell::initWithCoder(NSCoder* coder) {
  if (!NSActionCell::initWithCoder(coder)) return nil;
  if (auto* labels = dynamic_cast<NSArray*>(coder->decodeObjectForKey("labels"_ns))) {
    setSegmentCount(NSInteger(labels->count()));
    NSInteger segment = 0;
    for (id label : *labels) setLabel_forSegment(dynamic_cast<NSString*>(label), segment++);
  }
  if (coder->containsValueForKey("selectedSegment"_ns)) setSelectedSegment(coder->decodeIntegerForKey("selectedSegment"_ns));
  return this;
}

void NSSegmentedCell::setSegmentCount(NSInteger count) {
  count = std::max<NSInteger>(0, count);
  while (NSInteger(mLabels.size()) > count) {
    if (mLabels.back()) mLabels.back()->release();
    mLabels.pop_back();
  }
  mLabels.resize(size_t(count), nullptr);
  if (mSelected >= count) mSelected = -1;
}

NSString* NSSegmentedCell::labelForSegment(NSInteger segment) const {
  return segment >= 0 && segment < segmentCount() ? mLabels[size_t(segment)] : nil;
}

void NSSegmentedCell::setLabel_forSegment(NSString* label, NSInteger segment) {
  if (segment < 0 || segment >= segmentCount()) return;
  NSString* copy = label ? static_cast<NSString*>(label->copy()) : nullptr;
  if (mLabels[size_t(segment)]) mLabels[size_t(segment)]->release();
  mLabels[size_t(segment)] = copy;
}

void NSSegmentedCell::setSelectedSegment(NSInteger segment) {
  mSelected = segment >= 0 && segment < segmentCount() ? segment : -1;
}

void NSSegmentedCell::drawWithFrame_inView(NSRect frame, NSView* view) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context || mLabels.empty()) return;
  CGContextRef c = context->CGContext();
  const CGFloat width = frame.size.width / CGFloat(mLabels.size());
  NSColor* tint = NSColor::colorForControlTint(controlTint())->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
  NSDictionary* attributes = NSDictionary::dictionaryWithObjectsAndKeys(
      {{NSFont::systemFontOfSize(11), NSFontAttributeName}, {NSColor::blackColor(), NSForegroundColorAttributeName}});
  for (size_t i = 0; i < mLabels.size(); ++i) {
    const NSRect segment = NSInsetRect(NSMakeRect(frame.origin.x + width * CGFloat(i), frame.origin.y, width, frame.size.height), 0.5, 0.5);
    if (NSInteger(i) == mSelected) CGContextSetRGBFillColor(c, tint->redComponent(), tint->greenComponent(), tint->blueComponent(), 1);
    else CGContextSetRGBFillColor(c, 0.96, 0.96, 0.96, 1);
    CGContextFillRect(c, segment);
    CGContextSetRGBStrokeColor(c, 0.45, 0.45, 0.45, 1);
    CGContextSetLineWidth(c, 1);
    CGContextStrokeRect(c, segment);
    if (NSString* label = mLabels[i]) {
      const NSSize s = NSString_NSStringDrawing::sizeWithAttributes(label, attributes);
      const NSPoint at = NSMakePoint(NSMidX(segment) - s.width / 2, NSMidY(segment) - s.height / 2);
      NSString_NSStringDrawing::drawAtPoint_withAttributes(label, at, attributes);
    }
  }
}

BOOL NSSegmentedCell::startTrackingAt_inView(NSPoint point, NSView* view) {
  if (!view || mLabels.empty()) return YES;
  const NSRect b = view->bounds();
  const NSInteger segment = NSInteger((point.x - b.origin.x) / (b.size.width / CGFloat(mLabels.size())));
  setSelectedSegment(std::clamp<NSInteger>(segment, 0, segmentCount() - 1));
  view->setNeedsDisplay(YES);
  return YES;
}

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

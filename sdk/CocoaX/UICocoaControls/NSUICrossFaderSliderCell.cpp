#include "NSUICrossFaderSliderCell.h"

#include "NSSliderCell_Labeling.h"

#include <Foundation/NSPropertySetters.h>

#include <algorithm>

bool import_NSUICrossFaderSliderCell() { return import_NSSliderCell_Labeling(); }

NS_DEFINE_CLASS(NSUICrossFaderSliderCell, c) {
  c.property("fadeKnob", &NSUICrossFaderSliderCell::fadeKnob, &NSUICrossFaderSliderCell::setFadeKnob);
  c.method("setDefaultAttributes", &NSUICrossFaderSliderCell::setDefaultAttributes);
}

namespace {
constexpr CGFloat kKnobPixels = 96;

void AddRoundedSquare(CGContextRef c, CGRect r, CGFloat radius) {
  CGContextMoveToPoint(c, CGRectGetMidX(r), CGRectGetMinY(r));
  CGContextAddArcToPoint(c, CGRectGetMaxX(r), CGRectGetMinY(r), CGRectGetMaxX(r), CGRectGetMaxY(r), radius);
  CGContextAddArcToPoint(c, CGRectGetMaxX(r), CGRectGetMaxY(r), CGRectGetMinX(r), CGRectGetMaxY(r), radius);
  CGContextAddArcToPoint(c, CGRectGetMinX(r), CGRectGetMaxY(r), CGRectGetMinX(r), CGRectGetMinY(r), radius);
  CGContextAddArcToPoint(c, CGRectGetMinX(r), CGRectGetMinY(r), CGRectGetMaxX(r), CGRectGetMinY(r), radius);
  CGContextClosePath(c);
}

// The hardware-look face in its off look: a rounded square shaded from light grey at the top to dark grey
// at the bottom, with a dark rim.
NSImage* MakeKnobFace() {
  NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(kKnobPixels, kKnobPixels));
  image->lockFocus();
  if (NSGraphicsContext* context = NSGraphicsContext::currentContext()) {
    CGContextRef c = context->CGContext();
    const CGRect face = CGRectMake(2, 2, kKnobPixels - 4, kKnobPixels - 4);
    CGContextSaveGState(c);
    AddRoundedSquare(c, face, 12);
    CGContextClip(c);
    for (CGFloat y = 0; y < kKnobPixels; y += 1) {
      const CGFloat grey = 0.25 + 0.5 * y / (kKnobPixels - 1);
      CGContextSetRGBFillColor(c, grey, grey, grey, 1);
      CGContextFillRect(c, CGRectMake(0, y, kKnobPixels, 1));
    }
    CGContextRestoreGState(c);
    AddRoundedSquare(c, face, 12);
    CGContextSetRGBStrokeColor(c, 0.1, 0.1, 0.1, 1);
    CGContextSetLineWidth(c, 3);
    CGContextStrokePath(c);
  }
  image->unlockFocus();
  return image->autorelease();
}
}  // namespace

NSUICrossFaderSliderCell::~NSUICrossFaderSliderCell() {
  if (mFadeKnob) mFadeKnob->release();
}

id NSUICrossFaderSliderCell::initTextCell(NSString* string) {
  if (!NSSliderCell::initTextCell(string)) return nil;
  setDefaultAttributes();
  return this;
}

id NSUICrossFaderSliderCell::initWithCoder(NSCoder* coder) {
  if (!NSSliderCell::initWithCoder(coder)) return nil;
  setDefaultAttributes();
  return this;
}

NSString* NSUICrossFaderSliderCell::knobImageName() const { return NSStringFromClass(getClass()); }

void NSUICrossFaderSliderCell::setDefaultAttributes() {
  NSImage* knob = MakeKnobFace();
  setFadeKnob(knob);
  setImage(knob);
}

NSImage* NSUICrossFaderSliderCell::fadeKnob() const {
  return NS::GetAtomic(mLock, mFadeKnob);
}

void NSUICrossFaderSliderCell::setFadeKnob(NSImage* image) {
  NS::SetRetainedAtomic(mLock, mFadeKnob, image);
}

NSRect NSUICrossFaderSliderCell::maxRect() const {
  std::lock_guard lock(mLock);
  return mMaxRect;
}

void NSUICrossFaderSliderCell::setMaxRect(NSRect rect) {
  std::lock_guard lock(mLock);
  mMaxRect = rect;
}

void NSUICrossFaderSliderCell::drawWithFrame_inView(NSRect frame, NSView* view) {
  setMaxRect(frame);
  const NSRect drawing = drawingRectForBounds(frame);
  const BOOL flipped = view && view->isFlipped();
  drawBarInside_flipped(drawing, flipped);
  drawKnob(knobRectFlipped(flipped));
}

void NSUICrossFaderSliderCell::drawBarInside_flipped(NSRect rect, BOOL) {
  const CGFloat w = rect.size.width, h = rect.size.height;
  NSSliderCell_Labeling::drawLozengeBackground_grey_alpha(this, NSInsetRect(rect, 0.05 * w, 0.33 * h), 0.3f, 1.0f);
  NSSliderCell_Labeling::drawLozengeBackground_grey_alpha(this, NSInsetRect(rect, 0.075 * w, 0.4 * h), 0.1f, 1.0f);
}

NSRect NSUICrossFaderSliderCell::knobRectFlipped(BOOL flipped) const {
  return NSSliderCell_Labeling::calculateKnobRectForCellFrame_flipped(const_cast<NSUICrossFaderSliderCell*>(this),
                                                                      maxRect(), flipped);
}

void NSUICrossFaderSliderCell::drawKnob(NSRect knobRect) {
  NSImage* knob = fadeKnob();
  if (!knob || !(knobRect.size.width > 0 && knobRect.size.height > 0)) return;
  knob->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
      knobRect, NSMakeRect(0, 0, kKnobPixels, kKnobPixels), NSCompositingOperationSourceOver, 1.0, YES, nil);
}

NSSize NSUICrossFaderSliderCell::cellSizeForBounds(NSRect bounds) const {
  NSSize size = NSSliderCell::cellSizeForBounds(bounds);
  size.height = std::max(size.height, bounds.size.height);
  return size;
}

BOOL NSUICrossFaderSliderCell::continueTracking_at_inView(NSPoint last, NSPoint current, NSView* view) {
  const BOOL result = NSSliderCell::continueTracking_at_inView(last, current, view);
  if (view) view->setNeedsDisplay(YES);
  return result;
}

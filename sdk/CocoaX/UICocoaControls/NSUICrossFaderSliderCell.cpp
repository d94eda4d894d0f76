/*
 * Draws a cross-fader as a track with a prebuilt knob image placed according to the cell's value.
 * Both initialisers build the knob image, and drawing only scales it. Each draw records the frame
 * first, paints the track, then derives the knob's rectangle from the recorded frame. The image
 * and the frame are reached through accessors that share one lock.
 */
#include "NSUICrossFaderSliderCell.h"

#include "NSSliderCell_Labeling.h"

#include <CocoaX/CocoaQuartzUI/NUCIButtonImage.h>

#include <Foundation/NSPropertySetters.h>

#include <algorithm>

bool import_NSUICrossFaderSliderCell() { return import_NU70sHardwareButtons() && import_NSSliderCell_Labeling(); }

NS_DEFINE_CLASS(NSUICrossFaderSliderCell, c) {
  c.property("fadeKnob", &NSUICrossFaderSliderCell::fadeKnob, &NSUICrossFaderSliderCell::setFadeKnob);
  c.method("setDefaultAttributes", &NSUICrossFaderSliderCell::setDefaultAttributes);
}

namespace {
// Serves both as the size the knob image is made at and as the source rectangle when it is drawn;
// the two must agree or the knob is cropped.
constexpr CGFloat kKnobPixels = 96;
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

// Uses the run-time class, so a subclass looks up a picture under its own name.
NSString* NSUICrossFaderSliderCell::knobImageName() const { return NSStringFromClass(getClass()); }

// The hardware button face in its off look (whatever the state) with the picture named after the cell's
// class in its centre.
void NSUICrossFaderSliderCell::setDefaultAttributes() {
  NSImage* knob = NUCIButtonImage::imageNamed_sizePixels_forState(NU70sHardwareButtonImage::class_(), knobImageName(),
                                                                 NSMakeSize(kKnobPixels, kKnobPixels), 1);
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
  // The rectangle is several numbers; the lock keeps a reader from seeing half of an update.
  std::lock_guard lock(mLock);
  return mMaxRect;
}

void NSUICrossFaderSliderCell::setMaxRect(NSRect rect) {
  std::lock_guard lock(mLock);
  mMaxRect = rect;
}

void NSUICrossFaderSliderCell::drawWithFrame_inView(NSRect frame, NSView* view) {
  // Must come before knobRectFlipped, which takes its frame from maxRect; otherwise the knob would
  // be placed by the frame of the previous draw. The track uses the narrower drawing rectangle,
  // the knob the whole frame.
  setMaxRect(frame);
  const NSRect drawing = drawingRectForBounds(frame);
  const BOOL flipped = view && view->isFlipped();
  drawBarInside_flipped(drawing, flipped);
  drawKnob(knobRectFlipped(flipped));
}

void NSUICrossFaderSliderCell::drawBarInside_flipped(NSRect rect, BOOL) {
  const CGFloat w = rect.size.width, h = rect.size.height;
  // The insets are shares of the size, so the track scales with the cell. For 200 by 20 the outer
  // lozenge is 180 by 6.8 and the darker inner one, drawn over it, 170 by 4.
  NSSliderCell_Labeling::drawLozengeBackground_grey_alpha(this, NSInsetRect(rect, 0.05 * w, 0.33 * h), 0.3f, 1.0f);
  NSSliderCell_Labeling::drawLozengeBackground_grey_alpha(this, NSInsetRect(rect, 0.075 * w, 0.4 * h), 0.1f, 1.0f);
}

NSRect NSUICrossFaderSliderCell::knobRectFlipped(BOOL flipped) const {
  // The cast is needed because the helper takes a non-const cell; it only reads the value and
  // range.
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
  // The cell never reports less height than the bounds offer: 15 from the base in bounds 30 high
  // becomes 30.
  size.height = std::max(size.height, bounds.size.height);
  return size;
}

BOOL NSUICrossFaderSliderCell::continueTracking_at_inView(NSPoint last, NSPoint current, NSView* view) {
  const BOOL result = NSSliderCell::continueTracking_at_inView(last, current, view);
  // Asked for after the base has handled the move, and also when tracking is about to stop, so the
  // whole view is redrawn and no old knob remains.
  if (view) view->setNeedsDisplay(YES);
  return result;
}

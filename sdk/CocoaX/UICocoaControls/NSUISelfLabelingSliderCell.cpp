/*
 * Draws a slider as one composed image: a knob with a lozenge, label and value laid over it. Each
 * draw finds the knob's rectangle, remakes the knob face if its size changed, renders the text
 * horizontally, turns either knob or label by 90 degrees to suit the slider's direction, and
 * composites both. The initialisers here end in setDefaultAttributes, so a caller's own look
 * settings must come after them. Colour, label and knob image are retained by their setters and
 * released by the destructor.
 */
#include "NSUISelfLabelingSliderCell.h"

#include "NSSliderCell_Labeling.h"

#include <CoreG/namespace_CoreGraphics_DrawingHelpers.h>

#include <algorithm>

bool import_NSUISelfLabelingSliderCell() { return import_NSSliderCell_Labeling() && import_NUCIControlImage(); }

using namespace NSSliderCell_Labeling;

NS_DEFINE_CLASS(NSUISelfLabelingSliderKnobImage, c) {}

NS_DEFINE_CLASS(NSUISelfLabelingSliderCell, c) {
  c.property("delegate", &NSUISelfLabelingSliderCell::delegate, &NSUISelfLabelingSliderCell::setDelegate);
  c.property("selfLabelTextColor", &NSUISelfLabelingSliderCell::selfLabelTextColor,
             &NSUISelfLabelingSliderCell::setSelfLabelTextColor);
  c.property("selfLabel", &NSUISelfLabelingSliderCell::selfLabel, &NSUISelfLabelingSliderCell::setSelfLabel);
  c.property("coolKnobImage", &NSUISelfLabelingSliderCell::coolKnobImage, &NSUISelfLabelingSliderCell::setCoolKnobImage);
  c.property("lozengeGrey", &NSUISelfLabelingSliderCell::lozengeGrey, &NSUISelfLabelingSliderCell::setLozengeGrey);
  c.property("lozengeAlpha", &NSUISelfLabelingSliderCell::lozengeAlpha, &NSUISelfLabelingSliderCell::setLozengeAlpha);
  c.property("lozengeMargin", &NSUISelfLabelingSliderCell::lozengeMargin, &NSUISelfLabelingSliderCell::setLozengeMargin);
  c.classMethod("sliderCellWithCopyOfSliderCell:", &NSUISelfLabelingSliderCell::sliderCellWithCopyOfSliderCell);
  c.method("copyAttributesFrom:", &NSUISelfLabelingSliderCell::copyAttributesFrom);
  c.method("setDefaultAttributes", &NSUISelfLabelingSliderCell::setDefaultAttributes);
  c.method("descriptiveSelfLabelWithString:value:", &NSUISelfLabelingSliderCell::descriptiveSelfLabelWithString_value);
}

// Knob face.

void NSUISelfLabelingSliderKnobImage::drawInRect_forState(CGRect rect, NSInteger state) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  CGContextSaveGState(c);
  if (state == 1) {
    // The ellipse is painted into the mask context first, and the image made from that context
    // then confines the gradient to the disc. Without a mask image the gradient is left out and
    // only the white line is drawn.
    if (CGContextRef mask = maskContext().mContext) {
      CGContextSetRGBFillColor(mask, 0, 1, 1, 1);
      CGContextFillEllipseInRect(mask, rect);
    }
    if (CGImageRef mask = createMaskImageFromMaskContext()) {
      CoreGraphics::DrawAxialGradientInRect(c, rect.origin, rect.size, mask, 0.0, 1.0);
      CGImageRelease(mask);
    }
    CGContextSetRGBFillColor(c, 1, 1, 1, 0.95);
    // A thin line near the middle, 2 short of each side: on a 24 by 24 face it is 20 wide and
    // starts at 0.485 * 24 = 11.64.
    CGContextFillRect(c, CGRectMake(rect.origin.x + 2, rect.origin.y + 0.485 * rect.size.height, rect.size.width - 4, 0.275));
  } else {
    CGContextSetRGBFillColor(c, 1, 1, 1, 0.75);
    CGContextFillRect(c, rect);
  }
  CGContextRestoreGState(c);
}

// Cell.

NSUISelfLabelingSliderCell::~NSUISelfLabelingSliderCell() {
  if (mSelfLabelTextColor) mSelfLabelTextColor->release();
  if (mSelfLabel) mSelfLabel->release();
  if (mCoolKnobImage) mCoolKnobImage->release();
}

// A cell made in code gets the defaults too, so that it draws its label like one from a nib.
id NSUISelfLabelingSliderCell::initTextCell(NSString* string) {
  if (!NSSliderCell::initTextCell(string)) return nil;
  setDefaultAttributes();
  return this;
}

id NSUISelfLabelingSliderCell::initWithCoder(NSCoder* coder) {
  if (!NSSliderCell::initWithCoder(coder)) return nil;
  setDefaultAttributes();
  return this;
}

NSUISelfLabelingSliderCell* NSUISelfLabelingSliderCell::initWithCopyOfSliderCell(NSSliderCell* cell) {
  if (!init()) return nil;
  copyAttributesFrom(cell);
  // The defaults touch only the look, so the range, value and action just copied stay as they are.
  setDefaultAttributes();
  return this;
}

NSUISelfLabelingSliderCell* NSUISelfLabelingSliderCell::sliderCellWithCopyOfSliderCell(NSSliderCell* cell) {
  NSUISelfLabelingSliderCell* made = alloc()->initWithCopyOfSliderCell(cell);
  return made ? made->autorelease() : nil;
}

// Every setting a nib gives a slider cell, so that replacing the cell at wake-up changes nothing but the look.
void NSUISelfLabelingSliderCell::copyAttributesFrom(NSSliderCell* cell) {
  if (!cell) return;
  setMinValue(cell->minValue());
  setMaxValue(cell->maxValue());
  setSliderType(cell->sliderType());
  setTarget(cell->target());
  setAction(cell->action());
  setTag(cell->tag());
  setControlSize(cell->controlSize());
  setType(cell->type());
  setState(cell->state());
  setAllowsTickMarkValuesOnly(cell->allowsTickMarkValuesOnly());
  setAltIncrementValue(cell->altIncrementValue());
  setKnobThickness(cell->knobThickness());
  setFocusRingType(cell->focusRingType());
  setTickMarkPosition(cell->tickMarkPosition());
  setNumberOfTickMarks(cell->numberOfTickMarks());
  // The range again before the value, so that the value is kept within the copied range.
  setMaxValue(cell->maxValue());
  setMinValue(cell->minValue());
  setDoubleValue(cell->doubleValue());
  setEditable(cell->isEditable());
  setEnabled(cell->isEnabled());
  setHighlighted(cell->isHighlighted());
  // Ours besides: a nib slider's continuity and orientation, which a plain new cell would not have.
  setContinuous(cell->isContinuous());
  // AppKit answers with a negative number while a cell's orientation is not yet known, for
  // instance before it was first displayed. The new cell is then left to find its own.
  if (cell->isVertical() >= 0) setVertical(cell->isVertical());
}

void NSUISelfLabelingSliderCell::setDefaultAttributes() {
  setLozengeGrey(0.75f);
  setLozengeAlpha(0.125f);
  setLozengeMargin(1.0f);
  setSelfLabelTextColor(NSColor::lightGrayColor());
  // A starting face only: mCoolKnobImageSize is not set with it, so the size check made at drawing
  // time takes no account of this 24 by 24.
  setCoolKnobImage(createCoolKnobImageForSize(NSMakeSize(24, 24)));
}

void NSUISelfLabelingSliderCell::setSelfLabelTextColor(NSColor* color) {
  // Retaining before releasing matters when the same object is set again: the release could
  // otherwise free it. The two setters below keep the same order.
  if (color) color->retain();
  if (mSelfLabelTextColor) mSelfLabelTextColor->release();
  mSelfLabelTextColor = color;
}

void NSUISelfLabelingSliderCell::setSelfLabel(NSString* label) {
  if (label) label->retain();
  if (mSelfLabel) mSelfLabel->release();
  mSelfLabel = label;
}

void NSUISelfLabelingSliderCell::setCoolKnobImage(NSImage* image) {
  if (image) image->retain();
  if (mCoolKnobImage) mCoolKnobImage->release();
  mCoolKnobImage = image;
}

NSImage* NSUISelfLabelingSliderCell::createCoolKnobImageForSize(NSSize size) {
  return NUCIControlImage::imageWithSize_forState(NSUISelfLabelingSliderKnobImage::class_(), size, 1);
}

void NSUISelfLabelingSliderCell::updateKnobImageForKnobRect_cellFrame(NSRect knobRect, NSRect) {
  // The stored size is that of the knob rectangle, not of the face, which is 1 smaller each way: a
  // 21 by 21 knob gets a 20 by 20 face. An image set through setCoolKnobImage lasts only until the
  // knob's size differs from the stored one.
  if (NSEqualSizes(mCoolKnobImageSize, knobRect.size)) return;
  // A knob of a pixel or less has no face (never a negative size).
  const NSSize face = NSMakeSize(std::max(CGFloat(0), knobRect.size.width - 1),
                                 std::max(CGFloat(0), knobRect.size.height - 1));
  setCoolKnobImage(createCoolKnobImageForSize(face));
  mCoolKnobImageSize = knobRect.size;
}

NSString* NSUISelfLabelingSliderCell::descriptiveSelfLabelWithString_value(NSString* string, id value) {
  // A value that is neither a number nor a string counts as 0. The label "Size" with the value 0.5
  // gives "Size", three spaces, "0.50" and a line break.
  double number = 0;
  if (auto* n = dynamic_cast<NSNumber*>(value)) number = n->floatValue();
  else if (auto* s = dynamic_cast<NSString*>(value)) number = s->floatValue();
  NSString* text = NSString::stringWithFormat("%@   %1.2f\n"_ns, string ? string : ""_ns, number);
  static const SEL kDescribe = sel_registerName("controlCell:descriptionForValue:");
  // The delegate's answer replaces the default text entirely, even when it is nil. It is given the
  // original value, not the number worked out above.
  if (mDelegate && mDelegate->respondsToSelector(kDescribe))
    text = static_cast<NSString*>(mDelegate->performSelector_withObject_withObject(kDescribe, this, value));
  return text;
}

NSImage* NSUISelfLabelingSliderCell::horizontalImageWithText_imageRect(NSString* text, NSRect rect) {
  // The text is laid out along a horizontal frame for vertical sliders too;
  // sliderCellImage_flipped turns the finished image afterwards.
  const NSRect h = alwaysHorizontalFrame(this, rect);
  NSImage* image = beginNewImageWithLockedFocus(this, h);
  if (!image) return nil;
  // A margin that leaves no width or height drops the lozenge, but the text is still drawn.
  NSRect lozenge = NSInsetRect(h, mLozengeMargin, mLozengeMargin);
  if (lozenge.size.width > 0 && lozenge.size.height > 0)
    drawLozengeBackground_grey_alpha(this, lozenge, mLozengeGrey, mLozengeAlpha);
  // The text keeps 12 clear at each end and a fifth of the height above and below: a 100 by 20
  // frame leaves 76 by 12.
  const NSRect textRect = NSInsetRect(h, 12.0, 0.2 * h.size.height);
  drawTextInRect_text_textSize_textColor(textRect, text, 9.0, mSelfLabelTextColor);
  image->unlockFocus();
  return image->autorelease();
}

void NSUISelfLabelingSliderCell::drawKnobImage_knobRect_horizontal(NSImage* image, NSRect k, BOOL horizontal) {
  // A horizontal knob is placed by the far edge of its rectangle, a vertical one by its origin,
  // each half a unit further across the slider. A rectangle at (10, 2) that is 20 high gives (10,
  // 22.5) or (10.5, 2).
  const NSPoint at = horizontal ? NSMakePoint(k.origin.x, k.origin.y + k.size.height + 0.5)
                                : NSMakePoint(k.origin.x + 0.5, k.origin.y);
  compositeImageToPoint(image, at, NSCompositingOperationSourceOver);
}

NSImage* NSUISelfLabelingSliderCell::sliderCellImage_flipped(NSRect frame, BOOL flipped) {
  const NSRect knobRect = calculateKnobRectForCellFrame_flipped(this, frame, flipped);
  updateKnobImageForKnobRect_cellFrame(knobRect, frame);
  const BOOL horizontal = isHorizontal(this, frame);
  NSString* text = descriptiveSelfLabelWithString_value(mSelfLabel, objectValue());
  NSImage* label = horizontalImageWithText_imageRect(text, frame);
  NSImage* knob = mCoolKnobImage;
  NSView* view = controlView();
  NSScreen* screen = view && view->window() ? view->window()->screen() : nil;
  // The knob face is made for a vertical slider and the label for a horizontal one, so exactly one
  // of them has to be turned.
  if (horizontal) knob = rotateImage_forScreen_byAngleOf90Degrees(knob, screen, 90);
  else label = rotateImage_forScreen_byAngleOf90Degrees(label, screen, 90);
  // Tested after the turn, because either rendering or turning the label can end in nil. Without a
  // label nothing is drawn, not even the knob.
  if (!label) return nil;
  NSImage* image = beginNewImageWithLockedFocus(this, frame);
  if (!image) return nil;
  // For a frame at y 0 that is 20 high, the label goes to y 20 when flipped and to y 0 otherwise.
  const CGFloat y = flipped ? frame.origin.y + frame.size.height : frame.origin.y;
  NSGraphicsContext::saveGraphicsState();
  // The knob goes in first, so the lozenge and text lie over it.
  drawKnobImage_knobRect_horizontal(knob, knobRect, horizontal);
  compositeImageToPoint(label, NSMakePoint(frame.origin.x, y), NSCompositingOperationSourceOver);
  NSGraphicsContext::restoreGraphicsState();
  image->unlockFocus();
  return image->autorelease();
}

void NSUISelfLabelingSliderCell::drawWithFrame_inView(NSRect frame, NSView* view) {
  NS::AutoreleasePool pool;  // the images of one draw go with it
  NSImage* image = sliderCellImage_flipped(frame, NO);
  if (!image) return;
  // In the flipped slider view y grows downwards, so origin plus height is the lower edge: a frame
  // at y 0 that is 20 high is composited at y 20.
  compositeImageToPoint(image, NSMakePoint(frame.origin.x, frame.origin.y + frame.size.height),
                        NSCompositingOperationSourceOver);
}

BOOL NSUISelfLabelingSliderCell::continueTracking_at_inView(NSPoint last, NSPoint current, NSView* view) {
  const BOOL result = NSSliderCell::continueTracking_at_inView(last, current, view);
  // The label shows the value, so the whole view is marked for redrawing once the base class has
  // tracked the mouse, and not just the knob's area.
  if (view) view->setNeedsDisplay(YES);
  return result;
}

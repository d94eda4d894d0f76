/*
 * Supplies slider cells with geometry, off-screen images and drawing. Knob placement reads the
 * cell's value and range and returns a rectangle without drawing. The lozenge, text and
 * compositing functions draw into the current graphics context and do nothing when there is none,
 * so a view or image must have focus when they are called. The image functions lock focus on a new
 * image: the rotation unlocks it before returning, while beginNewImageWithLockedFocus leaves that
 * to its caller.
 */
#include "NSSliderCell_Labeling.h"

#include <CocoaX/UICocoaViews/NSUIDrawLozenge.h>

#include <algorithm>
#include <cmath>

bool import_NSSliderCell_Labeling() { return true; }

namespace NSSliderCell_Labeling {

BOOL isVertical(NSSliderCell*, NSRect rect) { return rect.size.width < rect.size.height; }
BOOL isHorizontal(NSSliderCell*, NSRect rect) { return rect.size.width > rect.size.height; }

NSRect alwaysHorizontalFrame(NSSliderCell*, NSRect rect) {
  // Only the sides change places and the origin stays: 20 by 100 at (5, 5) becomes 100 by 20 at
  // (5, 5).
  if (rect.size.width < rect.size.height) std::swap(rect.size.width, rect.size.height);
  return rect;
}

NSRect calculateKnobRectForCellFrame_flipped(NSSliderCell* cell, NSRect frame, BOOL flipped) {
  const double range = cell->maxValue() - cell->minValue();
  double t = 0;
  // The test keeps an empty or infinite range out of the division and leaves t at 0. The clamp
  // keeps a value outside the range from pushing the knob past its travel.
  if (range > 0 && std::isfinite(range)) t = std::clamp((cell->doubleValue() - cell->minValue()) / range, 0.0, 1.0);
  NSRect knob = frame;
  const CGFloat w = frame.size.width, h = frame.size.height;
  if (w < h) {
    knob.size.height = w;
    const CGFloat p = (h - w) * CGFloat(t);
    knob.origin.y = flipped ? frame.origin.y + (h - p) : frame.origin.y + p;
  } else if (w > h) {
    knob.size.width = h;
    // The travel is the long side less the knob's own width, so at the maximum the knob ends flush
    // with the frame. A frame 200 by 20 at half range puts it (200 - 20) x 0.5 = 90 from the left.
    knob.origin.x = frame.origin.x + (w - h) * CGFloat(t);
    if (!flipped) knob.origin.y = frame.origin.y - h;
  }
  return knob;
}

NSImage* beginNewImageWithLockedFocus(NSSliderCell*, NSRect rect) {
  // Written as a negated test so that a size that is not a number is refused as well as zero and
  // negative ones.
  if (!(rect.size.width > 0 && rect.size.height > 0)) return nil;
  NSImage* image = NSImage::alloc()->initWithSize(rect.size);
  if (!image) return nil;
  image->lockFocus();
  // The saved state confines the clear colour to the erasing; the caller starts drawing with the
  // state that lockFocus set up.
  NSGraphicsContext::saveGraphicsState();
  NSColor::clearColor()->set();
  if (NSGraphicsContext* context = NSGraphicsContext::currentContext())
    CGContextClearRect(context->CGContext(), rect);
  NSGraphicsContext::restoreGraphicsState();
  return image;
}

void drawLozengeBackground_grey_alpha(NSSliderCell*, NSRect rect, float grey, float alpha) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  const float rgb[3] = {grey, grey, grey};
  // Any context state that the lozenge drawing changes is dropped again before returning.
  CGContextSaveGState(c);
  NSUIDrawLozenge(c, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height, rgb, alpha);
  CGContextRestoreGState(c);
}

void drawLozengeBackground(NSSliderCell* cell, NSRect rect) {
  // The inset takes one unit off each side, so 100 by 20 is drawn as 98 by 18, in light grey at a
  // tenth of full opacity.
  drawLozengeBackground_grey_alpha(cell, NSInsetRect(rect, 1, 1), 0.9f, 0.1f);
}

void drawTextInRect_text_textSize_textColor(NSRect rect, NSString* text, CGFloat size, NSColor* color) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context || !text || !(rect.size.width > 0 && rect.size.height > 0)) return;
  // One line: a trailing line feed ends it.
  NSString* line = text;
  // Removes every trailing line feed, so the measured size is that of the visible line. Text made
  // of line feeds alone ends up empty, and line feeds inside the text stay.
  while (line->length() > 0 && line->characterAtIndex(line->length() - 1) == '\n')
    line = line->substringToIndex(line->length() - 1);
  NSDictionary* attributes = NSDictionary::dictionaryWithObjectsAndKeys(
      {{NSFont::boldSystemFontOfSize(size), NSFontAttributeName},
       {color ? color : NSColor::blackColor(), NSForegroundColorAttributeName}});
  const NSSize textSize = NSString_NSStringDrawing::sizeWithAttributes(line, attributes);
  NSRect box = rect;
  // Centres across the width only; the box keeps the rectangle's vertical position and height.
  // Text 40 wide in a rectangle 100 wide starts 30 in. Text wider than the rectangle starts at its
  // left edge and gets no more than its width.
  box.origin.x += std::max(CGFloat(0), (rect.size.width - textSize.width) / 2);
  box.size.width = std::min(rect.size.width, textSize.width);
  NSString_NSStringDrawing::drawInRect_withAttributes(line, box, attributes);
}

float scaleForRetinaDisplay(NSScreen* screen) {
  return screen ? float(screen->backingScaleFactor()) : 1.0f;
}

NSImage* rotateImageWithOffscreenContext_forScreen_byAngleOf90Degrees(NSImage* image, NSScreen* screen,
                                                                     NSInteger degrees) {
  if (degrees == 0 || !image) return image;
  const NSSize s = image->size();
  // A quarter turn swaps the sides of the result: an image of 40 by 20 turned by 90 needs 20 by
  // 40.
  const bool quarter = degrees == 90 || degrees == -90;
  const NSSize turned = quarter ? NSMakeSize(s.height, s.width) : s;
  if (!(turned.width > 0 && turned.height > 0)) return nil;
  NSImage* result = NSImage::alloc()->initWithSize(turned)->autorelease();
  result->lockFocus();
  NSAffineTransform* transform = NSAffineTransform::transform();
  transform->scaleBy(scaleForRetinaDisplay(screen));
  // Each step added to the transform acts on points before the steps added earlier, so read them
  // from the bottom up: centre the image on the origin, turn it, then move it to the centre of the
  // result. At scale 1, turning 40 by 20 by 90 takes the corner (0, 0) to (-20, -10), then (10,
  // -20), then (20, 0).
  transform->translateXBy_yBy(turned.width / 2, turned.height / 2);
  transform->rotateByDegrees(CGFloat(degrees));
  transform->translateXBy_yBy(-s.width / 2, -s.height / 2);
  transform->concat();
  image->drawAtPoint_fromRect_operation_fraction(NSZeroPoint, NSMakeRect(0, 0, s.width, s.height),
                                                 NSCompositingOperationCopy, 1.0);
  result->unlockFocus();
  return result;
}

NSImage* rotateImage_forScreen_byAngleOf90Degrees(NSImage* image, NSScreen* screen, NSInteger degrees) {
  return rotateImageWithOffscreenContext_forScreen_byAngleOf90Degrees(image, screen, degrees);
}

void compositeImageToPoint(NSImage* image, NSPoint point, NSCompositingOperation operation) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!image || !context) return;
  const NSSize s = image->size();
  // In a flipped context y grows downwards, so the rectangle starts one image height above the
  // point. With y at 50 and a height of 20 it covers 30 to 50, and its bottom edge still lies on
  // the point.
  const NSRect rect = context->isFlipped() ? NSMakeRect(point.x, point.y - s.height, s.width, s.height)
                                           : NSMakeRect(point.x, point.y, s.width, s.height);
  image->drawInRect_fromRect_operation_fraction_respectFlipped_hints(rect, NSZeroRect, operation, 1.0, YES, nil);
}

}  // namespace NSSliderCell_Labeling

namespace {
using namespace NSSliderCell_Labeling;
NSRect KnobRect(NSSliderCell* cell, NSRect frame, BOOL flipped) {
  return calculateKnobRectForCellFrame_flipped(cell, frame, flipped);
}
}  // namespace

NS_DEFINE_CATEGORY(NSSliderCell, Labeling, c) {
  c.method("isVertical:", &isVertical);
  c.method("isHorizontal:", &isHorizontal);
  c.method("alwaysHorizontalFrame:", &alwaysHorizontalFrame);
  c.method("calculateKnobRectForCellFrame:flipped:", &KnobRect);
  c.method("drawLozengeBackground:grey:alpha:", &drawLozengeBackground_grey_alpha);
  c.method("drawLozengeBackground:", &drawLozengeBackground);
  c.classMethod("scaleForRetinaDisplay:", &scaleForRetinaDisplay);
  c.classMethod("rotateImage:forScreen:byAngleOf90Degrees:", &rotateImage_forScreen_byAngleOf90Degrees);
}

/*
 * Draws a rep by passing its CGImage to Quartz in the thread's current NSGraphicsContext. The draw
 * methods all end in drawInRect, and a subclass supplies the pixels by overriding CGImage.
 */
#include "NSImageRep.h"

#include "NSGraphicsContext.h"

NS_DEFINE_CLASS(NSImageRep, c) {
  c.property("size", &NSImageRep::size, &NSImageRep::setSize);
  c.property("pixelsWide", &NSImageRep::pixelsWide);
  c.property("pixelsHigh", &NSImageRep::pixelsHigh);
  c.property("hasAlpha", &NSImageRep::hasAlpha);
  c.method("draw", &NSImageRep::draw);
}

BOOL NSImageRep::draw() { return drawInRect(NSMakeRect(0, 0, mSize.width, mSize.height)); }

BOOL NSImageRep::drawAtPoint(NSPoint point) {
  return drawInRect(NSMakeRect(point.x, point.y, mSize.width, mSize.height));
}

BOOL NSImageRep::drawInRect(NSRect rect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  CGImageRef image = CGImage();
  if (!context || !image) return NO;
  // Quartz scales the pixels to rect, so pixelsWide and pixelsHigh play no part here.
  CGContextDrawImage(context->CGContext(), rect, image);
  return YES;
}

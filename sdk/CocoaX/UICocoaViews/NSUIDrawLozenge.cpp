/*
 * Draws a capsule as one round-capped line as thick as the shorter side, or as an ellipse when the
 * sides are equal, after taking 2 off the height.
 */
#include "NSUIDrawLozenge.h"

bool import_NSUIDrawLozenge() { return true; }

void NSUIDrawLozenge(CGContextRef c, CGFloat x, CGFloat y, CGFloat w, CGFloat h, const float rgb[3], CGFloat alpha) {
  if (!c) return;
  const CGFloat hh = h - 2;
  // A rectangle with nothing left inside the clear rows has no lozenge.
  if (w <= 0 || hh <= 0) return;
  CGContextSaveGState(c);
  CGContextSetRGBStrokeColor(c, rgb[0], rgb[1], rgb[2], alpha);
  CGContextSetLineCap(c, kCGLineCapRound);
  if (w > hh) {
    CGContextSetLineWidth(c, hh);
    // The caps add half the thickness at each end: x 0, width 100 and height 22 give a line from
    // 10 to 90 that covers 0 to 100.
    const CGPoint line[2] = {{x + hh / 2, y + 1 + hh / 2}, {x + hh / 2 + (w - hh), y + 1 + hh / 2}};
    CGContextStrokeLineSegments(c, line, 2);
  } else if (hh > w) {
    CGContextSetLineWidth(c, w);
    const CGPoint line[2] = {{x + w / 2, y + 1 + w / 2}, {x + w / 2, y + 1 + w / 2 + (hh - w)}};
    CGContextStrokeLineSegments(c, line, 2);
  } else {
    CGContextSetRGBFillColor(c, rgb[0], rgb[1], rgb[2], alpha);
    CGContextFillEllipseInRect(c, CGRectMake(x, y + 1, w, hh));
  }
  CGContextRestoreGState(c);
}

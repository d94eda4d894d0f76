/*
 * Builds rounded rectangles as Core Graphics paths and fills or strokes them. The path builder
 * just adds to the context's current path, while the two painters begin a fresh path and save and
 * restore the graphics state around their colour and line width.
 */
#include "AppKitDrawing.h"

#include <algorithm>

namespace AppKit {

void AddRoundedRect(CGContextRef c, CGRect rect, CGFloat radius) {
  // Keeps the arcs from overlapping: a 100 x 20 rectangle asked for radius 15 gets 10, and a
  // negative radius gives square corners.
  radius = std::max(CGFloat(0), std::min(radius, std::min(rect.size.width, rect.size.height) / 2));
  const CGFloat x0 = CGRectGetMinX(rect), x1 = CGRectGetMaxX(rect), y0 = CGRectGetMinY(rect), y1 = CGRectGetMaxY(rect);
  CGContextMoveToPoint(c, x0 + radius, y0);
  CGContextAddArcToPoint(c, x1, y0, x1, y1, radius);
  CGContextAddArcToPoint(c, x1, y1, x0, y1, radius);
  CGContextAddArcToPoint(c, x0, y1, x0, y0, radius);
  CGContextAddArcToPoint(c, x0, y0, x1, y0, radius);
  CGContextClosePath(c);
}

void FillRoundedRect(CGContextRef c, CGRect rect, CGFloat radius, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  CGContextSaveGState(c);
  CGContextSetRGBFillColor(c, r, g, b, a);
  CGContextBeginPath(c);
  AddRoundedRect(c, rect, radius);
  CGContextFillPath(c);
  CGContextRestoreGState(c);
}

void StrokeRoundedRect(CGContextRef c, CGRect rect, CGFloat radius, CGFloat width, CGFloat r, CGFloat g, CGFloat b,
                       CGFloat a) {
  CGContextSaveGState(c);
  CGContextSetRGBStrokeColor(c, r, g, b, a);
  CGContextSetLineWidth(c, width);
  CGContextBeginPath(c);
  // A stroke straddles its path, so the inset by half the width keeps its outer edge on `rect`.
  AddRoundedRect(c, CGRectInset(rect, width / 2, width / 2), radius);
  CGContextStrokePath(c);
  CGContextRestoreGState(c);
}

}  // namespace AppKit

/*
 * Builds a rectangle path whose corners are unit circles, then stretches it by the radii when
 * drawing, so one path serves elliptical corners too. The constructor computes the unit sizes
 * before CreatePath reads them, and the object owns the path until it is destructed.
 */
#include "namespace_CoreGraphics_RoundRectPath.h"

#include <algorithm>

namespace CoreGraphics {

RoundRectPath::RoundRectPath(CGRect rect, float radiusX, float radiusY)
    : mPath(nullptr), mRect(rect), mRadiusX(radiusX), mRadiusY(radiusY), mUnitWidth(0), mUnitHeight(0) {
  if (IsRounded()) {
    mUnitWidth = float(rect.size.width) / radiusX;
    mUnitHeight = float(rect.size.height) / radiusY;
  }
  CreatePath();
}

RoundRectPath::~RoundRectPath() { CGPathRelease(mPath); }

void RoundRectPath::CreatePath() {
  CGPathRelease(mPath);
  CGMutablePathRef path = CGPathCreateMutable();
  if (IsRounded()) {
    const float uw = mUnitWidth, uh = mUnitHeight;
    // Starts halfway up the right side and goes round through the top. A 100 x 40 rectangle with
    // radius 8 is 12.5 x 5 units here.
    CGPathMoveToPoint(path, nullptr, uw, uh / 2);
    CGPathAddArcToPoint(path, nullptr, uw, uh, uw / 2, uh, 1);
    CGPathAddArcToPoint(path, nullptr, 0, uh, 0, uh / 2, 1);
    CGPathAddArcToPoint(path, nullptr, 0, 0, uw / 2, 0, 1);
    CGPathAddArcToPoint(path, nullptr, uw, 0, uw, uh / 2, 1);
    CGPathAddLineToPoint(path, nullptr, uw, uh / 2);
    CGPathCloseSubpath(path);
  } else {
    CGPathAddRect(path, nullptr, CGRectMake(0, 0, mRect.size.width, mRect.size.height));
  }
  mPath = path;
}

void RoundRectPath::DrawInContext(CGContextRef context, float offsetX, float offsetY, float lineWidth) const {
  if (!mPath || !context) return;
  CGContextSaveGState(context);
  CGContextTranslateCTM(context, mRect.origin.x + offsetX, mRect.origin.y + offsetY);
  // The scale is still in force during the stroke, so it widens the line as well.
  if (IsRounded()) CGContextScaleCTM(context, mRadiusX, mRadiusY);
  CGContextAddPath(context, mPath);
  if (lineWidth > 0) {
    CGContextSetLineWidth(context, lineWidth);
    CGContextDrawPath(context, kCGPathFillStroke);
  } else {
    CGContextFillPath(context);
  }
  CGContextRestoreGState(context);
}

void DrawRoundRect(CGContextRef context, float x, float y, float width, float height, float lineWidth, float radius) {
  // For 100 x 40, radius 0.25 becomes min(25, 10) = 10; 0 stays 0 and draws a plain rectangle.
  if (radius < 1) radius = std::min(radius * width, radius * height);
  RoundRectPath path(CGRectMake(0, 0, width, height), radius, radius);
  path.DrawInContext(context, x, y, lineWidth);
}

}  // namespace CoreGraphics

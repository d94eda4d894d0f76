// Paths: move, line, quadratic and cubic segments and closes. Arcs are stored as cubic curves.
// Each adding function takes an optional transform applied to the points as they are added.
#pragma once

#include "CGAffineTransform.h"

struct CGPath;
typedef const CGPath* CGPathRef;
typedef CGPath* CGMutablePathRef;

enum CGPathElementType : int32_t {
  kCGPathElementMoveToPoint = 0,
  kCGPathElementAddLineToPoint = 1,
  kCGPathElementAddQuadCurveToPoint = 2,
  kCGPathElementAddCurveToPoint = 3,
  kCGPathElementCloseSubpath = 4,
};

struct CGPathElement {
  CGPathElementType type;
  CGPoint* points;
};
typedef void (*CGPathApplierFunction)(void* info, const CGPathElement* element);

CFTypeID CGPathGetTypeID();
CGMutablePathRef CGPathCreateMutable();
CGPathRef CGPathCreateCopy(CGPathRef path);
CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path);
CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* transform);
CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* transform);
CGPathRef CGPathRetain(CGPathRef path);
void CGPathRelease(CGPathRef path);

void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy, CGFloat x,
                               CGFloat y);
void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x,
                           CGFloat cp2y, CGFloat x, CGFloat y);
void CGPathCloseSubpath(CGMutablePathRef path);
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
void CGPathAddRects(CGMutablePathRef path, const CGAffineTransform* m, const CGRect* rects, size_t count);
void CGPathAddLines(CGMutablePathRef path, const CGAffineTransform* m, const CGPoint* points, size_t count);
void CGPathAddEllipseInRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
// Angles in radians from the x axis; clockwise in Quartz's y-up sense. A current point is joined to
// the arc's start by a line.
void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise);
void CGPathAddRelativeArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                          CGFloat startAngle, CGFloat delta);
// A line from the current point toward (x1, y1), turning into an arc of `radius` tangent to both the
// line from the current point to (x1, y1) and the line from (x1, y1) to (x2, y2); it ends at the
// second tangent point. Degenerate corners (a zero radius, coincident or collinear points) add a line
// to (x1, y1). Without a current point it starts at (x1, y1).
void CGPathAddArcToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius);
void CGPathAddPath(CGMutablePathRef path1, const CGAffineTransform* m, CGPathRef path2);

bool CGPathIsEmpty(CGPathRef path);
bool CGPathEqualToPath(CGPathRef path1, CGPathRef path2);
CGPoint CGPathGetCurrentPoint(CGPathRef path);
// All points including control points; CGRectNull for an empty path.
CGRect CGPathGetBoundingBox(CGPathRef path);
// The box of the curves themselves.
CGRect CGPathGetPathBoundingBox(CGPathRef path);
bool CGPathContainsPoint(CGPathRef path, const CGAffineTransform* m, CGPoint point, bool eoFill);
void CGPathApply(CGPathRef path, void* info, CGPathApplierFunction function);

/*
 * Computes outlines as point lists and turns such lists into Quartz paths. The shape constructors
 * fill mPoints once, around the origin or a given centre, and keep no other link to the path
 * builders, which take any list of points. The builders share one pattern: draw into a mutable
 * path, make an immutable copy, release the mutable one and hand the copy to the caller. The lists
 * may hold repeated points, which the burst relies on to return to its centre.
 */
#include "namespace_CoreGeometry_PathVertices.h"

#include <algorithm>
#include <cmath>

namespace CoreGeometry {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Width and height are full diameters, hence the halving: a size of 100 x 50 at t = 0 gives (50,
// 0).
CGPoint OnEllipse(CGSize size, double t) {
  return CGPointMake(CGFloat(std::cos(t) * size.width / 2), CGFloat(std::sin(t) * size.height / 2));
}

}  // namespace

PathVertices::~PathVertices() = default;

EquilateralVertices::EquilateralVertices(CGSize size, int count, int kind, float startDegrees, float endDegrees)
    : PathVertices(size) {
  int n = std::max(count, 3);
  // Clearing the lowest bit makes the burst count even, 7 becoming 6, so that every wedge has two
  // rim points. The burst has no upper limit.
  if (kind == kEquilateral_Burst)
    n &= ~1;
  else
    n = std::min(n, 25);
  const double step = 2 * kPi / n;
  if (kind == kEquilateral_Burst) {
    const CGPoint centre = CGPointMake(0, 0);
    mPoints.push_back(centre);
    // The loop below starts at k = 1, so the rim point at angle 0 is added here, and only when the
    // range starts exactly there.
    if (startDegrees == 0) mPoints.push_back(OnEllipse(size, 0));
    for (int k = 1; k < n; ++k) {
      const double degrees = k * 360.0 / n;
      if (degrees >= startDegrees && degrees <= endDegrees) mPoints.push_back(OnEllipse(size, k * step));
      // Returning to the centre after each odd k closes a wedge. For n = 6 and the full range the
      // order is centre, P0, P1, centre, P2, P3, centre, P4, P5, centre. Rim points outside the
      // range are skipped, but the centre is still added.
      if (k & 1) mPoints.push_back(centre);
    }
    mPoints.push_back(centre);
    return;
  }
  // For n = 5 the stride is 2 and the order 0, 2, 4, 1, 3; for n = 7 it is 3. The lower limit of 1
  // keeps the walk moving.
  const int stride = kind == kEquilateral_Star ? std::max(1, int(n / 2.0 - 0.5)) : 1;
  for (int i = 0; i < n; ++i) mPoints.push_back(OnEllipse(size, double((i * stride) % n) * step));
}

FlowerVertices::FlowerVertices(CGSize size, bool coarse, int petals, float gain) : PathVertices(size) {
  // Counts above 16 all become 17.
  const int k = petals < 3 ? 3 : petals > 16 ? 17 : petals;
  mPoints.push_back(CGPointMake(0, 0));
  // Whole steps counted rather than a float accumulated, so the last angle is exactly 360.
  const int steps = coarse ? 180 : 3600;
  for (int i = 0; i <= steps; ++i) {
    const double theta = 2 * kPi * i / steps;
    // A negative rho puts the point on the opposite side of the centre. A gain of 0.5 makes the
    // peak 1, which touches the ellipse of the given size.
    const double rho = std::sin(k * theta) * (0.5 + gain);
    mPoints.push_back(CGPointMake(CGFloat(std::cos(theta) * rho * size.width / 2),
                                  CGFloat(std::sin(theta) * rho * size.height / 2)));
  }
}

double SupershapeFn::Radius(double phi, double m, double n1, double n2, double n3, double a, double b) {
  const double sum = std::pow(std::fabs(std::cos(m * phi / 4) / a), n2) + std::pow(std::fabs(std::sin(m * phi / 4) / b), n3);
  // A zero sum would otherwise give an infinite radius for a positive n1.
  if (sum == 0) return 0;
  return std::pow(sum, -1 / (n1 + 0.005));
}

SupershapeFn::SupershapeFn(float size, CGPoint centre, float m, float n1, float n2, float n3, float a, float b,
                           int count, float turns, float minimumStep, bool normalise)
    : PathVertices(CGSizeMake(size, size)) {
  // At least one step, because count is a divisor below.
  count = std::max(count, 1);
  std::vector<CGPoint> unit;
  unit.reserve(size_t(count) + 1);
  double norm = 0;
  for (int i = 0; i <= count; ++i) {
    const double phi = i * double(turns) * 2 * kPi / count;
    double r = Radius(phi, m, n1, n2, n3, a, b);
    // A single infinite or undefined radius would spoil the norm and the points after it.
    if (!std::isfinite(r)) r = 0;
    const CGPoint p = CGPointMake(CGFloat(std::cos(phi) * r), CGFloat(std::sin(phi) * r));
    norm = std::max({norm, std::fabs(double(p.x)), std::fabs(double(p.y))});
    unit.push_back(p);
  }
  // The negated comparison also catches a norm that is not a number; a norm of 1 leaves the curve
  // at its natural scale.
  if (!normalise || !(norm > 0) || !std::isfinite(norm)) norm = 1;
  // For size 200 and a norm of 2, each unit becomes 50, so the farthest coordinate lands 100 from
  // the centre.
  const double scale = size / 2.0 / norm;
  for (const CGPoint& u : unit) {
    const CGPoint p = CGPointMake(CGFloat(u.x * scale + centre.x), CGFloat(u.y * scale + centre.y));
    if (!mPoints.empty()) {
      const CGPoint& last = mPoints.back();
      // The comparison is with the last point kept, not the last sample, so a slowly moving curve
      // still gains a point once it has gone far enough.
      if (std::lround(p.x * 100) == std::lround(last.x * 100) && std::lround(p.y * 100) == std::lround(last.y * 100))
        continue;
      if (minimumStep > 0 && std::hypot(p.x - last.x, p.y - last.y) < minimumStep) continue;
    }
    mPoints.push_back(p);
  }
}

CGPathRef CreatePolylinePath(const std::vector<CGPoint>& points, CGPoint origin, bool close) {
  if (points.size() < 2) return nullptr;
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathMoveToPoint(path, nullptr, points[0].x + origin.x, points[0].y + origin.y);
  for (size_t i = 1; i < points.size(); ++i) CGPathAddLineToPoint(path, nullptr, points[i].x + origin.x, points[i].y + origin.y);
  if (close) CGPathCloseSubpath(path);
  CGPathRef copy = CGPathCreateCopy(path);
  CGPathRelease(path);
  return copy;
}

CGPathRef CreateArcsPath(const std::vector<CGPoint>& points, CGPoint origin, bool close) {
  if (points.size() < 2) return nullptr;
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathMoveToPoint(path, nullptr, points[0].x + origin.x, points[0].y + origin.y);
  for (size_t i = 1; i < points.size(); ++i) {
    const CGPoint& p = points[i];
    // The last point aims at the first when closing, otherwise at itself, which makes its distance
    // and radius 0.
    const CGPoint& next = points[i + 1 < points.size() ? i + 1 : (close ? 0 : i)];
    // Points 10 apart give a radius of 15.7.
    const double radius = std::hypot(next.x - p.x, next.y - p.y) * 3.14 * 0.5;
    CGPathAddArcToPoint(path, nullptr, p.x + origin.x, p.y + origin.y, next.x + origin.x, next.y + origin.y, radius);
  }
  if (close) CGPathCloseSubpath(path);
  CGPathRef copy = CGPathCreateCopy(path);
  CGPathRelease(path);
  return copy;
}

CGPathRef CreateEllipsesPath(const std::vector<CGPoint>& points, CGSize size) {
  if (points.size() < 2) return nullptr;
  CGMutablePathRef path = CGPathCreateMutable();
  for (const CGPoint& p : points)
    CGPathAddEllipseInRect(path, nullptr, CGRectMake(p.x - size.width / 2, p.y - size.height / 2, size.width, size.height));
  CGPathRef copy = CGPathCreateCopy(path);
  CGPathRelease(path);
  return copy;
}

CGPathRef CreateCurvesPath(const std::vector<CubicCurve>& curves) {
  if (curves.empty()) return nullptr;
  CGMutablePathRef path = CGPathCreateMutable();
  bool started = false;
  CGPoint last = CGPointZero;
  for (const CubicCurve& c : curves) {
    // The comparison is exact, so curves meant to join must share identical coordinates; even a
    // tiny difference starts a new subpath.
    if (!started || c.start.x != last.x || c.start.y != last.y) CGPathMoveToPoint(path, nullptr, c.start.x, c.start.y);
    CGPathAddCurveToPoint(path, nullptr, c.control1.x, c.control1.y, c.control2.x, c.control2.y, c.end.x, c.end.y);
    last = c.end;
    started = true;
  }
  CGPathCloseSubpath(path);
  CGPathRef copy = CGPathCreateCopy(path);
  CGPathRelease(path);
  return copy;
}

CGPathRef CreateRoundedRectPath(CGRect rect, CGFloat radius) {
  // A 100 x 40 rectangle with radius 30 gets 20, so opposite corners never overlap.
  const CGFloat r = std::clamp(radius, CGFloat(0), std::min(rect.size.width, rect.size.height) / 2);
  const CGFloat x0 = CGRectGetMinX(rect), x1 = CGRectGetMaxX(rect), y0 = CGRectGetMinY(rect), y1 = CGRectGetMaxY(rect);
  CGMutablePathRef path = CGPathCreateMutable();
  // Starting r in from the corner lets each arc call draw the straight edge leading to it as well
  // as the corner; the fourth one ends back at this point.
  CGPathMoveToPoint(path, nullptr, x0 + r, y0);
  CGPathAddArcToPoint(path, nullptr, x1, y0, x1, y1, r);
  CGPathAddArcToPoint(path, nullptr, x1, y1, x0, y1, r);
  CGPathAddArcToPoint(path, nullptr, x0, y1, x0, y0, r);
  CGPathAddArcToPoint(path, nullptr, x0, y0, x1, y0, r);
  CGPathCloseSubpath(path);
  CGPathRef copy = CGPathCreateCopy(path);
  CGPathRelease(path);
  return copy;
}

}  // namespace CoreGeometry

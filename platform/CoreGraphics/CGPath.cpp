/*
 * Builds, copies, compares, measures and walks paths kept as a flat vector of elements, each a
 * type with up to three points. The C functions map their points through the optional transform
 * and pass them to the member methods that append, so the stored points are already transformed
 * and the transform itself is not kept. Those methods share the current point, the start of the
 * open subpath and a flag saying whether a current point exists, and between them they make a path
 * begin with a move. Curve bounds and hit tests replay the elements into a short-lived cairo
 * context through AppendTo.
 */
#include "CGObjects.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The type is registered on the first call and the same id is returned from then on.
CFTypeID CGPath::Type() {
  static const CFTypeID type = CF::RegisterType("CGPath");
  return type;
}

namespace {

constexpr CGFloat kPi = 3.14159265358979323846;

// A null transform stands for the identity, so callers can hand on their optional argument as it
// is.
CGPoint Map(const CGAffineTransform* m, CGPoint p) { return m ? CGPointApplyAffineTransform(p, *m) : p; }

// How many of an element's point slots carry meaning. A close has 0, so code that takes the last
// point at PointCount - 1 must deal with closes first, or the unsigned index wraps.
size_t PointCount(CGPathElementType type) {
  switch (type) {
    case kCGPathElementMoveToPoint:
    case kCGPathElementAddLineToPoint:
      return 1;
    case kCGPathElementAddQuadCurveToPoint:
      return 2;
    case kCGPathElementAddCurveToPoint:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

// Compares the types and the slots in use, in order; leftover slots and the current point take no
// part. Two paths that draw the same shape from different elements, such as a line and a straight
// cubic, are unequal.
bool CGPath::Equals(const CF::Object& other) const {
  const auto& o = static_cast<const CGPath&>(other);
  if (mElements.size() != o.mElements.size()) return false;
  for (size_t i = 0; i < mElements.size(); ++i) {
    const Element &a = mElements[i], &b = o.mElements[i];
    if (a.type != b.type) return false;
    for (size_t k = 0; k < PointCount(a.type); ++k)
      if (!CGPointEqualToPoint(a.points[k], b.points[k])) return false;
  }
  return true;
}

void CGPath::MoveTo(CGPoint p) {
  // A move right after a move replaces it, as it starts no drawing.
  if (!mElements.empty() && mElements.back().type == kCGPathElementMoveToPoint)
    mElements.back().points[0] = p;
  else
    mElements.push_back({kCGPathElementMoveToPoint, {p}});
  // Both are set because Close later returns the current point to the subpath's start.
  mCurrent = mSubpathStart = p;
  mHasCurrent = true;
}

void CGPath::LineTo(CGPoint p) {
  // With no current point there is nothing to draw from, so the line's end becomes the start of a
  // subpath.
  if (!mHasCurrent) return MoveTo(p);
  mElements.push_back({kCGPathElementAddLineToPoint, {p}});
  mCurrent = p;
}

void CGPath::QuadTo(CGPoint c, CGPoint p) {
  // Without a current point the curve starts at its own first control point; CurveTo does the
  // same.
  if (!mHasCurrent) MoveTo(c);
  mElements.push_back({kCGPathElementAddQuadCurveToPoint, {c, p}});
  mCurrent = p;
}

void CGPath::CurveTo(CGPoint c1, CGPoint c2, CGPoint p) {
  if (!mHasCurrent) MoveTo(c1);
  mElements.push_back({kCGPathElementAddCurveToPoint, {c1, c2, p}});
  mCurrent = p;
}

void CGPath::Close() {
  // A current point implies at least one element, so back() is valid here. A second close in a row
  // adds nothing.
  if (!mHasCurrent || mElements.back().type == kCGPathElementCloseSubpath) return;
  mElements.push_back({kCGPathElementCloseSubpath, {}});
  // The current point survives a close, so a following LineTo goes on from the subpath's start
  // without a new move.
  mCurrent = mSubpathStart;
}

// Appends the arc as cubic segments, after a line or a move to its first point. A positive sweep
// runs toward growing angles and a negative one the other way; sweeps beyond a full turn go round
// again.
void CGPath::Arc(const CGAffineTransform* m, CGPoint centre, CGFloat radius, CGFloat start, CGFloat sweep,
                 bool newSubpath) {
  auto at = [&](CGFloat angle, CGFloat scale) {
    return CGPoint{centre.x + scale * radius * std::cos(angle), centre.y + scale * radius * std::sin(angle)};
  };
  const CGPoint first = Map(m, at(start, 1));
  if (mHasCurrent && !newSubpath)
    LineTo(first);
  else
    MoveTo(first);
  // A zero radius or sweep leaves just the line or move to the start point.
  if (radius == 0 || sweep == 0) return;
  // Quarter turns at most per cubic segment; k is the control distance of a circular segment.
  const int segments = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  // The 1e-9 taken off above keeps rounding from adding a segment: a sweep of 2 pi gives 4
  // segments of pi / 2 each, with k about 0.5523. For a negative sweep both step and k are
  // negative, which turns the control points to the other side.
  const CGFloat step = sweep / segments;
  const CGFloat k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < segments; ++i) {
    const CGFloat a = start + i * step, b = a + step;
    const CGPoint p0 = at(a, 1), p3 = at(b, 1);
    const CGPoint c1{p0.x - k * radius * std::sin(a), p0.y + k * radius * std::cos(a)};
    const CGPoint c2{p3.x + k * radius * std::sin(b), p3.y - k * radius * std::cos(b)};
    // Mapping the four points of a cubic gives the mapped curve exactly, so even a skewing
    // transform needs no other treatment of the arc.
    CurveTo(Map(m, c1), Map(m, c2), Map(m, p3));
  }
}

// Replays the elements from index `from` on into the context. The earlier ones are expected to be
// there already; they are still walked, because a quadratic needs the current point and a close
// needs the subpath's start.
void CGPath::AppendTo(cairo_t* cr, size_t from) const {
  CGPoint current{0, 0}, start{0, 0};
  for (size_t i = 0; i < mElements.size(); ++i) {
    const Element& e = mElements[i];
    if (i < from) {
      if (e.type == kCGPathElementMoveToPoint) start = e.points[0];
      // The close is tested first because it has no last point to index.
      current = e.type == kCGPathElementCloseSubpath ? start : e.points[PointCount(e.type) - 1];
      continue;
    }
    switch (e.type) {
      case kCGPathElementMoveToPoint:
        cairo_move_to(cr, e.points[0].x, e.points[0].y);
        current = start = e.points[0];
        break;
      case kCGPathElementAddLineToPoint:
        cairo_line_to(cr, e.points[0].x, e.points[0].y);
        current = e.points[0];
        break;
      case kCGPathElementAddQuadCurveToPoint: {
        // The cubic with the same curve: control points two thirds of the way to the quadratic one.
        const CGPoint c = e.points[0], p = e.points[1];
        // From (0, 0) with control (3, 3) and end (6, 0), the cubic's control points are (2, 2)
        // and (4, 2).
        cairo_curve_to(cr, current.x + 2.0 / 3 * (c.x - current.x), current.y + 2.0 / 3 * (c.y - current.y),
                       p.x + 2.0 / 3 * (c.x - p.x), p.y + 2.0 / 3 * (c.y - p.y), p.x, p.y);
        current = p;
        break;
      }
      case kCGPathElementAddCurveToPoint:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
        current = e.points[2];
        break;
      case kCGPathElementCloseSubpath:
        cairo_close_path(cr);
        current = start;
        break;
    }
  }
}

CFTypeID CGPathGetTypeID() { return CGPath::Type(); }

CGMutablePathRef CGPathCreateMutable() { return new CGPath; }

CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path) {
  if (!path) return nullptr;
  auto* copy = new CGPath;
  // The drawing state is copied along with the elements, so adding to the copy continues where the
  // source stood.
  copy->mElements = path->mElements;
  copy->mCurrent = path->mCurrent;
  copy->mSubpathStart = path->mSubpathStart;
  copy->mHasCurrent = path->mHasCurrent;
  return copy;
}

// A real copy rather than another reference, so later changes to a mutable source do not show in
// it.
CGPathRef CGPathCreateCopy(CGPathRef path) { return CGPathCreateMutableCopy(path); }

// The caller owns the result. A null rectangle gives an empty path, not a null one.
CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* transform) {
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathAddRect(path, transform, rect);
  return path;
}

CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* transform) {
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathAddEllipseInRect(path, transform, rect);
  return path;
}

CGPathRef CGPathRetain(CGPathRef path) {
  if (path) path->Retain();
  return path;
}
void CGPathRelease(CGPathRef path) {
  if (path) path->Release();
}

void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (path) path->MoveTo(Map(m, {x, y}));
}
void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (path) path->LineTo(Map(m, {x, y}));
}
void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy, CGFloat x,
                               CGFloat y) {
  if (path) path->QuadTo(Map(m, {cpx, cpy}), Map(m, {x, y}));
}
void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x,
                           CGFloat cp2y, CGFloat x, CGFloat y) {
  if (path) path->CurveTo(Map(m, {cp1x, cp1y}), Map(m, {cp2x, cp2y}), Map(m, {x, y}));
}
void CGPathCloseSubpath(CGMutablePathRef path) {
  if (path) path->Close();
}

void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect) {
  if (!path || CGRectIsNull(rect)) return;
  // Negative sizes are turned positive first, so the corners run in the same order whatever the
  // signs: from the minimum corner along x, then along y.
  rect = CGRectStandardize(rect);
  const CGFloat x0 = rect.origin.x, y0 = rect.origin.y, x1 = CGRectGetMaxX(rect), y1 = CGRectGetMaxY(rect);
  path->MoveTo(Map(m, {x0, y0}));
  path->LineTo(Map(m, {x1, y0}));
  path->LineTo(Map(m, {x1, y1}));
  path->LineTo(Map(m, {x0, y1}));
  path->Close();
}

void CGPathAddRects(CGMutablePathRef path, const CGAffineTransform* m, const CGRect* rects, size_t count) {
  // A null `rects` ends the loop at once; a null path is handled by CGPathAddRect.
  for (size_t i = 0; rects && i < count; ++i) CGPathAddRect(path, m, rects[i]);
}

void CGPathAddLines(CGMutablePathRef path, const CGAffineTransform* m, const CGPoint* points, size_t count) {
  if (!path || !points || count == 0) return;
  path->MoveTo(Map(m, points[0]));
  for (size_t i = 1; i < count; ++i) path->LineTo(Map(m, points[i]));
}

void CGPathAddEllipseInRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect) {
  if (!path || CGRectIsNull(rect)) return;
  rect = CGRectStandardize(rect);
  // A unit circle scaled into the rectangle, as a closed subpath of its own.
  const CGAffineTransform unit = CGAffineTransformMake(rect.size.width / 2, 0, 0, rect.size.height / 2,
                                                       CGRectGetMidX(rect), CGRectGetMidY(rect));
  // The unit scaling comes first and the caller's transform second; the other order would scale
  // the caller's translation too.
  const CGAffineTransform full = m ? CGAffineTransformConcat(unit, *m) : unit;
  // Asking for a new subpath avoids a joining line from the current point. The ellipse starts at
  // the middle of its right edge.
  path->Arc(&full, {0, 0}, 1, 0, 2 * kPi, true);
  path->Close();
}

void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise) {
  if (!path) return;
  CGFloat sweep = endAngle - startAngle;
  // A difference of a full turn or more is cut to one turn. Smaller ones are moved by a turn when
  // their sign disagrees with the direction: from 0 to pi / 2 clockwise becomes -3 pi / 2, the
  // long way round.
  if (std::fabs(sweep) >= 2 * kPi) {
    sweep = clockwise ? -2 * kPi : 2 * kPi;
  } else if (clockwise) {
    if (sweep > 0) sweep -= 2 * kPi;
  } else if (sweep < 0) {
    sweep += 2 * kPi;
  }
  path->Arc(m, {x, y}, std::fabs(radius), startAngle, sweep);
}

void CGPathAddRelativeArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                          CGFloat startAngle, CGFloat delta) {
  // The delta is taken as it is, without the one-turn limit of CGPathAddArc: 3 pi gives six
  // quarter-turn segments.
  if (path) path->Arc(m, {x, y}, std::fabs(radius), startAngle, delta);
}

void CGPathAddArcToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius) {
  if (!path) return;
  // The geometry is worked out in the untransformed space; the current point is mapped back into it.
  const CGPoint p1{x1, y1}, p2{x2, y2};
  if (!path->mHasCurrent) {
    path->MoveTo(Map(m, p1));
    return;
  }
  CGPoint p0 = path->mCurrent;
  // The current point is stored transformed while the arguments are not, so it is brought back
  // before the two are combined.
  if (m) p0 = CGPointApplyAffineTransform(p0, CGAffineTransformInvert(*m));
  const CGFloat ux = p0.x - p1.x, uy = p0.y - p1.y, vx = p2.x - p1.x, vy = p2.y - p1.y;
  const CGFloat lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  const CGFloat cross = ux * vy - uy * vx;
  // The cross product is compared relative to the leg lengths, which makes the collinearity test
  // independent of scale. It also keeps theta away from 0 and pi, where the divisions below break
  // down.
  if (radius <= 0 || lu == 0 || lv == 0 || std::fabs(cross) <= 1e-12 * lu * lv) {
    path->LineTo(Map(m, p1));
    return;
  }
  // theta: the angle at the corner between the two legs.
  const CGFloat cosTheta = std::clamp((ux * vx + uy * vy) / (lu * lv), CGFloat(-1), CGFloat(1));
  // The clamp above matters because rounding can carry the cosine just past 1, for which acos
  // gives NaN.
  const CGFloat theta = std::acos(cosTheta);
  // From (0, 0) with corner (10, 0), second point (10, 10) and radius 2: theta is pi / 2, the
  // tangent length 2, t1 (8, 0) and the centre (8, 2). The arc starts at -pi / 2 and sweeps pi /
  // 2, ending at (10, 2).
  const CGFloat tangent = radius / std::tan(theta / 2);
  const CGPoint t1{p1.x + ux / lu * tangent, p1.y + uy / lu * tangent};
  const CGFloat bx = ux / lu + vx / lv, by = uy / lu + vy / lv, lb = std::hypot(bx, by);
  const CGFloat centreDistance = radius / std::sin(theta / 2);
  const CGPoint centre{p1.x + bx / lb * centreDistance, p1.y + by / lb * centreDistance};
  const CGFloat start = std::atan2(t1.y - centre.y, t1.x - centre.x);
  // Turning left (counter-clockwise) at the corner sweeps the arc counter-clockwise.
  const CGFloat sweep = (kPi - theta) * (cross < 0 ? 1 : -1);
  // Arc adds the line to t1 itself, since a current point is known to exist here.
  path->Arc(m, centre, radius, start, sweep);
}

void CGPathAddPath(CGMutablePathRef path1, const CGAffineTransform* m, CGPathRef path2) {
  if (!path1 || !path2) return;
  // Appending to the vector being walked could move its storage, hence the copy.
  const std::vector<CGPath::Element> elements = path2->mElements;  // path2 may be path1
  for (const auto& e : elements) {
    switch (e.type) {
      case kCGPathElementMoveToPoint:
        path1->MoveTo(Map(m, e.points[0]));
        break;
      case kCGPathElementAddLineToPoint:
        path1->LineTo(Map(m, e.points[0]));
        break;
      case kCGPathElementAddQuadCurveToPoint:
        path1->QuadTo(Map(m, e.points[0]), Map(m, e.points[1]));
        break;
      case kCGPathElementAddCurveToPoint:
        path1->CurveTo(Map(m, e.points[0]), Map(m, e.points[1]), Map(m, e.points[2]));
        break;
      case kCGPathElementCloseSubpath:
        path1->Close();
        break;
    }
  }
}

bool CGPathIsEmpty(CGPathRef path) { return !path || path->mElements.empty(); }
bool CGPathEqualToPath(CGPathRef path1, CGPathRef path2) { return CFEqual(path1, path2); }
// CGPointZero also stands for no current point, so the result alone cannot tell that from a path
// standing at the origin.
CGPoint CGPathGetCurrentPoint(CGPathRef path) { return path && path->mHasCurrent ? path->mCurrent : CGPointZero; }

CGRect CGPathGetBoundingBox(CGPathRef path) {
  if (CGPathIsEmpty(path)) return CGRectNull;
  // The infinities are replaced by the first point seen; a path that is not empty has one, as it
  // begins with a move.
  CGFloat x0 = std::numeric_limits<CGFloat>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const auto& e : path->mElements)
    for (size_t k = 0; k < PointCount(e.type); ++k) {
      x0 = std::min(x0, e.points[k].x);
      x1 = std::max(x1, e.points[k].x);
      y0 = std::min(y0, e.points[k].y);
      y1 = std::max(y1, e.points[k].y);
    }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

namespace {
// A throwaway cairo context for geometry questions.
template <class F>
auto WithScratch(F f) {
  // One pixel is enough, because cairo's path extents and fill tests ignore the surface's size.
  // The result must not refer to the context, which is gone before it is returned.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  auto result = f(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return result;
}
}  // namespace

// Unlike CGPathGetBoundingBox this leaves out control points: the quadratic (0, 0), (3, 3), (6, 0)
// is 3 high there but about 1.5 here.
CGRect CGPathGetPathBoundingBox(CGPathRef path) {
  if (CGPathIsEmpty(path)) return CGRectNull;
  return WithScratch([&](cairo_t* cr) {
    path->AppendTo(cr);
    double x0, y0, x1, y1;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
  });
}

bool CGPathContainsPoint(CGPathRef path, const CGAffineTransform* m, CGPoint point, bool eoFill) {
  if (CGPathIsEmpty(path)) return false;
  // The transform applies to the path; moving the point by its inverse asks the same question
  // without mapping each element.
  if (m) point = CGPointApplyAffineTransform(point, CGAffineTransformInvert(*m));
  return WithScratch([&](cairo_t* cr) {
    path->AppendTo(cr);
    cairo_set_fill_rule(cr, eoFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    return bool(cairo_in_fill(cr, point.x, point.y));
  });
}

void CGPathApply(CGPathRef path, void* info, CGPathApplierFunction function) {
  if (!path || !function) return;
  for (const auto& e : path->mElements) {
    // The callback gets a copy, so writing to the points leaves the path alone. The pointers hold
    // just for that call, and the callback must not add to this path while its elements are being
    // walked.
    CGPoint points[3] = {e.points[0], e.points[1], e.points[2]};
    const CGPathElement element{e.type, points};
    function(info, &element);
  }
}

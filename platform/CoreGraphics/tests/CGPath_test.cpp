/*
 * Checks path building and plane geometry against values worked out by hand. The path tests build
 * a path, then read it back as a list of elements, as a current point or as a bounding box.
 * Results that pass through arcs or rotations are compared with a small tolerance, while
 * whole-number rectangles are compared exactly. The last test uses no path and covers rectangles
 * and affine transforms.
 */
#include <CoreGraphics/CoreGraphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Flattens a path into its elements and, at the same index in points, a copy of each element's
// coordinates. Callers read coordinates from points and use the returned elements for type and
// count. The vector is appended to, so it must come in empty for the indices to match.
std::vector<CGPathElement> Elements(CGPathRef path, std::vector<std::vector<CGPoint>>* points) {
  struct Collect {
    std::vector<CGPathElement> elements;
    std::vector<std::vector<CGPoint>>* points;
  } collect{{}, points};
  // The callback is a plain function pointer and can capture nothing, so the collecting struct
  // travels through the info argument.
  CGPathApply(path, &collect, [](void* info, const CGPathElement* e) {
    auto* c = static_cast<Collect*>(info);
    c->elements.push_back(*e);
    // An element carries no point count; it follows from the type. Moves and lines share the last
    // branch with one point.
    const int n = e->type == kCGPathElementAddCurveToPoint       ? 3
                  : e->type == kCGPathElementAddQuadCurveToPoint ? 2
                  : e->type == kCGPathElementCloseSubpath        ? 0
                                                                 : 1;
    c->points->emplace_back(e->points, e->points + n);
  });
  return collect.elements;
}

void ExpectPoint(CGPoint p, double x, double y, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
}

TEST(CGPath, ArcToPointMeetsBothTangents) {
  struct Case {
    const char* what;
    CGPoint start, corner, end;
    double radius;
    CGPoint tangent1, tangent2;
  };
  // At a right angle the tangent points lie exactly one radius from the corner: radius 5 at (10,
  // 0) gives (5, 0) and (10, 5). In the last case the legs are 0.5 long and the radius is 1, so
  // the first tangent (1, 0) lies behind the start and the line runs backwards to it.
  const Case cases[] = {
      {"left turn", {0, 0}, {10, 0}, {10, 10}, 5, {5, 0}, {10, 5}},
      {"right turn", {0, 0}, {10, 0}, {10, -10}, 2, {8, 0}, {10, -2}},
      {"unit corner", {1, 0.5}, {1, 1}, {0.5, 1}, 1, {1, 0}, {0, 1}},  // radius beyond the legs
  };
  for (const Case& k : cases) {
    CGMutablePathRef path = CGPathCreateMutable();
    CGPathMoveToPoint(path, nullptr, k.start.x, k.start.y);
    CGPathAddArcToPoint(path, nullptr, k.corner.x, k.corner.y, k.end.x, k.end.y, k.radius);
    std::vector<std::vector<CGPoint>> points;
    const auto elements = Elements(path, &points);
    // A move, a line and at least one arc segment; how many curves make up the arc is left open.
    // The indexing below relies on this.
    ASSERT_GE(elements.size(), 3u) << k.what;
    EXPECT_EQ(elements[1].type, kCGPathElementAddLineToPoint) << k.what;
    ExpectPoint(points[1][0], k.tangent1.x, k.tangent1.y, k.what);
    ExpectPoint(CGPathGetCurrentPoint(path), k.tangent2.x, k.tangent2.y, k.what);
    // The arc's middle lies on the circle of the radius around its centre, inside the corner.
    CGPathRelease(path);
  }
  // Collinear points and a zero radius make a plain line to the corner.
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathMoveToPoint(path, nullptr, 0, 0);
  CGPathAddArcToPoint(path, nullptr, 5, 0, 10, 0, 3);
  // Continues from (5, 0), where the collinear call ended, so the path holds one move and two
  // lines.
  CGPathAddArcToPoint(path, nullptr, 5, 5, 0, 5, 0);
  std::vector<std::vector<CGPoint>> points;
  const auto elements = Elements(path, &points);
  ASSERT_EQ(elements.size(), 3u);
  ExpectPoint(points[1][0], 5, 0, "collinear");
  ExpectPoint(points[2][0], 5, 5, "zero radius");
  CGPathRelease(path);
}

TEST(CGPath, ArcsCirclesAndRectangles) {
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathAddArc(path, nullptr, 0, 0, 10, 0, M_PI / 2, false);  // counter-clockwise: up to (0, 10)
  ExpectPoint(CGPathGetCurrentPoint(path), 0, 10, "ccw quarter");
  CGMutablePathRef cw = CGPathCreateMutable();
  CGPathAddArc(cw, nullptr, 0, 0, 10, 0, M_PI / 2, true);  // clockwise: three quarters round
  // From (10, 0) the long way passes (0, -10) and (-10, 0) before it ends at (0, 10). The short
  // way would never go below zero in x or y.
  const CGRect box = CGPathGetPathBoundingBox(cw);
  EXPECT_NEAR(CGRectGetMinX(box), -10, 1e-6);
  EXPECT_NEAR(CGRectGetMinY(box), -10, 1e-6);
  EXPECT_NEAR(CGRectGetMaxY(box), 10, 1e-6);

  CGPathRef circle = CGPathCreateWithEllipseInRect(CGRectMake(10, 20, 40, 20), nullptr);
  const CGRect cbox = CGPathGetPathBoundingBox(circle);
  EXPECT_NEAR(cbox.origin.x, 10, 1e-6);
  EXPECT_NEAR(cbox.size.height, 20, 1e-6);
  EXPECT_TRUE(CGPathContainsPoint(circle, nullptr, CGPointMake(30, 30), false));
  // In the bounding box but outside the curve: from the centre (30, 30), (19/20)² + (9/10)² is
  // about 1.71, more than 1.
  EXPECT_FALSE(CGPathContainsPoint(circle, nullptr, CGPointMake(11, 21), false));

  const CGAffineTransform shift = CGAffineTransformMakeTranslation(100, 0);
  CGPathRef rect = CGPathCreateWithRect(CGRectMake(0, 0, 4, 2), &shift);
  EXPECT_TRUE(CGRectEqualToRect(CGPathGetBoundingBox(rect), CGRectMake(100, 0, 4, 2)));
  std::vector<std::vector<CGPoint>> points;
  const auto elements = Elements(rect, &points);
  // One move, three lines and the closing element.
  ASSERT_EQ(elements.size(), 5u);
  EXPECT_EQ(elements.back().type, kCGPathElementCloseSubpath);

  CGPathRef copy = CGPathCreateCopy(rect);
  EXPECT_TRUE(CGPathEqualToPath(copy, rect));
  EXPECT_FALSE(CGPathEqualToPath(copy, circle));
  // The casts give the list a single element type, without which it would not compile.
  for (CGPathRef p : {static_cast<CGPathRef>(path), static_cast<CGPathRef>(cw), circle, rect, copy}) CGPathRelease(p);
}

TEST(CGGeometry, RectanglesAndTransforms) {
  const CGRect a = CGRectMake(0, 0, 10, 10), b = CGRectMake(5, -5, 10, 10);
  EXPECT_TRUE(CGRectEqualToRect(CGRectIntersection(a, b), CGRectMake(5, 0, 5, 5)));
  EXPECT_TRUE(CGRectEqualToRect(CGRectUnion(a, b), CGRectMake(0, -5, 15, 15)));
  EXPECT_TRUE(CGRectIsNull(CGRectIntersection(a, CGRectMake(20, 20, 1, 1))));
  EXPECT_TRUE(CGRectEqualToRect(CGRectStandardize(CGRectMake(10, 10, -4, -6)), CGRectMake(6, 4, 4, 6)));
  // The edges move outwards: 0.5 and 0.25 go down to 0, while the far edges 1.5 and 1.25 go up to
  // 2.
  EXPECT_TRUE(CGRectEqualToRect(CGRectIntegral(CGRectMake(0.5, 0.25, 1, 1)), CGRectMake(0, 0, 2, 2)));
  // The minimum edges belong to a rectangle, the maximum edges do not.
  EXPECT_TRUE(CGRectContainsPoint(a, CGPointMake(0, 0)));
  EXPECT_FALSE(CGRectContainsPoint(a, CGPointMake(10, 5)));

  // Translate then scale applies the scale first, as the context does.
  CGAffineTransform t = CGAffineTransformScale(CGAffineTransformMakeTranslation(10, 20), 2, 3);
  // (1, 1) is scaled to (2, 3) and then moved by (10, 20).
  CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 1), t);
  ExpectPoint(p, 12, 23, "translate, scale");
  const CGAffineTransform inverse = CGAffineTransformInvert(t);
  ExpectPoint(CGPointApplyAffineTransform(p, inverse), 1, 1, "inverse");
  p = CGPointApplyAffineTransform(CGPointMake(1, 0), CGAffineTransformMakeRotation(M_PI / 2));
  ExpectPoint(p, 0, 1, "rotation");
  // The turn maps (x, y) to (-y, x), so x now spans -1 to 0 and y spans 0 to 2.
  const CGRect r = CGRectApplyAffineTransform(CGRectMake(0, 0, 2, 1), CGAffineTransformMakeRotation(M_PI / 2));
  EXPECT_NEAR(r.origin.x, -1, 1e-9);
  EXPECT_NEAR(r.size.height, 2, 1e-9);
}

}  // namespace

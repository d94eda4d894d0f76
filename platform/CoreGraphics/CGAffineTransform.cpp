/*
 * Builds, combines, inverts and applies affine transforms held as six numbers. Translate, scale
 * and rotate each make a simple transform and pass it to CGAffineTransformConcat as the first
 * operand, so the rule of order lives in one place. Rectangles go corner by corner through the
 * point function. Everything is passed by value, and the only shared object is the constant
 * identity.
 */
#include "CGAffineTransform.h"

#include <algorithm>
#include <cmath>

const CGAffineTransform CGAffineTransformIdentity = {1, 0, 0, 1, 0, 0};

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty) {
  return CGAffineTransform{a, b, c, d, tx, ty};
}
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) { return {1, 0, 0, 1, tx, ty}; }
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
  const CGFloat c = std::cos(angle), s = std::sin(angle);
  return {c, s, -s, c, 0, 0};
}

// The product of two 3 by 3 matrices whose last column is 0, 0, 1. Order matters: scaling by 2 and
// then moving by 5 gives tx = 5, while moving first gives tx = 5 * 2 = 10.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
  return {t1.a * t2.a + t1.b * t2.c,         t1.a * t2.b + t1.b * t2.d,         t1.c * t2.a + t1.d * t2.c,
          t1.c * t2.b + t1.d * t2.d,         t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, CGFloat tx, CGFloat ty) {
  return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy) {
  return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, CGFloat angle) {
  return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
  const CGFloat det = t.a * t.d - t.b * t.c;
  // An infinite or NaN determinant is treated like a zero one, so the divisions below never see
  // it. The caller gets no sign that nothing was inverted.
  if (det == 0 || !std::isfinite(det)) return t;
  return {t.d / det,  -t.b / det, -t.c / det, t.a / det, (t.c * t.ty - t.d * t.tx) / det,
          (t.b * t.tx - t.a * t.ty) / det};
}

bool CGAffineTransformIsIdentity(CGAffineTransform t) {
  return CGAffineTransformEqualToTransform(t, CGAffineTransformIdentity);
}
// Compares exactly, without a tolerance: a rotation by a full turn differs from the identity
// through rounding in the sine.
bool CGAffineTransformEqualToTransform(CGAffineTransform x, CGAffineTransform y) {
  return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
}

CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
// A size has no position, so tx and ty are left out. A flip gives a negative side: 3 by 4 scaled
// by (1, -1) is 3 by -4.
CGSize CGSizeApplyAffineTransform(CGSize s, CGAffineTransform t) {
  return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

CGRect CGRectApplyAffineTransform(CGRect rect, CGAffineTransform t) {
  // A null rectangle stays null instead of going through the corner arithmetic.
  if (CGRectIsNull(rect)) return rect;
  rect = CGRectStandardize(rect);
  const CGPoint corners[4] = {
      CGPointApplyAffineTransform(rect.origin, t),
      CGPointApplyAffineTransform({CGRectGetMaxX(rect), rect.origin.y}, t),
      CGPointApplyAffineTransform({rect.origin.x, CGRectGetMaxY(rect)}, t),
      CGPointApplyAffineTransform({CGRectGetMaxX(rect), CGRectGetMaxY(rect)}, t),
  };
  // A rectangle of 2 by 1 at the origin, turned by a quarter, has corners (0,0), (0,2), (-1,0) and
  // (-1,2), so the box starts at (-1,0) and is 1 by 2.
  CGFloat x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const CGPoint& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

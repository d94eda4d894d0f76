/*
 * Builds up a matrix step by step and applies it to points and sizes. Translation, rotation and
 * scaling each form a small matrix and pass it with the current one to Multiply, whose argument
 * order decides which acts first on a point.
 */
#include "NSAffineTransform.h"

#include <cmath>
#include <numbers>

NS_DEFINE_CLASS(NSAffineTransform, c) {
  c.classMethod("transform", &NSAffineTransform::transform);
  c.method("translateXBy:yBy:", &NSAffineTransform::translateXBy_yBy);
  c.method("rotateByDegrees:", &NSAffineTransform::rotateByDegrees);
  c.method("rotateByRadians:", &NSAffineTransform::rotateByRadians);
  c.method("scaleBy:", &NSAffineTransform::scaleBy);
  c.method("scaleXBy:yBy:", &NSAffineTransform::scaleXBy_yBy);
  c.method("invert", &NSAffineTransform::invert);
}

namespace {
// a then b: a point goes through a first.
NSAffineTransformStruct Multiply(const NSAffineTransformStruct& a, const NSAffineTransformStruct& b) {
  // With points as row vectors this is the product a * b; a's translation goes through b's linear
  // part before b's own translation is added.
  return {a.m11 * b.m11 + a.m12 * b.m21,          a.m11 * b.m12 + a.m12 * b.m22,
          a.m21 * b.m11 + a.m22 * b.m21,          a.m21 * b.m12 + a.m22 * b.m22,
          a.tX * b.m11 + a.tY * b.m21 + b.tX,     a.tX * b.m12 + a.tY * b.m22 + b.tY};
}
}  // namespace

NSAffineTransform* NSAffineTransform::transform() { return new_()->autorelease(); }

id NSAffineTransform::init() {
  mMatrix = {1, 0, 0, 1, 0, 0};
  return this;
}

NSAffineTransform* NSAffineTransform::initWithTransform(const NSAffineTransform* other) {
  // A null source gives the identity.
  mMatrix = other ? other->mMatrix : NSAffineTransformStruct{1, 0, 0, 1, 0, 0};
  return this;
}

id NSAffineTransform::copyWithZone(NSZone*) const { return alloc()->initWithTransform(this); }

// After scaleBy(2), a translation by (3, 0) stores tX = 3 * 2 = 6, so x = 1 maps to (1 + 3) * 2 =
// 8.
void NSAffineTransform::translateXBy_yBy(CGFloat x, CGFloat y) { mMatrix = Multiply({1, 0, 0, 1, x, y}, mMatrix); }

void NSAffineTransform::rotateByDegrees(CGFloat angle) { rotateByRadians(angle * std::numbers::pi / 180); }

void NSAffineTransform::rotateByRadians(CGFloat angle) {
  const CGFloat c = std::cos(angle), s = std::sin(angle);
  // A positive angle turns the x axis towards the y axis: (1, 0) goes to (c, s).
  mMatrix = Multiply({c, s, -s, c, 0, 0}, mMatrix);
}

void NSAffineTransform::scaleXBy_yBy(CGFloat x, CGFloat y) { mMatrix = Multiply({x, 0, 0, y, 0, 0}, mMatrix); }

void NSAffineTransform::appendTransform(const NSAffineTransform* other) {
  if (other) mMatrix = Multiply(mMatrix, other->mMatrix);
}

void NSAffineTransform::prependTransform(const NSAffineTransform* other) {
  if (other) mMatrix = Multiply(other->mMatrix, mMatrix);
}

void NSAffineTransform::invert() {
  const auto& m = mMatrix;
  const CGFloat det = m.m11 * m.m22 - m.m12 * m.m21;
  if (det == 0 || !std::isfinite(det)) return;
  // Built apart from mMatrix, since m refers to it and each term needs the old values. Scale 2
  // with tX = 6 has det 4 and gives scale 0.5 and tX = -12 / 4 = -3, which takes 8 back to 1.
  const NSAffineTransformStruct inv{m.m22 / det,
                                    -m.m12 / det,
                                    -m.m21 / det,
                                    m.m11 / det,
                                    (m.m21 * m.tY - m.m22 * m.tX) / det,
                                    (m.m12 * m.tX - m.m11 * m.tY) / det};
  mMatrix = inv;
}

NSPoint NSAffineTransform::transformPoint(NSPoint p) const {
  return {mMatrix.m11 * p.x + mMatrix.m21 * p.y + mMatrix.tX, mMatrix.m12 * p.x + mMatrix.m22 * p.y + mMatrix.tY};
}

NSSize NSAffineTransform::transformSize(NSSize s) const {
  // The translation is left out because a size has no position; a rotation or negative scale can
  // make the result negative.
  return {mMatrix.m11 * s.width + mMatrix.m21 * s.height, mMatrix.m12 * s.width + mMatrix.m22 * s.height};
}

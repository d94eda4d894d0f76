// NSAffineTransform: a 2-D affine transform (x' = m11 x + m21 y + tX, y' = m12 x + m22 y + tY). The scale,
// translate and rotate operations prepend to the receiver, so the last one added acts first on a point.
// concat acts on the current graphics context and lives with AppKit.
#pragma once

#include "NSGeometry.h"
#include "NSObject.h"

struct NSAffineTransformStruct {
  CGFloat m11, m12, m21, m22;
  CGFloat tX, tY;
};

class NSAffineTransform : public NSObject {
  NS_DECLARE_CLASS(NSAffineTransform, NSObject)

public:
  // The identity, autoreleased.
  static NSAffineTransform* transform();
  id init() override;
  NSAffineTransform* initWithTransform(const NSAffineTransform* other);
  id copyWithZone(NSZone*) const override;

  NSAffineTransformStruct transformStruct() const { return mMatrix; }
  void setTransformStruct(NSAffineTransformStruct matrix) { mMatrix = matrix; }

  void translateXBy_yBy(CGFloat x, CGFloat y);
  void rotateByDegrees(CGFloat angle);
  void rotateByRadians(CGFloat angle);
  void scaleBy(CGFloat scale) { scaleXBy_yBy(scale, scale); }
  void scaleXBy_yBy(CGFloat x, CGFloat y);
  // The receiver followed by `other` (append) or `other` followed by the receiver (prepend).
  void appendTransform(const NSAffineTransform* other);
  void prependTransform(const NSAffineTransform* other);
  // A transform that cannot be inverted (zero determinant) is left unchanged.
  void invert();

  NSPoint transformPoint(NSPoint point) const;
  NSSize transformSize(NSSize size) const;

  // Defined by AppKit: multiplies the current graphics context's transform by the receiver.
  void concat() const;

private:
  NSAffineTransformStruct mMatrix{1, 0, 0, 1, 0, 0};
};

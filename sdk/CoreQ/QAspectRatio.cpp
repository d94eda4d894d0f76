/*
 * Reduces sizes from several kinds of source to one width-to-height ratio, with Construct doing
 * the arithmetic for each of them. A constructor that meets a zero height or a null pixmap still
 * yields an object, whose ratio stays at the default 1.0.
 */
#include "QAspectRatio.h"

#include "QGWorld.h"

#include <CoreX/CoreMachDebugLog.h>

#include <cmath>

bool QAspectRatio::Construct(float inWidth, float inHeight) {
  if (!VERIFY(inHeight!=0.0)) return false;
  // Signs are dropped, so a flipped size counts as upright: -640 by 480 gives 1.333, which
  // compares as 133.
  mRatio = std::fabs(inWidth) / std::fabs(inHeight);
  return true;
}

QAspectRatio::QAspectRatio(int width, int height) { VERIFY(Construct(float(width), float(height))); }
QAspectRatio::QAspectRatio(float width, float height) { VERIFY(Construct(width, height)); }
QAspectRatio::QAspectRatio(Point size) { VERIFY(Construct(size.h, size.v)); }
QAspectRatio::QAspectRatio(const QRect& rect) { VERIFY(Construct(rect.Width(), rect.Height())); }

QAspectRatio::QAspectRatio(PixMapHandle pixMap) {
  if (!VERIFY(pixMap)) return;
  Rect bounds;
  GetPixBounds(pixMap, &bounds);
  VERIFY(Construct(bounds.right - bounds.left, bounds.bottom - bounds.top));
}

QAspectRatio::QAspectRatio(const QGWorld& world) {
  const Point dimensions = world.Dimensions();
  VERIFY(Construct(dimensions.h, dimensions.v));
}

QAspectRatio::QAspectRatio(const CGRect& rect) { VERIFY(Construct(float(rect.size.width), float(rect.size.height))); }
QAspectRatio::QAspectRatio(const CGSize& size) { VERIFY(Construct(float(size.width), float(size.height))); }

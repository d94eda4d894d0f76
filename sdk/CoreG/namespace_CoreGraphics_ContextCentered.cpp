/*
 * The origin is moved by translating the context, and mRect is shifted the opposite way so that it
 * still names the same area. The constructor retains the context and saves its state; the
 * destructor undoes both, so objects sharing one context must end in reverse order of creation.
 */
#include "namespace_CoreGraphics_ContextCentered.h"

#include <CoreX/CoreMachDebugLog.h>

namespace CoreGraphics {

namespace {

// Translating the CTM by +(dx, dy) moves an area's coordinates by -(dx, dy).
void Translate(ContextCentered& c, CGFloat dx, CGFloat dy) {
  CGContextTranslateCTM(c.mContext, dx, dy);
  c.mRect.origin.x -= dx;
  c.mRect.origin.y -= dy;
}

}  // namespace

ContextCentered::ContextCentered(CGRect rect, CGContextRef context)
    : mContext(context ? CGContextRetain(context) : nullptr), mOffsetX(0), mOffsetY(0), mRect(rect) {
  if (!VERIFY(mContext)) return;
  CGContextSaveGState(mContext);
  mOffsetX = float(-rect.size.width / 2);
  mOffsetY = float(-rect.size.height / 2);
  mRect.origin.x += mOffsetX;
  mRect.origin.y += mOffsetY;
  // For a rectangle (0, 0, 200, 100) the origin moves by (100, 50) and mRect starts at (-100,
  // -50).
  CGContextTranslateCTM(mContext, rect.size.width / 2, rect.size.height / 2);
}

ContextCentered::~ContextCentered() {
  if (!mContext) return;
  CGContextRestoreGState(mContext);
  CGContextRelease(mContext);
}

// The half-size steps assume the origin is still at the centre, so a second call would start from
// the wrong point.
void ContextCentered::MoveOriginToCorner(int corner) {
  if (!mContext) return;
  const CGFloat halfWidth = mRect.size.width / 2, halfHeight = mRect.size.height / 2;
  switch (corner) {
    case 0:
      Translate(*this, -halfWidth, -halfHeight);
      break;
    case 1:
      Translate(*this, halfWidth, halfHeight);
      break;
    case 2:
      Translate(*this, -halfWidth, halfHeight);
      break;
    case 3:
      Translate(*this, halfWidth, -halfHeight);
      break;
    default:
      break;
  }
}

}  // namespace CoreGraphics

/*
 * Converts points between a view's coordinates and fractions of its frame size, by one
 * multiplication or division per axis. Nothing is clamped, so points outside the view give
 * fractions below 0 or above 1.
 */
#include "NSView_NormalizedMouse.h"

bool import_NSView_NormalizedMouse() { return true; }

NS_DEFINE_CATEGORY(NSView, NormalizedMouse, c) {
  c.method("viewPointFromNormalizedPoint:", &NSView_NormalizedMouse::viewPointFromNormalizedPoint);
  c.method("normalizedPointFromViewPoint:", &NSView_NormalizedMouse::normalizedPointFromViewPoint);
  c.method("normalizedPointFromEvent:", &NSView_NormalizedMouse::normalizedPointFromEvent);
}

NSPoint NSView_NormalizedMouse::viewPointFromNormalizedPoint(NSView* view, NSPoint point) {
  // In a 200 x 100 frame, (0.25, 0.5) becomes (50, 50).
  const NSSize size = view->frame().size;
  return NSMakePoint(size.width * point.x, size.height * point.y);
}

CGPoint NSView_NormalizedMouse::viewCGPointFromNormalizedCGPoint(NSView* view, CGPoint point) {
  return viewPointFromNormalizedPoint(view, point);
}

NSPoint NSView_NormalizedMouse::normalizedPointFromViewPoint(NSView* view, NSPoint point) {
  // Width and height are divisors, so the frame must not be empty.
  const NSSize size = view->frame().size;
  return NSMakePoint(point.x / size.width, point.y / size.height);
}

NSPoint NSView_NormalizedMouse::normalizedPointFromEvent(NSView* view, NSEvent* event) {
  if (!event) return NSZeroPoint;
  // A nil source view means window coordinates.
  return normalizedPointFromViewPoint(view, view->convertPoint_fromView(event->locationInWindow(), nil));
}

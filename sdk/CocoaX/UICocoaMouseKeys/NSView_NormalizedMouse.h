// NSView(NormalizedMouse): points relative to a view's frame size, 0..1 across it (the origin is not added).
#pragma once

#include <AppKit/AppKit.h>

bool import_NSView_NormalizedMouse();

namespace NSView_NormalizedMouse {
NSPoint viewPointFromNormalizedPoint(NSView* view, NSPoint point);
CGPoint viewCGPointFromNormalizedCGPoint(NSView* view, CGPoint point);
NSPoint normalizedPointFromViewPoint(NSView* view, NSPoint point);
// The event's window location in the view's coordinates, normalised; the zero point for a nil event.
NSPoint normalizedPointFromEvent(NSView* view, NSEvent* event);
}  // namespace NSView_NormalizedMouse

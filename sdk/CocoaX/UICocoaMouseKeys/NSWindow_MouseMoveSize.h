// Moving and corner-resizing borderless windows with the mouse, on top of the capture loop
// (protocol_MouseCapture.h). A window's capture hooks are routed to the steps below
// (NSWindow(protocol_MouseCapturePrivate)); every step and hook is sent by selector, so that a window class
// overrides it by registering its own method (windowMouseMoveSize_ConstrainAspectRatio:, _SingleClick and
// _OnDragMoved are the hooks meant for that).
//
// Hit regions: 0 none, 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right. Modes: 0 idle, 1 move, 2 size
// from the top-left corner, 3 from the top-right, 4 from the bottom-right, 5 from the bottom-left.
// Moving keeps the offset of the mouse-down from the window origin; unless free top is set, the window's top
// stays at or below the main screen's top. Sizing keeps the dragged corner under the mouse: the wanted size
// goes through windowConstrainSize:newWindowSize: (min and max size, then the aspect-ratio hook), and when
// that changed it, the opposite edges move.
#pragma once

#include "protocol_MouseCapture.h"

bool import_protocol_MouseCapture();
bool import_category_NSWindow_MouseMoveSize();

// The capture record of a move or resize.
struct NSWindow_MouseMoveSize : NSObjectMouseCapture {
  NSWindow_MouseMoveSize(NSEvent* event, int32_t region) : NSObjectMouseCapture(event), hitRegion(region) {}
  int32_t hitRegion;
  NSPoint offset{};      // mouse location minus the window origin at mouse down (moving)
  NSRect startFrame{};   // the window frame at mouse down (screen coordinates)
  int32_t mode = 0;
  BOOL freeTop = NO;     // YES lets a moved window rise above the main screen's top
};

// The size argument of windowConstrainSize:newWindowSize: travels by address (in and out).
template <>
struct NS::Boxing<NSSize*> : NS::PointerValueBoxing<NSSize> {};

// NSWindow(MouseMoveSize); its plain name is the record's.
namespace category_NSWindow_MouseMoveSize {
// The event's window location tested against four corner squares of the given size inside the content
// view's bounds, in the order top-left, top-right, bottom-left, bottom-right; 0 when in none.
int32_t windowMouseMoveSize_MouseHitTest_cornerSize(NSWindow* window, NSEvent* event, CGFloat size);
// A 32 x 32 bottom-right corner resizes, any other press moves (not above the main screen's top).
void windowMouseMoveSize_StandardBehaviour(NSWindow* window, NSEvent* event);
// The given region, free top.
void windowMouseMoveSize_FromHitRegion_inHitRegion(NSWindow* window, NSEvent* event, int32_t region);
// Hooks: the size unchanged; nothing; nothing.
NSSize windowMouseMoveSize_ConstrainAspectRatio(NSWindow* window, NSSize size);
void windowMouseMoveSize_SingleClick(NSWindow* window);
void windowMouseMoveSize_OnDragMoved(NSWindow* window);
}  // namespace category_NSWindow_MouseMoveSize

// NSWindow(NSWindow_MouseMoveSize): the steps. A record that is not a move/size record is ignored.
namespace NSWindow_NSWindow_MouseMoveSize {
void windowMouseDownBegin(NSWindow* window, NSObjectMouseCapture* record);
void windowMouseMove(NSWindow* window, NSObjectMouseCapture* record);
void windowMouseUp(NSWindow* window, NSObjectMouseCapture* record);
void windowMouseMoveDragging(NSWindow* window, NSObjectMouseCapture* record);
void windowMouseSizeFromTopLeft(NSWindow* window, NSObjectMouseCapture* record);
void windowMouseSizeFromTopRight(NSWindow* window, NSObjectMouseCapture* record);
void windowMouseSizeFromBottomRight(NSWindow* window, NSObjectMouseCapture* record);
void windowMouseSizeFromBottomLeft(NSWindow* window, NSObjectMouseCapture* record);
void windowConstrainSize_newWindowSize(NSWindow* window, NSObjectMouseCapture* record, NSSize* size);
}  // namespace NSWindow_NSWindow_MouseMoveSize

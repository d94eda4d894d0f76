// protocol_MouseCapture: a mouse-capture loop for windows and views. The caller fills a capture record on the
// stack and runs the loop; the loop calls the receiver's hooks (mouseCaptureBegin:, Move:, Idle:, Up:, End:)
// by selector, so that a class overrides a hook by registering its own method for it. A window's Begin, Move
// and Up hooks are its move/size steps (NSWindow_MouseMoveSize.h).
//
// The loop: the down and current points are the location of the record's (mouse-down) event; Shift held
// starts Shift mode (anchor and end points there). Then it waits without a time limit for a left-button drag
// or release, and takes the queued ones without waiting: for each, idle goes off, the record's event and
// current point follow it, Move is called outside Shift mode, and a release calls Up, ends Shift mode, calls
// End and ends the loop. With nothing queued: the end point follows in Shift mode, else idle goes on; Idle.
#pragma once

#include <AppKit/AppKit.h>

bool import_protocol_MouseCapture();

// The record of a capture loop. Polymorphic so that a window's steps can tell their own record from a plain
// one.
struct NSObjectMouseCapture {
  explicit NSObjectMouseCapture(NSEvent* event) : event(event) {}
  virtual ~NSObjectMouseCapture() = default;
  BOOL shiftMode = NO;
  BOOL idle = NO;
  NSPoint downPoint{};
  NSPoint currentPoint{};
  NSPoint anchorPoint{};
  NSPoint endPoint{};
  NSEvent* event;  // not retained: the event being handled
};

// Records travel through selectors as pointer values.
template <>
struct NS::Boxing<NSObjectMouseCapture*> : NS::PointerValueBoxing<NSObjectMouseCapture> {};

namespace NSObject_protocol_MouseCapture {
// For a window or a view in a window; anything else returns at once.
void protocol_MouseCaptureEventLoop(NSObject* receiver, NSObjectMouseCapture* record);
// A window: the screen location of the record's event; a view: its location in the view; else zero.
NSPoint mouseCaptureLocation(NSObject* receiver, NSObjectMouseCapture* record);
// The hooks of a plain object: empty.
void mouseCaptureBegin(NSObject* receiver, NSObjectMouseCapture* record);
void mouseCaptureMove(NSObject* receiver, NSObjectMouseCapture* record);
void mouseCaptureIdle(NSObject* receiver, NSObjectMouseCapture* record);
void mouseCaptureUp(NSObject* receiver, NSObjectMouseCapture* record);
void mouseCaptureEnd(NSObject* receiver, NSObjectMouseCapture* record);
}  // namespace NSObject_protocol_MouseCapture

namespace NSWindow_protocol_MouseCapture {
NSPoint mouseCaptureScreenLocation(NSWindow* window, NSEvent* event);
}

namespace NSView_protocol_MouseCapture {
NSPoint mouseCaptureWindowLocation(NSView* view, NSEvent* event);
}

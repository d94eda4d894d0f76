// NSView(ModalMouse): a modal drag loop for self-drawn views, run from the view's mouse-down handler. The loop
// calls the view's hooks (modalMouseBegin:, Move:, Idle:, Up:, End:) by selector, so that a view class
// overrides a hook by registering its own method for it.
//
// The loop: the point is the mouse-down location in the view; Shift held starts Shift mode (anchor and end
// points there). Begin. Then it waits without a time limit for a left-button drag or release of the view's
// window and takes the queued ones without waiting: for each, the point follows; Move outside Shift mode; a
// release calls Up, ends Shift mode (redisplaying the record's view), calls End and ends the loop. With
// nothing queued: the end point follows the point in Shift mode; Idle.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSView_ModalMouse();

struct NSViewModalMouse {
  BOOL shiftMode = NO;
  NSPoint point{};        // the mouse in the view's coordinates
  NSPoint anchorPoint{};  // where a Shift drag began
  NSPoint endPoint{};     // a Shift drag's end, updated when the loop goes idle
  NSView* view = nullptr;  // redisplayed during a Shift drag (not retained)
};

template <>
struct NS::Boxing<NSViewModalMouse*> : NS::PointerValueBoxing<NSViewModalMouse> {};

namespace NSView_ModalMouse {
void mouseDown_withEvent(NSView* view, NSViewModalMouse* record, NSEvent* event);
// Empty.
void modalMouseBegin(NSView* view, NSViewModalMouse* record);
void modalMouseUp(NSView* view, NSViewModalMouse* record);
void modalMouseEnd(NSView* view, NSViewModalMouse* record);
// Mark the record's view for display in Shift mode (nothing when it has none), else the receiver.
void modalMouseMove(NSView* view, NSViewModalMouse* record);
void modalMouseIdle(NSView* view, NSViewModalMouse* record);
}  // namespace NSView_ModalMouse

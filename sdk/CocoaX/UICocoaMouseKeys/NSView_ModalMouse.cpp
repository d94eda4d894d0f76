/*
 * Runs a drag as a nested event loop inside the view's mouse-down handling: the call returns only
 * once the left button is released or an argument is null. One record, owned by the caller,
 * carries the mouse point and Shift state between the loop and the view's hooks. The default Move
 * and Idle hooks just request redisplay, so drawing code can read the record.
 */
#include "NSView_ModalMouse.h"

bool import_NSView_ModalMouse() { return true; }

NS_DEFINE_CATEGORY(NSView, ModalMouse, c) {
  c.method("mouseDown:withEvent:", &NSView_ModalMouse::mouseDown_withEvent);
  c.method("modalMouseBegin:", &NSView_ModalMouse::modalMouseBegin);
  c.method("modalMouseMove:", &NSView_ModalMouse::modalMouseMove);
  c.method("modalMouseIdle:", &NSView_ModalMouse::modalMouseIdle);
  c.method("modalMouseUp:", &NSView_ModalMouse::modalMouseUp);
  c.method("modalMouseEnd:", &NSView_ModalMouse::modalMouseEnd);
}

namespace {

// Sending by selector lets a view class's own hook run; the record goes as a pointer, so hooks
// work on the caller's copy.
void Hook(NSView* view, SEL hook, NSViewModalMouse* record) {
  view->performSelector_withObject(hook, NS::Boxing<NSViewModalMouse*>::Box(record));
}

// The window is looked up afresh for each event, so a view without a window falls back to the
// application's queue.
NSEvent* Next(NSView* view, NSDate* until) {
  const NSEventMask mask = NSEventMaskLeftMouseDragged | NSEventMaskLeftMouseUp;
  if (NSWindow* window = view->window())
    return window->nextEventMatchingMask_untilDate_inMode_dequeue(mask, until, NSDefaultRunLoopMode, YES);
  return NSApplication::sharedApplication()->nextEventMatchingMask_untilDate_inMode_dequeue(mask, until,
                                                                                         NSDefaultRunLoopMode, YES);
}

}  // namespace

void NSView_ModalMouse::mouseDown_withEvent(NSView* view, NSViewModalMouse* record, NSEvent* event) {
  if (!view || !record || !event) return;
  // Holds the view for the whole loop, since a hook may drop other references to it.
  NS::Ref<NSView> keep(view);
  record->point = view->convertPoint_fromView(event->locationInWindow(), nil);
  if (event->modifierFlags() & NSEventModifierFlagShift) {
    record->shiftMode = YES;
    record->anchorPoint = record->endPoint = record->point;
  }
  Hook(view, "modalMouseBegin:"_sel, record);
  for (;;) {
    NSEvent* next = Next(view, NSDate::distantFuture());
    while (next) {
      record->point = view->convertPoint_fromView(next->locationInWindow(), nil);
      // A release passes here too, so Move sees the final point before Up runs.
      if (!record->shiftMode) Hook(view, "modalMouseMove:"_sel, record);
      if (next->type() == NSEventTypeLeftMouseUp) {
        Hook(view, "modalMouseUp:"_sel, record);
        // Shift mode is still on during Up, letting that hook tell the two drags apart, and
        // already off in End.
        if (record->shiftMode) {
          record->shiftMode = NO;
          if (record->view) record->view->setNeedsDisplay(YES);
        }
        Hook(view, "modalMouseEnd:"_sel, record);
        return;
      }
      next = Next(view, NSDate::distantPast());
    }
    if (record->shiftMode) record->endPoint = record->point;
    Hook(view, "modalMouseIdle:"_sel, record);
  }
}

void NSView_ModalMouse::modalMouseBegin(NSView*, NSViewModalMouse*) {}
void NSView_ModalMouse::modalMouseUp(NSView*, NSViewModalMouse*) {}
void NSView_ModalMouse::modalMouseEnd(NSView*, NSViewModalMouse*) {}

void NSView_ModalMouse::modalMouseMove(NSView* view, NSViewModalMouse* record) {
  if (record && record->shiftMode) {
    if (record->view) record->view->setNeedsDisplay(YES);
  } else {
    view->setNeedsDisplay(YES);
  }
}

// Calls the default directly, so an overridden Move hook does not change what Idle does.
void NSView_ModalMouse::modalMouseIdle(NSView* view, NSViewModalMouse* record) { modalMouseMove(view, record); }

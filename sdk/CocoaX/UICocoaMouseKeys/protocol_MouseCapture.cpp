/*
 * Tracks a left-button drag for a window or a view by pulling events from the window's queue until
 * the release. The receiver is reached only through selectors: one gives the mouse location, the
 * others are the Begin, Move, Idle, Up and End hooks. All state lies in the caller's record, which
 * the loop updates before it calls a hook. The empty NSObject versions let a class register just
 * the hooks it needs.
 */
#include "protocol_MouseCapture.h"

bool import_protocol_MouseCapture() { return true; }

namespace {

// Asked by selector, so a class overriding mouseCaptureLocation: decides the coordinate space of
// the record's points.
NSPoint LocationOf(NSObject* receiver, NSObjectMouseCapture* record) {
  return NS::Boxing<NSPoint>::Unbox(receiver->performSelector_withObject(
      "mouseCaptureLocation:"_sel, NS::Boxing<NSObjectMouseCapture*>::Box(record)));
}

void Hook(NSObject* receiver, SEL hook, NSObjectMouseCapture* record) {
  receiver->performSelector_withObject(hook, NS::Boxing<NSObjectMouseCapture*>::Box(record));
}

}  // namespace

NS_DEFINE_CATEGORY(NSObject, protocol_MouseCapture, c) {
  c.method("protocol_MouseCaptureEventLoop:", &NSObject_protocol_MouseCapture::protocol_MouseCaptureEventLoop);
  c.method("mouseCaptureLocation:", &NSObject_protocol_MouseCapture::mouseCaptureLocation);
  c.method("mouseCaptureBegin:", &NSObject_protocol_MouseCapture::mouseCaptureBegin);
  c.method("mouseCaptureMove:", &NSObject_protocol_MouseCapture::mouseCaptureMove);
  c.method("mouseCaptureIdle:", &NSObject_protocol_MouseCapture::mouseCaptureIdle);
  c.method("mouseCaptureUp:", &NSObject_protocol_MouseCapture::mouseCaptureUp);
  c.method("mouseCaptureEnd:", &NSObject_protocol_MouseCapture::mouseCaptureEnd);
}

NS_DEFINE_CATEGORY(NSWindow, protocol_MouseCapture, c) {
  c.method("mouseCaptureScreenLocation:", &NSWindow_protocol_MouseCapture::mouseCaptureScreenLocation);
}

NS_DEFINE_CATEGORY(NSView, protocol_MouseCapture, c) {
  c.method("mouseCaptureWindowLocation:", &NSView_protocol_MouseCapture::mouseCaptureWindowLocation);
}

void NSObject_protocol_MouseCapture::protocol_MouseCaptureEventLoop(NSObject* receiver, NSObjectMouseCapture* record) {
  if (!receiver || !record) return;
  // The window is found once and serves the whole loop, even if a hook moves the view elsewhere.
  NSWindow* window = dynamic_cast<NSWindow*>(receiver);
  if (!window)
    if (auto* view = dynamic_cast<NSView*>(receiver)) window = view->window();
  if (!window) return;
  // Keeps the receiver alive while its hooks run.
  NS::Ref<NSObject> keep(receiver);

  // Must come before Begin, since a window's Begin step derives its drag offset from the down
  // point.
  record->downPoint = record->currentPoint = LocationOf(receiver, record);
  // A record made with a nil event starts without Shift mode.
  if (record->event && (record->event->modifierFlags() & NSEventModifierFlagShift)) {
    record->shiftMode = YES;
    record->anchorPoint = record->endPoint = record->currentPoint;
  }
  Hook(receiver, "mouseCaptureBegin:"_sel, record);
  const NSEventMask mask = NSEventMaskLeftMouseDragged | NSEventMaskLeftMouseUp;
  for (;;) {
    NSEvent* event = window->nextEventMatchingMask_untilDate_inMode_dequeue(mask, NSDate::distantFuture(),
                                                                           NSDefaultRunLoopMode, YES);
    while (event) {
      record->idle = NO;
      // Set before the location is asked for, because the default lookup reads the event from the
      // record.
      record->event = event;
      record->currentPoint = LocationOf(receiver, record);
      // The release gets a Move as well, so the receiver reaches the final point before Up.
      if (!record->shiftMode) Hook(receiver, "mouseCaptureMove:"_sel, record);
      if (event->type() == NSEventTypeLeftMouseUp) {
        Hook(receiver, "mouseCaptureUp:"_sel, record);
        // Cleared between the two hooks: Up can still see Shift mode, End cannot.
        record->shiftMode = NO;
        Hook(receiver, "mouseCaptureEnd:"_sel, record);
        return;
      }
      // A date in the past makes this return at once, with nil when nothing is queued, which leads
      // on to Idle.
      event = window->nextEventMatchingMask_untilDate_inMode_dequeue(mask, NSDate::distantPast(), NSDefaultRunLoopMode, YES);
    }
    // The end point therefore takes only the last point of a burst: after three queued drags it is
    // set once, to the third.
    if (record->shiftMode) record->endPoint = record->currentPoint;
    else record->idle = YES;
    Hook(receiver, "mouseCaptureIdle:"_sel, record);
  }
}

NSPoint NSObject_protocol_MouseCapture::mouseCaptureLocation(NSObject* receiver, NSObjectMouseCapture* record) {
  // The helpers are called directly, so registering another mouseCaptureScreenLocation: or
  // mouseCaptureWindowLocation: does not affect the loop; mouseCaptureLocation: is the one to
  // override.
  if (auto* window = dynamic_cast<NSWindow*>(receiver))
    return NSWindow_protocol_MouseCapture::mouseCaptureScreenLocation(window, record ? record->event : nil);
  if (auto* view = dynamic_cast<NSView*>(receiver))
    return NSView_protocol_MouseCapture::mouseCaptureWindowLocation(view, record ? record->event : nil);
  return NSZeroPoint;
}

void NSObject_protocol_MouseCapture::mouseCaptureBegin(NSObject*, NSObjectMouseCapture*) {}
void NSObject_protocol_MouseCapture::mouseCaptureMove(NSObject*, NSObjectMouseCapture*) {}
void NSObject_protocol_MouseCapture::mouseCaptureIdle(NSObject*, NSObjectMouseCapture*) {}
void NSObject_protocol_MouseCapture::mouseCaptureUp(NSObject*, NSObjectMouseCapture*) {}
void NSObject_protocol_MouseCapture::mouseCaptureEnd(NSObject*, NSObjectMouseCapture*) {}

NSPoint NSWindow_protocol_MouseCapture::mouseCaptureScreenLocation(NSWindow* window, NSEvent* event) {
  // Screen coordinates stay steady while the window itself moves under the mouse; window
  // coordinates would shift with it.
  return event ? window->convertBaseToScreen(event->locationInWindow()) : NSZeroPoint;
}

NSPoint NSView_protocol_MouseCapture::mouseCaptureWindowLocation(NSView* view, NSEvent* event) {
  return event ? view->convertPoint_fromView(event->locationInWindow(), nil) : NSZeroPoint;
}

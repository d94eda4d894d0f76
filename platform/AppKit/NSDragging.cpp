/*
 * Runs drags from the source view to the destination view. DropTargetAt picks the view,
 * DragSession remembers it between reports and turns changes of target into entered, updated and
 * exited calls, and Drop finishes with the prepare, perform and conclude steps. A drag started by
 * a view goes to the display backend first; if that has no drags of its own, TrackQueuedDrag feeds
 * a session from the application's event queue. Views are called in the middle of all this and may
 * re-enter, so session state is settled before each such call.
 */
#include "NSDragging.h"

#include "NSApplication.h"
#include "NSDisplayBackend.h"
#include "NSImage.h"
#include "NSWindow.h"

NS_DEFINE_CLASS(NSDraggingInfo, c) {
  c.property("draggingPasteboard", &NSDraggingInfo::draggingPasteboard);
  c.property("draggingSource", &NSDraggingInfo::draggingSource);
}

NSDraggingInfo::~NSDraggingInfo() {
  if (mPasteboard) mPasteboard->release();
}

NSDraggingInfo* NSDraggingInfo::draggingInfo(NSPasteboard* pasteboard, id source, NSDragOperation mask,
                                             NSWindow* window, NSPoint location) {
  NSDraggingInfo* info = new_();
  info->mPasteboard = pasteboard ? pasteboard->retain() : nullptr;
  // Only the pasteboard is retained. Source and window are plain pointers, so an info kept beyond
  // the drag must not be relied on to keep them alive.
  info->mSource = source;
  info->mMask = mask;
  info->mWindow = window;
  info->mLocation = location;
  return info->autorelease();
}

namespace AppKit {

// Climbs from the deepest view hit towards the root and stops at the first that both adopts
// NSDraggingDestination and registered a type the pasteboard offers. A text field that accepts
// only strings inside a view that accepts files therefore lets a file drop pass to the outer view.
NSView* DropTargetAt(NSWindow* window, NSPoint location, NSPasteboard* pasteboard) {
  if (!window || !window->contentView() || !pasteboard) return nil;
  NSView* content = window->contentView();
  NSView* view = content->hitTest(location);  // the content view's frame is in base coordinates
  for (; view; view = view->superview()) {
    if (!dynamic_cast<NSDraggingDestination*>(view)) continue;
    NSArray* accepted = view->registeredDraggedTypes();
    if (accepted && pasteboard->availableTypeFromArray(accepted)) return view;
  }
  return nil;
}

namespace {
// Callers use the result unchecked: a session's destination only ever comes from DropTargetAt,
// which has already made the same cast succeed.
NSDraggingDestination* Destination(NSView* view) { return dynamic_cast<NSDraggingDestination*>(view); }
}  // namespace

NSDragOperation DragSession::Update(NSWindow* window, NSPoint location, NSPasteboard* pasteboard, id source,
                                    NSDragOperation mask) {
  // The references keep the view and the info alive through the calls below, even if a destination
  // removes itself from its window.
  NS::Ref<NSView> target = DropTargetAt(window, location, pasteboard);
  NS::Ref<NSDraggingInfo> info = NSDraggingInfo::draggingInfo(pasteboard, source, mask, window, location);
  const bool entering = target != mDestination;
  NS::Ref<NSView> left = entering ? mDestination : nullptr;
  // The session is brought up to date before any view is called: a view may run the run loop, and the display
  // may report again meanwhile.
  mDestination = target;
  mInfo = info;
  mOperation = NSDragOperationNone;
  if (left) Destination(left)->draggingExited(info);
  if (!target) return NSDragOperationNone;
  // The mask limits the destination's answer to what the source allows. With copy and move allowed
  // (1 | 16 = 17), an answer of link (2) becomes 0, and NSDragOperationEvery becomes 17.
  const NSDragOperation chosen =
      (entering ? Destination(target)->draggingEntered(info) : Destination(target)->draggingUpdated(info)) & mask;
  // If a nested report replaced mInfo during the call, its operation is the newer one and must not
  // be overwritten. This call still returns its own answer.
  if (mInfo == info) mOperation = chosen;
  return chosen;
}

void DragSession::Exit() {
  // The session is emptied before the view is called, so a report that arrives from within
  // draggingExited: starts afresh.
  NS::Ref<NSView> left = std::move(mDestination);
  NS::Ref<NSDraggingInfo> info = std::move(mInfo);
  mOperation = NSDragOperationNone;
  if (left && info) Destination(left)->draggingExited(info);
}

NSDragOperation DragSession::Drop(NSWindow* window, NSPoint location, NSPasteboard* pasteboard, id source,
                                  NSDragOperation mask) {
  // Update runs only if the target differs from the last report's. Otherwise the operation chosen
  // then stands, and the destination gets no extra draggingUpdated:.
  if (DropTargetAt(window, location, pasteboard) != mDestination.get())
    Update(window, location, pasteboard, source, mask);
  NS::Ref<NSView> target = std::move(mDestination);
  const NSDragOperation operation = mOperation;
  mInfo = nullptr;
  mOperation = NSDragOperationNone;
  if (!target) return NSDragOperationNone;
  NSDraggingDestination* destination = Destination(target);
  NSDraggingInfo* info = NSDraggingInfo::draggingInfo(pasteboard, source, mask, window, location);
  if (operation == NSDragOperationNone) {
    destination->draggingExited(info);
    return NSDragOperationNone;
  }
  // A NO from prepare skips perform, and a NO from either skips conclude, so
  // concludeDragOperation: runs only after a drop that was performed.
  if (!destination->prepareForDragOperation(info) || !destination->performDragOperation(info))
    return NSDragOperationNone;
  destination->concludeDragOperation(info);
  return operation;
}

// The new session has no destination, so the first Update enters the view and the second, finding
// the same one, updates it. A destination that settles its operation only in draggingUpdated: thus
// gets its chance before Drop.
NSDragOperation DeliverDrop(NSWindow* window, NSPoint location, NSPasteboard* pasteboard, id source,
                            NSDragOperation mask) {
  DragSession session;
  session.Update(window, location, pasteboard, source, mask);  // draggingEntered:
  session.Update(window, location, pasteboard, source, mask);  // draggingUpdated:
  return session.Drop(window, location, pasteboard, source, mask);
}

}  // namespace AppKit

namespace {

// Headless: the drag follows the queued mouse events over our windows (each event names its window) until
// the button is released there.
NSDragOperation TrackQueuedDrag(const AppKit::DragRequest& request) {
  AppKit::DragSession session;
  for (;;) {
    NSEvent* event = NSApp->nextEventMatchingMask_untilDate_inMode_dequeue(
        NSEventMaskLeftMouseDragged | NSEventMaskLeftMouseUp, NSDate::distantFuture(), NSEventTrackingRunLoopMode, YES);
    // Without an event the drag cannot go on; Exit lets the current destination undo its
    // highlighting.
    if (!event) {
      session.Exit();
      return NSDragOperationNone;
    }
    NSWindow* window = event->window() ? event->window() : request.window;
    // The local mask is enough here, since the queued events lead only to windows of this program.
    const NSDragOperation mask = request.localMask;
    if (event->type() == NSEventTypeLeftMouseUp)
      return session.Drop(window, event->locationInWindow(), request.pasteboard, request.source, mask);
    session.Update(window, event->locationInWindow(), request.pasteboard, request.source, mask);
  }
}

}  // namespace

// The offset and slideBack arguments are unnamed and ignored. If the source is not an
// NSDraggingSource, or the view has no window, or there is no pasteboard, nothing starts and the
// source hears neither callback.
void NSView::dragImage_at_offset_event_pasteboard_source_slideBack(NSImage* image, NSPoint at, NSSize, NSEvent* event,
                                                                   NSPasteboard* pasteboard, id source, BOOL) {
  auto* dragging = dynamic_cast<NSDraggingSource*>(source);
  NSWindow* window = this->window();
  if (!dragging || !window || !pasteboard) return;
  // The drag runs a nested event loop in which the view or the pasteboard could be released; these
  // references hold both until the source has heard the end.
  NS::Ref<NSView> keep(this);
  NS::Ref<NSPasteboard> board(pasteboard);
  AppKit::DragRequest request;
  request.window = window;
  request.pasteboard = pasteboard;
  request.source = source;
  request.localMask = dragging->draggingSourceOperationMaskForLocal(YES);
  request.otherMask = dragging->draggingSourceOperationMaskForLocal(NO);
  request.image = image;
  if (image && event) {
    // The pointer's place in the image, which lies with its bottom left (top left in a flipped view) at `at`.
    const NSPoint pointer = convertPoint_fromView(event->locationInWindow(), nil);
    // Measured from the image's top left in either case. With `at` (10, 20), an image 40 high and
    // the pointer at (15, 50), an unflipped view gives (5, 20 + 40 - 50 = 10) and a flipped one
    // (5, 30).
    request.imageOffset = NSMakePoint(pointer.x - at.x, isFlipped() ? pointer.y - at.y : at.y + image->size().height - pointer.y);
  }
  dragging->draggedImage_beganAt(image, window->convertBaseToScreen(convertPoint_toView(at, nil)));
  const std::optional<NSUInteger> shown = AppKit::CurrentDisplayBackend()->RunDrag(request);
  // An empty optional means the display did not run the drag. A held 0 is a finished drag that was
  // refused, and must not be tracked a second time.
  const NSDragOperation done = shown ? NSDragOperation(*shown) : TrackQueuedDrag(request);
  dragging->draggedImage_endedAt_operation(image, NSEvent::mouseLocation(), done);
}

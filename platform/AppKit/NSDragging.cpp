#include "NSDragging.h"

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
  info->mSource = source;
  info->mMask = mask;
  info->mWindow = window;
  info->mLocation = location;
  return info->autorelease();
}

namespace AppKit {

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

NSDragOperation DeliverDrop(NSWindow* window, NSPoint location, NSPasteboard* pasteboard, id source,
                            NSDragOperation mask) {
  NSView* view = DropTargetAt(window, location, pasteboard);
  if (!view) return NSDragOperationNone;
  auto* destination = dynamic_cast<NSDraggingDestination*>(view);
  NSDraggingInfo* info = NSDraggingInfo::draggingInfo(pasteboard, source, mask, window, location);
  NSDragOperation operation = destination->draggingEntered(info);
  operation = destination->draggingUpdated(info);
  if ((operation & mask) == 0) {
    destination->draggingExited(info);
    return NSDragOperationNone;
  }
  if (!destination->prepareForDragOperation(info) || !destination->performDragOperation(info))
    return NSDragOperationNone;
  destination->concludeDragOperation(info);
  return operation & mask;
}

}  // namespace AppKit

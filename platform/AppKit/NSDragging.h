// Drag and drop. A view that takes drops registers the pasteboard types it accepts (registerForDraggedTypes:)
// and adopts NSDraggingDestination. A drop arrives as an NSDraggingInfo: the drag pasteboard, the source (nil
// from another program), the operations the source allows and where the mouse is. DeliverDrop hands one to
// the deepest registered destination under the point: draggingEntered: (and draggingUpdated:) choose the
// operation; then prepareForDragOperation:, performDragOperation: and concludeDragOperation:.
#pragma once

#include "NSPasteboard.h"
#include "NSView.h"

typedef NSUInteger NSDragOperation;
enum : NSDragOperation {
  NSDragOperationNone = 0,
  NSDragOperationCopy = 1,
  NSDragOperationLink = 2,
  NSDragOperationGeneric = 4,
  NSDragOperationPrivate = 8,
  NSDragOperationMove = 16,
  NSDragOperationDelete = 32,
  NSDragOperationEvery = NSUIntegerMax,
};

class NSWindow;

class NSDraggingInfo : public NSObject {
  NS_DECLARE_CLASS(NSDraggingInfo, NSObject)

public:
  ~NSDraggingInfo() override;
  // Autoreleased; the source is not retained.
  static NSDraggingInfo* draggingInfo(NSPasteboard* pasteboard, id source, NSDragOperation mask, NSWindow* window,
                                      NSPoint locationInWindow);
  NSPasteboard* draggingPasteboard() const { return mPasteboard; }
  id draggingSource() const { return mSource; }
  NSDragOperation draggingSourceOperationMask() const { return mMask; }
  NSPoint draggingLocation() const { return mLocation; }
  NSWindow* draggingDestinationWindow() const { return mWindow; }

private:
  NSPasteboard* mPasteboard = nullptr;
  id mSource = nullptr;
  NSWindow* mWindow = nullptr;
  NSDragOperation mMask = NSDragOperationNone;
  NSPoint mLocation{};
};

class NSDraggingDestination {
public:
  virtual ~NSDraggingDestination() = default;
  virtual NSDragOperation draggingEntered(NSDraggingInfo* info) { return NSDragOperationNone; }
  virtual NSDragOperation draggingUpdated(NSDraggingInfo* info) { return draggingEntered(info); }
  virtual void draggingExited(NSDraggingInfo* info) {}
  virtual BOOL prepareForDragOperation(NSDraggingInfo* info) { return YES; }
  virtual BOOL performDragOperation(NSDraggingInfo* info) { return NO; }
  virtual void concludeDragOperation(NSDraggingInfo* info) {}
};

namespace AppKit {
// The view that would take a drop of the pasteboard's types at the point of the window, or nil.
NSView* DropTargetAt(NSWindow* window, NSPoint locationInWindow, NSPasteboard* pasteboard);
// Runs a drop at the point of the window; the operation done (none when nothing took it).
NSDragOperation DeliverDrop(NSWindow* window, NSPoint locationInWindow, NSPasteboard* pasteboard, id source,
                            NSDragOperation mask);
}  // namespace AppKit

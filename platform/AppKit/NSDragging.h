// Drag and drop. A view that takes drops registers the pasteboard types it accepts (registerForDraggedTypes:)
// and adopts NSDraggingDestination. A drop arrives as an NSDraggingInfo: the drag pasteboard, the source (nil
// from another program), the operations the source allows and where the mouse is. A DragSession hands them to
// the deepest registered destination under the point: draggingEntered: and draggingUpdated: choose the
// operation; the drop runs prepareForDragOperation:, performDragOperation: and concludeDragOperation:. The
// display answers the dragging program with what the destination answered.
//
// A view starts a drag of its own (dragImage:at:offset:event:pasteboard:source:slideBack:, NSView.h) from a
// mouse-down, with the pasteboard filled and an NSDraggingSource that says which operations it allows within
// the program and for other programs. On the Qt display the drag goes to any window of the desktop: other
// programs get the pasteboard's files, URL and text (XDND on X11), our own windows the pasteboard itself.
// Headless, it follows the application's queued mouse events over our windows. The source hears how it ended.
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

class NSDraggingSource {
public:
  virtual ~NSDraggingSource() = default;
  virtual NSDragOperation draggingSourceOperationMaskForLocal(BOOL local) const = 0;
  // The drag is under way (screen point of the image's bottom left).
  virtual void draggedImage_beganAt(NSImage* image, NSPoint screenPoint) {}
  // The drag ended at the screen point with the operation the destination performed (none when refused).
  virtual void draggedImage_endedAt_operation(NSImage* image, NSPoint screenPoint, NSDragOperation operation) {}
};

namespace AppKit {
// The view that would take a drop of the pasteboard's types at the point of the window, or nil.
NSView* DropTargetAt(NSWindow* window, NSPoint locationInWindow, NSPasteboard* pasteboard);

// One drag over a window, from the display's first report to the drop or the exit. The destination under the
// pointer hears draggingEntered: when the drag reaches it and draggingUpdated: while it moves over it; the one
// left behind hears draggingExited:. Every answer is the destination's operation within the source's mask:
// none where nothing takes the pasteboard's types.
class DragSession {
public:
  NSDragOperation Update(NSWindow* window, NSPoint locationInWindow, NSPasteboard* pasteboard, id source,
                         NSDragOperation mask);
  // The drag left the window or was given up.
  void Exit();
  // Drops at the point: the destination there (entered first when the drag had not reached it) hears
  // prepareForDragOperation:, performDragOperation: and concludeDragOperation:. The operation done, none when
  // it chose none or answered NO; draggingExited: when it chose none. Ends the session.
  NSDragOperation Drop(NSWindow* window, NSPoint locationInWindow, NSPasteboard* pasteboard, id source,
                       NSDragOperation mask);

private:
  NS::Ref<NSView> mDestination;
  NS::Ref<NSDraggingInfo> mInfo;  // the last report, for draggingExited:
  NSDragOperation mOperation = NSDragOperationNone;
};

// Runs a whole drop at the point of the window (entered, updated, then dropped); the operation done.
NSDragOperation DeliverDrop(NSWindow* window, NSPoint locationInWindow, NSPasteboard* pasteboard, id source,
                            NSDragOperation mask);
}  // namespace AppKit

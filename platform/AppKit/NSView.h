// NSView: a rectangle of a window that draws itself and handles events. Its frame is in its superview's
// coordinates (points, y upward unless the superview is flipped), its bounds are its own; a flipped view
// has its origin at the top left. Subviews are retained and drawn after (above) their superview, clipped
// to it. A view marked as needing display is drawn in the window's next display pass, which the main run
// loop runs soon after (any mode); drawRect: then draws into the window's backing store through the
// current NSGraphicsContext.
#pragma once

#include "NSResponder.h"

class NSBitmapImageRep;
class NSImage;
class NSPasteboard;
class NSScrollView;
class NSWindow;

typedef NSUInteger NSAutoresizingMaskOptions;
enum : NSAutoresizingMaskOptions {
  NSViewNotSizable = 0,
  NSViewMinXMargin = 1,
  NSViewWidthSizable = 2,
  NSViewMaxXMargin = 4,
  NSViewMinYMargin = 8,
  NSViewHeightSizable = 16,
  NSViewMaxYMargin = 32,
};

extern NSString* const NSViewFrameDidChangeNotification;

class NSView : public NSResponder {
  NS_DECLARE_CLASS(NSView, NSResponder)

public:
  ~NSView() override;
  id init() override;  // initWithFrame: NSZeroRect
  virtual id initWithFrame(NSRect frame);
  // Decodes "frame", "autoresizingMask", "autoresizesSubviews", "hidden", "subviews" and "nextKeyView".
  id initWithCoder(NSCoder* coder) override;
  virtual void awakeFromNib() {}

  // Geometry.
  NSRect frame() const { return mFrame; }
  virtual void setFrame(NSRect frame);
  virtual void setFrameOrigin(NSPoint origin);
  // Keeps the bounds' scale, then lets the subviews follow with resizeSubviewsWithOldSize:.
  virtual void setFrameSize(NSSize size);
  NSRect bounds() const { return mBounds; }
  virtual void setBounds(NSRect bounds);
  void setBoundsOrigin(NSPoint origin);
  void setBoundsSize(NSSize size);
  virtual BOOL isFlipped() const { return NO; }
  virtual BOOL isOpaque() const { return NO; }
  // The part of the bounds not clipped away by the superviews.
  NSRect visibleRect() const;

  // Hierarchy.
  NSView* superview() const { return mSuperview; }
  // The nearest scroll view the view is the document of (or lies in), nil when none.
  NSScrollView* enclosingScrollView() const;
  // Asks the enclosing clip view to scroll so that the rectangle (the view's coordinates) shows; NO when
  // nothing moved.
  BOOL scrollRectToVisible(NSRect rect);
  NSArray* subviews() const;
  NSWindow* window() const { return mWindow; }
  void addSubview(NSView* view);
  void addSubview_positioned_relativeTo(NSView* view, NSWindowOrderingMode place, NSView* otherView);
  void removeFromSuperview();
  void replaceSubview_with(NSView* oldView, NSView* newView);
  void setSubviews(NSArray* subviews);
  BOOL isDescendantOf(NSView* view) const;
  NSView* ancestorSharedWithView(NSView* view) const;
  NSView* viewWithTag(NSInteger tag);
  virtual NSInteger tag() const { return -1; }
  virtual void viewWillMoveToWindow(NSWindow* window) {}
  virtual void viewDidMoveToWindow() {}
  virtual void viewWillMoveToSuperview(NSView* superview) {}
  virtual void viewDidMoveToSuperview() {}
  virtual void didAddSubview(NSView* subview) {}
  virtual void willRemoveSubview(NSView* subview) {}

  // Autoresizing: how the frame follows the superview's size. Where several parts of an axis are flexible,
  // the change is shared in proportion to their sizes (equally when they are all zero).
  NSAutoresizingMaskOptions autoresizingMask() const { return mAutoresizingMask; }
  void setAutoresizingMask(NSAutoresizingMaskOptions mask) { mAutoresizingMask = mask; }
  BOOL autoresizesSubviews() const { return mAutoresizesSubviews; }
  void setAutoresizesSubviews(BOOL flag) { mAutoresizesSubviews = flag; }
  virtual void resizeSubviewsWithOldSize(NSSize oldBoundsSize);
  virtual void resizeWithOldSuperviewSize(NSSize oldSuperviewSize);

  BOOL isHidden() const { return mHidden; }
  virtual void setHidden(BOOL hidden);
  BOOL isHiddenOrHasHiddenAncestor() const;

  // Display.
  BOOL needsDisplay() const { return mNeedsDisplay; }
  void setNeedsDisplay(BOOL flag);
  virtual void setNeedsDisplayInRect(NSRect rect);
  // Draws now (the window's display pass for this view's dirty part).
  void display();
  void displayRect(NSRect rect);
  void displayIfNeeded();
  virtual void drawRect(NSRect dirtyRect) {}
  BOOL canDraw() const;
  // Drawing outside drawRect: into the window's backing store; lockFocus without a window does nothing.
  BOOL lockFocusIfCanDraw();
  void lockFocus();
  void unlockFocus();
  // The view drawing now on this thread (inside drawRect: or between lockFocus and unlockFocus).
  static NSView* focusView();
  // Renders the view and its subviews into the rep (a part of the view's bounds, scaled to the rep's pixels).
  NSBitmapImageRep* bitmapImageRepForCachingDisplayInRect(NSRect rect);
  void cacheDisplayInRect_toBitmapImageRep(NSRect rect, NSBitmapImageRep* rep);

  // Coordinates. A nil view means the window's base coordinates.
  NSPoint convertPoint_fromView(NSPoint point, NSView* view) const;
  NSPoint convertPoint_toView(NSPoint point, NSView* view) const;
  NSSize convertSize_fromView(NSSize size, NSView* view) const;
  NSSize convertSize_toView(NSSize size, NSView* view) const;
  NSRect convertRect_fromView(NSRect rect, NSView* view) const;
  NSRect convertRect_toView(NSRect rect, NSView* view) const;
  NSRect convertRectToBacking(NSRect rect) const;
  NSRect convertRectFromBacking(NSRect rect) const;

  // Events.
  virtual BOOL acceptsFirstMouse(NSEvent* event) { return NO; }
  // Runs a drag of the pasteboard from the mouse-down event until the drop (see NSDragging.h); the image
  // shows at `at` (the view's coordinates) under the pointer. The source is an NSDraggingSource.
  void dragImage_at_offset_event_pasteboard_source_slideBack(NSImage* image, NSPoint at, NSSize offset, NSEvent* event,
                                                             NSPasteboard* pasteboard, id source, BOOL slideBack);
  // The pasteboard types of drops the view takes (see NSDragging.h).
  void registerForDraggedTypes(NSArray* types);
  void unregisterDraggedTypes();
  NSArray* registeredDraggedTypes() const { return mDraggedTypes; }
  // The text shown while the mouse rests over the view (copied).
  NSString* toolTip() const { return mToolTip; }
  virtual void setToolTip(NSString* toolTip);
  // `point` is in the superview's coordinates; the deepest visible view under it, or nil.
  virtual NSView* hitTest(NSPoint point);
  BOOL mouse_inRect(NSPoint point, NSRect rect) const { return NSMouseInRect(point, rect, isFlipped()); }
  // Offers the key equivalent to the subviews, front to back.
  BOOL performKeyEquivalent(NSEvent* event) override;
  NSView* nextKeyView() const { return mNextKeyView; }
  void setNextKeyView(NSView* view) { mNextKeyView = view; }

  // Inside of the model (windows and drawing): bounds coordinates to the superview's (or, for a view
  // without a superview, the window's base coordinates) and to base coordinates.
  CGAffineTransform transformToSuperview() const;
  CGAffineTransform transformToBase() const;
  void drawTree(CGContextRef context, CGAffineTransform toDevice, CGRect clipDevice);
  void setWindowForHierarchy(NSWindow* window);
  void markClean();

private:
  void invalidateWindowRect(NSRect rect);
  NSRect mFrame{};
  NSRect mBounds{};
  NSView* mSuperview = nullptr;     // not retained
  NSWindow* mWindow = nullptr;      // not retained
  NSMutableArray* mSubviews = nullptr;
  NSView* mNextKeyView = nullptr;   // not retained
  NSString* mToolTip = nullptr;
  NSArray* mDraggedTypes = nullptr;
  NSAutoresizingMaskOptions mAutoresizingMask = NSViewNotSizable;
  BOOL mAutoresizesSubviews = YES;
  BOOL mHidden = NO;
  BOOL mNeedsDisplay = NO;
};

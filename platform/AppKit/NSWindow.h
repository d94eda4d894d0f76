// NSWindow: a rectangle of the screen with a content view. Its frame is in screen coordinates (points,
// origin at the bottom left of the primary screen); the desktop's window manager draws any title bar
// outside it, so frame and content rectangle are the same for every style. The window draws its views into
// a backing store of frame size x backing scale pixels (32-bit, premultiplied), which the display backend
// shows. A new window is not visible; it is released on close only when asked to (setReleasedWhenClosed:).
#pragma once

#include "NSEvent.h"
#include "NSResponder.h"

class CGWindowServerWindow;
class NSColor;
class NSDate;
class NSGraphicsContext;
class NSScreen;
class NSView;

typedef NSUInteger NSWindowStyleMask;
enum : NSWindowStyleMask {
  NSWindowStyleMaskBorderless = 0,
  NSWindowStyleMaskTitled = 1 << 0,
  NSWindowStyleMaskClosable = 1 << 1,
  NSWindowStyleMaskMiniaturizable = 1 << 2,
  NSWindowStyleMaskResizable = 1 << 3,
  NSWindowStyleMaskUtilityWindow = 1 << 4,
  NSWindowStyleMaskNonactivatingPanel = 1 << 7,
  NSWindowStyleMaskHUDWindow = 1 << 13,
  NSWindowStyleMaskFullScreen = 1 << 14,
  NSWindowStyleMaskFullSizeContentView = 1 << 15,
  NSBorderlessWindowMask = NSWindowStyleMaskBorderless,
  NSTitledWindowMask = NSWindowStyleMaskTitled,
  NSClosableWindowMask = NSWindowStyleMaskClosable,
  NSMiniaturizableWindowMask = NSWindowStyleMaskMiniaturizable,
  NSResizableWindowMask = NSWindowStyleMaskResizable,
  NSUtilityWindowMask = NSWindowStyleMaskUtilityWindow,
  NSNonactivatingPanelMask = NSWindowStyleMaskNonactivatingPanel,
  NSHUDWindowMask = NSWindowStyleMaskHUDWindow,
};

// What other processes may read of the window through the window server (window list, window images).
typedef NSUInteger NSWindowSharingType;
enum : NSWindowSharingType {
  NSWindowSharingNone = 0,
  NSWindowSharingReadOnly = 1,
  NSWindowSharingReadWrite = 2,
};

extern NSString* const NSWindowDidBecomeKeyNotification;
extern NSString* const NSWindowDidResignKeyNotification;
extern NSString* const NSWindowDidMoveNotification;
extern NSString* const NSWindowDidResizeNotification;
extern NSString* const NSWindowWillCloseNotification;
extern NSString* const NSWindowDidChangeOcclusionStateNotification;

// Whether any of a window can be seen (occlusionState).
typedef NSUInteger NSWindowOcclusionState;
enum : NSWindowOcclusionState {
  NSWindowOcclusionStateVisible = 1 << 1,
};

class NSWindow : public NSResponder {
  NS_DECLARE_CLASS(NSWindow, NSResponder)

public:
  ~NSWindow() override;
  id init() override;  // a titled window at (0, 0, 0, 0)
  virtual id initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style,
                                                         NSBackingStoreType backing, BOOL defer);
  // A nib's window: "contentRect", "styleMask", "title", "level", "contentView", "minSize", "maxSize",
  // "releasedWhenClosed", "opaque", "hasShadow".
  id initWithCoder(NSCoder* coder) override;

  NSInteger windowNumber() const { return mWindowNumber; }
  NSWindowStyleMask styleMask() const { return mStyleMask; }
  void setStyleMask(NSWindowStyleMask style);
  NSString* title() const { return mTitle; }
  void setTitle(NSString* title);
  NSWindowLevel level() const { return mLevel; }
  void setLevel(NSWindowLevel level);
  // Read-only by default. Setting it on a window the display has never shown gives the window a window of
  // its own on the window server, off the screen, that holds what it flushes (CGWindowServer.h); its
  // windowNumber is then that window's number, as other processes' window lists name it.
  NSWindowSharingType sharingType() const { return mSharingType; }
  void setSharingType(NSWindowSharingType type);
  // Whether setSharingType: was called (the display then marks its own window too).
  BOOL hasSharingTypeSet() const { return mSharingTypeSet; }
  id delegate() const { return mDelegate; }
  void setDelegate(id delegate);  // not retained

  // Geometry.
  NSRect frame() const { return mFrame; }
  virtual void setFrame_display(NSRect frame, BOOL display);
  void setFrame_display_animate(NSRect frame, BOOL display, BOOL animate);
  virtual void setFrameOrigin(NSPoint origin);
  void setFrameTopLeftPoint(NSPoint point);
  void setContentSize(NSSize size);
  void center();
  NSRect contentRectForFrameRect(NSRect frame) const { return frame; }
  NSRect frameRectForContentRect(NSRect content) const { return content; }
  static NSRect contentRectForFrameRect_styleMask(NSRect frame, NSWindowStyleMask) { return frame; }
  static NSRect frameRectForContentRect_styleMask(NSRect content, NSWindowStyleMask) { return content; }
  NSSize minSize() const { return mMinSize; }
  void setMinSize(NSSize size) { mMinSize = size; }
  NSSize maxSize() const { return mMaxSize; }
  void setMaxSize(NSSize size) { mMaxSize = size; }
  // The screen holding most of the window (the primary one when it lies on none).
  NSScreen* screen() const;
  CGFloat backingScaleFactor() const;

  // Coordinates: the window's base coordinates (origin at the bottom left of the content) and the screen's.
  NSPoint convertBaseToScreen(NSPoint point) const;
  NSPoint convertScreenToBase(NSPoint point) const;
  NSPoint convertPointToScreen(NSPoint point) const { return convertBaseToScreen(point); }
  NSPoint convertPointFromScreen(NSPoint point) const { return convertScreenToBase(point); }
  NSRect convertRectToScreen(NSRect rect) const;
  NSRect convertRectFromScreen(NSRect rect) const;
  NSRect convertRectToBacking(NSRect rect) const;
  NSRect convertRectFromBacking(NSRect rect) const;
  NSPoint mouseLocationOutsideOfEventStream() const;

  // Content.
  NSView* contentView() const { return mContentView; }
  virtual void setContentView(NSView* view);
  NSResponder* firstResponder() const { return mFirstResponder; }
  // Asks the old first responder to resign and the new one to accept; nil makes the window itself first.
  BOOL makeFirstResponder(NSResponder* responder);
  NSView* initialFirstResponder() const { return mInitialFirstResponder; }
  void setInitialFirstResponder(NSView* view) { mInitialFirstResponder = view; }
  void selectNextKeyView(id sender);
  NSColor* backgroundColor() const { return mBackgroundColor; }
  void setBackgroundColor(NSColor* color);
  BOOL isOpaque() const { return mOpaque; }
  void setOpaque(BOOL opaque);
  BOOL hasShadow() const { return mHasShadow; }
  void setHasShadow(BOOL shadow);
  // The shadow and the shape of a window that is not opaque follow its drawn content again (after it
  // changed outline); counted for tests.
  void invalidateShadow();
  NSUInteger shadowInvalidations() const { return mShadowInvalidations; }
  CGFloat alphaValue() const { return mAlpha; }
  void setAlphaValue(CGFloat alpha);
  BOOL ignoresMouseEvents() const { return mIgnoresMouseEvents; }
  void setIgnoresMouseEvents(BOOL ignores) { mIgnoresMouseEvents = ignores; }
  BOOL acceptsMouseMovedEvents() const { return mAcceptsMouseMoved; }
  void setAcceptsMouseMovedEvents(BOOL accepts) { mAcceptsMouseMoved = accepts; }
  BOOL isMovableByWindowBackground() const { return mMovableByBackground; }
  void setMovableByWindowBackground(BOOL movable) { mMovableByBackground = movable; }
  BOOL hidesOnDeactivate() const { return mHidesOnDeactivate; }
  void setHidesOnDeactivate(BOOL hides) { mHidesOnDeactivate = hides; }
  // The width-to-height ratio asked for the window ({0, 0}: none); recorded, not yet enforced by the display.
  NSSize aspectRatio() const { return mAspectRatio; }
  void setAspectRatio(NSSize ratio) { mAspectRatio = ratio; }

  // Ordering and key status.
  BOOL isVisible() const { return mVisible; }
  // Visible while the window is ordered in and the display shows it: mapped and not minimised on a desktop;
  // never on Qt's offscreen platform. A headless model (no display) shows what is ordered in. A change is
  // posted (NSWindowDidChangeOcclusionStateNotification, the delegate's windowDidChangeOcclusionState:); while
  // the window is not seen, its views' redraws wait, and it draws what changed meanwhile as it is seen again.
  NSWindowOcclusionState occlusionState() const;
  void orderFront(id sender);
  void orderBack(id sender);
  void orderOut(id sender);
  void orderFrontRegardless() { orderFront(nil); }
  void orderWindow_relativeTo(NSWindowOrderingMode place, NSInteger otherWindowNumber);
  void makeKeyAndOrderFront(id sender);
  void makeKeyWindow();
  BOOL isKeyWindow() const;
  BOOL isMainWindow() const;
  void makeMainWindow();
  // Titled windows may become key and main; borderless ones may not (subclasses say otherwise).
  virtual BOOL canBecomeKeyWindow() const;
  virtual BOOL canBecomeMainWindow() const;
  virtual void becomeKeyWindow();
  virtual void resignKeyWindow();

  // Closing: performClose: asks the delegate (windowShouldClose:) and the window's own windowShouldClose:.
  void performClose(id sender);
  virtual void close();
  BOOL isReleasedWhenClosed() const { return mReleasedWhenClosed; }
  void setReleasedWhenClosed(BOOL flag) { mReleasedWhenClosed = flag; }

  // Events (the queue is the application's).
  virtual void sendEvent(NSEvent* event);
  NSEvent* nextEventMatchingMask(NSEventMask mask);
  NSEvent* nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMask mask, NSDate* expiration, NSString* mode,
                                                          BOOL dequeue);
  void postEvent_atStart(NSEvent* event, BOOL atStart);
  NSEvent* currentEvent() const;

  // Display.
  void display();
  void displayIfNeeded();
  BOOL viewsNeedDisplay() const { return !NSIsEmptyRect(mDirty); }
  void setViewsNeedDisplay(BOOL flag);
  void flushWindow();
  // Only that part (base coordinates) of the backing store changed, as when a GL view shows a frame.
  void flushWindowRect(NSRect rect);
  // The backing store's context (made on demand; nil for an empty window).
  NSGraphicsContext* graphicsContext();

  // Inside of the model: the part of the content (base coordinates) to draw in the next pass, and the
  // calls by which the display backend reports what the desktop did to the window.
  void invalidateBaseRect(NSRect rect);
  CGContextRef backingStore() const { return mBacking; }
  void backendDidMove(NSPoint origin);
  void backendDidResize(NSRect frame);
  void backendDidBecomeKey();
  void backendAskedToClose();
  // Whether the display shows the window now (mapped, not minimised), while it is ordered in.
  void backendDidChangeOcclusion(BOOL shown);

private:
  void placeFrame(NSRect frame, BOOL notifyBackend);
  void updateBacking();
  void scheduleDisplay();
  void writeServerWindow();
  // Posts the change when the occlusion state is not `before` any more.
  void noteOcclusionStateChange(NSWindowOcclusionState before);
  NSInteger mWindowNumber = 0;
  NSWindowSharingType mSharingType = NSWindowSharingReadOnly;
  BOOL mSharingTypeSet = NO;
  BOOL mEverOrderedIn = NO;
  CGWindowServerWindow* mServerWindow = nullptr;  // owned
  NSRect mFrame{};
  NSWindowStyleMask mStyleMask = NSWindowStyleMaskTitled;
  NSString* mTitle = nullptr;
  NSWindowLevel mLevel = NSNormalWindowLevel;
  id mDelegate = nullptr;              // not retained
  NSView* mContentView = nullptr;      // retained
  NSResponder* mFirstResponder = nullptr;  // not retained
  NSView* mInitialFirstResponder = nullptr;  // not retained
  NSView* mMouseDownView = nullptr;    // retained while a button is down
  NSColor* mBackgroundColor = nullptr;
  NSSize mMinSize{0, 0};
  NSSize mMaxSize{CGFLOAT_MAX, CGFLOAT_MAX};
  CGFloat mAlpha = 1;
  BOOL mVisible = NO;
  BOOL mHiddenByDisplay = NO;  // the display does not show the window although it is ordered in
  BOOL mOpaque = YES;
  NSUInteger mShadowInvalidations = 0;
  BOOL mHasShadow = YES;
  BOOL mReleasedWhenClosed = NO;
  BOOL mIgnoresMouseEvents = NO;
  BOOL mAcceptsMouseMoved = NO;
  BOOL mMovableByBackground = NO;
  NSSize mAspectRatio = {0, 0};
  BOOL mHidesOnDeactivate = NO;
  BOOL mDisplayScheduled = NO;
  BOOL mClosing = NO;
  NSRect mDirty{};
  CGContextRef mBacking = nullptr;
  CGFloat mBackingScale = 0;
  NSGraphicsContext* mGraphicsContext = nullptr;
};

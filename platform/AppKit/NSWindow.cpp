/*
 * Runs a window: its frame, attributes, content view, events and the bitmap that a display backend
 * shows. Invalidated rectangles gather in mDirty, in base coordinates; a pass, scheduled on the
 * main run loop or run at once, clears that area, paints the background, draws the view tree and
 * tells the backend. Frame and key changes made by the program are passed to the backend, while
 * those reported by the desktop come in through the backendDid methods and are not sent back.
 * NSApp holds which window is key. Handlers may drop the last reference, so event, close and
 * display paths hold one themselves.
 */
#include "NSWindow.h"

#include "NSApplication.h"
#include "NSColor.h"
#include "NSDisplayBackend.h"
#include "NSGraphicsContext.h"
#include "NSKeyValueBinding.h"
#include "NSScreen.h"
#include "NSView.h"

#include <CoreGraphics/CGWindowServer.h>

#include <algorithm>
#include <atomic>
#include <cmath>

NSString* const NSWindowDidBecomeKeyNotification = NSString::constant("NSWindowDidBecomeKeyNotification");
NSString* const NSWindowDidResignKeyNotification = NSString::constant("NSWindowDidResignKeyNotification");
NSString* const NSWindowDidMoveNotification = NSString::constant("NSWindowDidMoveNotification");
NSString* const NSWindowDidResizeNotification = NSString::constant("NSWindowDidResizeNotification");
NSString* const NSWindowWillCloseNotification = NSString::constant("NSWindowWillCloseNotification");
NSString* const NSWindowDidChangeOcclusionStateNotification =
    NSString::constant("NSWindowDidChangeOcclusionStateNotification");

namespace {

// Atomic, so windows made on different threads still get distinct numbers. Counting starts at 1.
std::atomic<NSInteger> sNextWindowNumber{1};

AppKit::DisplayBackend* Backend() { return AppKit::CurrentDisplayBackend(); }

// The delegate messages that follow window notifications.
struct DelegateMessage {
  NSString* name;
  SEL selector;
};

const DelegateMessage* DelegateMessages(size_t* count) {
  // setDelegate walks this table, so a new row is all it takes to forward another notification to
  // delegates.
  static const DelegateMessage messages[] = {
      {NSWindowDidBecomeKeyNotification, "windowDidBecomeKey:"_sel},
      {NSWindowDidResignKeyNotification, "windowDidResignKey:"_sel},
      {NSWindowDidMoveNotification, "windowDidMove:"_sel},
      {NSWindowDidResizeNotification, "windowDidResize:"_sel},
      {NSWindowWillCloseNotification, "windowWillClose:"_sel},
      {NSWindowDidChangeOcclusionStateNotification, "windowDidChangeOcclusionState:"_sel},
  };
  *count = sizeof messages / sizeof messages[0];
  return messages;
}

// The fallback is used when there is no receiver or it lacks the method. A receiver that answers
// with nil counts as NO, whatever the fallback is.
BOOL AskBool(id receiver, SEL selector, id argument, BOOL otherwise) {
  if (!receiver || !receiver->respondsToSelector(selector)) return otherwise;
  id answer = receiver->performSelector_withObject(selector, argument);
  return answer ? NS::UnboxBool(answer) : NO;
}

}  // namespace

NS_DEFINE_CLASS(NSWindow, c) {
  c.property("frame", &NSWindow::frame);
  c.method("setFrameOrigin:", &NSWindow::setFrameOrigin);
  c.property("title", &NSWindow::title, &NSWindow::setTitle);
  c.property("level", &NSWindow::level, &NSWindow::setLevel);
  c.property("styleMask", &NSWindow::styleMask, &NSWindow::setStyleMask);
  c.property("delegate", &NSWindow::delegate, &NSWindow::setDelegate);
  c.property("contentView", &NSWindow::contentView, &NSWindow::setContentView);
  c.property("minSize", &NSWindow::minSize, &NSWindow::setMinSize);
  c.property("maxSize", &NSWindow::maxSize, &NSWindow::setMaxSize);
  c.property("backgroundColor", &NSWindow::backgroundColor, &NSWindow::setBackgroundColor);
  c.property("alphaValue", &NSWindow::alphaValue, &NSWindow::setAlphaValue);
  c.property("windowNumber", &NSWindow::windowNumber);
  c.property("screen", &NSWindow::screen);
  c.property("backingScaleFactor", &NSWindow::backingScaleFactor);
  c.property("firstResponder", &NSWindow::firstResponder);
  c.method("isVisible", &NSWindow::isVisible);
  c.method("isKeyWindow", &NSWindow::isKeyWindow);
  c.method("isOpaque", &NSWindow::isOpaque);
  c.method("setOpaque:", &NSWindow::setOpaque);
  c.method("hasShadow", &NSWindow::hasShadow);
  c.method("setHasShadow:", &NSWindow::setHasShadow);
  c.method("isReleasedWhenClosed", &NSWindow::isReleasedWhenClosed);
  c.method("setReleasedWhenClosed:", &NSWindow::setReleasedWhenClosed);
  c.method("orderFront:", &NSWindow::orderFront);
  c.method("orderOut:", &NSWindow::orderOut);
  c.method("makeKeyAndOrderFront:", &NSWindow::makeKeyAndOrderFront);
  c.method("performClose:", &NSWindow::performClose);
  c.method("close", &NSWindow::close);
  c.method("display", &NSWindow::display);
  c.method("makeFirstResponder:", &NSWindow::makeFirstResponder);
  c.method("convertBaseToScreen:", &NSWindow::convertBaseToScreen);
  c.method("convertScreenToBase:", &NSWindow::convertScreenToBase);
  c.method("canBecomeKeyWindow", &NSWindow::canBecomeKeyWindow);
}

NSWindow::~NSWindow() {
  AppKit::UnbindAll(this);
  // A window can be released while still on screen, without close. The backend then hears that it
  // is ordered out before it hears that it closes.
  if (mVisible) Backend()->WindowOrderedOut(this);
  Backend()->WindowWillClose(this);
  if (NSApp) NSApp->windowWillGoAway(this);
  // The delegate was registered as an observer of this window; its entries must not outlast the
  // window.
  NSNotificationCenter::defaultCenter()->removeObserver_name_object(mDelegate, nil, this);
  if (mContentView) {
    // The content view may be held elsewhere and live on, so its pointers to the window are
    // cleared before it is released.
    mContentView->setWindowForHierarchy(nullptr);
    mContentView->setNextResponder(nullptr);
    mContentView->release();
  }
  if (mMouseDownView) mMouseDownView->release();
  if (mTitle) mTitle->release();
  if (mBackgroundColor) mBackgroundColor->release();
  // The graphics context wraps the bitmap, so it goes first.
  if (mGraphicsContext) mGraphicsContext->release();
  if (mBacking) CGContextRelease(mBacking);
  delete mServerWindow;
}

id NSWindow::init() {
  return initWithContentRect_styleMask_backing_defer(NSZeroRect, NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO);
}

id NSWindow::initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style,
                                                         NSBackingStoreType, BOOL) {
  if (!NSResponder::init()) return nil;
  // Makes sure the application object exists, since NSApp is used without a check further down.
  NSApplication::sharedApplication();
  mWindowNumber = sNextWindowNumber++;
  // The frame is the content rectangle itself; nothing is added for a title bar, so content and
  // frame sizes are equal throughout.
  mFrame = contentRect;
  mStyleMask = style;
  // The title is never null after this, which setTitle relies on when it releases the old one.
  mTitle = NSString::string()->retain();
  mBackgroundColor = NSColor::windowBackgroundColor()->retain();
  NSApp->windowWasMade(this);
  NSView* content = NSView::alloc();
  content->initWithFrame(NSMakeRect(0, 0, contentRect.size.width, contentRect.size.height));
  setContentView(content);
  // setContentView has taken its own reference, so the one from alloc is given back.
  content->release();
  // The window is its own first responder while no view has the focus.
  mFirstResponder = this;
  return this;
}

id NSWindow::initWithCoder(NSCoder* coder) {
  const NSWindowStyleMask style = coder->containsValueForKey("styleMask"_ns)
                                      ? NSWindowStyleMask(coder->decodeIntegerForKey("styleMask"_ns))
                                      : NSWindowStyleMaskTitled;
  // Sets up a complete window first, with a blank content view; the keys below then replace single
  // defaults, and a missing key leaves its default alone.
  if (!initWithContentRect_styleMask_backing_defer(coder->decodeRectForKey("contentRect"_ns), style,
                                                   NSBackingStoreBuffered, NO))
    return nil;
  if (auto* title = dynamic_cast<NSString*>(coder->decodeObjectForKey("title"_ns))) setTitle(title);
  if (coder->containsValueForKey("level"_ns)) setLevel(coder->decodeIntegerForKey("level"_ns));
  if (coder->containsValueForKey("minSize"_ns)) mMinSize = coder->decodeSizeForKey("minSize"_ns);
  if (coder->containsValueForKey("maxSize"_ns)) mMaxSize = coder->decodeSizeForKey("maxSize"_ns);
  if (coder->containsValueForKey("releasedWhenClosed"_ns))
    mReleasedWhenClosed = coder->decodeBoolForKey("releasedWhenClosed"_ns);
  if (coder->containsValueForKey("opaque"_ns)) mOpaque = coder->decodeBoolForKey("opaque"_ns);
  if (coder->containsValueForKey("hasShadow"_ns)) mHasShadow = coder->decodeBoolForKey("hasShadow"_ns);
  // Replaces the blank content view. The decoded view's own frame is not kept, since
  // setContentView resizes it to fill the window.
  if (auto* content = dynamic_cast<NSView*>(coder->decodeObjectForKey("contentView"_ns))) setContentView(content);
  return this;
}

void NSWindow::setStyleMask(NSWindowStyleMask style) {
  mStyleMask = style;
  Backend()->WindowAttributesChanged(this);
}

void NSWindow::setTitle(NSString* title) {
  // A nil title becomes an empty string. The copy is made before the old title is released, so
  // passing the current title in works.
  NSString* copy = title ? title->copy() : NSString::string()->retain();
  mTitle->release();
  mTitle = copy;
  if (mServerWindow) mServerWindow->SetTitle(mTitle->UTF8String());
  Backend()->WindowAttributesChanged(this);
}

void NSWindow::setSharingType(NSWindowSharingType type) {
  mSharingType = type;
  mSharingTypeSet = YES;
  if (mServerWindow) {
    // The server window exists already, so changing its sharing type is enough.
    mServerWindow->SetSharingType(CGWindowSharingType(type));
  } else if (!mEverOrderedIn && type != NSWindowSharingNone) {
    // A window that has never been ordered in gets its server window here, so that it can be
    // shared before it is shown. The backing is brought up to date first because its pixel size is
    // the size to create.
    updateBacking();
    const size_t width = mBacking ? CGBitmapContextGetWidth(mBacking) : 0;
    const size_t height = mBacking ? CGBitmapContextGetHeight(mBacking) : 0;
    mServerWindow = CGWindowServerWindow::Create(uint32_t(width), uint32_t(height), title()->UTF8String(),
                                                 CGWindowSharingType(type))
                        .release();
    // The window now goes by the server's number, so a number read before this call no longer
    // matches it.
    if (mServerWindow) mWindowNumber = NSInteger(mServerWindow->windowID());
  }
  Backend()->WindowAttributesChanged(this);
}

void NSWindow::writeServerWindow() {
  // Does nothing until both the server window and a bitmap exist. Otherwise the whole bitmap is
  // written, with its row length given separately because rows may be padded.
  if (!mServerWindow || !mBacking) return;
  mServerWindow->Write(static_cast<const uint8_t*>(CGBitmapContextGetData(mBacking)),
                       CGBitmapContextGetBytesPerRow(mBacking), uint32_t(CGBitmapContextGetWidth(mBacking)),
                       uint32_t(CGBitmapContextGetHeight(mBacking)));
}

void NSWindow::setLevel(NSWindowLevel level) {
  mLevel = level;
  Backend()->WindowAttributesChanged(this);
}

void NSWindow::setDelegate(id delegate) {
  auto* center = NSNotificationCenter::defaultCenter();
  // Removing the old entries first means that setting the same delegate twice does not deliver
  // each message twice. Only entries for this window are removed, so a delegate shared with other
  // windows keeps theirs.
  if (mDelegate) center->removeObserver_name_object(mDelegate, nil, this);
  // The delegate is not retained, so it has to be taken off with nil before it goes away.
  mDelegate = delegate;
  if (!delegate) return;
  size_t count = 0;
  const DelegateMessage* messages = DelegateMessages(&count);
  for (size_t i = 0; i < count; ++i)
    if (delegate->respondsToSelector(messages[i].selector))
      center->addObserver_selector_name_object(delegate, messages[i].selector, messages[i].name, this);
}

// ---- Geometry

void NSWindow::placeFrame(NSRect frame, BOOL notifyBackend) {
  frame.size.width = std::max(CGFloat(0), frame.size.width);
  frame.size.height = std::max(CGFloat(0), frame.size.height);
  const NSRect old = mFrame;
  // Stops here when nothing changes, so a frame that comes back from the desktop after the program
  // set it causes no second round.
  if (NSEqualRects(old, frame)) return;
  mFrame = frame;
  const bool resized = !NSEqualSizes(old.size, frame.size);
  // The content view follows before anything is announced, so observers of the notifications below
  // find the views at their new size.
  if (resized && mContentView) mContentView->setFrameSize(frame.size);
  // A plain move keeps its pixels, so just a new size calls for drawing.
  if (resized) invalidateBaseRect(NSMakeRect(0, 0, frame.size.width, frame.size.height));
  if (notifyBackend) Backend()->WindowFrameChanged(this);
  auto* center = NSNotificationCenter::defaultCenter();
  // Moving and resizing are announced separately; a change of both posts two notifications, the
  // move first.
  if (!NSEqualPoints(old.origin, frame.origin)) center->postNotificationName_object(NSWindowDidMoveNotification, this);
  if (resized) center->postNotificationName_object(NSWindowDidResizeNotification, this);
}

void NSWindow::setFrame_display(NSRect frame, BOOL display) {
  placeFrame(frame, YES);
  if (display) this->display();
}

// The animation flag is ignored; the window goes to its new frame at once.
void NSWindow::setFrame_display_animate(NSRect frame, BOOL display, BOOL) { setFrame_display(frame, display); }

void NSWindow::setFrameOrigin(NSPoint origin) {
  placeFrame(NSMakeRect(origin.x, origin.y, mFrame.size.width, mFrame.size.height), YES);
}

void NSWindow::setFrameTopLeftPoint(NSPoint point) {
  // y runs upward, so the origin lies one height below the top: a top of 500 and a height of 200
  // give y 300.
  setFrameOrigin(NSMakePoint(point.x, point.y - mFrame.size.height));
}

// Example: y 100 and height 200 put the top at 300; a new height of 150 moves y to 150 and the top
// stays at 300.
void NSWindow::setContentSize(NSSize size) {
  // The top left corner stays where it is.
  setFrame_display(NSMakeRect(mFrame.origin.x, NSMaxY(mFrame) - size.height, size.width, size.height), YES);
}

void NSWindow::center() {
  NSScreen* target = screen();
  if (!target) return;
  const NSRect visible = target->visibleFrame();
  // Two thirds of the free height go below the window, which sets it a little above the middle:
  // 900 visible and 300 high leave 400 below and 200 above. Rounding down keeps it on whole
  // points.
  setFrameOrigin(NSMakePoint(std::floor(NSMidX(visible) - mFrame.size.width / 2),
                             std::floor(visible.origin.y + (visible.size.height - mFrame.size.height) * 2 / 3)));
}

NSScreen* NSWindow::screen() const {
  NSArray* screens = NSScreen::screens();
  NSScreen* best = nil;
  CGFloat bestArea = 0;
  for (id object : *screens) {
    auto* s = static_cast<NSScreen*>(object);
    const NSRect overlap = NSIntersectionRect(s->frame(), mFrame);
    const CGFloat area = overlap.size.width * overlap.size.height;
    // A strict comparison, so of two screens with equal overlap the earlier one wins.
    if (area > bestArea) {
      best = s;
      bestArea = area;
    }
  }
  // A window that is off every screen, or has no area, is counted on the first screen. With no
  // screens at all the answer is nil.
  if (!best && screens->count() > 0) best = static_cast<NSScreen*>(screens->objectAtIndex(0));
  return best;
}

// Follows the screen, so it can change when the window moves; updateBacking compares it with the
// scale the bitmap was made for.
CGFloat NSWindow::backingScaleFactor() const {
  NSScreen* s = screen();
  return s ? s->backingScaleFactor() : 1;
}

NSPoint NSWindow::convertBaseToScreen(NSPoint point) const {
  // Base coordinates start at the window's lower left corner and have the same scale as the
  // screen's, so an offset is all that is needed.
  return NSMakePoint(point.x + mFrame.origin.x, point.y + mFrame.origin.y);
}

NSPoint NSWindow::convertScreenToBase(NSPoint point) const {
  return NSMakePoint(point.x - mFrame.origin.x, point.y - mFrame.origin.y);
}

NSRect NSWindow::convertRectToScreen(NSRect rect) const { return NSOffsetRect(rect, mFrame.origin.x, mFrame.origin.y); }
NSRect NSWindow::convertRectFromScreen(NSRect rect) const { return NSOffsetRect(rect, -mFrame.origin.x, -mFrame.origin.y); }

NSRect NSWindow::convertRectToBacking(NSRect r) const {
  const CGFloat s = backingScaleFactor();
  return NSMakeRect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

NSRect NSWindow::convertRectFromBacking(NSRect r) const {
  const CGFloat s = backingScaleFactor();
  return NSMakeRect(r.origin.x / s, r.origin.y / s, r.size.width / s, r.size.height / s);
}

NSPoint NSWindow::mouseLocationOutsideOfEventStream() const {
  // Takes the pointer's position from the backend at this moment, not from an event that may be
  // older.
  return convertScreenToBase(Backend()->MouseLocation());
}

// ---- Content

void NSWindow::setContentView(NSView* view) {
  if (view == mContentView) return;
  if (view) {
    // Retained before it leaves its superview, whose array may hold the last reference.
    view->retain();
    view->removeFromSuperview();
  }
  if (NSView* old = mContentView) {
    // Focus inside the departing tree returns to the window without asking the view to resign,
    // since the tree leaves in any case.
    if (auto* firstView = dynamic_cast<NSView*>(mFirstResponder); firstView && firstView->isDescendantOf(old))
      mFirstResponder = this;
    old->setWindowForHierarchy(nullptr);
    old->setNextResponder(nullptr);
    old->release();
  }
  // The content view gets no superview, only a window, so its transform leads straight to base
  // coordinates.
  mContentView = view;
  if (view) {
    view->setFrame(NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height));
    view->setNextResponder(this);
    // Comes last so that viewDidMoveToWindow runs with the size and the responder chain already in
    // place.
    view->setWindowForHierarchy(this);
  }
  invalidateBaseRect(NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height));
}

BOOL NSWindow::makeFirstResponder(NSResponder* responder) {
  if (!responder) responder = this;
  if (responder == mFirstResponder) return YES;
  // The current responder may refuse to give up the focus, and then nothing changes.
  if (mFirstResponder && mFirstResponder != this && !mFirstResponder->resignFirstResponder()) return NO;
  // The window holds the focus while the new responder is asked. If that one declines, the focus
  // stays with the window and does not return to the old responder.
  mFirstResponder = this;
  if (responder == this) return YES;
  if (!responder->acceptsFirstResponder() || !responder->becomeFirstResponder()) return NO;
  mFirstResponder = responder;
  return YES;
}

void NSWindow::selectNextKeyView(id) {
  auto* current = dynamic_cast<NSView*>(mFirstResponder);
  // When the focus is not on a view, the walk starts at the initial first responder. A view
  // without a next key view leaves the focus where it is.
  NSView* next = current ? current->nextKeyView() : mInitialFirstResponder;
  if (next) makeFirstResponder(next);
}

void NSWindow::setBackgroundColor(NSColor* color) {
  // Retains the new colour before releasing the old, so passing in the current one works.
  if (color) color->retain();
  if (mBackgroundColor) mBackgroundColor->release();
  mBackgroundColor = color;
  display();
}

void NSWindow::setOpaque(BOOL opaque) {
  mOpaque = opaque;
  Backend()->WindowAttributesChanged(this);
}

void NSWindow::setHasShadow(BOOL shadow) {
  if (mHasShadow == shadow) return;
  mHasShadow = shadow;
  Backend()->WindowAttributesChanged(this);
}

void NSWindow::invalidateShadow() {
  // A count that moves with every request, so a repeated request still changes something although
  // no attribute does.
  ++mShadowInvalidations;
  Backend()->WindowAttributesChanged(this);
}

void NSWindow::setAlphaValue(CGFloat alpha) {
  mAlpha = std::clamp(alpha, CGFloat(0), CGFloat(1));
  Backend()->WindowAttributesChanged(this);
}

// ---- Ordering and key status

void NSWindow::orderFront(id) { orderWindow_relativeTo(NSWindowAbove, 0); }
void NSWindow::orderBack(id) { orderWindow_relativeTo(NSWindowBelow, 0); }
void NSWindow::orderOut(id) { orderWindow_relativeTo(NSWindowOut, 0); }

// The second argument, the window to order against, is not used: the window goes to the front or
// the back as a whole.
void NSWindow::orderWindow_relativeTo(NSWindowOrderingMode place, NSInteger) {
  // Read before the flags change, so that noteOcclusionStateChange can compare old with new.
  const NSWindowOcclusionState before = occlusionState();
  if (place == NSWindowOut) {
    if (!mVisible) return;
    // Cleared before NSApp is told that the key status is gone, so the window no longer counts as
    // visible while that is handled.
    mVisible = NO;
    if (isKeyWindow()) NSApp->windowResignedKey(this);
    Backend()->WindowOrderedOut(this);
    noteOcclusionStateChange(before);
    return;
  }
  const bool wasVisible = mVisible;
  mVisible = YES;
  mEverOrderedIn = YES;
  NSApp->windowOrderedIn(this, place == NSWindowAbove);
  Backend()->WindowOrderedIn(this);
  if (!wasVisible) {
    // Has to follow mVisible, as the invalidation schedules a pass just for a visible window. The
    // direct display below empties mDirty, and the scheduled pass then finds nothing to draw
    // unless more was marked.
    invalidateBaseRect(NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height));
    displayIfNeeded();  // shown with its content, not blank
  }
  noteOcclusionStateChange(before);
}

NSWindowOcclusionState NSWindow::occlusionState() const {
  // Two conditions are joined: the program has ordered the window in, and the display has not
  // reported it as covered.
  return mVisible && !mHiddenByDisplay ? NSWindowOcclusionStateVisible : 0;
}

void NSWindow::noteOcclusionStateChange(NSWindowOcclusionState before) {
  if (occlusionState() == before) return;
  // An observer may release the window while the notification is being delivered.
  NS::Ref<NSWindow> keep(this);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSWindowDidChangeOcclusionStateNotification, this);
}

void NSWindow::makeKeyAndOrderFront(id sender) {
  orderFront(sender);
  makeKeyWindow();
}

void NSWindow::makeKeyWindow() {
  // A window that is already key stops here, which also keeps a report from the backend from
  // starting another round.
  if (!canBecomeKeyWindow() || isKeyWindow()) return;
  NSApp->windowBecameKey(this);
  Backend()->WindowMadeKey(this);
}

BOOL NSWindow::isKeyWindow() const { return NSApp && NSApp->keyWindow() == this; }
BOOL NSWindow::isMainWindow() const { return NSApp && NSApp->mainWindow() == this; }
void NSWindow::makeMainWindow() {
  if (canBecomeMainWindow()) NSApp->windowBecameMain(this);
}

// An untitled window does not become key by default, so clicks reach its views without bringing it
// forward.
BOOL NSWindow::canBecomeKeyWindow() const { return (mStyleMask & NSWindowStyleMaskTitled) != 0; }
BOOL NSWindow::canBecomeMainWindow() const { return (mStyleMask & NSWindowStyleMaskTitled) != 0 && mVisible; }

void NSWindow::becomeKeyWindow() {
  // Applies when no view has the focus yet. A window that becomes key again keeps the view its
  // user was in.
  if (mFirstResponder == this && mInitialFirstResponder) makeFirstResponder(mInitialFirstResponder);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSWindowDidBecomeKeyNotification, this);
}

void NSWindow::resignKeyWindow() {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSWindowDidResignKeyNotification, this);
}

void NSWindow::performClose(id sender) {
  // The delegate is asked first, then the window itself in case a subclass answers the selector.
  // Either can refuse, and one that lacks the method agrees.
  if (mDelegate && !AskBool(mDelegate, "windowShouldClose:"_sel, this, YES)) return;
  if (!AskBool(this, "windowShouldClose:"_sel, this, YES)) return;
  close();
}

void NSWindow::close() {
  // An observer of the will-close notification may call close again; the flag ends that inner
  // call.
  if (mClosing) return;
  mClosing = YES;
  NS::Ref<NSWindow> keep(this);
  // Posted while the window is still on screen, so observers can read its final state.
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSWindowWillCloseNotification, this);
  orderOut(nil);
  // The destructor makes this call too, so a backend hears it twice for a window that was closed
  // and then freed.
  Backend()->WindowWillClose(this);
  NSApp->windowDidClose(this);
  // Reset because a window that is not released on closing can be ordered in and closed again.
  mClosing = NO;
  // Released later rather than at once, so that callers further up can still use the window after
  // close returns.
  if (mReleasedWhenClosed) autorelease();
}

// ---- Events

void NSWindow::sendEvent(NSEvent* event) {
  if (!event) return;
  // A handler may close the window, which must stay alive until the event is finished.
  NS::Ref<NSWindow> keep(this);
  const NSPoint location = event->locationInWindow();
  switch (event->type()) {
    case NSEventTypeLeftMouseDown:
    case NSEventTypeRightMouseDown:
    case NSEventTypeOtherMouseDown: {
      if (mIgnoresMouseEvents || !mContentView) return;
      NSView* hit = mContentView->hitTest(location);
      if (!hit) return;
      NS::Ref<NSView> target(hit);
      const bool wasKey = isKeyWindow();
      if (!wasKey && canBecomeKeyWindow()) {
        makeKeyAndOrderFront(nil);
        // makeKeyAndOrderFront has run by now, so the first click is dropped unless the view asks
        // for it. No mouse-down view is recorded then.
        if (!hit->acceptsFirstMouse(event)) return;  // the click only brought the window forward
      }
      // The result is not checked: a view that does not get the focus still receives the click.
      if (hit->acceptsFirstResponder()) makeFirstResponder(hit);
      // Releasing first is fine even when the same view was hit before, as target holds a
      // reference to it.
      if (mMouseDownView) mMouseDownView->release();
      // Kept until the button comes up, so that drags and the release go to the view that was
      // pressed, even when the pointer has left it.
      mMouseDownView = hit->retain();
      if (event->type() == NSEventTypeLeftMouseDown) hit->mouseDown(event);
      else if (event->type() == NSEventTypeRightMouseDown) hit->rightMouseDown(event);
      else hit->otherMouseDown(event);
      return;
    }
    case NSEventTypeLeftMouseDragged:
    case NSEventTypeRightMouseDragged:
    case NSEventTypeOtherMouseDragged:
    case NSEventTypeLeftMouseUp:
    case NSEventTypeRightMouseUp:
    case NSEventTypeOtherMouseUp: {
      // Without a recorded view, as after a click that just brought the window forward, the view
      // under the pointer is used.
      NS::Ref<NSView> target(mMouseDownView ? mMouseDownView : (mContentView ? mContentView->hitTest(location) : nil));
      const bool up = event->type() == NSEventTypeLeftMouseUp || event->type() == NSEventTypeRightMouseUp ||
                      event->type() == NSEventTypeOtherMouseUp;
      // Cleared before the handler runs, so a handler that starts its own event loop finds no old
      // press; target keeps the view alive meanwhile.
      if (up && mMouseDownView) {
        mMouseDownView->release();
        mMouseDownView = nullptr;
      }
      if (!target) return;
      switch (event->type()) {
        case NSEventTypeLeftMouseDragged: target->mouseDragged(event); break;
        case NSEventTypeRightMouseDragged: target->rightMouseDragged(event); break;
        case NSEventTypeOtherMouseDragged: target->otherMouseDragged(event); break;
        case NSEventTypeLeftMouseUp: target->mouseUp(event); break;
        case NSEventTypeRightMouseUp: target->rightMouseUp(event); break;
        default: target->otherMouseUp(event); break;
      }
      return;
    }
    case NSEventTypeMouseMoved:
      // Goes to the first responder, not the view under the pointer, and just when the window has
      // asked for such events.
      if (mAcceptsMouseMoved && mFirstResponder) mFirstResponder->mouseMoved(event);
      return;
    case NSEventTypeScrollWheel:
      // Scrolling goes to the view under the pointer, whatever has the focus.
      if (NSView* hit = mContentView ? mContentView->hitTest(location) : nil) hit->scrollWheel(event);
      return;
    case NSEventTypeKeyDown:
      // Key equivalents come first, so a shortcut works while a text view or another view has the
      // focus; a key nobody claims goes to the first responder.
      if (mContentView && mContentView->performKeyEquivalent(event)) return;
      (mFirstResponder ? mFirstResponder : this)->keyDown(event);
      return;
    case NSEventTypeKeyUp: (mFirstResponder ? mFirstResponder : this)->keyUp(event); return;
    case NSEventTypeFlagsChanged: (mFirstResponder ? mFirstResponder : this)->flagsChanged(event); return;
    default: return;
  }
}

NSEvent* NSWindow::nextEventMatchingMask(NSEventMask mask) {
  // Waits without a time limit, in the event tracking mode, so this suits loops that follow the
  // mouse until a button comes up.
  return NSApp->nextEventMatchingMask_untilDate_inMode_dequeue(mask, NSDate::distantFuture(), NSEventTrackingRunLoopMode,
                                                               YES);
}

NSEvent* NSWindow::nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMask mask, NSDate* expiration, NSString* mode,
                                                                  BOOL dequeue) {
  // Nothing here narrows the request to this window, so the event returned may belong to another
  // one.
  return NSApp->nextEventMatchingMask_untilDate_inMode_dequeue(mask, expiration, mode, dequeue);
}

void NSWindow::postEvent_atStart(NSEvent* event, BOOL atStart) { NSApp->postEvent_atStart(event, atStart); }
NSEvent* NSWindow::currentEvent() const { return NSApp->currentEvent(); }

// ---- Display

void NSWindow::invalidateBaseRect(NSRect rect) {
  const NSRect content = NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height);
  rect = NSIntersectionRect(rect, content);
  if (NSIsEmptyRect(rect)) return;
  // One rectangle holds everything: 10 by 10 areas at (0, 0) and (90, 90) make a dirty area of 100
  // by 100, and what lies between is drawn as well.
  mDirty = NSUnionRect(mDirty, rect);
  // What nobody sees is drawn once it is seen.
  if (occlusionState() & NSWindowOcclusionStateVisible) scheduleDisplay();
}

// NO drops the window's dirty area but leaves the flags of the views as they are.
void NSWindow::setViewsNeedDisplay(BOOL flag) {
  if (flag) invalidateBaseRect(NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height));
  else mDirty = NSZeroRect;
}

void NSWindow::scheduleDisplay() {
  // However many changes come in before the pass runs, they share that one pass.
  if (mDisplayScheduled) return;
  mDisplayScheduled = YES;
  // By number: a window that goes away before the pass is simply not found.
  const NSInteger number = mWindowNumber;
  CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, [number] {
    if (NSWindow* window = NSApp ? NSApp->windowWithWindowNumber(number) : nil) {
      // Cleared before drawing, so a change made during the pass can schedule the next one.
      window->mDisplayScheduled = NO;
      window->displayIfNeeded();
    }
  });
  // Adding a block does not wake a sleeping run loop, so without this the pass could wait for some
  // other event.
  CFRunLoopWakeUp(CFRunLoopGetMain());
}

void NSWindow::updateBacking() {
  const CGFloat scale = backingScaleFactor();
  // Rounds up so that the last partial point is covered: 100.5 points at a scale of 2 make 201
  // pixels.
  const auto width = size_t(std::ceil(mFrame.size.width * scale)), height = size_t(std::ceil(mFrame.size.height * scale));
  // The scale is compared too, since two frames can give the same pixel size at different scales.
  if (mBacking && CGBitmapContextGetWidth(mBacking) == width && CGBitmapContextGetHeight(mBacking) == height &&
      mBackingScale == scale)
    return;
  if (mGraphicsContext) {
    mGraphicsContext->release();
    mGraphicsContext = nullptr;
  }
  if (mBacking) {
    CGContextRelease(mBacking);
    mBacking = nullptr;
  }
  mBackingScale = scale;
  // An empty window has no bitmap; graphicsContext then gives nil and displayIfNeeded returns.
  if (width == 0 || height == 0) return;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // B,G,R,A in memory: what the display shows without conversion.
  mBacking = CGBitmapContextCreate(nullptr, width, height, 8, 0, space,
                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  // A new bitmap is blank, so the old dirty area no longer says enough. Nothing is scheduled here;
  // the next display pass picks it up.
  mDirty = NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height);
}

// The context is replaced whenever the bitmap is, so callers should ask for it each time and not
// keep it across a resize.
NSGraphicsContext* NSWindow::graphicsContext() {
  updateBacking();
  if (!mBacking) return nil;
  if (!mGraphicsContext) mGraphicsContext = NSGraphicsContext::make(mBacking, NO, YES)->retain();
  return mGraphicsContext;
}

void NSWindow::display() {
  setViewsNeedDisplay(YES);
  displayIfNeeded();
}

void NSWindow::displayIfNeeded() {
  // Comes before the test of mDirty, because a new bitmap marks the whole window dirty.
  updateBacking();
  if (!mBacking || NSIsEmptyRect(mDirty)) return;
  NS::Ref<NSWindow> keep(this);
  const CGFloat scale = mBackingScale;
  const NSRect dirty = mDirty;
  // Emptied before drawing, so whatever views invalidate while they draw is collected for the next
  // pass and not lost.
  mDirty = NSZeroRect;
  const CGAffineTransform toDevice = CGAffineTransformMakeScale(scale, scale);
  const CGRect clip = CGRectApplyAffineTransform(dirty, toDevice);
  CGContextSaveGState(mBacking);
  // The old pixels go first; a translucent background would otherwise mix with them and grow
  // denser at each pass.
  CGContextClearRect(mBacking, clip);
  if (mBackgroundColor && mBackgroundColor->alphaComponent() > 0) {
    CGContextSetFillColorWithColor(mBacking, mBackgroundColor->CGColor());
    CGContextFillRect(mBacking, clip);
  }
  // drawTree expects the context in plain device pixels, as it adds each view's full transform
  // itself.
  CGContextRestoreGState(mBacking);
  if (mContentView)
    mContentView->drawTree(mBacking, CGAffineTransformConcat(mContentView->transformToSuperview(), toDevice), clip);
  // Only the dirty part holds new pixels: the display shows (and reads the shape of) that part again.
  writeServerWindow();
  Backend()->WindowRectDisplayed(this, dirty);
}

// For drawing done outside a display pass, as with lockFocus: nobody recorded which part changed,
// so the whole window is shown again.
void NSWindow::flushWindow() {
  writeServerWindow();
  Backend()->WindowDisplayed(this);
}

void NSWindow::flushWindowRect(NSRect rect) {
  // The rectangle limits what the backend shows; the server window still receives the whole
  // bitmap.
  writeServerWindow();
  Backend()->WindowRectDisplayed(this, rect);
}

// ---- What the desktop did

void NSWindow::backendDidMove(NSPoint origin) {
  // NO, because the desktop made this move and already knows the new place.
  placeFrame(NSMakeRect(origin.x, origin.y, mFrame.size.width, mFrame.size.height), NO);
}

void NSWindow::backendDidResize(NSRect frame) {
  placeFrame(frame, NO);
  // Draws at once instead of waiting for the scheduled pass, so the new size appears with its
  // content.
  displayIfNeeded();
}

void NSWindow::backendDidBecomeKey() {
  // Tells NSApp but not the backend, which is where the news came from.
  if (!isKeyWindow() && canBecomeKeyWindow()) NSApp->windowBecameKey(this);
}

// Takes the same way as a close asked for by the program, so the delegate can refuse this one too.
void NSWindow::backendAskedToClose() { performClose(nil); }

void NSWindow::backendDidChangeOcclusion(BOOL shown) {
  // The field holds the opposite of the argument, so being equal to its negation means nothing has
  // changed.
  if (mHiddenByDisplay == !shown) return;
  const NSWindowOcclusionState before = occlusionState();
  // Set before the invalidation below, which schedules a pass just when the window counts as
  // visible.
  mHiddenByDisplay = !shown;
  // Seen again: it shows what it holds now, not what it held when it was hidden.
  if (shown) invalidateBaseRect(NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height));
  noteOcclusionStateChange(before);
}

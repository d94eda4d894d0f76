/*
 * Moves one retained view between this window and a borderless cover over its screen. Opening
 * creates the cover, hands it the view and hides this window; closing brings the view and this
 * window back before the cover goes. The cover's pointer doubles as the full-screen state, and the
 * cover reports back through its delegate, which is this window. It closes either from here or by
 * other means through windowWillClose:, and each route clears the pointer so that the view is
 * restored once.
 */
#include "NSUIFullScreenWindow.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_NSUIFullScreenWindow() { return true; }

namespace {

// The borderless window over the screen: it takes the keyboard (a borderless window does not by default),
// and having no close box, leaves full screen on Escape through the window whose delegate it is.
class NSUIFullScreenCoverWindow : public NSWindow {
  NS_DECLARE_CLASS(NSUIFullScreenCoverWindow, NSWindow)
public:
  BOOL canBecomeKeyWindow() const override { return YES; }
  void keyDown(NSEvent* event) override {
    NSString* characters = event ? event->charactersIgnoringModifiers() : nil;
    auto* owner = dynamic_cast<NSUIFullScreenWindow*>(delegate());
    if (owner && characters && characters->length() == 1 && characters->characterAtIndex(0) == NSEscapeCharacter) {
      owner->closeFullScreenWindow();
      // Closing releases this cover window, so nothing of it may be touched after the call.
      return;
    }
    NSWindow::keyDown(event);
  }
};

NS_DEFINE_CLASS(NSUIFullScreenCoverWindow, c) {}

}  // namespace

NS_DEFINE_CLASS(NSUIFullScreenWindow, c) {
  c.property("fullScreenView", &NSUIFullScreenWindow::fullScreenView, &NSUIFullScreenWindow::setFullScreenView);
  c.method("toggleFullscreen:", &NSUIFullScreenWindow::toggleFullscreen_);
  c.method("windowWillClose:", &NSUIFullScreenWindow::windowWillClose_);
  c.method("isFullScreen", &NSUIFullScreenWindow::isFullScreen);
  c.method("awakeFromNib", &NSUIFullScreenWindow::awakeFromNib);
}

NSUIFullScreenWindow::~NSUIFullScreenWindow() {
  // Only the cover is closed here; the full close would put the view back into, and show, a window
  // that is being destroyed.
  closeFullScreenWindowOnly();
  if (mDefaultContentView) mDefaultContentView->release();
}

void NSUIFullScreenWindow::awakeFromNib() {
  // A view already set through fullScreenView takes precedence over the window's content view.
  if (!mDefaultContentView) setFullScreenView(contentView());
  VERIFY(mDefaultContentView!=nil);
}

void NSUIFullScreenWindow::setFullScreenView(NSView* view) {
  // While full screen the new view shows at once in the cover; otherwise it is only remembered,
  // and this window's content is left alone.
  if (mFullscreenWindow) mFullscreenWindow->setContentView(view);
  if (view == mDefaultContentView) return;
  // Retained before the old one is released, in case the old view holds the last reference to the
  // new one.
  if (view) view->retain();
  if (mDefaultContentView) mDefaultContentView->release();
  mDefaultContentView = view;
}

BOOL NSUIFullScreenWindow::openFullScreenWindow() {
  if (mFullscreenWindow) return NO;
  NSScreen* screen = this->screen();
  if (!screen) return NO;
  NSWindow* window = static_cast<NSWindow*>(NSUIFullScreenCoverWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      screen->frame(), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, NO));
  if (!window) return NO;
  mFullscreenWindow = window;
  window->setTitle(title());
  // The reference from alloc is given back by the window's own close, so no code here releases it.
  window->setReleasedWhenClosed(YES);
  NS::Ref<NSView> view(mDefaultContentView);
  // A view has one superview at a time, so this also takes it out of the ordinary window.
  if (mDefaultContentView) window->setContentView(mDefaultContentView);
  // Its level before it is shown: a level changed on a shown window remakes the window on the display.
  window->setLevel(CGWindowLevelForKey(kCGScreenSaverWindowLevelKey) - 1);
  window->makeKeyAndOrderFront(nil);
  window->makeFirstResponder(mDefaultContentView);
  window->setDelegate(this);
  // Hidden last, once the cover is already in front.
  orderOut(nil);
  return YES;
}

void NSUIFullScreenWindow::resizableWindowVisible() {
  if (mDefaultContentView) setContentView(mDefaultContentView);
  makeKeyAndOrderFront(nil);
  makeFirstResponder(mDefaultContentView);
}

void NSUIFullScreenWindow::closeFullScreenWindowOnly() {
  if (!mFullscreenWindow) return;
  NSWindow* window = mFullscreenWindow;
  mFullscreenWindow = nil;  // forgotten first: its close must not bring the view back twice
  window->setDelegate(nil);
  window->close();
}

void NSUIFullScreenWindow::closeFullScreenWindow() {
  // When no cover exists this merely brings the window forward, and the next call does nothing.
  resizableWindowVisible();
  closeFullScreenWindowOnly();
}

void NSUIFullScreenWindow::toggleFullscreen_(id) {
  if (isFullScreen())
    closeFullScreenWindow();
  else
    openFullScreenWindow();
}

void NSUIFullScreenWindow::windowWillClose_(NSNotification* notification) {
  // The pointer is tested as well, because a notification without an object would otherwise match
  // a missing cover.
  if (!notification || notification->object() != mFullscreenWindow || !mFullscreenWindow) return;
  mFullscreenWindow->setDelegate(nil);
  // The cover is already closing and releases itself, so it is forgotten here without another
  // close.
  mFullscreenWindow = nil;
  resizableWindowVisible();
}

/*
 * Makes screen objects from what the display backend reports at the moment of the call. They are
 * snapshots: a later change of the displays shows up in a new call of screens, not in objects
 * already handed out.
 */
#include "NSScreen.h"

#include "NSApplication.h"
#include "NSDisplayBackend.h"
#include "NSWindow.h"

NS_DEFINE_CLASS(NSScreen, c) {
  c.classMethod("screens", &NSScreen::screens);
  c.classMethod("mainScreen", &NSScreen::mainScreen);
  c.property("frame", &NSScreen::frame);
  c.property("visibleFrame", &NSScreen::visibleFrame);
  c.property("backingScaleFactor", &NSScreen::backingScaleFactor);
}

NSArray* NSScreen::screens() {
  NSMutableArray* result = NSMutableArray::array();
  for (const auto& d : AppKit::CurrentDisplayBackend()->Screens()) {
    NSScreen* screen = new_();
    screen->mFrame = d.frame;
    screen->mVisibleFrame = d.visibleFrame;
    // A scale of zero or less becomes 1, which also keeps the divisions in convertRectFromBacking
    // valid.
    screen->mScale = d.backingScaleFactor > 0 ? d.backingScaleFactor : 1;
    result->addObject(screen);
    screen->release();
  }
  return result;
}

NSScreen* NSScreen::mainScreen() {
  // Without an application, a key window or a screen for it, the choice falls to the backend's
  // first screen, or nil when it reports none.
  if (NSApp)
    if (NSWindow* key = NSApp->keyWindow())
      if (NSScreen* screen = key->screen()) return screen;
  NSArray* all = screens();
  return all->count() > 0 ? static_cast<NSScreen*>(all->objectAtIndex(0)) : nil;
}

NSRect NSScreen::convertRectToBacking(NSRect r) const {
  return NSMakeRect(r.origin.x * mScale, r.origin.y * mScale, r.size.width * mScale, r.size.height * mScale);
}

NSRect NSScreen::convertRectFromBacking(NSRect r) const {
  return NSMakeRect(r.origin.x / mScale, r.origin.y / mScale, r.size.width / mScale, r.size.height / mScale);
}

// Each call of screens makes new objects, so comparing pointers would tell the same display apart
// from itself.
BOOL NSScreen::isEqual(id object) const {
  auto* other = dynamic_cast<NSScreen*>(object);
  return other && NSEqualRects(other->mFrame, mFrame) && other->mScale == mScale;
}

NSUInteger NSScreen::hash() const { return NSUInteger(mFrame.origin.x * 31 + mFrame.origin.y); }

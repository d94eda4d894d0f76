/*
 * Registers the panel's methods and sets up a panel as a window that hides when the application is
 * deactivated.
 */
#include "NSPanel.h"

NS_DEFINE_CLASS(NSPanel, c) {
  c.method("isFloatingPanel", &NSPanel::isFloatingPanel);
  c.method("setFloatingPanel:", &NSPanel::setFloatingPanel);
  c.method("worksWhenModal", &NSPanel::worksWhenModal);
  c.method("setWorksWhenModal:", &NSPanel::setWorksWhenModal);
}

id NSPanel::initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style,
                                                       NSBackingStoreType backing, BOOL defer) {
  if (!NSWindow::initWithContentRect_styleMask_backing_defer(contentRect, style, backing, defer)) return nil;
  // Comes after the window's initialiser, so nothing set there can override it.
  setHidesOnDeactivate(YES);
  return this;
}

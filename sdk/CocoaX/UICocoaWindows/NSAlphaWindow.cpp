/*
 * Builds four see-through window classes from one shared initialiser, which ignores the requested
 * style and then applies the common properties. The classes differ in their base, window or panel,
 * and in the shadow flag they pass. Setup ends by sending a hook selector, for which each class
 * registers an empty default. The panels also route mouse-down to the move-and-size category,
 * whose import they verify before initialising.
 */
#include "NSAlphaWindow.h"

#include <CocoaX/UICocoaMouseKeys/NSWindow_MouseMoveSize.h>
#include <CoreX/CoreMachDebugLog.h>

bool import_NSAlphaWindow() { return true; }

namespace {

// Registered as the hook's default, so the selector is answered even when a subclass registers
// nothing of its own.
void NothingToInitialise(NSWindow*) {}

// The base initialiser as every alpha window calls it, then the properties; nil (reported) on failure.
template <class Base>
id InitAlpha(Base* window, NSRect contentRect, BOOL shadow) {
  // The qualified call goes straight to the base initialiser; an ordinary virtual call would land
  // in the override that called this template and recurse without end.
  id result = window->Base::initWithContentRect_styleMask_backing_defer(contentRect, NSWindowStyleMaskBorderless,
                                                                         NSBackingStoreBuffered, NO);
  if (!result) {
    _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, "result");
    return nil;
  }
  NSWindow_NSUIAlphaWindow::NSAlphaWindow_setProperties(window, shadow);
  return result;
}

void CheckMoveSizeLinked() {
  VERIFY(import_category_NSWindow_MouseMoveSize());
}

}  // namespace

void NSWindow_NSUIAlphaWindow::NSAlphaWindow_setProperties(NSWindow* window, BOOL shadow) {
  window->setBackgroundColor(NSColor::clearColor());
  // Clear colour and non-opaque belong together: a window still marked opaque would not let what
  // lies behind it show through the clear areas.
  window->setLevel(CGWindowLevelForKey(kCGNormalWindowLevelKey));
  window->setAlphaValue(1.0);
  window->setOpaque(NO);
  window->setHasShadow(shadow);
  // The hook runs last, so whatever a subclass sets there replaces the defaults above.
  if (window->respondsToSelector("NSAlphaWindow_initSubclass"_sel))
    window->performSelector("NSAlphaWindow_initSubclass"_sel);
}

NS_DEFINE_CLASS(NSAlphaWindowWithShadow, c) { c.method("NSAlphaWindow_initSubclass", &NothingToInitialise); }
NS_DEFINE_CLASS(NSAlphaWindowWithoutShadow, c) { c.method("NSAlphaWindow_initSubclass", &NothingToInitialise); }
NS_DEFINE_CLASS(NSAlphaPanelWithShadow, c) {
  // The method overrides nothing in the C++ base, so this registration is what makes it reachable
  // by selector.
  c.method("acceptsFirstMouse:", &NSAlphaPanelWithShadow::acceptsFirstMouse);
  c.method("NSAlphaWindow_initSubclass", &NothingToInitialise);
}
NS_DEFINE_CLASS(NSAlphaPanelWithoutShadow, c) {
  c.method("acceptsFirstMouse:", &NSAlphaPanelWithoutShadow::acceptsFirstMouse);
  c.method("NSAlphaWindow_initSubclass", &NothingToInitialise);
}

id NSAlphaWindowWithShadow::initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask,
                                                                        NSBackingStoreType, BOOL) {
  return InitAlpha<NSWindow>(this, contentRect, YES);
}

id NSAlphaWindowWithoutShadow::initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask,
                                                                           NSBackingStoreType, BOOL) {
  return InitAlpha<NSWindow>(this, contentRect, NO);
}

id NSAlphaPanelWithShadow::initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask,
                                                                       NSBackingStoreType, BOOL) {
  CheckMoveSizeLinked();
  // The base named here must be NSPanel; naming NSWindow would skip the panel's own initialiser.
  return InitAlpha<NSPanel>(this, contentRect, YES);
}

id NSAlphaPanelWithoutShadow::initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask,
                                                                          NSBackingStoreType, BOOL) {
  CheckMoveSizeLinked();
  return InitAlpha<NSPanel>(this, contentRect, NO);
}

// NSPanel's own mouse-down is not called, so the category handles the whole drag.
void NSAlphaPanelWithShadow::mouseDown(NSEvent* event) {
  category_NSWindow_MouseMoveSize::windowMouseMoveSize_FromHitRegion_inHitRegion(this, event, 0);
}

void NSAlphaPanelWithoutShadow::mouseDown(NSEvent* event) {
  category_NSWindow_MouseMoveSize::windowMouseMoveSize_FromHitRegion_inHitRegion(this, event, 0);
}

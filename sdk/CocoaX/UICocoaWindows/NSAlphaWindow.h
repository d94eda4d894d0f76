// Transparent borderless windows and panels: no title bar, a clear background, so that the content
// views draw any shape. The panels move when dragged anywhere.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSAlphaWindow();

// NSWindow(NSUIAlphaWindow).
namespace NSWindow_NSUIAlphaWindow {
// Clear background, the normal level, alpha 1, not opaque, the shadow as asked; then the hook
// NSAlphaWindow_initSubclass (sent by selector, so that a class can register its own).
void NSAlphaWindow_setProperties(NSWindow* window, BOOL shadow);
}  // namespace NSWindow_NSUIAlphaWindow

// Whatever style is asked for, each is borderless, buffered and not deferred.
class NSAlphaWindowWithShadow : public NSWindow {
  NS_DECLARE_CLASS(NSAlphaWindowWithShadow, NSWindow)
public:
  id initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing,
                                                 BOOL defer) override;
};

class NSAlphaWindowWithoutShadow : public NSWindow {
  NS_DECLARE_CLASS(NSAlphaWindowWithoutShadow, NSWindow)
public:
  id initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing,
                                                 BOOL defer) override;
};

class NSAlphaPanelWithShadow : public NSPanel {
  NS_DECLARE_CLASS(NSAlphaPanelWithShadow, NSPanel)
public:
  id initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing,
                                                 BOOL defer) override;
  BOOL acceptsFirstMouse(NSEvent*) { return YES; }
  // A drag anywhere moves the panel.
  void mouseDown(NSEvent* event) override;
};

class NSAlphaPanelWithoutShadow : public NSPanel {
  NS_DECLARE_CLASS(NSAlphaPanelWithoutShadow, NSPanel)
public:
  id initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing,
                                                 BOOL defer) override;
  BOOL acceptsFirstMouse(NSEvent*) { return YES; }
  void mouseDown(NSEvent* event) override;
};

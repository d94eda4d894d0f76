// The application's dark window and panel looks: fixed background colours, nearly opaque, shadowed and
// movable by their background. A gradient content view gets the look's two greys.
#pragma once

#include <AppKit/AppKit.h>

bool import_LumivexWindow();

class LumivexWindow : public NSWindow {
  NS_DECLARE_CLASS(LumivexWindow, NSWindow)

public:
  id initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing,
                                                 BOOL defer) override;
  void awakeFromNib();

  static void setWindowProperties(NSWindow* window);
  static NSColor* windowBackgroundColor();     // calibrated white 0.1
  static NSColor* windowBackgroundColorTwo();  // calibrated white 0.25
};

class LumivexPanel : public NSPanel {
  NS_DECLARE_CLASS(LumivexPanel, NSPanel)

public:
  id initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing,
                                                 BOOL defer) override;
  void awakeFromNib();

  static void setPanelProperties(NSWindow* panel);
  static NSColor* panelBackgroundColor();  // calibrated white 0.15, alpha 0.995
};

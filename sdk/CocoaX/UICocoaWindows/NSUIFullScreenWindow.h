// NSUIFullScreenWindow: a normal, resizable window that can move its content view into a borderless
// window covering its screen, just below the screen-saver level, and back.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUIFullScreenWindow();

class NSUIFullScreenWindow : public NSWindow {
  NS_DECLARE_CLASS(NSUIFullScreenWindow, NSWindow)
public:
  ~NSUIFullScreenWindow() override;
  // The content view becomes the view shown in either window (reported when the outlet is not set).
  void awakeFromNib();
  NSView* fullScreenView() const { return mDefaultContentView; }
  void setFullScreenView(NSView* view);
  BOOL isFullScreen() const { return mFullscreenWindow != nil; }
  NSWindow* fullScreenWindow() const { return mFullscreenWindow; }
  // NO when already full screen or when the window cannot be made.
  BOOL openFullScreenWindow();
  void closeFullScreenWindow();
  void toggleFullscreen_(id sender);
  // Delegate message of the full-screen window: closed by other means, the view comes back.
  void windowWillClose_(NSNotification* notification);
  BOOL acceptsFirstResponder() override { return YES; }
  BOOL becomeFirstResponder() override { return YES; }

private:
  void closeFullScreenWindowOnly();
  void resizableWindowVisible();

  NSView* mDefaultContentView = nullptr;  // retained
  NSWindow* mFullscreenWindow = nullptr;  // releases itself when it closes
};

// NSScreen: a display of the desktop, in screen coordinates (points, origin at the bottom left of the
// primary screen, y upward). The screens come from the display backend (NSDisplayBackend.h).
#pragma once

#include "NSGraphics.h"

class NSScreen : public NSObject {
  NS_DECLARE_CLASS(NSScreen, NSObject)

public:
  // The primary screen first.
  static NSArray* screens();
  // The screen of the key window, else the primary one.
  static NSScreen* mainScreen();
  static NSScreen* deepestScreen() { return mainScreen(); }

  NSRect frame() const { return mFrame; }
  NSRect visibleFrame() const { return mVisibleFrame; }
  CGFloat backingScaleFactor() const { return mScale; }
  NSRect convertRectToBacking(NSRect rect) const;
  NSRect convertRectFromBacking(NSRect rect) const;

  BOOL isEqual(id object) const override;
  NSUInteger hash() const override;

private:
  NSRect mFrame{};
  NSRect mVisibleFrame{};
  CGFloat mScale = 1;
};

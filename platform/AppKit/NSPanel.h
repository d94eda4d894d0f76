// NSPanel: an auxiliary window. A floating panel sits at NSFloatingWindowLevel; a panel may become key
// (when titled or asked to) but never main.
#pragma once

#include "NSWindow.h"

class NSPanel : public NSWindow {
  NS_DECLARE_CLASS(NSPanel, NSWindow)

public:
  id initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing,
                                                 BOOL defer) override;
  BOOL isFloatingPanel() const { return level() == NSFloatingWindowLevel; }
  void setFloatingPanel(BOOL floating) { setLevel(floating ? NSFloatingWindowLevel : NSNormalWindowLevel); }
  BOOL becomesKeyOnlyIfNeeded() const { return mBecomesKeyOnlyIfNeeded; }
  void setBecomesKeyOnlyIfNeeded(BOOL flag) { mBecomesKeyOnlyIfNeeded = flag; }
  BOOL worksWhenModal() const { return mWorksWhenModal; }
  void setWorksWhenModal(BOOL flag) { mWorksWhenModal = flag; }
  BOOL canBecomeMainWindow() const override { return NO; }

private:
  BOOL mBecomesKeyOnlyIfNeeded = NO;
  BOOL mWorksWhenModal = NO;
};

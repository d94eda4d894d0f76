// Segmented controls fixed to one control tint when they wake from their nib: clear (7) and graphite (6).
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUISegmentedControls();

class NSUIClearSegmentedControl : public NSSegmentedControl {
  NS_DECLARE_CLASS(NSUIClearSegmentedControl, NSSegmentedControl)

public:
  void awakeFromNib() override;
};

class NSUIGraphiteSegmentedControl : public NSSegmentedControl {
  NS_DECLARE_CLASS(NSUIGraphiteSegmentedControl, NSSegmentedControl)

public:
  void awakeFromNib() override;
};

// The kit's plain sliders: NSUISliderBase (takes the first click; initCellAttributes is the subclasses'
// hook) and the sliders fixed to one control tint, blue (1), graphite (6) and clear (7).
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUISliderBase();

// The cell's control tint, where the cell keeps one.
void NSUISetCellControlTint(NSCell* cell, NSInteger tint);

class NSUISliderBase : public NSSlider {
  NS_DECLARE_CLASS(NSUISliderBase, NSSlider)

public:
  id initWithFrame(NSRect frame) override;  // init comes here
  id initWithCoder(NSCoder* coder) override;
  virtual id initCellAttributes() { return this; }
  BOOL acceptsFirstMouse(NSEvent*) override { return YES; }
};

class NSUIBlueSlider : public NSUISliderBase {
  NS_DECLARE_CLASS(NSUIBlueSlider, NSUISliderBase)

public:
  id initCellAttributes() override;
};

class NSUIGraphiteSlider : public NSUISliderBase {
  NS_DECLARE_CLASS(NSUIGraphiteSlider, NSUISliderBase)

public:
  id initCellAttributes() override;
};

class NSUIClearSlider : public NSUISliderBase {
  NS_DECLARE_CLASS(NSUIClearSlider, NSUISliderBase)

public:
  id initCellAttributes() override;
};

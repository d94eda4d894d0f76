// The application's toolbar background and slider look.
#pragma once

#include <CocoaX/UICocoaControls/NSUISelfLabelingSlider.h>
#include <CocoaX/UICocoaViews/NSUIColorContentView.h>
#include <CocoaX/UICocoaViews/NSUIGradientView.h>
#include <CocoaX/UICocoaViews/NSUILustrineGlossyView.h>

bool import_LumivexControls();

// A dark grey rounded background behind tool buttons.
class LumiToolbarUnderwear : public NSUIGreyRoundRectViewCorner10 {
  NS_DECLARE_CLASS(LumiToolbarUnderwear, NSUIGreyRoundRectViewCorner10)
public:
  void initColorContentView() override;
};

// A self-labelling slider with a faint value lozenge.
class LumivexSlider : public NSUISelfLabelingSlider {
  NS_DECLARE_CLASS(LumivexSlider, NSUISelfLabelingSlider)
public:
  void setSliderCellProperties(NSUISelfLabelingSliderCell* cell) override;
};

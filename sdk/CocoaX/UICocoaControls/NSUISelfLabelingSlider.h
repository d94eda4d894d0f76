// NSUISelfLabelingSlider: a slider whose cell draws its own label (NSUISelfLabelingSliderCell); the tool
// tip is the label's name. Subclasses style the cell in setSliderCellProperties:.
#pragma once

#include "NSUISelfLabelingSliderCell.h"

bool import_NSUISelfLabelingSlider();

class NSUISelfLabelingSlider : public NSSlider {
  NS_DECLARE_CLASS(NSUISelfLabelingSlider, NSSlider)

public:
  // Its cell images are drawn with the origin at the top left, like the sliders they were made for.
  BOOL isFlipped() const override { return YES; }
  // A plain slider cell from a nib becomes a self-labelling copy of itself, then the hook styles it.
  void awakeFromNib() override;
  virtual void setSliderCellProperties(NSUISelfLabelingSliderCell* cell);
  void setToolTip(NSString* toolTip) override;
  void settooltip(NSString* toolTip) { setToolTip(toolTip); }
  NSString* tooltip() const { return toolTip(); }
  void drawRect(NSRect dirtyRect) override;
  void setNeedsDisplayInRect(NSRect rect) override;
};

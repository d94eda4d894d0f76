/*
 * Puts a label-drawing cell into a slider and keeps the label in step with the tool tip. The cell
 * class is registered for sliders made in code, awakeFromNib replaces a plain cell that came from
 * a nib, and setToolTip passes later changes on. Drawing and invalidation are widened to the whole
 * bounds, because the cell composes knob and label as one image.
 */
#include "NSUISelfLabelingSlider.h"

bool import_NSUISelfLabelingSlider() { return import_NSUISelfLabelingSliderCell(); }

namespace {
void SetSliderCellProperties(NSUISelfLabelingSlider* slider, NSUISelfLabelingSliderCell* cell) {
  slider->setSliderCellProperties(cell);
}
}  // namespace

NS_DEFINE_CLASS(NSUISelfLabelingSlider, c) {
  c.method("setSliderCellProperties:", &SetSliderCellProperties);
  c.method("settooltip:", &NSUISelfLabelingSlider::settooltip);
  c.method("tooltip", &NSUISelfLabelingSlider::tooltip);
}

namespace {
[[maybe_unused]] const bool sCellClass =
    (NSControl::setCellClass(NSUISelfLabelingSlider::class_(), NSUISelfLabelingSliderCell::class_()), true);
}  // namespace

void NSUISelfLabelingSlider::awakeFromNib() {
  auto* current = dynamic_cast<NSSliderCell*>(cell());
  if (current && !dynamic_cast<NSUISelfLabelingSliderCell*>(current))
    setCell(NSUISelfLabelingSliderCell::sliderCellWithCopyOfSliderCell(current));
  if (auto* labeling = dynamic_cast<NSUISelfLabelingSliderCell*>(cell())) setSliderCellProperties(labeling);
}

void NSUISelfLabelingSlider::setSliderCellProperties(NSUISelfLabelingSliderCell* cell) {
  if (cell) cell->setSelfLabel(toolTip());
}

void NSUISelfLabelingSlider::setToolTip(NSString* toolTip) {
  NSSlider::setToolTip(toolTip);
  static const SEL kSetSelfLabel = sel_registerName("setSelfLabel:");
  // A plain cell not yet replaced does not answer this selector and is skipped; awakeFromNib later
  // reads the label from the stored tool tip.
  if (cell() && cell()->respondsToSelector(kSetSelfLabel)) cell()->performSelector_withObject(kSetSelfLabel, toolTip);
}

void NSUISelfLabelingSlider::drawRect(NSRect) { NSSlider::drawRect(bounds()); }

void NSUISelfLabelingSlider::setNeedsDisplayInRect(NSRect) { NSSlider::setNeedsDisplayInRect(bounds()); }

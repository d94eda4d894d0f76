/*
 * Registers the toolbar background and the slider, and sets their look in hooks overridden from
 * the kit's classes.
 */
#include "LumivexControls.h"

// The nibs name the kit's colour, lozenge, glossy and gradient views.
bool import_LumivexControls() {
  return import_NSUIColorContentView() && import_NSUILozengeView() && import_NSUIGlossyViews() &&
         import_NSUIGradientViews() && import_NSUISelfLabelingSlider();
}

NS_DEFINE_CLASS(LumiToolbarUnderwear, c) {}
NS_DEFINE_CLASS(LumivexSlider, c) {}

void LumiToolbarUnderwear::initColorContentView() {
  NSLog("LumiToolbarUnderwear::initColorContentView\n"_ns);
  setGreyColor_withOpacity(0.16f, 1.0f);
}

void LumivexSlider::setSliderCellProperties(NSUISelfLabelingSliderCell* cell) {
  super::setSliderCellProperties(cell);
  // The kit's settings go in first so that the two lozenge values below replace them; without a
  // cell there is nothing to set.
  if (!cell) return;
  cell->setLozengeAlpha(0.05f);
  cell->setLozengeMargin(2.0f);
}

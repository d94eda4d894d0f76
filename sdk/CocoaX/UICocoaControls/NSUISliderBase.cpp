/*
 * Both initialisers end in the virtual initCellAttributes, so a slider made in code and one
 * decoded from an archive get their tint by the same path. The tinted subclasses pass a fixed
 * number through one helper, which hands it to the cell by selector.
 */
#include "NSUISliderBase.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_NSUISliderBase() { return true; }

NS_DEFINE_CLASS(NSUISliderBase, c) { c.method("initCellAttributes", &NSUISliderBase::initCellAttributes); }
NS_DEFINE_CLASS(NSUIBlueSlider, c) {}
NS_DEFINE_CLASS(NSUIGraphiteSlider, c) {}
NS_DEFINE_CLASS(NSUIClearSlider, c) {}

void NSUISetCellControlTint(NSCell* cell, NSInteger tint) {
  static const SEL kSetTint = sel_registerName("setControlTint:");
  // The tint is boxed because performSelector carries objects. A nil cell, or one that does not
  // answer the selector, is left unchanged.
  if (cell && cell->respondsToSelector(kSetTint)) cell->performSelector_withObject(kSetTint, NSNumber::numberWithInteger(tint));
}

id NSUISliderBase::initWithFrame(NSRect frame) {
  if (!NSSlider::initWithFrame(frame)) {
    _CoreMachDebugVerifyBody("-[NSUISliderBase initWithFrame:]", __FILE__, 35, " code : self = [super initWithFrame:frame]");
    return nil;
  }
  return initCellAttributes();
}

id NSUISliderBase::initWithCoder(NSCoder* coder) {
  if (!NSSlider::initWithCoder(coder)) return nil;
  return initCellAttributes();
}

namespace {
// Answers the slider even when it has no cell, so a missing cell is logged but does not make the
// initialiser fail.
id TintCell(NSSlider* slider, NSInteger tint, const char* function, int line) {
  NSCell* cell = slider->cell();
  if (!cell) {
    _CoreMachDebugVerifyBody(function, __FILE__, line, " code : sliderCell");
    return slider;
  }
  NSUISetCellControlTint(cell, tint);
  return slider;
}
}  // namespace

id NSUIBlueSlider::initCellAttributes() { return TintCell(this, 1, "-[NSUIBlueSlider initCellAttributes]", 68); }
id NSUIGraphiteSlider::initCellAttributes() {
  return TintCell(this, 6, "-[NSUIGraphiteSlider initCellAttributes]", 82);
}
id NSUIClearSlider::initCellAttributes() { return TintCell(this, 7, "-[NSUIClearSlider initCellAttributes]", 97); }

/*
 * Sets each control's tint on its cell in awakeFromNib, so a control made in code does not get it.
 */
#include "NSUISegmentedControls.h"

#include "NSUISliderBase.h"

bool import_NSUISegmentedControls() { return true; }

NS_DEFINE_CLASS(NSUIClearSegmentedControl, c) {}
NS_DEFINE_CLASS(NSUIGraphiteSegmentedControl, c) {}

void NSUIClearSegmentedControl::awakeFromNib() { NSUISetCellControlTint(cell(), 7); }
void NSUIGraphiteSegmentedControl::awakeFromNib() { NSUISetCellControlTint(cell(), 6); }

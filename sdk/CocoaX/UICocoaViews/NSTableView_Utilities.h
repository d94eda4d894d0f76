// NSTableView(Utilities): a table's font, with rows fitted to it.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSTableView_Utilities();

namespace NSTableView_Utilities {
// The font's default line height (ascent + descent + leading, rounded up) plus 2.
CGFloat defaultLineHeightForFont(NSFont* font);
// Row height from the font, then every column's data cell gets the font, last column first.
void setFontUtility(NSTableView* table, NSFont* font);
}  // namespace NSTableView_Utilities

/*
 * Fits a table's row height to a font and gives that font to the data cells of its columns,
 * offered as a category method on NSTableView.
 */
#include "NSTableView_Utilities.h"

#include <cmath>

bool import_NSTableView_Utilities() { return true; }

namespace NSTableView_Utilities {

CGFloat defaultLineHeightForFont(NSFont* font) {
  // The descender is negative, so subtracting it adds depth: 11.5, -3 and 0 give 14.5, rounded up
  // to 15.
  return font ? std::ceil(font->ascender() - font->descender() + font->leading()) : 0;
}

void setFontUtility(NSTableView* table, NSFont* font) {
  if (!table || !font) return;
  // The extra 2 is added here, so a line height of 15 gives rows of 17.
  table->setRowHeight(defaultLineHeightForFont(font) + 2);
  NSArray* columns = table->tableColumns();
  for (NSUInteger i = columns->count(); i > 0; --i)
    if (NSCell* cell = static_cast<NSTableColumn*>(columns->objectAtIndex(i - 1))->dataCell()) cell->setFont(font);
}

}  // namespace NSTableView_Utilities

NS_DEFINE_CATEGORY(NSTableView, Utilities, c) { c.method("setFontUtility:", &NSTableView_Utilities::setFontUtility); }

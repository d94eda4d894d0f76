/*
 * Passes the target and action of the pop-up's item 3 on to the items after it once the nib has
 * loaded, so that one wired item serves the whole list. Both lookups compare the item count with
 * the index first, and report a missing item before they return nil.
 */
#include "CamAvailablePopupButton.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_CamAvailablePopupButton() { return true; }

NS_DEFINE_CLASS(CamAvailablePopupButton, c) {
  c.property("availableMenuItem", &CamAvailablePopupButton::availableMenuItem);
  c.property("firstSourceItem", &CamAvailablePopupButton::firstSourceItem);
  c.method("awakeFromNib", &CamAvailablePopupButton::awakeFromNib);
}

NSMenuItem* CamAvailablePopupButton::availableMenuItem() const {
  NSMenuItem* item = numberOfItems() > kCamAvail_AvailableItem ? itemAtIndex(kCamAvail_AvailableItem) : nil;
  if (!item) _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, "[self itemAtIndex:kCamAvail_AvailableItem]");
  return item;
}

NSMenuItem* CamAvailablePopupButton::firstSourceItem() const {
  NSMenuItem* item = numberOfItems() > kCamAvail_FirstItem ? itemAtIndex(kCamAvail_FirstItem) : nil;
  if (!item) _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, "[self itemAtIndex:kCamAvail_FirstItem]");
  return item;
}

void CamAvailablePopupButton::awakeFromNib() {
  NSMenuItem* firstSourceItem = this->firstSourceItem();
  if (!VERIFY(firstSourceItem)) return;
  // Starts at item 4, as item 3 is the one copied from: with 7 items, items 4 to 6 are wired.
  for (NSInteger i = kCamAvail_FirstItem + 1; i < numberOfItems(); ++i) {
    NSMenuItem* item = itemAtIndex(i);
    if (item->isSeparatorItem()) continue;
    item->setTarget(firstSourceItem->target());
    item->setAction(firstSourceItem->action());
  }
}

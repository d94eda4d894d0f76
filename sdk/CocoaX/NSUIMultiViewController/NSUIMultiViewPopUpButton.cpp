/*
 * Lists the titles of a host controller as menu items and hands the user's choice back to it. The
 * delegate must implement the C++ host protocol; with any other delegate, refreshing and choosing
 * do nothing.
 */
#include "NSUIMultiViewPopUpButton.h"

bool import_NSUIMultiViewPopUpButton() { return true; }

namespace {
void SetDelegateKVC(NSUIMultiViewPopUpButton* button, id delegate) { button->setDelegate(delegate); }
}  // namespace

NS_DEFINE_CLASS(NSUIMultiViewPopUpButton, c) {
  c.method("delegate", &NSUIMultiViewPopUpButton::delegate);
  c.method("setDelegate:", &SetDelegateKVC);
  c.method("selectionChangedAction:", &NSUIMultiViewPopUpButton::selectionChangedAction);
  c.method("isTitleMemberOfPopUpMenu:", &NSUIMultiViewPopUpButton::isTitleMemberOfPopUpMenu);
}

// Gives the first item whose title matches exactly, case included, or -1 for nil or no match.
// Selecting, membership and refreshing all rely on that -1.
NSInteger NSUIMultiViewPopUpButton::indexOfItemWithMultiViewTitle(NSString* title) const {
  if (!title) return -1;
  for (NSInteger i = 0; i < numberOfItems(); ++i)
    if (NSMenuItem* item = itemAtIndex(i); item && item->title() && item->title()->isEqualToString(title)) return i;
  return -1;
}

void NSUIMultiViewPopUpButton::setSelectedMultiViewTitle(NSString* title) {
  const NSInteger index = indexOfItemWithMultiViewTitle(title);
  if (index >= 0) selectItemAtIndex(index);
}

// Ignores the title passed in and leaves the selection to setSelectedMultiViewTitle. The
// membership test keeps repeated refreshes from adding a title twice.
void NSUIMultiViewPopUpButton::refreshMultiViewTitlesWithSelection(NSString*) {
  auto* host = dynamic_cast<NSUIMultiViewHostProtocol*>(mDelegate);
  if (!host) return;
  NSArray* titles = host->switchingMultiViewTitleList();
  if (!titles) return;
  for (id object : *titles)
    if (auto* title = dynamic_cast<NSString*>(object); title && !isTitleMemberOfPopUpMenu(title)) addItemWithTitle(title);
  setNeedsDisplay(YES);
}

void NSUIMultiViewPopUpButton::selectionChangedAction(id) {
  if (auto* host = dynamic_cast<NSUIMultiViewHostProtocol*>(mDelegate)) host->setSelectedMultiViewTitle(selectedMultiViewTitle());
}

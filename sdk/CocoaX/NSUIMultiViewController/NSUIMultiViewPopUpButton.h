// NSUIMultiViewPopUpButton: a pop-up button that switches the views of its host controller (its delegate
// outlet). Refreshing appends an item for each title it does not list yet; items are never removed or
// reordered, so a title that left the list keeps its item.
#pragma once

#include <CocoaX/NSUIMultiViewController/NSUIMultiViewProtocols.h>

bool import_NSUIMultiViewPopUpButton();

class NSUIMultiViewPopUpButton : public NSPopUpButton, public NSUIMultiViewSwitchingControlProtocol {
  NS_DECLARE_CLASS(NSUIMultiViewPopUpButton, NSPopUpButton)

public:
  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }  // an outlet: not retained

  NSString* selectedMultiViewTitle() const override { return titleOfSelectedItem(); }
  // Selects the item with that title (none: the selection stays).
  void setSelectedMultiViewTitle(NSString* title) override;
  void refreshMultiViewTitlesWithSelection(NSString* title) override;
  BOOL isTitleMemberOfPopUpMenu(NSString* title) const { return indexOfItemWithMultiViewTitle(title) >= 0; }
  // The action: the host selects the chosen title.
  void selectionChangedAction(id sender);

private:
  NSInteger indexOfItemWithMultiViewTitle(NSString* title) const;
  id mDelegate = nullptr;
};

// NSPopUpButton: a button showing the selected item of its menu; pressing it lets the user choose another
// item, which becomes the selected one (its state on) and sends the button's action.
#pragma once

#include "NSControl.h"
#include "NSMenu.h"

class NSPopUpButton : public NSControl {
  NS_DECLARE_CLASS(NSPopUpButton, NSControl)

public:
  ~NSPopUpButton() override;
  id initWithFrame(NSRect frame) override;
  NSMenu* menu() const { return mMenu; }
  void setMenu(NSMenu* menu);
  void addItemWithTitle(NSString* title);
  NSInteger numberOfItems() const { return mMenu ? mMenu->numberOfItems() : 0; }
  NSMenuItem* itemAtIndex(NSInteger index) const { return mMenu ? mMenu->itemAtIndex(index) : nil; }
  // The first item whose state is on, or nil.
  NSMenuItem* selectedItem() const;
  NSString* titleOfSelectedItem() const;
  // The index of selectedItem, -1 when none is selected.
  NSInteger indexOfSelectedItem() const;
  void selectItemAtIndex(NSInteger index);
  void drawRect(NSRect dirtyRect) override;

private:
  NSMenu* mMenu = nullptr;
};

// NSPopUpButton: a button showing the selected item of its menu; pressing it pops the menu up with the
// selected item over the button (AppKit::TrackPopUpMenu). The item chosen becomes the selected one (its state
// on) and sends its own action when it has one, else the button's; dismissing the menu changes nothing.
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
  void mouseDown(NSEvent* event) override;

private:
  NSMenu* mMenu = nullptr;
};

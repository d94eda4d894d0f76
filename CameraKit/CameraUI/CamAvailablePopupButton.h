// CamAvailablePopupButton: the pop-up of a camera panel's available sources. Item 1 is the live camera,
// items from 3 on are sources; the nib wires only the first source item, and the others follow it.
#pragma once

#include <AppKit/AppKit.h>

bool import_CamAvailablePopupButton();

enum : NSInteger {
  kCamAvail_AvailableItem = 1,
  kCamAvail_FirstItem = 3,
};

class CamAvailablePopupButton : public NSPopUpButton {
  NS_DECLARE_CLASS(CamAvailablePopupButton, NSPopUpButton)

public:
  NSMenuItem* availableMenuItem() const;
  NSMenuItem* firstSourceItem() const;
  // Gives every item after the first source item that is not a separator its target and action.
  void awakeFromNib();
};

// NSMenu and NSMenuItem: a titled list of items, each with a title, an action sent to a target (or along the
// responder chain), a key equivalent with its modifiers, a state (on, off, mixed) and an optional submenu. A
// menu retains its items; an item knows its menu without retaining it. Before a menu is shown (update) its
// items are enabled when their action finds a receiver that does not refuse them in validateMenuItem:.
#pragma once

#include "NSCell.h"
#include "NSEvent.h"

class NSMenu;

class NSMenuItem : public NSObject {
  NS_DECLARE_CLASS(NSMenuItem, NSObject)

public:
  ~NSMenuItem() override;
  id init() override;  // an empty title, no action
  virtual NSMenuItem* initWithTitle_action_keyEquivalent(NSString* title, SEL action, NSString* keyEquivalent);
  // A nib's item: "title", "keyEquivalent", "keyEquivalentModifierMask", "state", "tag", "enabled",
  // "submenu" and "separatorItem" (YES: a separator).
  virtual id initWithCoder(NSCoder* coder);
  static NSMenuItem* separatorItem();

  NSString* title() const { return mTitle; }
  virtual void setTitle(NSString* title);
  NSString* keyEquivalent() const { return mKeyEquivalent; }
  void setKeyEquivalent(NSString* key);
  // Command by default; an upper-case key equivalent also asks for Shift.
  NSEventModifierFlags keyEquivalentModifierMask() const { return mKeyEquivalentModifierMask; }
  void setKeyEquivalentModifierMask(NSEventModifierFlags mask) { mKeyEquivalentModifierMask = mask; }
  id target() const { return mTarget; }
  void setTarget(id target) { mTarget = target; }  // not retained
  SEL action() const { return mAction; }
  void setAction(SEL action) { mAction = action; }
  NSInteger tag() const { return mTag; }
  void setTag(NSInteger tag) { mTag = tag; }
  // What the item stands for, for its target (retained).
  id representedObject() const { return mRepresentedObject; }
  void setRepresentedObject(id object);
  NSControlStateValue state() const { return mState; }
  void setState(NSControlStateValue state) { mState = state; }
  BOOL isEnabled() const { return mEnabled; }
  void setEnabled(BOOL enabled) { mEnabled = enabled; }
  BOOL isSeparatorItem() const { return mSeparator; }
  NSMenu* menu() const { return mMenu; }
  void setMenu(NSMenu* menu);  // by the menu that takes the item
  // The item's key equivalent is the event's key with the same modifiers.
  BOOL matchesKeyEquivalent(NSEvent* event) const;
  NSMenu* submenu() const { return mSubmenu; }
  void setSubmenu(NSMenu* submenu);
  BOOL hasSubmenu() const { return mSubmenu != nullptr; }

private:
  NSString* mTitle = nullptr;
  NSString* mKeyEquivalent = nullptr;
  NSMenu* mMenu = nullptr;     // not retained
  NSMenu* mSubmenu = nullptr;  // retained
  id mTarget = nullptr;
  id mRepresentedObject = nullptr;  // retained
  SEL mAction = nullptr;
  NSInteger mTag = 0;
  NSEventModifierFlags mKeyEquivalentModifierMask = NSEventModifierFlagCommand;
  NSControlStateValue mState = NSControlStateValueOff;
  BOOL mEnabled = YES;
  BOOL mSeparator = NO;
};

class NSMenu : public NSObject {
  NS_DECLARE_CLASS(NSMenu, NSObject)

public:
  ~NSMenu() override;
  id init() override;  // initWithTitle: ""
  NSMenu* initWithTitle(NSString* title);
  // A nib's menu: "title", "items" (the items in order), "autoenablesItems".
  virtual id initWithCoder(NSCoder* coder);
  NSString* title() const { return mTitle; }
  void setTitle(NSString* title);

  NSInteger numberOfItems() const;
  NSArray* itemArray() const;
  // Raise NSRangeException for an index outside the items.
  NSMenuItem* itemAtIndex(NSInteger index) const;
  void insertItem_atIndex(NSMenuItem* item, NSInteger index);
  void removeItemAtIndex(NSInteger index);
  void addItem(NSMenuItem* item);
  // The new item (owned by the menu).
  NSMenuItem* addItemWithTitle_action_keyEquivalent(NSString* title, SEL action, NSString* key);
  NSMenuItem* insertItemWithTitle_action_keyEquivalent_atIndex(NSString* title, SEL action, NSString* key,
                                                               NSInteger index);
  void removeItem(NSMenuItem* item);
  void removeAllItems();
  // -1 when the item is not in the menu.
  NSInteger indexOfItem(NSMenuItem* item) const;
  NSInteger indexOfItemWithTitle(NSString* title) const;
  NSMenuItem* itemWithTitle(NSString* title) const;
  // Sends the item's action to its target (or along the responder chain) with the item as the sender.
  void performActionForItemAtIndex(NSInteger index);

  // The menu an item of which has this one as its submenu (not retained).
  NSMenu* supermenu() const { return mSupermenu; }
  void setSupermenu(NSMenu* menu) { mSupermenu = menu; }
  // YES (the default): update enables each item by whether its action finds a receiver that validates it.
  BOOL autoenablesItems() const { return mAutoenablesItems; }
  void setAutoenablesItems(BOOL flag) { mAutoenablesItems = flag; }
  // Validates the items before the menu is shown.
  void update();
  // Performs the enabled item (here or in a submenu) whose key equivalent the key-down event is; NO when none.
  BOOL performKeyEquivalent(NSEvent* event);

private:
  bool validateItem(NSMenuItem* item);
  NSString* mTitle = nullptr;
  NSMutableArray* mItems = nullptr;
  NSMenu* mSupermenu = nullptr;
  BOOL mAutoenablesItems = YES;
};

namespace AppKit {
// The display hears of a change to a menu (items added, removed or renamed), to show the main menu again.
void MenuDidChange(NSMenu* menu);

// A pop-up menu (of a pop-up button): the menu shows as a column, the item `positioned` (nil: the first) with
// its top left at the screen location, at least minimumWidth wide, until the user chooses an item that is
// enabled, no separator and no submenu (answered), or dismisses the menu (nil). The items keep their enabled
// state (no validation). The Qt display shows a menu of its own. Headless, the mouse events of the queue drive
// a column of rows kPopUpMenuRowHeight high: the release of the press that opened the menu (openingEvent)
// chooses the row under it when that is another row than the press's, keeps the menu open when it is the
// same (a click) and dismisses it elsewhere; later, a release on a row chooses it, a press outside the column
// dismisses the menu, and so does Escape.
inline constexpr CGFloat kPopUpMenuRowHeight = 20;
NSMenuItem* TrackPopUpMenu(NSMenu* menu, NSMenuItem* positioned, NSPoint screenLocation, CGFloat minimumWidth,
                           NSEvent* openingEvent);
// The display's answer when its pop-up menu closes: an application-defined event of this subtype, data1 the
// index of the chosen item (-1: none), data2 the serial the display was given with the menu.
inline constexpr short kPopUpMenuClosedSubtype = 0x504D;
}  // namespace AppKit

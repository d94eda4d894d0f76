// NSMenu and NSMenuItem: a titled list of items, each with a title, an action sent to a target (or along the
// responder chain), a key equivalent, a state (on, off, mixed) and an optional submenu. A menu retains its
// items; an item knows its menu without retaining it.
#pragma once

#include "NSCell.h"

class NSMenu;

class NSMenuItem : public NSObject {
  NS_DECLARE_CLASS(NSMenuItem, NSObject)

public:
  ~NSMenuItem() override;
  id init() override;  // an empty title, no action
  virtual NSMenuItem* initWithTitle_action_keyEquivalent(NSString* title, SEL action, NSString* keyEquivalent);
  // A nib's item: "title", "keyEquivalent", "state", "tag".
  virtual id initWithCoder(NSCoder* coder);
  static NSMenuItem* separatorItem();

  NSString* title() const { return mTitle; }
  virtual void setTitle(NSString* title);
  NSString* keyEquivalent() const { return mKeyEquivalent; }
  void setKeyEquivalent(NSString* key);
  // The modifier keys held with the key equivalent (Command unless set).
  NSEventModifierFlags keyEquivalentModifierMask() const { return mKeyModifiers; }
  void setKeyEquivalentModifierMask(NSEventModifierFlags mask) { mKeyModifiers = mask; }
  id target() const { return mTarget; }
  void setTarget(id target) { mTarget = target; }  // not retained
  SEL action() const { return mAction; }
  void setAction(SEL action) { mAction = action; }
  NSInteger tag() const { return mTag; }
  void setTag(NSInteger tag) { mTag = tag; }
  NSControlStateValue state() const { return mState; }
  void setState(NSControlStateValue state) { mState = state; }
  BOOL isEnabled() const { return mEnabled; }
  void setEnabled(BOOL enabled) { mEnabled = enabled; }
  BOOL isSeparatorItem() const { return mSeparator; }
  NSMenu* menu() const { return mMenu; }
  void setMenu(NSMenu* menu) { mMenu = menu; }  // by the menu that takes the item
  NSMenu* submenu() const { return mSubmenu; }
  void setSubmenu(NSMenu* submenu);
  BOOL hasSubmenu() const { return mSubmenu != nullptr; }

private:
  NSString* mTitle = nullptr;
  NSString* mKeyEquivalent = nullptr;
  NSMenu* mMenu = nullptr;     // not retained
  NSMenu* mSubmenu = nullptr;  // retained
  id mTarget = nullptr;
  SEL mAction = nullptr;
  NSInteger mTag = 0;
  NSEventModifierFlags mKeyModifiers = NSEventModifierFlagCommand;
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

private:
  NSString* mTitle = nullptr;
  NSMutableArray* mItems = nullptr;
};

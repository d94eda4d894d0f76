/*
 * Menu items and menus form a tree: a menu's array owns its items, an item owns its submenu, and
 * the links back up are plain pointers kept current by setMenu and setSubmenu. Changes to titles,
 * items and submenus go to MenuDidChange, which climbs to the root and alerts the display only if
 * that is the main menu. Key equivalents search the tree depth first and are validated at the
 * moment of use. TrackPopUpMenu runs a modal loop that returns the chosen item without sending its
 * action.
 */
#include "NSMenu.h"

#include "NSApplication.h"
#include "NSDisplayBackend.h"
#include "NSKeyValueBinding.h"
#include "NSWindow.h"

#include <algorithm>
#include <cmath>

NS_DEFINE_CLASS(NSMenuItem, c) {
  c.property("title", &NSMenuItem::title, &NSMenuItem::setTitle);
  c.property("target", &NSMenuItem::target, &NSMenuItem::setTarget);
  c.property("action", &NSMenuItem::action, &NSMenuItem::setAction);
  c.property("tag", &NSMenuItem::tag, &NSMenuItem::setTag);
  c.property("state", &NSMenuItem::state, &NSMenuItem::setState);
  c.property("keyEquivalent", &NSMenuItem::keyEquivalent, &NSMenuItem::setKeyEquivalent);
  c.property("keyEquivalentModifierMask", &NSMenuItem::keyEquivalentModifierMask,
             &NSMenuItem::setKeyEquivalentModifierMask);
  c.property("enabled", &NSMenuItem::isEnabled, &NSMenuItem::setEnabled);
  c.property("submenu", &NSMenuItem::submenu, &NSMenuItem::setSubmenu);
  c.property("representedObject", &NSMenuItem::representedObject, &NSMenuItem::setRepresentedObject);
  c.property("menu", &NSMenuItem::menu);
  c.method("isSeparatorItem", &NSMenuItem::isSeparatorItem);
}

NS_DEFINE_CLASS(NSMenu, c) {
  c.property("title", &NSMenu::title, &NSMenu::setTitle);
  c.property("numberOfItems", &NSMenu::numberOfItems);
  c.property("itemArray", &NSMenu::itemArray);
  c.method("itemAtIndex:", &NSMenu::itemAtIndex);
  c.method("removeItemAtIndex:", &NSMenu::removeItemAtIndex);
  c.method("addItem:", &NSMenu::addItem);
  c.property("autoenablesItems", &NSMenu::autoenablesItems, &NSMenu::setAutoenablesItems);
  c.property("supermenu", &NSMenu::supermenu);
  c.method("update", &NSMenu::update);
}

namespace {
// Both branches return a reference the caller owns, and the result stands in for nil, so a title
// set through the setters can be compared without a null check.
NSString* CopyOrEmpty(NSString* s) { return s ? static_cast<NSString*>(s->copy()) : ""_ns->retain(); }
}  // namespace

NSMenuItem::~NSMenuItem() {
  // Bindings end first, while the fields they might set are still intact.
  AppKit::UnbindAll(this);
  if (mTitle) mTitle->release();
  if (mKeyEquivalent) mKeyEquivalent->release();
  if (mRepresentedObject) mRepresentedObject->release();
  if (mSubmenu) {
    // The link is cleared only if it still names this item's menu. The submenu may be retained
    // elsewhere and outlive the item, and would otherwise keep a stale pointer.
    if (mSubmenu->supermenu() == mMenu) mSubmenu->setSupermenu(nullptr);
    mSubmenu->release();
  }
}

id NSMenuItem::init() { return initWithTitle_action_keyEquivalent(""_ns, nullptr, ""_ns); }

NSMenuItem* NSMenuItem::initWithTitle_action_keyEquivalent(NSString* title, SEL action, NSString* keyEquivalent) {
  setTitle(title);
  setKeyEquivalent(keyEquivalent);
  // The action is a selector, stored as it is; the two strings are copied by their setters.
  mAction = action;
  return this;
}

id NSMenuItem::initWithCoder(NSCoder* coder) {
  if (!initWithTitle_action_keyEquivalent(dynamic_cast<NSString*>(coder->decodeObjectForKey("title"_ns)), nullptr,
                                          dynamic_cast<NSString*>(coder->decodeObjectForKey("keyEquivalent"_ns))))
    return nil;
  if (coder->containsValueForKey("state"_ns)) mState = coder->decodeIntegerForKey("state"_ns);
  if (coder->containsValueForKey("tag"_ns)) mTag = coder->decodeIntegerForKey("tag"_ns);
  if (coder->containsValueForKey("keyEquivalentModifierMask"_ns))
    mKeyEquivalentModifierMask = NSEventModifierFlags(coder->decodeIntegerForKey("keyEquivalentModifierMask"_ns));
  if (coder->containsValueForKey("enabled"_ns)) mEnabled = coder->decodeBoolForKey("enabled"_ns);
  if (coder->containsValueForKey("separatorItem"_ns) && coder->decodeBoolForKey("separatorItem"_ns)) {
    // This comes after "enabled" is decoded, so a separator ends up disabled whatever the archive
    // says.
    mSeparator = YES;
    mEnabled = NO;
  }
  // The item is in no menu yet, so the submenu gets its supermenu later, when setMenu runs as the
  // item is added.
  if (auto* submenu = dynamic_cast<NSMenu*>(coder->decodeObjectForKey("submenu"_ns))) setSubmenu(submenu);
  return this;
}

BOOL NSMenuItem::matchesKeyEquivalent(NSEvent* event) const {
  if (mSeparator || !mKeyEquivalent || mKeyEquivalent->length() == 0 || !event) return NO;
  if (event->type() != NSEventTypeKeyDown) return NO;
  // Only these four modifiers are compared, so caps lock, for one, does not prevent a match.
  constexpr NSEventModifierFlags relevant =
      NSEventModifierFlagShift | NSEventModifierFlagControl | NSEventModifierFlagOption | NSEventModifierFlagCommand;
  NSEventModifierFlags wanted = mKeyEquivalentModifierMask & relevant;
  NSString* key = mKeyEquivalent;
  const unichar first = key->characterAtIndex(0);
  // A single capital letter implies Shift. With a Command mask, "S" needs Shift-Command-S while
  // "s" needs Command-S without Shift.
  if (key->length() == 1 && first >= 'A' && first <= 'Z') wanted |= NSEventModifierFlagShift;
  // The match is exact: an extra Option fails just as a missing Command does.
  if ((event->modifierFlags() & relevant) != wanted) return NO;
  // The key itself, whatever the case the event reports it in.
  NSString* pressed = event->charactersIgnoringModifiers();
  return pressed && pressed->lowercaseString()->isEqualToString(key->lowercaseString());
}

NSMenuItem* NSMenuItem::separatorItem() {
  NSMenuItem* item = new_();
  item->mSeparator = YES;
  item->mEnabled = NO;
  return item->autorelease();
}

void NSMenuItem::setTitle(NSString* title) {
  // The new string is copied before the old one is released, so passing the item's current title
  // back in works.
  NSString* copy = CopyOrEmpty(title);
  if (mTitle) mTitle->release();
  mTitle = copy;
  // An item in no menu has nothing on display, so there is nothing to report.
  if (mMenu) AppKit::MenuDidChange(mMenu);
}

void NSMenuItem::setKeyEquivalent(NSString* key) {
  NSString* copy = CopyOrEmpty(key);
  if (mKeyEquivalent) mKeyEquivalent->release();
  mKeyEquivalent = copy;
}

void NSMenuItem::setRepresentedObject(id object) {
  if (object) object->retain();
  if (mRepresentedObject) mRepresentedObject->release();
  mRepresentedObject = object;
}

void NSMenuItem::setSubmenu(NSMenu* submenu) {
  // Setting the same submenu again must return before the next check, which would otherwise raise
  // because that submenu already has a supermenu.
  if (submenu == mSubmenu) return;
  if (submenu && submenu->supermenu())
    NSException::raise_format(NSInvalidArgumentException, "the menu %@ is a submenu already"_ns, submenu->title());
  if (submenu) {
    // The checks are done by now, so a raise leaves the item unchanged. The new submenu is
    // retained and linked before the old one is unlinked and released.
    submenu->retain();
    submenu->setSupermenu(mMenu);
  }
  if (mSubmenu) {
    mSubmenu->setSupermenu(nullptr);
    mSubmenu->release();
  }
  mSubmenu = submenu;
  if (mMenu) AppKit::MenuDidChange(mMenu);
}

// The submenu's supermenu is the menu holding this item, so it has to follow when the item is
// added or removed. Null detaches both.
void NSMenuItem::setMenu(NSMenu* menu) {
  mMenu = menu;
  if (mSubmenu) mSubmenu->setSupermenu(menu);
}

NSMenu::~NSMenu() {
  // Removing items the normal way clears each one's menu pointer, so items retained elsewhere do
  // not point at a destroyed menu.
  removeAllItems();
  if (mItems) mItems->release();
  if (mTitle) mTitle->release();
}

id NSMenu::init() { return initWithTitle(""_ns); }

NSMenu* NSMenu::initWithTitle(NSString* title) {
  setTitle(title);
  // Created only once, so calling an initialiser again keeps the existing items.
  if (!mItems) mItems = NSMutableArray::new_();
  return this;
}

id NSMenu::initWithCoder(NSCoder* coder) {
  if (!initWithTitle(dynamic_cast<NSString*>(coder->decodeObjectForKey("title"_ns)))) return nil;
  if (coder->containsValueForKey("autoenablesItems"_ns)) mAutoenablesItems = coder->decodeBoolForKey("autoenablesItems"_ns);
  if (auto* items = dynamic_cast<NSArray*>(coder->decodeObjectForKey("items"_ns)))
    for (id item : *items)
      if (auto* menuItem = dynamic_cast<NSMenuItem*>(item)) addItem(menuItem);
  return this;
}

void NSMenu::setTitle(NSString* title) {
  NSString* copy = CopyOrEmpty(title);
  if (mTitle) mTitle->release();
  mTitle = copy;
  // The report goes to the supermenu, so renaming a menu that has none, including the root, alerts
  // nobody.
  if (mSupermenu) AppKit::MenuDidChange(mSupermenu);
}

NSInteger NSMenu::numberOfItems() const { return mItems ? NSInteger(mItems->count()) : 0; }

// A new array, so callers can go through it while the menu itself changes.
NSArray* NSMenu::itemArray() const { return NSArray::arrayWithArray(mItems); }

NSMenuItem* NSMenu::itemAtIndex(NSInteger index) const {
  if (index < 0 || index >= numberOfItems())
    NSException::raise_format(NSRangeException, "menu item index %ld beyond %ld items"_ns, long(index), long(numberOfItems()));
  return static_cast<NSMenuItem*>(mItems->objectAtIndex(NSUInteger(index)));
}

void NSMenu::insertItem_atIndex(NSMenuItem* item, NSInteger index) {
  if (!item) return;
  // An index equal to the count is allowed and appends. In a menu of 3 items, 3 is valid and 4
  // raises.
  if (index < 0 || index > numberOfItems())
    NSException::raise_format(NSRangeException, "menu index %ld beyond %ld items"_ns, long(index), long(numberOfItems()));
  // An item has a single menu pointer, so it must be removed from its old menu before it joins
  // another. Both checks come before the array is touched.
  if (item->menu())
    NSException::raise_format(NSInvalidArgumentException, "the item %@ is in a menu already"_ns, item->title());
  mItems->insertObject_atIndex(item, NSUInteger(index));
  item->setMenu(this);
  AppKit::MenuDidChange(this);
}

void NSMenu::removeItemAtIndex(NSInteger index) {
  NSMenuItem* item = itemAtIndex(index);
  // The item is detached before the array lets go of it, because the array may hold its last
  // reference. itemAtIndex has already raised for a bad index.
  item->setMenu(nullptr);
  mItems->removeObjectAtIndex(NSUInteger(index));
  AppKit::MenuDidChange(this);
}

void NSMenu::addItem(NSMenuItem* item) { insertItem_atIndex(item, numberOfItems()); }

NSMenuItem* NSMenu::addItemWithTitle_action_keyEquivalent(NSString* title, SEL action, NSString* key) {
  return insertItemWithTitle_action_keyEquivalent_atIndex(title, action, key, numberOfItems());
}

NSMenuItem* NSMenu::insertItemWithTitle_action_keyEquivalent_atIndex(NSString* title, SEL action, NSString* key,
                                                                      NSInteger index) {
  NSMenuItem* item = NSMenuItem::alloc()->initWithTitle_action_keyEquivalent(title, action, key);
  insertItem_atIndex(item, index);
  // The array now holds the item, so the reference from alloc is given up. The returned pointer is
  // the menu's, and a caller that needs it after removal must retain it.
  item->release();
  return item;
}

// An item that is not in this menu is ignored, unlike a bad index, which raises.
void NSMenu::removeItem(NSMenuItem* item) {
  const NSInteger index = indexOfItem(item);
  if (index >= 0) removeItemAtIndex(index);
}

void NSMenu::removeAllItems() {
  while (numberOfItems() > 0) removeItemAtIndex(numberOfItems() - 1);
}

// Compares by identity, so an equal but separate item is not found.
NSInteger NSMenu::indexOfItem(NSMenuItem* item) const {
  for (NSInteger i = 0; i < numberOfItems(); ++i)
    if (mItems->objectAtIndex(NSUInteger(i)) == item) return i;
  return -1;
}

NSInteger NSMenu::indexOfItemWithTitle(NSString* title) const {
  for (NSInteger i = 0; i < numberOfItems(); ++i)
    if (itemAtIndex(i)->title()->isEqualToString(title)) return i;
  return -1;
}

NSMenuItem* NSMenu::itemWithTitle(NSString* title) const {
  const NSInteger index = indexOfItemWithTitle(title);
  return index >= 0 ? itemAtIndex(index) : nil;
}

// The enabled state is not consulted here. An item without an action does nothing.
void NSMenu::performActionForItemAtIndex(NSInteger index) {
  NSMenuItem* item = itemAtIndex(index);
  if (item->action()) NSApplication::sharedApplication()->sendAction_to_from(item->action(), item->target(), item);
}

// Works out whether the item can be used now, from the most decisive test down. With autoenabling
// off the stored flag decides. Otherwise an item with a submenu is usable, one without an action
// or a receiver is not, and the receiver's validateMenuItem: has the last word if it implements
// it. An item whose action nothing handles is therefore disabled.
bool NSMenu::validateItem(NSMenuItem* item) {
  if (item->isSeparatorItem()) return false;
  if (!mAutoenablesItems) return item->isEnabled();
  if (item->hasSubmenu()) return true;
  if (!item->action()) return false;
  id receiver = NSApplication::sharedApplication()->targetForAction_to_from(item->action(), item->target(), item);
  if (!receiver) return false;
  if (!receiver->respondsToSelector("validateMenuItem:"_sel)) return true;
  id answer = receiver->performSelector_withObject("validateMenuItem:"_sel, item);
  // A nil answer counts as no.
  return answer && NS::UnboxBool(answer);
}

void NSMenu::update() {
  // With autoenabling off the flags belong to whoever set them and must not be overwritten.
  if (!mAutoenablesItems) return;
  // Hold the items: a validation may change the menu.
  NS::Ref<NSArray> items(itemArray());
  for (id object : *items.get()) {
    auto* item = static_cast<NSMenuItem*>(object);
    // Covers this menu's own items only; a submenu is updated by its own call.
    item->setEnabled(validateItem(item));
  }
}

BOOL NSMenu::performKeyEquivalent(NSEvent* event) {
  if (!event || event->type() != NSEventTypeKeyDown) return NO;
  // Holds a copy of the list, because validation and actions run code that may change the menu.
  NS::Ref<NSArray> items(itemArray());
  for (id object : *items.get()) {
    auto* item = static_cast<NSMenuItem*>(object);
    if (NSMenu* submenu = item->submenu()) {
      // A NO from the submenu lets the search go on with the next item. An item with a submenu is
      // never matched by its own key.
      if (submenu->performKeyEquivalent(event)) return YES;
      continue;
    }
    if (!item->matchesKeyEquivalent(event)) continue;
    // Validates afresh instead of reading the stored flag, which may be out of date if the menu
    // has not been updated.
    if (!validateItem(item)) return NO;  // a disabled item leaves the key to the window
    if (item->action())
      NSApplication::sharedApplication()->sendAction_to_from(item->action(), item->target(), item);
    // The key counts as handled even when a usable item has no action.
    return YES;
  }
  return NO;
}

namespace AppKit {
namespace {

// A row that fails this test can be clicked without closing the menu in the headless loop.
bool Choosable(NSMenuItem* item) { return !item->isSeparatorItem() && item->isEnabled() && !item->hasSubmenu(); }

// The headless column of a pop-up menu, in screen coordinates.
struct PopUpColumn {
  NSPoint topLeft;  // of the positioned row
  CGFloat width;
  NSInteger positioned, count;

  // The row under the point, -1 outside the column.
  NSInteger RowAt(NSPoint p) const {
    if (p.x < topLeft.x || p.x >= topLeft.x + width) return -1;
    // Screen y grows upward, so rows are counted down from the top of the positioned row. With row
    // 2 positioned, half a row below that top is row 2, and half a row above gives -0.5, which
    // floor takes to -1 and so row 1. Truncation would wrongly answer row 2.
    const NSInteger row = positioned + NSInteger(std::floor((topLeft.y - p.y) / kPopUpMenuRowHeight));
    return row >= 0 && row < count ? row : -1;
  }
};

// An event without a window is taken to carry screen coordinates already.
NSPoint ScreenLocationOf(NSEvent* event) {
  NSWindow* window = event->window();
  return window ? window->convertBaseToScreen(event->locationInWindow()) : event->locationInWindow();
}

}  // namespace

NSMenuItem* TrackPopUpMenu(NSMenu* menu, NSMenuItem* positioned, NSPoint screenLocation, CGFloat minimumWidth,
                           NSEvent* openingEvent) {
  if (!menu || menu->numberOfItems() == 0) return nil;
  NS::Ref<NSMenu> kept(menu);  // an action elsewhere may let go of it while it is open
  NSInteger at = positioned ? menu->indexOfItem(positioned) : 0;
  // A positioned item that is not in this menu falls back to the first row.
  if (at < 0) at = 0;
  NSApplication* app = NSApplication::sharedApplication();
  static NSInteger sSerial = 0;
  // Each opening gets its own number, so a late close event from an earlier menu is not taken for
  // this one's.
  const NSInteger serial = ++sSerial;
  const BOOL shown = CurrentDisplayBackend()->PopUpMenu(menu, at, screenLocation, minimumWidth, serial);
  // The row count is fixed at opening, so chosen checks the row again against the menu as it is by
  // then.
  const PopUpColumn column{screenLocation, std::max<CGFloat>(minimumWidth, 100), at, menu->numberOfItems()};
  const NSInteger pressRow = openingEvent ? column.RowAt(ScreenLocationOf(openingEvent)) : -1;
  // When a mouse press opened the menu, its release is still to come and needs separate treatment
  // below. Any other opening starts as already released.
  bool released = !openingEvent || openingEvent->type() != NSEventTypeLeftMouseDown;
  auto chosen = [&](NSInteger row) -> NSMenuItem* {
    if (row < 0 || row >= menu->numberOfItems()) return nil;
    NSMenuItem* item = menu->itemAtIndex(row);
    return Choosable(item) ? item : nil;
  };
  // If the display shows the menu, it does the tracking and only its closing event is awaited.
  // Otherwise this loop reads the mouse and keys itself.
  const NSEventMask mask = shown ? NSEventMaskApplicationDefined
                                 : NSEventMaskLeftMouseDown | NSEventMaskLeftMouseUp | NSEventMaskRightMouseDown |
                                       NSEventMaskOtherMouseDown | NSEventMaskKeyDown;
  for (;;) {
    NSEvent* event =
        app->nextEventMatchingMask_untilDate_inMode_dequeue(mask, NSDate::distantFuture(), NSEventTrackingRunLoopMode, YES);
    if (!event) continue;
    switch (event->type()) {
      case NSEventTypeApplicationDefined:
        // The display's menu may be older than a change of the model's: only a choice still there counts.
        if (shown && event->subtype() == kPopUpMenuClosedSubtype && event->data2() == serial) return chosen(event->data1());
        break;
      case NSEventTypeLeftMouseUp: {
        const NSInteger row = column.RowAt(ScreenLocationOf(event));
        // Only the release of the opening press takes this path. Pressed on row 0 and released on
        // row 2, it chooses row 2; released on row 0, it leaves the menu open for a second click;
        // dragged off the column, it closes the menu.
        if (!released) {
          released = true;
          if (row == pressRow) break;  // a click on the button: the menu stays open
          if (row < 0) return nil;
        }
        // A release on a separator, a disabled item or an item with a submenu chooses nothing and
        // tracking goes on.
        if (NSMenuItem* item = chosen(row)) return item;
        break;
      }
      case NSEventTypeLeftMouseDown:
      case NSEventTypeRightMouseDown:
      case NSEventTypeOtherMouseDown:
        // A press outside dismisses the menu, while one inside waits for its release to choose.
        if (column.RowAt(ScreenLocationOf(event)) < 0) return nil;
        break;
      case NSEventTypeKeyDown: {
        NSString* key = event->charactersIgnoringModifiers();
        // Escape cancels; other keys are taken from the queue and dropped while the menu is open.
        if (key && key->length() == 1 && key->characterAtIndex(0) == NSEscapeCharacter) return nil;
        break;
      }
      default:
        break;
    }
  }
}

// Climbs the supermenu links, so a change deep in a submenu still reaches the main menu. A
// detached menu, or one changed before the application object exists, alerts nobody.
void MenuDidChange(NSMenu* menu) {
  NSMenu* root = menu;
  while (root && root->supermenu()) root = root->supermenu();
  if (NSApp && root && NSApp->mainMenu() == root) CurrentDisplayBackend()->MainMenuChanged();
}
}  // namespace AppKit

/*
 * Treats a menu as a set of exclusive choices: one item is on, and its title serves as the menu's
 * string value. Setting that value finds the item by title, moves the mark and then performs the
 * item's action; reading it falls back to the first item. The pop-up button functions forward to
 * the button's menu. Helpers for removing runs of items and for replacing text stand beside these.
 */
#include "NSMenu_mutex.h"

#include <CoreX/CoreMachDebugLog.h>

#include <algorithm>

bool import_mutex_NSMenu() { return true; }

void NSMenu_RemoveItemsFromIndex(NSMenu* menu, NSInteger index) {
  if (!menu || index < 0) return;
  // The count is fixed before the loop, and each removal moves the next item into the same index.
  // With 5 items and index 2, three removals at 2 leave items 0 and 1. An index past the end gives
  // a count of zero or less, so nothing happens.
  for (NSInteger n = menu->numberOfItems() - index; n > 0; --n) menu->removeItemAtIndex(index);
}

void NSMenu_RemoveItemsFromIndexToIndex(NSMenu* menu, NSInteger first, NSInteger end) {
  if (!menu || first < 0 || first >= end || first >= menu->numberOfItems()) return;
  // The end is exclusive and is cut to the item count. With 5 items, 1 to 3 removes items 1 and 2,
  // and 1 to 9 removes the last four.
  for (NSInteger n = std::min(end, menu->numberOfItems()) - first; n > 0; --n) menu->removeItemAtIndex(first);
}

namespace NSMenuItem_mutex_NSMenu {

void selectExclusive(NSMenuItem* item) {
  if (item && item->menu()) NSMenu_mutex_NSMenu::selectExclusive(item->menu(), item);
}

void performAction(NSMenuItem* item, id object) {
  static const char* const kFunction = "-[NSMenuItem(mutex_NSMenu) performAction:]";
  static const char* const kFile = "sdk/CocoaX/UICocoaMenus/NSMenuItem(mutex_NSMenu)";
  // A target is required here. AppKit would send an action without a target along the responder
  // chain, but this function logs it and sends nothing.
  if (!item->target()) {
    _CoreMachDebugVerifyBody(kFunction, kFile, 18, "[self target]");
    return;
  }
  if (!item->action()) {
    _CoreMachDebugVerifyBody(kFunction, kFile, 18, " code : [self action]");
    return;
  }
  // Blocks the calling thread until the main thread has run the action; on the main thread itself
  // it runs at once. A caller must not hold anything the main thread is waiting for.
  item->target()->performSelectorOnMainThread_withObject_waitUntilDone(item->action(), object, YES);
}

}  // namespace NSMenuItem_mutex_NSMenu

namespace NSMenu_mutex_NSMenu {

void setNoneSelected(NSMenu* menu) {
  // The menu must not be nil here, nor in selectExclusive, which calls this first.
  for (NSInteger i = 0; i < menu->numberOfItems(); ++i) menu->itemAtIndex(i)->setState(NSControlStateValueOff);
}

void selectExclusive(NSMenu* menu, NSMenuItem* item) {
  // All marks are cleared before the one is set, so the chosen item ends up on even if it was on
  // already. A nil item leaves the menu with nothing selected.
  setNoneSelected(menu);
  if (item) item->setState(NSControlStateValueOn);
}

NSMenuItem* exclusiveSelection(NSMenu* menu) {
  if (!menu || menu->numberOfItems() == 0) return nil;
  for (NSInteger i = 0; i < menu->numberOfItems(); ++i)
    if (menu->itemAtIndex(i)->state() == NSControlStateValueOn) return menu->itemAtIndex(i);
  // With no item on, the first one stands in, so after setNoneSelected the string value is the
  // first title and not nil. An item in the mixed state does not count as on.
  return menu->itemAtIndex(0);
}

void selectExclusiveTitle_performAction(NSMenu* menu, NSString* title, BOOL perform) {
  if (!menu || !title) return;
  for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
    NSMenuItem* item = menu->itemAtIndex(i);
    // Titles must match exactly, and the first match wins when several items share one. Without a
    // match the selection stays and no action is sent.
    if (!item->title()->isEqualToString(title)) continue;
    // The mark moves before the action, so a target that asks for the selection gets the new item.
    selectExclusive(menu, item);
    if (perform) NSMenuItem_mutex_NSMenu::performAction(item, item);
    return;
  }
}

void selectExclusiveTitle(NSMenu* menu, NSString* title) { selectExclusiveTitle_performAction(menu, title, YES); }

NSString* stringParamValue(NSMenu* menu) {
  NSMenuItem* item = exclusiveSelection(menu);
  return item ? item->title() : nil;
}

// Setting the value also performs the item's action, even when that item was already selected.
void setStringParamValue(NSMenu* menu, NSString* title) { selectExclusiveTitle(menu, title); }

}  // namespace NSMenu_mutex_NSMenu

namespace NSPopUpButton_mutex_NSMenu {
// A button without a menu passes nil, which the menu functions called here answer with nil or
// ignore.
NSMenuItem* exclusiveSelection(NSPopUpButton* button) { return NSMenu_mutex_NSMenu::exclusiveSelection(button->menu()); }
NSString* stringParamValue(NSPopUpButton* button) { return NSMenu_mutex_NSMenu::stringParamValue(button->menu()); }
void setStringParamValue(NSPopUpButton* button, NSString* title) {
  NSMenu_mutex_NSMenu::setStringParamValue(button->menu(), title);
}
}  // namespace NSPopUpButton_mutex_NSMenu

namespace NSMutableString_FindReplace {
NSUInteger localStringFind_replace(NSMutableString* string, NSString* find, NSString* replacement) {
  if (!string || !find || find->length() == 0) return 0;
  // A nil replacement deletes the found text. The search is literal, covers the whole string and
  // answers the number of replacements.
  return string->replaceOccurrencesOfString_withString_options_range(find, replacement ? replacement : ""_ns,
                                                                     NSLiteralSearch, NSMakeRange(0, string->length()));
}
}  // namespace NSMutableString_FindReplace

namespace {
// Takes and ignores a sender, so that setNoneSelected: can serve as an action method.
void SetNoneSelectedAction(NSMenu* menu, id) { NSMenu_mutex_NSMenu::setNoneSelected(menu); }
}  // namespace

NS_DEFINE_CATEGORY(NSMenuItem, mutex_NSMenu, c) {
  c.method("selectExclusive", &NSMenuItem_mutex_NSMenu::selectExclusive);
  c.method("performAction:", &NSMenuItem_mutex_NSMenu::performAction);
}

NS_DEFINE_CATEGORY(NSMenu, mutex_NSMenu, c) {
  c.method("selectExclusive:", &NSMenu_mutex_NSMenu::selectExclusive);
  c.method("setNoneSelected", &NSMenu_mutex_NSMenu::setNoneSelected);
  c.method("setNoneSelected:", &SetNoneSelectedAction);
  c.method("exclusiveSelection", &NSMenu_mutex_NSMenu::exclusiveSelection);
  c.method("stringParamValue", &NSMenu_mutex_NSMenu::stringParamValue);
  c.method("setStringParamValue:", &NSMenu_mutex_NSMenu::setStringParamValue);
}

NS_DEFINE_CATEGORY(NSPopUpButton, mutex_NSMenu, c) {
  c.method("exclusiveSelection", &NSPopUpButton_mutex_NSMenu::exclusiveSelection);
  c.method("stringParamValue", &NSPopUpButton_mutex_NSMenu::stringParamValue);
  c.method("setStringParamValue:", &NSPopUpButton_mutex_NSMenu::setStringParamValue);
}

// Menu helpers: removing runs of items, and radio-style exclusive selection in a menu or a pop-up button,
// whose selected title is the control's string parameter value.
#pragma once

#include <AppKit/AppKit.h>

bool import_mutex_NSMenu();

// Every item from the index to the end; nothing when the index is at or past the end.
void NSMenu_RemoveItemsFromIndex(NSMenu* menu, NSInteger index);
// The items from `first` up to, not including, `end` (stopping at the end of the menu); nothing when first is
// not below end or not below the item count.
void NSMenu_RemoveItemsFromIndexToIndex(NSMenu* menu, NSInteger first, NSInteger end);

namespace NSMenuItem_mutex_NSMenu {
void selectExclusive(NSMenuItem* item);
// Sends the item's action to its target with the object on the main thread and waits for it.
void performAction(NSMenuItem* item, id object);
}  // namespace NSMenuItem_mutex_NSMenu

namespace NSMenu_mutex_NSMenu {
void selectExclusive(NSMenu* menu, NSMenuItem* item);
void setNoneSelected(NSMenu* menu);
// The first item that is on; the first item when none is (nil only for an empty menu).
NSMenuItem* exclusiveSelection(NSMenu* menu);
// The first item titled exactly so becomes the only one on, and with `perform` its action runs with the item;
// an unknown title changes nothing.
void selectExclusiveTitle_performAction(NSMenu* menu, NSString* title, BOOL perform);
void selectExclusiveTitle(NSMenu* menu, NSString* title);
NSString* stringParamValue(NSMenu* menu);
void setStringParamValue(NSMenu* menu, NSString* title);
}  // namespace NSMenu_mutex_NSMenu

namespace NSPopUpButton_mutex_NSMenu {
NSMenuItem* exclusiveSelection(NSPopUpButton* button);
NSString* stringParamValue(NSPopUpButton* button);
void setStringParamValue(NSPopUpButton* button, NSString* title);
}  // namespace NSPopUpButton_mutex_NSMenu

namespace NSMutableString_FindReplace {
// Replaces every literal occurrence; answers how many.
NSUInteger localStringFind_replace(NSMutableString* string, NSString* find, NSString* replacement);
}

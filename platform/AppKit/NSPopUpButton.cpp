/*
 * Draws the button, and on a press tracks its menu and turns the choice into a selection and an
 * action. The selection has no field of its own: it lives in the on and off states of the menu's
 * items, which selectedItem and indexOfSelectedItem scan at each call. A press runs from mouseDown
 * through the menu tracking to selectItemAtIndex, then to the action.
 */
#include "NSPopUpButton.h"

#include "NSApplication.h"
#include "NSColor.h"
#include "NSFont.h"
#include "NSGraphicsContext.h"
#include "NSStringDrawing.h"
#include "NSWindow.h"

NS_DEFINE_CLASS(NSPopUpButton, c) {
  c.property("menu", &NSPopUpButton::menu, &NSPopUpButton::setMenu);
  c.method("selectItemAtIndex:", &NSPopUpButton::selectItemAtIndex);
  c.method("indexOfSelectedItem", &NSPopUpButton::indexOfSelectedItem);
}

NSPopUpButton::~NSPopUpButton() {
  if (mMenu) mMenu->release();
}

id NSPopUpButton::initWithFrame(NSRect frame) {
  if (!NSControl::initWithFrame(frame)) return nil;
  // setMenu takes its own reference, so the one that came with new_ is given back here.
  NSMenu* menu = NSMenu::new_();
  setMenu(menu);
  menu->release();
  return this;
}

void NSPopUpButton::setMenu(NSMenu* menu) {
  // Retaining first keeps the menu alive when the same one is set again; releasing first could
  // free it. The states of the new menu's items decide what is selected.
  if (menu) menu->retain();
  if (mMenu) mMenu->release();
  mMenu = menu;
  setNeedsDisplay(YES);
}

void NSPopUpButton::addItemWithTitle(NSString* title) {
  if (mMenu) mMenu->addItemWithTitle_action_keyEquivalent(title, nullptr, ""_ns);
}

NSMenuItem* NSPopUpButton::selectedItem() const {
  for (NSInteger i = 0; i < numberOfItems(); ++i)
    if (itemAtIndex(i)->state() == NSControlStateValueOn) return itemAtIndex(i);
  return nil;
}

NSString* NSPopUpButton::titleOfSelectedItem() const {
  NSMenuItem* item = selectedItem();
  return item ? item->title() : nil;
}

NSInteger NSPopUpButton::indexOfSelectedItem() const {
  for (NSInteger i = 0; i < numberOfItems(); ++i)
    if (itemAtIndex(i)->state() == NSControlStateValueOn) return i;
  return -1;
}

// Writes the state of every item, so at most one ends up on. An index that matches none, such as
// -1, clears the selection, and the button is then drawn without a title.
void NSPopUpButton::selectItemAtIndex(NSInteger index) {
  for (NSInteger i = 0; i < numberOfItems(); ++i)
    itemAtIndex(i)->setState(i == index ? NSControlStateValueOn : NSControlStateValueOff);
  setNeedsDisplay(YES);
}

void NSPopUpButton::drawRect(NSRect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  // Half a point inward puts the whole one-point stroke inside the bounds.
  const NSRect b = NSInsetRect(bounds(), 0.5, 0.5);
  CGContextSetRGBFillColor(c, 0.97, 0.97, 0.97, 1);
  CGContextFillRect(c, b);
  CGContextSetRGBStrokeColor(c, 0.5, 0.5, 0.5, 1);
  CGContextSetLineWidth(c, 1);
  CGContextStrokeRect(c, b);
  // The arrows that tell a pop-up from a push button.
  const CGFloat ax = NSMaxX(b) - 12, ay = NSMidY(b);
  CGContextSetRGBFillColor(c, 0.25, 0.25, 0.25, 1);
  // For dir 1 the base lies at ay + 2 and the tip at ay + 6; dir -1 mirrors that below the middle.
  for (const CGFloat dir : {1.0, -1.0}) {
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, ax - 4, ay + dir * 2);
    CGContextAddLineToPoint(c, ax + 4, ay + dir * 2);
    CGContextAddLineToPoint(c, ax, ay + dir * 6);
    CGContextClosePath(c);
    CGContextFillPath(c);
  }
  if (NSString* title = titleOfSelectedItem()) {
    NSDictionary* attributes = NSDictionary::dictionaryWithObjectsAndKeys(
        {{NSFont::systemFontOfSize(12), NSFontAttributeName}, {NSColor::blackColor(), NSForegroundColorAttributeName}});
    const NSSize s = NSString_NSStringDrawing::sizeWithAttributes(title, attributes);
    NSString_NSStringDrawing::drawAtPoint_withAttributes(title, NSMakePoint(NSMinX(b) + 6, NSMidY(b) - s.height / 2),
                                                         attributes);
  }
}

void NSPopUpButton::mouseDown(NSEvent* event) {
  NSWindow* window = this->window();
  if (!isEnabled() || !mMenu || numberOfItems() == 0 || !window) return;
  NS::Ref<NSPopUpButton> kept(this);  // the action may take the button out of its window
  const NSRect frame = window->convertRectToScreen(convertRect_toView(bounds(), nil));
  // The selected item's row lies over the button's middle.
  const NSPoint at = NSMakePoint(NSMinX(frame), NSMidY(frame) + AppKit::kPopUpMenuRowHeight / 2);
  NSMenuItem* chosen = AppKit::TrackPopUpMenu(mMenu, selectedItem(), at, NSWidth(frame), event);
  if (!chosen) return;
  NS::Ref<NSMenuItem> item(chosen);
  // Selecting comes before the action, so a handler that asks for indexOfSelectedItem gets the new
  // choice.
  selectItemAtIndex(mMenu->indexOfItem(chosen));
  // An item's own action is sent with the item as its sender, not the button.
  if (chosen->action()) NSApplication::sharedApplication()->sendAction_to_from(chosen->action(), chosen->target(), chosen);
  else sendAction_to(action(), target());
}

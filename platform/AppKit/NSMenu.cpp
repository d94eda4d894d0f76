#include "NSMenu.h"

#include "NSApplication.h"

NS_DEFINE_CLASS(NSMenuItem, c) {
  c.property("title", &NSMenuItem::title, &NSMenuItem::setTitle);
  c.property("target", &NSMenuItem::target, &NSMenuItem::setTarget);
  c.property("action", &NSMenuItem::action, &NSMenuItem::setAction);
  c.property("tag", &NSMenuItem::tag, &NSMenuItem::setTag);
  c.property("state", &NSMenuItem::state, &NSMenuItem::setState);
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
}

namespace {
NSString* CopyOrEmpty(NSString* s) { return s ? static_cast<NSString*>(s->copy()) : ""_ns->retain(); }
}  // namespace

NSMenuItem::~NSMenuItem() {
  if (mTitle) mTitle->release();
  if (mKeyEquivalent) mKeyEquivalent->release();
  if (mSubmenu) mSubmenu->release();
}

id NSMenuItem::init() { return initWithTitle_action_keyEquivalent(""_ns, nullptr, ""_ns); }

NSMenuItem* NSMenuItem::initWithTitle_action_keyEquivalent(NSString* title, SEL action, NSString* keyEquivalent) {
  setTitle(title);
  setKeyEquivalent(keyEquivalent);
  mAction = action;
  return this;
}

id NSMenuItem::initWithCoder(NSCoder* coder) {
  if (!initWithTitle_action_keyEquivalent(dynamic_cast<NSString*>(coder->decodeObjectForKey("title"_ns)), nullptr,
                                          dynamic_cast<NSString*>(coder->decodeObjectForKey("keyEquivalent"_ns))))
    return nil;
  if (coder->containsValueForKey("state"_ns)) mState = coder->decodeIntegerForKey("state"_ns);
  if (coder->containsValueForKey("tag"_ns)) mTag = coder->decodeIntegerForKey("tag"_ns);
  return this;
}

NSMenuItem* NSMenuItem::separatorItem() {
  NSMenuItem* item = new_();
  item->mSeparator = YES;
  item->mEnabled = NO;
  return item->autorelease();
}

void NSMenuItem::setTitle(NSString* title) {
  NSString* copy = CopyOrEmpty(title);
  if (mTitle) mTitle->release();
  mTitle = copy;
}

void NSMenuItem::setKeyEquivalent(NSString* key) {
  NSString* copy = CopyOrEmpty(key);
  if (mKeyEquivalent) mKeyEquivalent->release();
  mKeyEquivalent = copy;
}

void NSMenuItem::setSubmenu(NSMenu* submenu) {
  if (submenu) submenu->retain();
  if (mSubmenu) mSubmenu->release();
  mSubmenu = submenu;
}

NSMenu::~NSMenu() {
  removeAllItems();
  if (mItems) mItems->release();
  if (mTitle) mTitle->release();
}

id NSMenu::init() { return initWithTitle(""_ns); }

NSMenu* NSMenu::initWithTitle(NSString* title) {
  setTitle(title);
  if (!mItems) mItems = NSMutableArray::new_();
  return this;
}

void NSMenu::setTitle(NSString* title) {
  NSString* copy = CopyOrEmpty(title);
  if (mTitle) mTitle->release();
  mTitle = copy;
}

NSInteger NSMenu::numberOfItems() const { return mItems ? NSInteger(mItems->count()) : 0; }

NSArray* NSMenu::itemArray() const { return NSArray::arrayWithArray(mItems); }

NSMenuItem* NSMenu::itemAtIndex(NSInteger index) const {
  if (index < 0 || index >= numberOfItems())
    NSException::raise_format(NSRangeException, "menu item index %ld beyond %ld items"_ns, long(index), long(numberOfItems()));
  return static_cast<NSMenuItem*>(mItems->objectAtIndex(NSUInteger(index)));
}

void NSMenu::insertItem_atIndex(NSMenuItem* item, NSInteger index) {
  if (!item) return;
  if (index < 0 || index > numberOfItems())
    NSException::raise_format(NSRangeException, "menu index %ld beyond %ld items"_ns, long(index), long(numberOfItems()));
  if (item->menu())
    NSException::raise_format(NSInvalidArgumentException, "the item %@ is in a menu already"_ns, item->title());
  mItems->insertObject_atIndex(item, NSUInteger(index));
  item->setMenu(this);
}

void NSMenu::removeItemAtIndex(NSInteger index) {
  NSMenuItem* item = itemAtIndex(index);
  item->setMenu(nullptr);
  mItems->removeObjectAtIndex(NSUInteger(index));
}

void NSMenu::addItem(NSMenuItem* item) { insertItem_atIndex(item, numberOfItems()); }

NSMenuItem* NSMenu::addItemWithTitle_action_keyEquivalent(NSString* title, SEL action, NSString* key) {
  return insertItemWithTitle_action_keyEquivalent_atIndex(title, action, key, numberOfItems());
}

NSMenuItem* NSMenu::insertItemWithTitle_action_keyEquivalent_atIndex(NSString* title, SEL action, NSString* key,
                                                                      NSInteger index) {
  NSMenuItem* item = NSMenuItem::alloc()->initWithTitle_action_keyEquivalent(title, action, key);
  insertItem_atIndex(item, index);
  item->release();
  return item;
}

void NSMenu::removeItem(NSMenuItem* item) {
  const NSInteger index = indexOfItem(item);
  if (index >= 0) removeItemAtIndex(index);
}

void NSMenu::removeAllItems() {
  while (numberOfItems() > 0) removeItemAtIndex(numberOfItems() - 1);
}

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

void NSMenu::performActionForItemAtIndex(NSInteger index) {
  NSMenuItem* item = itemAtIndex(index);
  if (item->action()) NSApplication::sharedApplication()->sendAction_to_from(item->action(), item->target(), item);
}

/*
 * Rewrites a menu item's title once, while the item is being initialised, by putting values from
 * the main bundle in place of key names. Both initialisers pass through initWithCFBundleValues
 * after the superclass has set the title. A title assigned later is not rewritten.
 */
#include "NSMenuItemCFBundleInfo.h"

#include "NSMenu_mutex.h"

bool import_NSMenuItemCFBundleInfo() { return true; }

NS_DEFINE_CLASS(NSMenuItemCFBundleInfo, c) {
  c.method("initWithCFBundleValues", &NSMenuItemCFBundleInfo::initWithCFBundleValues);
}
NS_DEFINE_CLASS(NSCFBundleMenuItem, c) {}

namespace {
// Fetched once and kept for the life of the program (on first use: the bundle classes may not be ready
// while libraries load).
NSDictionary* BundleInfo() {
  // The static's initialiser runs once even with several threads. A missing dictionary is
  // remembered too, and titles then keep their tokens.
  static NSDictionary* const sBundleInfo = [] {
    NSDictionary* info = NSBundle::mainBundle() ? NSBundle::mainBundle()->infoDictionary() : nil;
    return info ? info->retain() : nullptr;
  }();
  return sBundleInfo;
}

NSString* Value(NSDictionary* info, const char* key) {
  // A value that is not a string is treated as missing.
  return info ? dynamic_cast<NSString*>(info->objectForKey(NSString::stringWithUTF8String(key))) : nil;
}
}  // namespace

// With the name "Draw" and the short version "2.1", "About CFBundleName CFBundleVersion" becomes
// "About Draw 2.1". The replacements run one after another on the same text, so a later step also
// searches what an earlier one inserted.
NSString* NSMenuItemCFBundleInfo_TitleWithBundleValues(NSString* title, NSDictionary* info) {
  if (!title) return nil;
  NSMutableString* text = static_cast<NSMutableString*>(title->mutableCopy());
  // "CFBundleName" first: it is no part of the other two tokens.
  if (NSString* name = Value(info, "CFBundleName"))
    NSMutableString_FindReplace::localStringFind_replace(text, "CFBundleName"_ns, name);
  NSString* display = Value(info, "CFBundleDisplayName");
  if (!display) display = Value(info, "CFBundleName");
  if (display) NSMutableString_FindReplace::localStringFind_replace(text, "CFBundleDisplayName"_ns, display);
  if (NSString* version = Value(info, "CFBundleShortVersionString"))
    NSMutableString_FindReplace::localStringFind_replace(text, "CFBundleVersion"_ns, version);
  // mutableCopy gave this function ownership; autorelease passes the string to the caller without
  // a duty to release it.
  return text->autorelease();
}

NSMenuItem* NSMenuItemCFBundleInfo::initWithTitle_action_keyEquivalent(NSString* title, SEL action, NSString* key) {
  if (!NSMenuItem::initWithTitle_action_keyEquivalent(title, action, key)) return nil;
  return static_cast<NSMenuItem*>(initWithCFBundleValues());
}

id NSMenuItemCFBundleInfo::initWithCoder(NSCoder* coder) {
  if (!NSMenuItem::initWithCoder(coder)) return nil;
  return initWithCFBundleValues();
}

id NSMenuItemCFBundleInfo::initWithCFBundleValues() {
  if (title() && title()->length() > 0) setTitle(NSMenuItemCFBundleInfo_TitleWithBundleValues(title(), BundleInfo()));
  return this;
}

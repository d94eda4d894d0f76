// Menu items whose titles name the application: the tokens "CFBundleName", "CFBundleDisplayName" and
// "CFBundleVersion" in a title are replaced by the main bundle's name, display name (else its name) and
// short version string. A token whose value is missing stays as it is.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSMenuItemCFBundleInfo();

// The title with the tokens replaced from the information dictionary.
NSString* NSMenuItemCFBundleInfo_TitleWithBundleValues(NSString* title, NSDictionary* info);

class NSMenuItemCFBundleInfo : public NSMenuItem {
  NS_DECLARE_CLASS(NSMenuItemCFBundleInfo, NSMenuItem)

public:
  NSMenuItem* initWithTitle_action_keyEquivalent(NSString* title, SEL action, NSString* keyEquivalent) override;
  id initWithCoder(NSCoder* coder) override;
  // Rewrites the title from the main bundle's information dictionary; an item without a title is left alone.
  id initWithCFBundleValues();
};

class NSCFBundleMenuItem : public NSMenuItemCFBundleInfo {
  NS_DECLARE_CLASS(NSCFBundleMenuItem, NSMenuItemCFBundleInfo)
};

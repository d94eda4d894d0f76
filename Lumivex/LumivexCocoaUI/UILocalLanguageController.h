// UILocalLanguageController: the one table of interface texts. Every localisable text of the interface is
// bound to a key path on it; the answer is the selected language's text for that key path, else its US-English
// default (the texts registered by code at start-up and the texts the bound elements had in their nibs, the
// first per key path). Selecting a language replaces the language and makes every bound element read again.
//
// Key paths are texts, never code: only the properties in the controller's allow-list (its own settings) and,
// when harvesting a bound element's text, the text properties in the element allow-list are ever sent.
// A language is a dictionary of texts by key path; entries that are not text to text are dropped as it is
// selected, whatever its source (presets, the feed, the saved settings).
#pragma once

#include <CocoaX/CocoaFoundation/UNibSingleton.h>

#include <AppKit/AppKit.h>
#include <Foundation/NSLocale.h>

#include <string>

bool import_UILocalLanguageController();

extern NSString* const UILocalLanguageControllerWillChangeLanguage;  // "UILocalLanguageControllerWillChangeLanguage"
extern NSString* const UILocalLanguageControllerDidChangeLanguage;   // "UILocalLanguageControllerDidChangeLanguage"

// A code default: defining one (a static object) registers the key's US-English text before main.
class UILocalStringID {
public:
  UILocalStringID(const char* key, const char* usEnglish);
  const char* key() const { return mKey; }
  // The current localised text.
  NSString* stringValue() const;
  std::string utf8() const;

private:
  const char* mKey;
};

class UILocalLanguageController : public UNibSingleton {
  NS_DECLARE_CLASS(UILocalLanguageController, UNibSingleton)

public:
  static NSString* instanceKey(Class self);
  static UILocalLanguageController* language();
  static NSString* stringWithID(NSString* keyPath);
  static NSString* stringWithID_defaultValue(NSString* keyPath, NSString* text);
  static BOOL registerDefaultValue_forStringWithID(NSString* text, NSString* keyPath);
  static NSSet* persistentObjectKeyPaths();

  ~UILocalLanguageController() override;
  void initOnceInstance() override;

  NSDictionary* current() const;
  void setCurrent(NSDictionary* language);
  NSMutableSet* requestedKeyPaths() const { return mRequested; }
  NSMutableDictionary* nibDefaults() const { return mNibDefaults; }
  NSDictionary* persistentSettings() const { return current(); }
  void setPersistentSettings(id settings);
  NSString* currentLocaleID() const;

  // Registered as "valueForKeyPath:", so that every key path sent to the controller comes here.
  id valueForKeyPath(NSString* keyPath);
  id valueForKey(NSString* key) override;
  id valueForUndefinedKey(NSString* key) override;
  // Registered as "willAddObserver:forKeyPath:": a binding's element gives its text as the default.
  void willAddObserver_forKeyPath(NSObject* observer, NSString* keyPath);

  BOOL recordKeyPath_defaultObjectValue(NSString* keyPath, id value);
  // NO when the element does not answer the selector or answers no text (nil or an empty string).
  BOOL recordUIElementObject_keyPath_withSelector(id element, NSString* keyPath, SEL selector);
  BOOL recordUIElementObject_keyPath(id element, NSString* keyPath);
  SEL selectorFromKeyPath(NSString* keyPath) const;
  NSString* rootKeyForKeyPath(NSString* keyPath) const;
  NSSet* rootKeysForAllKeyPaths(id keyPaths) const;
  void willChangeValuesForAllRootKeys(NSSet* keys);
  void didChangeValuesForAllRootKeys(NSSet* keys);
  void willChangeValuesForAllKeyPaths(NSSet* keyPaths);
  void didChangeValuesForAllKeyPaths(NSSet* keyPaths);

  // Bookmark target.
  BOOL setSettingsDictionary(NSDictionary* language);
  NSDictionary* currentSettingsDictionary(BOOL flag) const { return current(); }
  NSString* currentSettingsDictionaryName() const;

  NSDictionary* defaultsDictionaryForUSEnglishLocalization() const;
  NSString* defaultsForUSEnglishLocalization() const;
  void actionResetLanguageToDefaultUSEnglishLocalization_(id sender);
  NSString* valueForKeyPathInSelectedUserLocalization(NSString* keyPath) const;
  NSString* defaultValueForKeyPathInUSEnglishLocale(NSString* keyPath) const;
  NSString* defaultValueForKeyPathInCurrentLocale(NSString* keyPath) const { return nil; }
  id respondsToKeyPathSelectorOrNil(NSString* keyPath);

  // Whether a key path names one of the controller's own properties, answered as such.
  static bool IsOwnProperty(NSString* keyPath);
  // Whether a key path's last component names a text property of interface elements.
  static bool IsElementTextProperty(NSString* name);
  // The language with only text-to-text entries (nil for nil); what is dropped is logged.
  static NSDictionary* CheckedLanguage(id language);

private:
  NSDictionary* mCurrent = nullptr;
  NSMutableSet* mRequested = nullptr;
  NSMutableDictionary* mNibDefaults = nullptr;
};

// NSTableColumn(UILocalLanguageController): the header's title as a bindable text.
namespace NSTableColumn_UILocalLanguageController {
NSString* headerTitle(NSTableColumn* column);
void setHeaderTitle(NSTableColumn* column, NSString* title);
}  // namespace NSTableColumn_UILocalLanguageController

// A menu item whose localised title also titles its submenu. The menu it is an item of keeps its own title:
// that title is another element's text.
class UILocalLanguageNSMenuItem : public NSMenuItem {
  NS_DECLARE_CLASS(UILocalLanguageNSMenuItem, NSMenuItem)

public:
  void setTitle(NSString* title) override;
};

// A segmented control whose segment labels are bound by key paths ending in "segment.<n>.label".
class UILocalLanguageNSSegmentedControl : public NSSegmentedControl {
  NS_DECLARE_CLASS(UILocalLanguageNSSegmentedControl, NSSegmentedControl)

public:
  ~UILocalLanguageNSSegmentedControl() override;
  id initWithCoder(NSCoder* coder) override;
  NSMutableDictionary* defaultLanguage();
  void setDefaultLanguage(NSMutableDictionary* language);

  NSInteger isLocalizedSegmentLabelWithKeyPath(NSString* keyPath) const;
  // Registered as "setValue:forKeyPath:" and "valueForKeyPath:".
  void setValue_forKeyPath(id value, NSString* keyPath);
  void setValue_forKey(id value, NSString* key) override;
  id valueForKeyPath(NSString* keyPath);
  void setSegmentNumber_defaultLabel_localizedDefaultLabel_forKeyPath(NSInteger segment, NSString* label,
                                                                      NSString* localized, NSString* keyPath);
  void setSegmentNumber_localizedLabel_forKeyPath(NSInteger segment, NSString* label, NSString* keyPath);
  void languageSettingsChangedRefreshSegmentLabels_(NSNotification* notification);
  void setValue_forUndefinedKey(id value, NSString* key) override {}
  void awakeFromNib() override;

private:
  NSMutableDictionary* mDefaultLanguage = nullptr;
  bool mObserving = false;
};

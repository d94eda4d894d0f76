/*
 * Answers interface texts by key path and tells bound elements when the language changes. Defaults
 * gather in one dictionary, first from the static string IDs and then from elements as they are
 * bound; the selected language is a separate dictionary that is looked up first. A change
 * announces the affected root keys, swaps the language, then announces again, with a notification
 * at both ends. Segmented controls cannot bind their labels directly, so they translate segment
 * key paths themselves and refresh on the second notification. One lock on the controller guards
 * the defaults and the set of requested key paths.
 */
#include "UILocalLanguageController.h"

#include "UILocalizationScript.h"

#include <CocoaX/CocoaFoundation/UPersistentObjectsController.h>
#include <CocoaX/UIParamMapping/NSUIBookmarksTarget.h>
#include <Foundation/NSPropertySetters.h>

#include <cstring>
#include <map>
#include <mutex>

bool import_UILocalLanguageController() { return true; }

NSString* const UILocalLanguageControllerWillChangeLanguage = "UILocalLanguageControllerWillChangeLanguage"_ns;
NSString* const UILocalLanguageControllerDidChangeLanguage = "UILocalLanguageControllerDidChangeLanguage"_ns;

namespace {

// sUILocalStringDefaults: key to US-English text, filled by the static UILocalStringIDs before main.
std::map<std::string, std::string>& sUILocalStringDefaults() {
  // Built on first use, because static UILocalStringIDs in other source files may run before this
  // one's statics. It is never deleted, so it also stays valid during static destruction.
  static auto* defaults = new std::map<std::string, std::string>;
  return *defaults;
}

const UILocalStringID sEnglishUSName("app.string.localization.usenglish", "English (US)");

}  // namespace

// The key pointer is kept, not copied, so it has to outlive the object, as a string literal does.
// If two IDs share a key, the one constructed last sets the text. The controller copies the table
// once, in initOnceInstance; an ID constructed after that adds nothing to its defaults.
UILocalStringID::UILocalStringID(const char* key, const char* usEnglish) : mKey(key) {
  sUILocalStringDefaults()[key] = usEnglish;
}

NSString* UILocalStringID::stringValue() const {
  return UILocalLanguageController::stringWithID(NSString::stringWithUTF8String(mKey));
}

std::string UILocalStringID::utf8() const {
  NSString* text = stringValue();
  // A key with neither a translation nor a default gives an empty string, never a null pointer to
  // std::string.
  return text ? text->UTF8String() : "";
}

// ---- UILocalLanguageController ----

NS_DEFINE_CLASS(UILocalLanguageController, c) {
  c.classMethod("instanceKey", &UILocalLanguageController::instanceKey);
  c.classMethod("persistentObjectKeyPaths", &UILocalLanguageController::persistentObjectKeyPaths);
  c.property("current", &UILocalLanguageController::current, &UILocalLanguageController::setCurrent);
  c.property("requestedKeyPaths", &UILocalLanguageController::requestedKeyPaths);
  c.property("nibDefaults", &UILocalLanguageController::nibDefaults);
  c.property("persistentSettings", &UILocalLanguageController::persistentSettings,
             &UILocalLanguageController::setPersistentSettings);
  c.property("currentLocaleID", &UILocalLanguageController::currentLocaleID);
  c.method("valueForKeyPath:", &UILocalLanguageController::valueForKeyPath);
  c.method("willAddObserver:forKeyPath:", &UILocalLanguageController::willAddObserver_forKeyPath);
  c.method("setSettingsDictionary:", &UILocalLanguageController::setSettingsDictionary);
  c.method("currentSettingsDictionary:", &UILocalLanguageController::currentSettingsDictionary);
  c.method("currentSettingsDictionaryName", &UILocalLanguageController::currentSettingsDictionaryName);
  c.method("defaultsDictionaryForUSEnglishLocalization",
           &UILocalLanguageController::defaultsDictionaryForUSEnglishLocalization);
  c.method("defaultsForUSEnglishLocalization", &UILocalLanguageController::defaultsForUSEnglishLocalization);
  c.method("actionResetLanguageToDefaultUSEnglishLocalization:",
           &UILocalLanguageController::actionResetLanguageToDefaultUSEnglishLocalization_);
}

NSString* UILocalLanguageController::instanceKey(Class) { return "UILocalLanguageController"_ns; }

namespace {

// A named function: clang 14 (the fuzz build's compiler) crashes trying a lambda in its place as a constant.
UILocalLanguageController* MakeLanguage() {
  auto* controller = dynamic_cast<UILocalLanguageController*>(UILocalLanguageController::alloc()->init());
  NSLog("UILocalLanguageControllerInit::%@\n"_ns, controller);
  return controller;
}

}  // namespace

UILocalLanguageController* UILocalLanguageController::language() {
  // C++ runs this initialiser once, even with several threads arriving. Nothing called from
  // MakeLanguage may come back through language(), since re-entering a static's initialiser while
  // it runs is undefined.
  static UILocalLanguageController* shared = MakeLanguage();
  return shared;
}

NSString* UILocalLanguageController::stringWithID(NSString* keyPath) {
  // The cast turns an answer that is no text into nil: "nibDefaults" names a dictionary and so
  // gives nil here.
  return dynamic_cast<NSString*>(language()->valueForKeyPath(keyPath));
}

NSString* UILocalLanguageController::stringWithID_defaultValue(NSString* keyPath, NSString* text) {
  // Recording comes first so that the lookup can find the text. An earlier default for the key
  // path stays, and a selected language still wins, so the answer may differ from the text passed
  // in.
  language()->recordKeyPath_defaultObjectValue(keyPath, text);
  return stringWithID(keyPath);
}

BOOL UILocalLanguageController::registerDefaultValue_forStringWithID(NSString* text, NSString* keyPath) {
  return language()->recordKeyPath_defaultObjectValue(keyPath, text);
}

NSSet* UILocalLanguageController::persistentObjectKeyPaths() { return NSSet::setWithObject("persistentSettings"_ns); }

UILocalLanguageController::~UILocalLanguageController() {
  if (mCurrent) mCurrent->release();
  if (mRequested) mRequested->release();
  if (mNibDefaults) mNibDefaults->release();
}

// The three containers must exist before the registration at the end, because restoring the saved
// language goes through setSettingsDictionary, which reads the current one. The code defaults go
// in before elements are harvested, so they win over a nib's text for the same key path.
void UILocalLanguageController::initOnceInstance() {
  mCurrent = NSDictionary::dictionary()->retain();
  mRequested = NSMutableSet::setWithCapacity(3)->retain();
  mNibDefaults = NSMutableDictionary::dictionary()->retain();
  for (const auto& [key, text] : sUILocalStringDefaults())
    mNibDefaults->setObject_forKey(NSString::fromUTF8(text), NSString::fromUTF8(key));
  // Made after launch, it still gets the saved language.
  UPersistentObjectsController::registerPersistentObject_restoreIfAlreadyLaunched(this, YES);
}

NSDictionary* UILocalLanguageController::current() const {
  return NS::GetAtomic(this, mCurrent);
}

// Swaps the dictionary without telling anyone. setSettingsDictionary is the way to change language
// with bound elements following.
void UILocalLanguageController::setCurrent(NSDictionary* language) {
  NS::SetCopiedAtomic(this, mCurrent, language);
}

void UILocalLanguageController::setPersistentSettings(id settings) {
  // Nil is let through on purpose: it selects no language, and the lookups fall back to the
  // defaults. Any other kind of object leaves the present language alone.
  if (settings && !dynamic_cast<NSDictionary*>(settings)) {
    NSLog("UILocalLanguageController: the saved language is no dictionary; ignored\n"_ns);
    return;
  }
  setSettingsDictionary(static_cast<NSDictionary*>(settings));
}

NSString* UILocalLanguageController::currentLocaleID() const {
  return NSLocale::autoupdatingCurrentLocale()->localeIdentifier();
}

// The whole key path has to match: "current" is an own property, while "current.title" is looked
// up as an ordinary text.
bool UILocalLanguageController::IsOwnProperty(NSString* keyPath) {
  static const char* const kOwn[] = {"persistentSettings",
                                     "current",
                                     "currentLocaleID",
                                     "requestedKeyPaths",
                                     "nibDefaults",
                                     "currentSettingsDictionaryName",
                                     "defaultsDictionaryForUSEnglishLocalization",
                                     "defaultsForUSEnglishLocalization"};
  if (!keyPath) return false;
  const char* text = keyPath->UTF8String();
  for (const char* own : kOwn)
    if (strcmp(text, own) == 0) return true;
  return false;
}

bool UILocalLanguageController::IsElementTextProperty(NSString* name) {
  static const char* const kText[] = {"title", "stringValue", "label", "headerTitle", "toolTip", "alternateTitle",
                                      "placeholderString"};
  if (!name) return false;
  const char* text = name->UTF8String();
  for (const char* property : kText)
    if (strcmp(text, property) == 0) return true;
  return false;
}

NSDictionary* UILocalLanguageController::CheckedLanguage(id language) {
  NSUInteger dropped = 0;
  NSDictionary* checked = UILocalizationScript::CheckedLanguage(language, &dropped);
  if (dropped) NSLog("UILocalLanguageController: %lu entries of the language are not texts; dropped\n"_ns,
                     static_cast<unsigned long>(dropped));
  return checked;
}

id UILocalLanguageController::respondsToKeyPathSelectorOrNil(NSString* keyPath) {
  // The allow-list is checked before the text becomes a selector; without it, a key path could
  // call any method of the controller that bears its name.
  if (!IsOwnProperty(keyPath)) return nil;
  return performSelector(sel_registerName(keyPath->UTF8String()));
}

// The full key path is one dictionary key and is not walked component by component, as key-value
// coding would do. For "app.string.localization.usenglish", a language without that entry gives
// the default "English (US)"; a key path unknown to both gives nil.
id UILocalLanguageController::valueForKeyPath(NSString* keyPath) {
  if (!keyPath) return nil;
  if (IsOwnProperty(keyPath)) return respondsToKeyPathSelectorOrNil(keyPath);
  NSString* usEnglish = defaultValueForKeyPathInUSEnglishLocale(keyPath);
  NSString* locale = defaultValueForKeyPathInCurrentLocale(keyPath);
  NSString* user = valueForKeyPathInSelectedUserLocalization(keyPath);
  // The locale lookup answers nil at present, so in effect the choice is between the selected
  // language and the US-English default.
  NSString* answer = user ? user : locale ? locale : usEnglish;
  try {
    NS::Synchronized lock(this);
    mRequested->addObject(keyPath);
  } catch (...) {
    // Recording is a courtesy; the answer stands.
  }
  return answer;
}

// A single key that is not an own property, such as the root of a longer key path, has no value of
// its own. It is noted as requested and answered with nil, without reaching the base class.
id UILocalLanguageController::valueForKey(NSString* key) {
  if (IsOwnProperty(key)) return UNibSingleton::valueForKey(key);
  if (key) {
    NS::Synchronized lock(this);
    mRequested->addObject(key);
  }
  return nil;
}

id UILocalLanguageController::valueForUndefinedKey(NSString* key) {
  NSLog("UILocalLanguageController::valueForUndefinedKey:%@\n"_ns, key);
  // Cocoa's own version raises an exception here; this one answers a text that shows the key, so a
  // wrong binding becomes visible instead.
  return NSString::stringWithFormat("valueForUndefinedKey:%@"_ns, key);
}

void UILocalLanguageController::willAddObserver_forKeyPath(NSObject* observer, NSString* keyPath) {
  try {
    // An observer that answers "object" is asked for the element behind it; others give nil and
    // are left alone.
    id element = observer && observer->respondsToSelector("object"_sel) ? observer->performSelector("object"_sel)
                                                                        : nil;
    if (element && keyPath && !IsOwnProperty(keyPath)) {
      // The attempts run in order and stop at the first YES: the property named by the key path's
      // last component, then the title, then the string value. Only when all three fail is the
      // missing default logged.
      if (!recordUIElementObject_keyPath(element, keyPath) &&
          !recordUIElementObject_keyPath_withSelector(element, keyPath, "title"_sel) &&
          !recordUIElementObject_keyPath_withSelector(element, keyPath, "stringValue"_sel))
        NSLog("addObserver:forKeyPath:%@ - UNABLE TO SET DEFAULT\n"_ns, keyPath);
    }
  } catch (const NS::Exception& e) {
    NSLog("NSException:%@\n"_ns, e.exception());
  }
}

// The first default for a key path stays. NO means either a missing argument or an existing entry,
// so it is not by itself an error. Check and insertion share one lock, so two threads cannot both
// find the place free.
BOOL UILocalLanguageController::recordKeyPath_defaultObjectValue(NSString* keyPath, id value) {
  if (!keyPath || !value) return NO;
  NS::Synchronized lock(this);
  if (mNibDefaults->objectForKey(keyPath)) return NO;
  mNibDefaults->setObject_forKey(value, keyPath);
  return YES;
}

BOOL UILocalLanguageController::recordUIElementObject_keyPath_withSelector(id element, NSString* keyPath,
                                                                           SEL selector) {
  if (!element || !selector || !element->respondsToSelector(selector)) return NO;
  // An element without a text of that kind (a segmented control's empty string value) gives no default:
  // recorded, it would hide the text the element registers itself (a segment's label).
  id text = element->performSelector(selector);
  auto* string = dynamic_cast<NSString*>(text);
  if (!text || (string && string->length() == 0)) return NO;
  // The result is ignored because an existing default is as good as a new one. YES tells
  // willAddObserver_forKeyPath that the element had a text and no further attempt is needed.
  recordKeyPath_defaultObjectValue(keyPath, text);
  return YES;
}

BOOL UILocalLanguageController::recordUIElementObject_keyPath(id element, NSString* keyPath) {
  SEL selector = selectorFromKeyPath(keyPath);
  if (!selector) return NO;
  NSString* name = NSString::stringWithUTF8String(sel_getName(selector));
  // Only text properties are sent to an element; a key path cannot make it run anything else.
  if (IsElementTextProperty(name) && element->respondsToSelector(selector))
    return recordUIElementObject_keyPath_withSelector(element, keyPath, selector);
  // This text only helps to identify the element in the log; it is not recorded here.
  id text = element->respondsToSelector("stringValue"_sel) ? element->performSelector("stringValue"_sel) : nil;
  NSLog("UILocalLanguageController:%@'%@' does not respond to selector %@\n"_ns, element->className(),
        text ? text : ""_ns, name);
  return NO;
}

// For "panel.open.title" this gives the selector "title"; an empty path or one ending in a dot
// gives null. Registering a name calls nothing, so the check against the text properties is left
// to the caller.
SEL UILocalLanguageController::selectorFromKeyPath(NSString* keyPath) const {
  if (!keyPath || keyPath->length() == 0) return nullptr;
  NSString* last = static_cast<NSString*>(keyPath->componentsSeparatedByString("."_ns)->lastObject());
  return last && last->length() ? sel_registerName(last->UTF8String()) : nullptr;
}

// The part before the first dot: "panel.open.title" gives "panel", and a path without dots gives
// itself.
NSString* UILocalLanguageController::rootKeyForKeyPath(NSString* keyPath) const {
  return static_cast<NSString*>(keyPath->componentsSeparatedByString("."_ns)->objectAtIndex(0));
}

// Observers are told by root key, and the set folds duplicates: "panel.open.title" and
// "panel.close.title" give one "panel". An argument that is neither set nor array gives an empty
// set.
NSSet* UILocalLanguageController::rootKeysForAllKeyPaths(id keyPaths) const {
  NSMutableSet* roots = NSMutableSet::set();
  if (auto* set = dynamic_cast<NSSet*>(keyPaths)) {
    for (id keyPath : *set) roots->addObject(rootKeyForKeyPath(static_cast<NSString*>(keyPath)));
  } else if (auto* array = dynamic_cast<NSArray*>(keyPaths)) {
    for (id keyPath : *array) roots->addObject(rootKeyForKeyPath(static_cast<NSString*>(keyPath)));
  }
  return roots;
}

void UILocalLanguageController::willChangeValuesForAllRootKeys(NSSet* keys) {
  for (id key : *keys) willChangeValueForKey(static_cast<NSString*>(key));
}

void UILocalLanguageController::didChangeValuesForAllRootKeys(NSSet* keys) {
  for (id key : *keys) didChangeValueForKey(static_cast<NSString*>(key));
}

// Key-value observing needs each willChange matched by a didChange for the same key, so this and
// didChangeValuesForAllKeyPaths must be given the same set, one before the swap and one after it.
void UILocalLanguageController::willChangeValuesForAllKeyPaths(NSSet* keyPaths) {
  willChangeValuesForAllRootKeys(rootKeysForAllKeyPaths(keyPaths));
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UILocalLanguageControllerWillChangeLanguage, this);
}

void UILocalLanguageController::didChangeValuesForAllKeyPaths(NSSet* keyPaths) {
  didChangeValuesForAllRootKeys(rootKeysForAllKeyPaths(keyPaths));
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UILocalLanguageControllerDidChangeLanguage, this);
}

BOOL UILocalLanguageController::setSettingsDictionary(NSDictionary* language) {
  NSDictionary* checked = CheckedLanguage(language);
  NSMutableSet* keyPaths = NSMutableSet::set();
  if (checked) keyPaths->addObjectsFromArray(checked->allKeys());
  // The old language's keys count too, since a text that the new one lacks falls back to its
  // default. With old keys "a.x" and "b.y" and new keys "a.x" and "c.z", the roots a, b and c are
  // announced. The old keys have to be read before setCurrent replaces them.
  if (NSDictionary* old = current()) keyPaths->addObjectsFromArray(old->allKeys());
  willChangeValuesForAllKeyPaths(keyPaths);
  setCurrent(checked);
  didChangeValuesForAllKeyPaths(keyPaths);
  return YES;
}

NSString* UILocalLanguageController::currentSettingsDictionaryName() const {
  return NSString::stringWithFormat("UI for %@"_ns, currentLocaleID());
}

NSDictionary* UILocalLanguageController::defaultsDictionaryForUSEnglishLocalization() const {
  NS::Synchronized lock(this);
  // The caller gets a copy taken under the lock, so defaults recorded later do not change it while
  // it is being read.
  return static_cast<NSDictionary*>(mNibDefaults->copy()->autorelease());
}

NSString* UILocalLanguageController::defaultsForUSEnglishLocalization() const {
  return NSObject_NSUIBookmarksTarget::scriptFromDictionary(defaultsDictionaryForUSEnglishLocalization());
}

void UILocalLanguageController::actionResetLanguageToDefaultUSEnglishLocalization_(id) {
  // The defaults become the selected language itself instead of clearing it, so persistentSettings
  // then holds these texts. Defaults recorded afterwards are still found by the fallback.
  setSettingsDictionary(defaultsDictionaryForUSEnglishLocalization());
}

NSString* UILocalLanguageController::valueForKeyPathInSelectedUserLocalization(NSString* keyPath) const {
  NSDictionary* language = current();
  // An entry that is no text counts as absent, so the lookup goes on to the default.
  return language ? dynamic_cast<NSString*>(language->objectForKey(keyPath)) : nil;
}

NSString* UILocalLanguageController::defaultValueForKeyPathInUSEnglishLocale(NSString* keyPath) const {
  NS::Synchronized lock(this);
  return mNibDefaults ? dynamic_cast<NSString*>(mNibDefaults->objectForKey(keyPath)) : nil;
}

// ---- NSTableColumn(UILocalLanguageController) ----

NS_DEFINE_CATEGORY(NSTableColumn, UILocalLanguageController, c) {
  c.property("headerTitle", &NSTableColumn_UILocalLanguageController::headerTitle,
             &NSTableColumn_UILocalLanguageController::setHeaderTitle);
}

NSString* NSTableColumn_UILocalLanguageController::headerTitle(NSTableColumn* column) {
  // The header cell is fetched by key, and a column without one reads as an empty title;
  // setHeaderTitle then does nothing.
  auto* header = dynamic_cast<NSCell*>(column->valueForKey("headerCell"_ns));
  NSString* title = header ? header->stringValue() : nil;
  return title ? title : ""_ns;
}

void NSTableColumn_UILocalLanguageController::setHeaderTitle(NSTableColumn* column, NSString* title) {
  if (auto* header = dynamic_cast<NSCell*>(column->valueForKey("headerCell"_ns)))
    header->setStringValue(title ? title : ""_ns);
}

// ---- UILocalLanguageNSMenuItem ----

NS_DEFINE_CLASS(UILocalLanguageNSMenuItem, c) {}

void UILocalLanguageNSMenuItem::setTitle(NSString* title) {
  NSMenuItem::setTitle(title);
  if (NSMenu* submenu = this->submenu()) submenu->setTitle(title);
}

// ---- UILocalLanguageNSSegmentedControl ----

NS_DEFINE_CLASS(UILocalLanguageNSSegmentedControl, c) {
  c.property("defaultLanguage", &UILocalLanguageNSSegmentedControl::defaultLanguage,
             &UILocalLanguageNSSegmentedControl::setDefaultLanguage);
  c.method("valueForKeyPath:", &UILocalLanguageNSSegmentedControl::valueForKeyPath);
  c.method("setValue:forKeyPath:", &UILocalLanguageNSSegmentedControl::setValue_forKeyPath);
  c.method("languageSettingsChangedRefreshSegmentLabels:",
           &UILocalLanguageNSSegmentedControl::languageSettingsChangedRefreshSegmentLabels_);
}

UILocalLanguageNSSegmentedControl::~UILocalLanguageNSSegmentedControl() {
  // The flag is set only once awakeFromNib has registered, so a control that never woke has
  // nothing to remove.
  if (mObserving) NSNotificationCenter::defaultCenter()->removeObserver(this);
  if (mDefaultLanguage) mDefaultLanguage->release();
}

id UILocalLanguageNSSegmentedControl::initWithCoder(NSCoder* coder) {
  if (!NSSegmentedControl::initWithCoder(coder)) return nil;
  setDefaultLanguage(NSMutableDictionary::dictionary());
  return this;
}

NSMutableDictionary* UILocalLanguageNSSegmentedControl::defaultLanguage() {
  // Made on demand, so callers in this class can use the result without a null check, even after
  // setDefaultLanguage was given nil.
  if (!mDefaultLanguage) mDefaultLanguage = NSMutableDictionary::dictionary()->retain();
  return mDefaultLanguage;
}

void UILocalLanguageNSSegmentedControl::setDefaultLanguage(NSMutableDictionary* language) {
  // Retaining before releasing keeps the dictionary alive when the same one is set again.
  if (language) language->retain();
  if (mDefaultLanguage) mDefaultLanguage->release();
  mDefaultLanguage = language;
}

// Gives the segment's index, or -1 for any other key path. With three segments,
// "panel.segment.2.label" gives 2 and "panel.segment.3.label" gives -1. The "segment." in the
// compared ending keeps 11 from being taken for 1.
NSInteger UILocalLanguageNSSegmentedControl::isLocalizedSegmentLabelWithKeyPath(NSString* keyPath) const {
  if (!keyPath) return -1;
  for (NSInteger i = 0; i < segmentCount(); ++i)
    if (keyPath->hasSuffix(NSString::stringWithFormat("segment.%d.label"_ns, int(i)))) return i;
  return -1;
}

void UILocalLanguageNSSegmentedControl::setValue_forKeyPath(id value, NSString* keyPath) {
  const NSInteger segment = isLocalizedSegmentLabelWithKeyPath(keyPath);
  if (segment < 0) {
    NSSegmentedControl::setValue_forKeyPath(value, keyPath);
    return;
  }
  auto* text = dynamic_cast<NSString*>(value);
  if (!text) return;
  // This has to come before the label is set: labelForSegment still gives the label from the nib
  // here, which becomes the US-English default. The other way round, a translated label would be
  // registered as the default.
  setSegmentNumber_defaultLabel_localizedDefaultLabel_forKeyPath(segment, labelForSegment(segment), text, keyPath);
  setSegmentNumber_localizedLabel_forKeyPath(segment, text, keyPath);
}

void UILocalLanguageNSSegmentedControl::setValue_forKey(id value, NSString* key) {
  // A binding named by a segment key path arrives here.
  if (isLocalizedSegmentLabelWithKeyPath(key) >= 0)
    setValue_forKeyPath(value, key);
  else
    NSSegmentedControl::setValue_forKey(value, key);
}

id UILocalLanguageNSSegmentedControl::valueForKeyPath(NSString* keyPath) {
  const NSInteger segment = isLocalizedSegmentLabelWithKeyPath(keyPath);
  if (segment < 0) return NSSegmentedControl::valueForKeyPath(keyPath);
  NSString* text = UILocalLanguageController::stringWithID(keyPath);
  // Without any text for the key path, the label now on the segment is the answer.
  return text ? text : labelForSegment(segment);
}

void UILocalLanguageNSSegmentedControl::setSegmentNumber_defaultLabel_localizedDefaultLabel_forKeyPath(
    NSInteger segment, NSString* label, NSString* localized, NSString* keyPath) {
  // Only the first value for a key path gets past here. By a later one the segment may already
  // show a translation, which must not be recorded as its default. The keys collected here are
  // also the list that a language change walks through.
  if (defaultLanguage()->objectForKey(keyPath)) return;
  defaultLanguage()->setObject_forKey(localized, keyPath);
  if (label) UILocalLanguageController::registerDefaultValue_forStringWithID(label, keyPath);
}

void UILocalLanguageNSSegmentedControl::setSegmentNumber_localizedLabel_forKeyPath(NSInteger segment, NSString* label,
                                                                                  NSString* keyPath) {
  // The controller's answer goes before the passed label, so the segment shows the selected
  // language even when the value handed in is older.
  NSString* text = UILocalLanguageController::stringWithID(keyPath);
  setLabel_forSegment(text ? text : label, segment);
}

void UILocalLanguageNSSegmentedControl::languageSettingsChangedRefreshSegmentLabels_(NSNotification*) {
  for (id key : *defaultLanguage()->allKeys()) {
    auto* keyPath = static_cast<NSString*>(key);
    const NSInteger segment = isLocalizedSegmentLabelWithKeyPath(keyPath);
    NSString* text = segment >= 0 ? UILocalLanguageController::stringWithID(keyPath) : nil;
    // A key path without a text, or for a segment the control no longer has, leaves the labels as
    // they are.
    if (text) setLabel_forSegment(text, segment);
  }
}

void UILocalLanguageNSSegmentedControl::awakeFromNib() {
  NSSegmentedControl::awakeFromNib();
  // A second awakening must not register again, or each language change would refresh the labels
  // twice.
  if (mObserving) return;
  mObserving = true;
  // The later of the two notifications is used because the new language is in place only then; the
  // one before the change would still read the old texts.
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      this, "languageSettingsChangedRefreshSegmentLabels:"_sel, UILocalLanguageControllerDidChangeLanguage, nil);
}

/*
 * Manages a list of named design scripts and moves them between an array controller, the user
 * defaults, property-list files, the pasteboard and a target object whose settings a script
 * describes. A complete bookmark is a dictionary with a name string and a code string.
 * awakeFromNib loads the stored list and hands it to the array controller, so the outlets have to
 * be connected by then. Later edits go through the array controller by selector; saving reads its
 * content, while export reads mPresetsArray. The panel class at the end passes its calls on to a
 * controller and does nothing without one.
 */
#include "NSUIBookmarksController.h"

#include "NSAttributedString_NSCFString_ValueTransformer.h"
#include "NSUIBookmarksTarget.h"
#include "NSUIDesignCodes.h"
#include "NSUIDesignFeed.h"

#include <CocoaX/CocoaFoundation/NSDictionary_PropertyListArchiving.h>
#include <CoreX/CoreMachDebugLog.h>
#include <Foundation/NSPropertySetters.h>

#include <string>

// These two strings are also the stored and exported format: if either changes, bookmarks written
// earlier fail IsBookmark and are skipped on load and import.
NSString* const NSUIBookmarkPresetNameKey = NSString::constant("presetNameString");
NSString* const NSUIBookmarkPresetCodeKey = NSString::constant("presetCodeString");

namespace {
// The design-code editors' bindings name the rich-text transformer.
bool RegisterRichTextTransformer() {
  if (!import_NSAttributedString_NSCFString_ValueTransformer()) return false;
  NSValueTransformer* transformer = NSAttributedString_NSCFString_ValueTransformer::new_();
  NSValueTransformer::setValueTransformer_forName(transformer, NSString::constant("attributedStringFromCoreFoundationString"));
  // The transformer registry holds its own reference, so the one from new_ is given up here.
  transformer->release();
  return true;
}
}  // namespace

bool import_NSUIBookmarksController() {
  // The static makes the registration run once, on the first call; later calls reuse its result.
  // It has to happen before a nib whose bindings name the transformer is loaded. The chain below
  // stops at the first import that answers false.
  static const bool registered = RegisterRichTextTransformer();
  return registered && import_NSUIBookmarksTarget() && import_NSUIDesignCodes() &&
         import_NSDictionary_PropertyListArchiving() && import_NSUIDesignFeed();
}

namespace Target = NSObject_NSUIBookmarksTarget;

namespace {

// Gives nil for a null preset, for something that is not a dictionary and for a name that is
// missing or not a string, so callers need one check.
NSString* NameOf(id preset) {
  auto* dictionary = dynamic_cast<NSDictionary*>(preset);
  return dictionary ? dynamic_cast<NSString*>(dictionary->objectForKey(NSUIBookmarkPresetNameKey)) : nil;
}

// The gate for data from the defaults and from files. Both values must be strings, but they may be
// empty; other keys in the dictionary do not matter.
bool IsBookmark(id value) {
  auto* dictionary = dynamic_cast<NSDictionary*>(value);
  return dictionary && dynamic_cast<NSString*>(dictionary->objectForKey(NSUIBookmarkPresetNameKey)) &&
         dynamic_cast<NSString*>(dictionary->objectForKey(NSUIBookmarkPresetCodeKey));
}

}  // namespace

NS_DEFINE_CLASS(NSUIBookmarksController, c) {
  // Nibs and bindings reach the class through these strings, so a C++ method can be renamed freely
  // as long as its string stays the same.
  c.classMethod("defaultClassKeyValue:", &NSUIBookmarksController::defaultClassKeyValue);
  c.method("awakeFromNib", &NSUIBookmarksController::awakeFromNib);
  c.property("delegate", &NSUIBookmarksController::delegate, &NSUIBookmarksController::setDelegate);
  c.property("outletArrayController", &NSUIBookmarksController::outletArrayController,
             &NSUIBookmarksController::setOutletArrayController);
  c.property("outletTableView", &NSUIBookmarksController::outletTableView, &NSUIBookmarksController::setOutletTableView);
  c.method("outletTextView", &NSUIBookmarksController::outletTextView);
  c.method("setoutletTextView:", &NSUIBookmarksController::setoutletTextView);
  c.property("outletTarget", &NSUIBookmarksController::outletTarget, &NSUIBookmarksController::setOutletTarget);
  c.property("presetsArray", &NSUIBookmarksController::presetsArray, &NSUIBookmarksController::setPresetsArray);
  c.property("presetDataSerializationKey", &NSUIBookmarksController::presetDataSerializationKey,
             &NSUIBookmarksController::setPresetDataSerializationKey);
  c.property("presetNameDefaultValue", &NSUIBookmarksController::presetNameDefaultValue,
             &NSUIBookmarksController::setPresetNameDefaultValue);
  c.method("actionAddNewPresetForCurrentPreset:", &NSUIBookmarksController::actionAddNewPresetForCurrentPreset);
  c.method("actionAddNewPresetForEmptyPreset:", &NSUIBookmarksController::actionAddNewPresetForEmptyPreset);
  c.method("actionDeleteCurrentPreset:", &NSUIBookmarksController::actionDeleteCurrentPreset);
  c.method("actionDuplicateCurrentPreset:", &NSUIBookmarksController::actionDuplicateCurrentPreset);
  c.method("actionPresetScriptRead:", &NSUIBookmarksController::actionPresetScriptRead);
  c.method("actionPresetScriptApply:", &NSUIBookmarksController::actionPresetScriptApply);
  c.method("actionCopyToPasteboardAsText:", &NSUIBookmarksController::actionCopyToPasteboardAsText);
  c.method("actionPasteFromPasteboardAsText:", &NSUIBookmarksController::actionPasteFromPasteboardAsText);
  c.method("actionExportXML:", &NSUIBookmarksController::actionExportXML);
  c.method("actionImportXML:", &NSUIBookmarksController::actionImportXML);
}

NSUIBookmarksController::~NSUIBookmarksController() {
  // Setting null releases what the retaining setters below stored. The outlets are not released
  // here.
  NS::SetRetained(mPresetsArray, static_cast<NSMutableArray*>(nullptr));
  NS::SetRetained(mSerializationKey, static_cast<NSString*>(nullptr));
  NS::SetRetained(mNameDefault, static_cast<NSString*>(nullptr));
}

id NSUIBookmarksController::init() {
  if (!NSObject::init()) return nil;
  // getClass() is the class of the actual object, so a subclass gets a key of its own and its
  // bookmarks do not mix with those of this class.
  setPresetDataSerializationKey(defaultClassKeyValue(getClass(), "presetDataSerializationKey"_ns));
  setPresetNameDefaultValue("My Bookmark"_ns);
  return this;
}

NSString* NSUIBookmarksController::defaultClassKeyValue(Class self, NSString* suffix) {
  // With the suffix used by init, this class gives
  // "NSUIBookmarksControllerpresetDataSerializationKey". Renaming the class therefore changes the
  // key, and lists stored under the old one are no longer found.
  return NSString::stringWithFormat("%@%@"_ns, NSStringFromClass(self), suffix);
}

NSString* NSUIBookmarksController::defaultXMLExportFileName() const { return NSStringFromClass(getClass()); }

// Swaps the member alone. The array controller is not told, so code that replaces the list later
// also has to set its content, as awakeFromNib does.
void NSUIBookmarksController::setPresetsArray(NSMutableArray* presets) { NS::SetRetained(mPresetsArray, presets); }
void NSUIBookmarksController::setPresetDataSerializationKey(NSString* key) { NS::SetRetained(mSerializationKey, key); }
void NSUIBookmarksController::setPresetNameDefaultValue(NSString* name) { NS::SetRetained(mNameDefault, name); }

void NSUIBookmarksController::awakeFromNib() {
  // The editor and the table are plain ids, so each message is sent after asking whether the
  // object answers to it; a view without these methods is left as it is.
  if (id editor = mScriptEditorView) {
    if (editor->respondsToSelector("setRichText:"_sel))
      editor->performSelector_withObject("setRichText:"_sel, NSNumber::numberWithBool(NO));
    if (editor->respondsToSelector("setTypingAttributes:"_sel))
      editor->performSelector_withObject("setTypingAttributes:"_sel,
                                         NSAttributedString_NSCFString_ValueTransformer::defaultTextAttributes());
  }
  if (mTableView && mTableView->respondsToSelector("setFontUtility:"_sel))
    mTableView->performSelector_withObject("setFontUtility:"_sel, NSFont::systemFontOfSize(NSFont::smallSystemFontSize()));
  // One list for the table and for this controller, also when nothing was stored yet.
  if (!loadPresetsFromUserDefaults()) setPresetsArray(NSMutableArray::array());
  // This has to follow the load, which puts a new array into mPresetsArray; set earlier, the array
  // controller would be left with the array that was replaced.
  if (mArrayController) mArrayController->performSelector_withObject("setContent:"_sel, mPresetsArray);
}

// The caller owns the result and has to release it; the callers in this class do so by adopting it
// into a Ref. The strings are copied, so later edits to a mutable original do not reach the
// bookmark. Without a script the dictionary stays empty, even when a name is given.
NSMutableDictionary* NSUIBookmarksController::newPresetWithScript_scriptName(NSString* script, NSString* name) {
  NSMutableDictionary* preset = NSMutableDictionary::new_();
  if (script) {
    preset->setObject_forKey(NS::Ref<NSString>::Adopt(script->copy()), NSUIBookmarkPresetCodeKey);
    if (name) preset->setObject_forKey(NS::Ref<NSString>::Adopt(name->copy()), NSUIBookmarkPresetNameKey);
  }
  return preset;
}

NSMutableDictionary* NSUIBookmarksController::newPresetWithScript(NSString* script) {
  return newPresetWithScript_scriptName(script, mNameDefault);
}

// The name is the target's own name for its current settings rather than the default name, and a
// result that is not a string counts as no name. Without a target the dictionary is empty.
NSMutableDictionary* NSUIBookmarksController::newPresetWithCurrentPreset() {
  if (!mTarget) return newPresetWithScript_scriptName(nil, nil);
  return newPresetWithScript_scriptName(Target::currentSettingsDictionaryScript(mTarget),
                                        dynamic_cast<NSString*>(mTarget->performSelector("currentSettingsDictionaryName"_sel)));
}

// Works without a target too: the empty settings are then asked for with a null object and turned
// into a script. Either way the bookmark gets the default name.
NSMutableDictionary* NSUIBookmarksController::newPresetWithEmptyPreset() {
  return newPresetWithScript(mTarget ? Target::emptySettingsDictionaryScript(mTarget)
                                     : Target::scriptFromDictionary(Target::emptySettingsDictionary(nullptr)));
}

void NSUIBookmarksController::addNewPresetForScript_scriptName(NSString* script, NSString* name) {
  if (!mArrayController) return;
  // Adopt takes over the reference the new... method hands out, without a further retain. The
  // array controller keeps its own, so the Ref can let go at the end of the scope.
  NS::Ref<NSMutableDictionary> preset = NS::Ref<NSMutableDictionary>::Adopt(newPresetWithScript_scriptName(script, name));
  mArrayController->performSelector_withObject("addObject:"_sel, preset);
}

void NSUIBookmarksController::addNewPresetForScript(NSString* script) { addNewPresetForScript_scriptName(script, mNameDefault); }

// The dictionary is passed on without a copy, so a caller that keeps it and changes it later
// changes the listed bookmark as well.
void NSUIBookmarksController::addNewPresetForScriptDictionary(NSDictionary* preset) {
  if (mArrayController && preset) mArrayController->performSelector_withObject("addObject:"_sel, preset);
}

// Changes the target and leaves the list alone. NO stands for a missing script, a missing target
// or a script the target did not take.
BOOL NSUIBookmarksController::applyPresetScriptToBookmarkTarget(NSString* script) {
  if (!script || !mTarget) return NO;
  return Target::setSettingsDictionaryScript(mTarget, script);
}

// The bookmarks in the order shown, after the array controller's sorting and filtering. Selection
// and insertion indexes refer to this array, not to mPresetsArray.
NSArray* NSUIBookmarksController::Arranged() const {
  if (!mArrayController || !mArrayController->respondsToSelector("arrangedObjects"_sel)) return nil;
  return dynamic_cast<NSArray*>(mArrayController->performSelector("arrangedObjects"_sel));
}

// The index is written only when a dictionary is found, which is why callers start with -1 and
// test for it. It is a position in the arranged order: if the list holds B, A and the table sorts
// it to A, B, selecting A gives 0.
NSDictionary* NSUIBookmarksController::selectedPresetIndex(NSInteger* index) {
  if (!mArrayController) return nil;
  // An exception raised while asking the array controller ends up as "nothing selected", so the
  // actions simply stop.
  try {
    auto* selection = dynamic_cast<NSNumber*>(mArrayController->performSelector("selectionIndex"_sel));
    NSArray* arranged = Arranged();
    if (!selection || !arranged) return nil;
    const NSUInteger i = selection->unsignedIntegerValue();
    if (i >= arranged->count()) return nil;  // also NSNotFound: nothing selected
    auto* preset = dynamic_cast<NSDictionary*>(arranged->objectAtIndex(i));
    if (preset && index) *index = NSInteger(i);
    return preset;
  } catch (const NS::Exception&) {
    return nil;
  }
}

NSDictionary* NSUIBookmarksController::selectedPreset() { return selectedPresetIndex(nullptr); }

// Turns the list into a dictionary keyed by name. Names may repeat in the list but not among keys,
// so repeats are numbered; entries without a name get the default one, or an empty name if there
// is no default.
NSDictionary* NSUIBookmarksController::allPresetsDictionaryWithNamedPresets() {
  NSMutableDictionary* all = NSMutableDictionary::dictionary();
  if (!mPresetsArray) return all;
  for (id item : *mPresetsArray) {
    auto* preset = dynamic_cast<NSDictionary*>(item);
    if (!preset) continue;
    NSString* name = NameOf(preset);
    if (!name) name = mNameDefault ? mNameDefault : ""_ns;
    NSString* unique = name;
    // Counts up from 2 until the key is free. Bookmarks named "A", "A" and "A 2" become "A", "A 2"
    // and "A 2 2", because the second one has already taken the third one's name.
    for (int n = 2; all->objectForKey(unique); ++n) unique = NSString::stringWithFormat("%@ %d"_ns, name, n);
    // The new name goes into a copy, so exporting does not rename the bookmark in the list. It is
    // stored inside the entry as well as used as its key, because the import takes the name from
    // the entry.
    NS::Ref<NSMutableDictionary> copy = NS::Ref<NSMutableDictionary>::Adopt(preset->mutableCopy());
    copy->setObject_forKey(unique, NSUIBookmarkPresetNameKey);
    all->setObject_forKey(NS::Ref<NSDictionary>::Adopt(copy->copy()), unique);
  }
  return all;
}

NSUInteger NSUIBookmarksController::importPresetsFromDictionary(NSDictionary* presets) {
  if (!mArrayController || !presets) return 0;
  // A dictionary has no order of its own; sorting the keys makes the same file arrive in the same
  // order each time. The keys serve for nothing else, and they must be strings to answer the
  // comparison.
  NSArray* keys = presets->allKeys()->sortedArrayUsingSelector("caseInsensitiveCompare:"_sel);
  NSUInteger added = 0;
  for (id key : *keys) {
    id value = presets->objectForKey(key);
    if (!IsBookmark(value)) {
      // One unusable entry does not end the import: it is left out of the count and the rest still
      // go in.
      _CoreMachDebugVerifyBody("importPresetsFromDictionary", __FILE__, __LINE__, "IsBookmark(value)");
      continue;
    }
    auto* preset = static_cast<NSDictionary*>(value);
    // Only the two strings: nothing else an imported file carries reaches the list or the defaults.
    NS::Ref<NSMutableDictionary> copy = NS::Ref<NSMutableDictionary>::Adopt(NSMutableDictionary::new_());
    copy->setObject_forKey(preset->objectForKey(NSUIBookmarkPresetNameKey), NSUIBookmarkPresetNameKey);
    copy->setObject_forKey(preset->objectForKey(NSUIBookmarkPresetCodeKey), NSUIBookmarkPresetCodeKey);
    // Nothing is compared with the bookmarks already listed, so importing a file twice adds its
    // entries twice.
    mArrayController->performSelector_withObject("addObject:"_sel, copy);
    ++added;
  }
  return added;
}

BOOL NSUIBookmarksController::savePresetsToUserDefaults() { return savePresetsToUserDefaults(mSerializationKey); }

// The list is stored as one block of XML property-list data, which is what the load asks for with
// dataForKey. Every NO before the write leaves the previously stored value in place, for instance
// when the content holds something a property list cannot express.
BOOL NSUIBookmarksController::savePresetsToUserDefaults(NSString* key) {
  if (!key || !mArrayController) return NO;
  id content = mArrayController->performSelector("content"_sel);
  if (!content) return NO;
  NSData* data = NSPropertyListSerialization::dataFromPropertyList_format_errorDescription(
      content, NSPropertyListXMLFormat_v1_0, nullptr);
  if (!data) return NO;
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObject_forKey(data, key);
  // Pushes the change out at once instead of waiting for the periodic write, and its answer
  // becomes the result.
  return defaults->synchronize();
}

BOOL NSUIBookmarksController::loadPresetsFromUserDefaults() { return loadPresetsFromUserDefaults(mSerializationKey); }

// Replaces mPresetsArray on YES and leaves it untouched on NO. A stored list without a single
// usable entry still counts as loaded and gives an empty array.
BOOL NSUIBookmarksController::loadPresetsFromUserDefaults(NSString* key) {
  if (!key) return NO;
  NSData* data = NSUserDefaults::standardUserDefaults()->dataForKey(key);
  if (!data) return NO;
  // Mutable containers are needed twice over: the cast accepts only a mutable array, and the
  // dictionaries inside can then be edited in place. The strings in them stay immutable.
  auto* list = dynamic_cast<NSMutableArray*>(NSPropertyListSerialization::propertyListFromData_mutabilityOption_format_errorDescription(
      data, NSPropertyListMutableContainers, nullptr, nullptr));
  if (!list) return NO;
  // Only bookmarks: the stored data may come from an older or damaged list.
  NSMutableArray* presets = NSMutableArray::array();
  for (id item : *list)
    if (IsBookmark(item)) presets->addObject(item);
  setPresetsArray(presets);
  return YES;
}

// Works from mPresetsArray and not from the arranged objects, so bookmarks hidden by a filter in
// the table are exported too.
BOOL NSUIBookmarksController::exportPresetsToURL(CFURLRef url) {
  return NSUIDesignFeed::saveDesigns_propertyListWithURL(allPresetsDictionaryWithNamedPresets(), url);
}

// The design feed's reader makes value classes only: a file cannot choose which objects come to life.
NSUInteger NSUIBookmarksController::importPresetsFromURL(CFURLRef url) {
  // A load that yields no dictionary counts as 0 imported.
  return importPresetsFromDictionary(NSUIDesignFeed::loadDesignsPropertyListWithURL(url));
}

void NSUIBookmarksController::actionAddNewPresetForCurrentPreset(id) {
  NS::Ref<NSMutableDictionary> preset = NS::Ref<NSMutableDictionary>::Adopt(newPresetWithCurrentPreset());
  addNewPresetForScriptDictionary(preset);
}

void NSUIBookmarksController::actionAddNewPresetForEmptyPreset(id) {
  NS::Ref<NSMutableDictionary> preset = NS::Ref<NSMutableDictionary>::Adopt(newPresetWithEmptyPreset());
  addNewPresetForScriptDictionary(preset);
}

void NSUIBookmarksController::actionDeleteCurrentPreset(id sender) {
  // remove: works on the array controller's own selection, so no index is passed.
  if (mArrayController) mArrayController->performSelector_withObject("remove:"_sel, sender);
}

// Puts a renamed copy right after the selected bookmark: "Logo" at index 2 gives "Logo 1" at index
// 3. The new name is not checked against the list, so duplicating "Logo" twice gives two entries
// called "Logo 1"; export later tells them apart as "Logo 1" and "Logo 1 2".
void NSUIBookmarksController::actionDuplicateCurrentPreset(id) {
  NSInteger index = -1;
  NSDictionary* preset = selectedPresetIndex(&index);
  if (!preset || index < 0) return;
  NS::Ref<NSMutableDictionary> copy = NS::Ref<NSMutableDictionary>::Adopt(preset->mutableCopy());
  NSString* name = NameOf(preset);
  copy->setObject_forKey(NSString::stringWithFormat("%@ 1"_ns, name ? name : ""_ns), NSUIBookmarkPresetNameKey);
  mArrayController->performSelector_withObject_withObject("insertObject:atArrangedObjectIndex:"_sel, copy,
                                                          NSNumber::numberWithInteger(index + 1));
}

// Stores the target's present settings in the selected bookmark, keeping its name and position.
// Everything that can stop the action is checked before the list is touched, so an early return
// loses nothing.
void NSUIBookmarksController::actionPresetScriptRead(id sender) {
  if (!mTarget) return;
  NSString* script = Target::currentSettingsDictionaryScript(mTarget);
  if (!script) return;
  NSInteger index = -1;
  NSDictionary* preset = selectedPresetIndex(&index);
  if (!preset || index < 0) return;
  // The copy has to exist before the removal, which may drop the last reference to preset.
  NS::Ref<NSMutableDictionary> copy = NS::Ref<NSMutableDictionary>::Adopt(preset->mutableCopy());
  copy->setObject_forKey(script, NSUIBookmarkPresetCodeKey);
  // The entry is exchanged for a new object rather than changed in place. With C selected in A, B,
  // C, D, the removal moves D to index 2, and inserting at 2 puts the new C back in front of it.
  mArrayController->performSelector_withObject("remove:"_sel, sender);
  mArrayController->performSelector_withObject_withObject("insertObject:atArrangedObjectIndex:"_sel, copy,
                                                          NSNumber::numberWithInteger(index));
}

void NSUIBookmarksController::actionPresetScriptApply(id) {
  // The source is the editor view and not the selected bookmark, so this path neither reads nor
  // changes the list.
  if (mTarget) Target::takeSettingsDictionaryScriptFrom(mTarget, mScriptEditorView);
}

// Copies the target's current settings, not the selected bookmark. The script is checked before
// the pasteboard is touched, so without one the earlier pasteboard contents survive.
void NSUIBookmarksController::actionCopyToPasteboardAsText(id) {
  if (!mTarget) return;
  NSString* script = Target::currentSettingsDictionaryScript(mTarget);
  if (!script || script->length() == 0) return;
  NSPasteboard* pasteboard = NSPasteboard::generalPasteboard();
  // Has to come before setString, since declaring types clears the pasteboard and announces what
  // will follow. No owner is needed because the text is supplied right away.
  pasteboard->declareTypes_owner(NSArray::arrayWithObject(NSStringPboardType), nil);
  pasteboard->setString_forType(script, NSStringPboardType);
}

void NSUIBookmarksController::actionPasteFromPasteboardAsText(id) {
  NSString* text = NSPasteboard::generalPasteboard()->stringForType(NSStringPboardType);
  // The text goes in as it stands, under the default name; it is not parsed at this point.
  if (text && text->length() > 0) addNewPresetForScript(text);
}

void NSUIBookmarksController::actionExportXML(id) {
  NSSavePanel* panel = NSSavePanel::savePanel();
  // The same extension the open panel of the import filters by, so an exported file can be picked
  // there again.
  panel->setRequiredFileType("plist"_ns);
  if (panel->runModalForDirectory_file(nil, defaultXMLExportFileName()) != NSModalResponseOK) return;
  exportPresetsToURL(panel->URL());
}

void NSUIBookmarksController::actionImportXML(id) {
  NSOpenPanel* panel = NSOpenPanel::openPanel();
  panel->setAllowsMultipleSelection(NO);
  panel->setAllowedFileTypes(NSArray::arrayWithObject("plist"_ns));
  if (panel->runModal() != NSModalResponseOK) return;
  importPresetsFromURL(panel->URL());
}

// NSUIBookmarksPanel

NS_DEFINE_CLASS(NSUIBookmarksPanel, c) {
  c.property("outletBookmarksController", &NSUIBookmarksPanel::outletBookmarksController,
             &NSUIBookmarksPanel::setOutletBookmarksController);
  c.method("addNewPresetForEmptyDesign:", &NSUIBookmarksPanel::addNewPresetForEmptyDesign);
  c.method("addNewPresetForCurrentDesign:", &NSUIBookmarksPanel::addNewPresetForCurrentDesign);
  c.method("removeCurrentPreset:", &NSUIBookmarksPanel::removeCurrentPreset);
  c.method("duplicateCurrentPreset:", &NSUIBookmarksPanel::duplicateCurrentPreset);
  c.method("settingsScriptRead:", &NSUIBookmarksPanel::settingsScriptRead);
  c.method("settingsScriptApply:", &NSUIBookmarksPanel::settingsScriptApply);
}

// The panel accessors keep no value of their own; they read and write the controller's outlets. A
// value set while there is no controller is dropped, so the controller has to be connected before
// the others.
id NSUIBookmarksPanel::mBookmarkTableView() const { return mController ? mController->outletTableView() : nil; }
void NSUIBookmarksPanel::setmBookmarkTableView(id view) {
  if (mController) mController->setOutletTableView(view);
}
id NSUIBookmarksPanel::mBookmarkSettingsText() const { return mController ? mController->outletTextView() : nil; }
void NSUIBookmarksPanel::setmBookmarkSettingsText(id view) {
  if (mController) mController->setoutletTextView(view);
}
id NSUIBookmarksPanel::mBookmarkTargetObject() const { return mController ? mController->outletTarget() : nil; }
void NSUIBookmarksPanel::setmBookmarkTargetObject(id target) {
  if (mController) mController->setOutletTarget(target);
}
id NSUIBookmarksPanel::presetsArrayController() const { return mController ? mController->outletArrayController() : nil; }
void NSUIBookmarksPanel::setpresetsArrayController(id controller) {
  if (mController) mController->setOutletArrayController(controller);
}
// Ownership passes through unchanged: the caller has to release the result of this and the next
// two methods. Without a controller they give nil, whereas the controller itself answers with a
// dictionary even when it has no target.
NSMutableDictionary* NSUIBookmarksPanel::newPresetWithScript(NSString* script) {
  return mController ? mController->newPresetWithScript(script) : nil;
}
NSMutableDictionary* NSUIBookmarksPanel::newPresetWithEmptyDesign() {
  return mController ? mController->newPresetWithEmptyPreset() : nil;
}
NSMutableDictionary* NSUIBookmarksPanel::newPresetWithCurrentDesign() {
  return mController ? mController->newPresetWithCurrentPreset() : nil;
}
void NSUIBookmarksPanel::addNewPresetForScript(NSString* script) {
  if (mController) mController->addNewPresetForScript(script);
}
void NSUIBookmarksPanel::addNewPresetForEmptyDesign(id sender) {
  if (mController) mController->actionAddNewPresetForEmptyPreset(sender);
}
void NSUIBookmarksPanel::addNewPresetForCurrentDesign(id sender) {
  if (mController) mController->actionAddNewPresetForCurrentPreset(sender);
}
// The sender is handed on through the controller to the array controller's remove:.
void NSUIBookmarksPanel::removeCurrentPreset(id sender) {
  if (mController) mController->actionDeleteCurrentPreset(sender);
}
void NSUIBookmarksPanel::duplicateCurrentPreset(id sender) {
  if (mController) mController->actionDuplicateCurrentPreset(sender);
}
void NSUIBookmarksPanel::settingsScriptRead(id sender) {
  if (mController) mController->actionPresetScriptRead(sender);
}
void NSUIBookmarksPanel::settingsScriptApply(id sender) {
  if (mController) mController->actionPresetScriptApply(sender);
}
BOOL NSUIBookmarksPanel::applyDesignCodesToBookmarkTarget(NSString* script) {
  // NO does not tell the cases apart: no controller, no target, no script or a script that was not
  // taken.
  return mController ? mController->applyPresetScriptToBookmarkTarget(script) : NO;
}

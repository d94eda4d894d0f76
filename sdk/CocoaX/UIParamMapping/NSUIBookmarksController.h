// NSUIBookmarksController: a list of bookmarks (named design-code texts) for one bookmark target, shown in a
// table through an array controller. It captures the target's settings as new bookmarks, applies them,
// copies and pastes texts, exports and imports all bookmarks as a file and keeps the list in the user
// defaults.
//
// The array controller is reached by its messages ("content", "setContent:", "arrangedObjects",
// "selectionIndex", "addObject:", "remove:", "insertObject:atArrangedObjectIndex:"), so any object that
// answers them serves. The selection counts arranged objects, so a bookmark is always looked up there.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUIBookmarksController();

// Keys of a bookmark (a mutable dictionary of two strings).
extern NSString* const NSUIBookmarkPresetNameKey;  // "presetNameString"
extern NSString* const NSUIBookmarkPresetCodeKey;  // "presetCodeString"

class NSUIBookmarksController : public NSObject {
  NS_DECLARE_CLASS(NSUIBookmarksController, NSObject)

public:
  ~NSUIBookmarksController() override;
  id init() override;
  // The class's name followed by the suffix.
  static NSString* defaultClassKeyValue(Class self, NSString* suffix);
  NSString* defaultXMLExportFileName() const;
  void awakeFromNib();

  // Outlets (not retained).
  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }
  id outletArrayController() const { return mArrayController; }
  void setOutletArrayController(id controller) { mArrayController = controller; }
  id outletTableView() const { return mTableView; }
  void setOutletTableView(id view) { mTableView = view; }
  id outletTextView() const { return mScriptEditorView; }
  void setoutletTextView(id view) { mScriptEditorView = view; }
  id outletTarget() const { return mTarget; }
  void setOutletTarget(id target) { mTarget = target; }

  NSMutableArray* presetsArray() const { return mPresetsArray; }
  void setPresetsArray(NSMutableArray* presets);
  NSString* presetDataSerializationKey() const { return mSerializationKey; }
  void setPresetDataSerializationKey(NSString* key);
  NSString* presetNameDefaultValue() const { return mNameDefault; }
  void setPresetNameDefaultValue(NSString* name);

  // New bookmarks (owned by the caller, not added).
  NSMutableDictionary* newPresetWithScript_scriptName(NSString* script, NSString* name);
  NSMutableDictionary* newPresetWithScript(NSString* script);
  NSMutableDictionary* newPresetWithCurrentPreset();
  NSMutableDictionary* newPresetWithEmptyPreset();

  void addNewPresetForScript_scriptName(NSString* script, NSString* name);
  void addNewPresetForScript(NSString* script);
  void addNewPresetForScriptDictionary(NSDictionary* preset);
  BOOL applyPresetScriptToBookmarkTarget(NSString* script);
  // The selected bookmark (of the arranged objects) and its index there; nil when nothing is selected.
  NSDictionary* selectedPresetIndex(NSInteger* index);
  NSDictionary* selectedPreset();
  // Name to bookmark for every bookmark. Names must be unique keys, so a name met again is exported as
  // "name 2" (or the next free number) and the copy carries that name: no bookmark is lost.
  NSDictionary* allPresetsDictionaryWithNamedPresets();
  // Adds every entry that is a bookmark: a dictionary whose name and text are strings. Others are skipped
  // with a VERIFY report. Answers the number added.
  NSUInteger importPresetsFromDictionary(NSDictionary* presets);

  BOOL savePresetsToUserDefaults();
  BOOL savePresetsToUserDefaults(NSString* key);
  BOOL loadPresetsFromUserDefaults();
  BOOL loadPresetsFromUserDefaults(NSString* key);

  // Export and import as a file (a keyed archive of name to bookmark).
  BOOL exportPresetsToURL(CFURLRef url);
  NSUInteger importPresetsFromURL(CFURLRef url);

  // User actions.
  void actionAddNewPresetForCurrentPreset(id sender);
  void actionAddNewPresetForEmptyPreset(id sender);
  void actionDeleteCurrentPreset(id sender);
  void actionDuplicateCurrentPreset(id sender);
  void actionPresetScriptRead(id sender);
  void actionPresetScriptApply(id sender);
  void actionCopyToPasteboardAsText(id sender);
  void actionPasteFromPasteboardAsText(id sender);
  void actionExportXML(id sender);
  void actionImportXML(id sender);

private:
  NSArray* Arranged() const;
  id mDelegate = nullptr;
  id mArrayController = nullptr;
  id mTableView = nullptr;
  id mScriptEditorView = nullptr;
  id mTarget = nullptr;
  NSMutableArray* mPresetsArray = nullptr;
  NSString* mSerializationKey = nullptr;
  NSString* mNameDefault = nullptr;
};

// A panel whose outlets and actions lead to its bookmarks controller.
class NSUIBookmarksPanel : public NSPanel {
  NS_DECLARE_CLASS(NSUIBookmarksPanel, NSPanel)

public:
  NSUIBookmarksController* outletBookmarksController() const { return mController; }
  void setOutletBookmarksController(NSUIBookmarksController* controller) { mController = controller; }

  id mBookmarkTableView() const;
  void setmBookmarkTableView(id view);
  id mBookmarkSettingsText() const;
  void setmBookmarkSettingsText(id view);
  id mBookmarkTargetObject() const;
  void setmBookmarkTargetObject(id target);
  id presetsArrayController() const;
  void setpresetsArrayController(id controller);

  NSMutableDictionary* newPresetWithScript(NSString* script);
  NSMutableDictionary* newPresetWithEmptyDesign();
  NSMutableDictionary* newPresetWithCurrentDesign();
  void addNewPresetForScript(NSString* script);
  void addNewPresetForEmptyDesign(id sender);
  void addNewPresetForCurrentDesign(id sender);
  void removeCurrentPreset(id sender);
  void duplicateCurrentPreset(id sender);
  void settingsScriptRead(id sender);
  void settingsScriptApply(id sender);
  BOOL applyDesignCodesToBookmarkTarget(NSString* script);
  void awakeFromNib() {}

private:
  NSUIBookmarksController* mController = nullptr;  // an outlet
};

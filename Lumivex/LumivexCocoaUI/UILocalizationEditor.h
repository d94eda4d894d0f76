// The localisation panel: language presets (design-code texts, one key path=text a line) kept by a bookmarks
// controller whose target is the interface-language table, a table editor of the selected preset's key paths
// and texts, and the language feed (an Atom feed of the blog service, with the download limits and the keep-
// on-failure rule of the design feeds).
#pragma once

#include "UILocalLanguageController.h"

#include <CocoaX/CocoaFoundation/UNibSingleton.h>
#include <CocoaX/UICocoaViews/NSUIViewNibbler.h>
#include <CocoaX/UIParamMapping/NSUIBookmarksController.h>
#include <CocoaX/UIParamMapping/NSUIDesignFeed.h>

bool import_UILocalizationEditor();
// The module's set-up: registers the rich-text value transformer "attributedStringFromCoreFoundationString".
void UILocalizationBookmarksControllerInitialize();

extern NSString* const UILocalizationRowKeyPathKey;  // "propertyKeyPath"
extern NSString* const UILocalizationRowValueKey;    // "propertyKeyValue"

class UILocalizationPanelController : public UNibSingleton {
  NS_DECLARE_CLASS(UILocalizationPanelController, UNibSingleton)

public:
  ~UILocalizationPanelController() override;
  void awakeFromNib() override;
  id outletLocalizationPanel() const { return mPanel; }
  void setOutletLocalizationPanel(id panel) { mPanel = panel; }
  NSArray* localizationPanelNib() const { return mNibObjects; }
  void localizationPanel_(id sender);

private:
  id mPanel = nullptr;              // an outlet
  NSArray* mNibObjects = nullptr;  // the panel nib's top-level objects, kept
  bool mLoadingNib = false;
};

class UILocalizationBookmarksController;

// Its nib holds the preset list and the key-path table; the tables' columns are made here (a nib of ours
// holds no columns), and a table the nib leaves bare is put in a scroll view of its place, so that long lists
// scroll. The list shows the preset names and a click selects that preset. The key-path table is the bookmarks
// controller's text view: "Use" applies the texts it shows; its texts are edited in place, its key paths not.
class UILocalizationNibbler : public NSUIViewNibbler, public NSTableViewDataSource {
  NS_DECLARE_CLASS(UILocalizationNibbler, NSUIViewNibbler)

public:
  UILocalizationBookmarksController* bookmarksController() const;
  void awakeFromNibbler() override;
  // The preset table's rows: one per preset of the list (the names come from the column's binding).
  NSInteger numberOfRowsInTableView(NSTableView* table) override;
  // The preset table's action: its selected row becomes the list's selection.
  void presetTableClicked_(id sender);
};

class UILocalizationPanel : public NSPanel {
  NS_DECLARE_CLASS(UILocalizationPanel, NSPanel)

public:
  ~UILocalizationPanel() override;
  void awakeFromNib();
  UILocalizationNibbler* outletLocalizationNibbler() const { return mNibbler; }
  void setOutletLocalizationNibbler(UILocalizationNibbler* nibbler) { mNibbler = nibbler; }
  void applicationDidFinishLaunching_(NSNotification* notification);
  void applicationWillTerminate_(NSNotification* notification);

private:
  UILocalizationNibbler* mNibbler = nullptr;
  bool mObserving = false;
};

class UILocalizationDesignFeedMenu : public NSUIDesignFeedMenu {
  NS_DECLARE_CLASS(UILocalizationDesignFeedMenu, NSUIDesignFeedMenu)
};

class UILocalizationBookmarksController : public NSUIBookmarksController {
  NS_DECLARE_CLASS(UILocalizationBookmarksController, NSUIBookmarksController)

public:
  ~UILocalizationBookmarksController() override;

  id outletLocalizationMenu() const { return mMenu; }
  void setOutletLocalizationMenu(id menu) { mMenu = menu; }
  id outletRemoteLanguagesMenuSeparator() const { return mFirstSeparator; }
  void setOutletRemoteLanguagesMenuSeparator(id item) { mFirstSeparator = item; }
  id outletRemoteLanguagesLastSeparator() const { return mLastSeparator; }
  void setOutletRemoteLanguagesLastSeparator(id item) { mLastSeparator = item; }
  UILocalLanguageController* outletLocalLanguageController() const { return mLanguage; }
  void setOutletLocalLanguageController(UILocalLanguageController* language) { mLanguage = language; }

  NSString* blogspotDomain() const { return mDomain; }
  void setBlogspotDomain(NSString* domain);
  NSString* blogspotLabelPrimary() const { return mLabelPrimary; }
  void setBlogspotLabelPrimary(NSString* label);
  NSString* blogspotLabelSecondary() const { return mLabelSecondary; }
  void setBlogspotLabelSecondary(NSString* label);
  BOOL feedburnerSameLabel() const { return mFeedburner; }
  void setFeedburnerSameLabel(BOOL same) { mFeedburner = same; }
  UILocalizationDesignFeedMenu* localizationsAtomFeed() const;
  void setLocalizationsAtomFeed(UILocalizationDesignFeedMenu* feed);

  NSString* designsURL() const;
  NSString* moreDesignsURL() const;
  NSString* designFeedCategory() const;
  NSString* designFeedUserSerializationKey() const;
  NSString* defaultXMLExportFileName() const;
  NSArray* designNames() const;

  void applicationDidFinishLaunching_(NSNotification* notification);
  void applicationWillTerminate_(NSNotification* notification);
  void designFeedUpdated_(id feed) {}
  void actionRefreshDynamicMenuWithRemotePresets_(id sender);
  void actionSelectRemotePresetFromDynamicMenu_(id item);
  void selectRemotePresetDesignWithName(NSString* name);
  void applyLanguageToControllerTarget(NSString* text);
  void actionCreatePresetUsingUSEnglishDefaultsAsTemplate_(id sender);
  void actionAddMissingUIElementsToCustomLanguage_(id sender);

private:
  id mMenu = nullptr;
  id mFirstSeparator = nullptr;
  id mLastSeparator = nullptr;
  UILocalLanguageController* mLanguage = nullptr;
  NSString* mDomain = nullptr;
  NSString* mLabelPrimary = nullptr;
  NSString* mLabelSecondary = nullptr;
  BOOL mFeedburner = NO;
  UILocalizationDesignFeedMenu* mFeed = nullptr;
};

// The table of the selected preset: one row per key path, sorted, with its text. Texts holding "=", ";",
// CR or LF cannot be written as design code and are refused when edited. A preset that is empty or does not
// parse shows an empty table, so the update action never writes another preset's rows into it.
class UILocalizationEditorArrayController : public NSArrayController, public NSTableViewDataSource {
  NS_DECLARE_CLASS(UILocalizationEditorArrayController, NSArrayController)

public:
  ~UILocalizationEditorArrayController() override;
  void awakeFromNib() override;

  id outletArrayController() const { return mPresets; }
  void setOutletArrayController(id presets) { mPresets = presets; }
  NSTableView* outletTableView() const { return mTableView; }
  void setOutletTableView(NSTableView* table) { mTableView = table; }
  NSMutableArray* arrangedObjects() const { return mRows; }
  void setArrangedObjects(NSMutableArray* rows);
  BOOL arrangedObjectsDirty() const { return mDirty; }
  void setArrangedObjectsDirty(BOOL dirty) { mDirty = dirty; }
  NSString* arrangedObjectsStringValueSaved() const { return mSaved; }
  void setArrangedObjectsStringValueSaved(NSString* text);

  void observeValueForKeyPath_ofObject_change_context(NSString* keyPath, id object, NSDictionary* change,
                                                      void* context) override;
  void outletArrayControllerSelectionChanged();
  void controllerSelectionChanged(id value);
  NSString* arrangedObjectsStringValue() const;
  NSString* stringValue() const { return arrangedObjectsStringValue(); }
  void setArrangedObjectsStringValue(NSString* text);
  NSDictionary* arrangedObjectsDictionary() const;
  void setArrangedObjectsDictionary(NSDictionary* dictionary);

  NSInteger numberOfRowsInTableView(NSTableView* table) override;
  id tableView_objectValueForTableColumn_row(NSTableView* table, NSTableColumn* column, NSInteger row) override;
  void tableView_setObjectValue_forTableColumn_row(NSTableView* table, id value, NSTableColumn* column,
                                                   NSInteger row) override;
  void updateValues_(id sender);
  void revertValues_(id sender);
  void tableView_sortDescriptorsDidChange(NSTableView*, NSArray*) {}
  void doubleClickEditSelection_(id) {}

  static NSDictionary* dictionaryFromScript(NSString* text);
  static NSString* scriptFromDictionary(NSDictionary* dictionary);
  // Whether a text can be a value of design code.
  static bool IsWritableValue(NSString* text);

private:
  id mPresets = nullptr;  // outlets
  NSTableView* mTableView = nullptr;
  NSMutableArray* mRows = nullptr;
  BOOL mDirty = NO;
  NSString* mSaved = nullptr;
  bool mObserving = false;
};

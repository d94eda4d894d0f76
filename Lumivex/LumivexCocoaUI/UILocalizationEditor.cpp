/*
 * Runs a panel for editing interface-language presets and applying ones fetched from a web feed.
 * The panel passes application launch and termination through its nibbler to the bookmarks
 * controller, which builds the feed menu and saves the presets. The editor observes the code text
 * of the selected preset, parses it into sorted key and text rows for a table, and writes them
 * back as code text only when the update action runs. Outlets must be connected before the awake
 * methods run, since column set-up and observation both start there.
 */
#include "UILocalizationEditor.h"

#include "UILocalizationScript.h"

#include <CocoaX/UIParamMapping/NSAttributedString_NSCFString_ValueTransformer.h>
#include <CocoaX/UIParamMapping/NSUIBookmarksTarget.h>
#include <Foundation/NSPropertySetters.h>

// Importing this module comes down to importing the language controller's module, whose result is
// passed on unchanged.
bool import_UILocalizationEditor() { return import_UILocalLanguageController(); }

// These two strings serve both as the keys of each row dictionary and as the identifiers of the
// table columns. The data source looks a cell up by its column's identifier, so the two uses have
// to stay equal.
NSString* const UILocalizationRowKeyPathKey = "propertyKeyPath"_ns;
NSString* const UILocalizationRowValueKey = "propertyKeyValue"_ns;

// A binding finds a transformer by its registered name, so this has to run before a nib that names
// this one is loaded.
void UILocalizationBookmarksControllerInitialize() {
  NSValueTransformer* transformer = NSAttributedString_NSCFString_ValueTransformer::new_();
  NSValueTransformer::setValueTransformer_forName(transformer, "attributedStringFromCoreFoundationString"_ns);
  // The transformer registry holds its own reference, so the one from new_() is given up here.
  transformer->release();
}

namespace {
// Takes a copy so that a mutable string changed later by the caller cannot alter the stored one.
// The autorelease balances copy(), and the setters then retain the result for themselves. A nil
// text stays nil.
NSString* CopyText(NSString* text) { return text ? static_cast<NSString*>(text->copy()->autorelease()) : nil; }
}  // namespace

// ---- UILocalizationPanelController ----

NS_DEFINE_CLASS(UILocalizationPanelController, c) {
  // Key-value coding and selectors find these members by the strings given here, so a string has
  // to change together with whatever nib connection or sel literal uses it.
  c.property("outletLocalizationPanel", &UILocalizationPanelController::outletLocalizationPanel,
             &UILocalizationPanelController::setOutletLocalizationPanel);
  c.property("localizationPanelNib", &UILocalizationPanelController::localizationPanelNib);
  c.method("localizationPanel:", &UILocalizationPanelController::localizationPanel_);
}

UILocalizationPanelController::~UILocalizationPanelController() {
  if (mNibObjects) mNibObjects->release();
}

// Loads the panel's nib once. The nested call described below arrives while the lock is held, so
// the lock must be one that its holder can take again. A failed load leaves mNibObjects null and
// clears the flag, so a later call tries again.
void UILocalizationPanelController::awakeFromNib() {
  NS::Synchronized lock(this);
  // Loading the panel's nib sends this to its owner again: that call finds the load under way.
  if (mNibObjects || mLoadingNib) return;
  mLoadingNib = true;
  // The loader hands the top-level objects back without ownership. The retain below keeps them
  // alive, and the destructor releases them.
  NSArray* objects = nil;
  if (NSBundle_NSNibLoading::loadNibNamed_owner_topLevelObjects(NSBundle::mainBundle(), "UILocalizationPanel"_ns, this,
                                                                &objects) &&
      objects)
    mNibObjects = objects->retain();
  mLoadingNib = false;
}

// Does nothing while the outlet is unset or holds something other than a window.
void UILocalizationPanelController::localizationPanel_(id) {
  if (auto* panel = dynamic_cast<NSWindow*>(mPanel)) panel->makeKeyAndOrderFront(this);
}

// ---- UILocalizationNibbler ----

NS_DEFINE_CLASS(UILocalizationNibbler, c) {
  c.property("bookmarksController", &UILocalizationNibbler::bookmarksController);
  c.method("presetTableClicked:", &UILocalizationNibbler::presetTableClicked_);
}

// Gives null when the nibbler's controller is unset or of another class, so each caller checks the
// result before using it.
UILocalizationBookmarksController* UILocalizationNibbler::bookmarksController() const {
  return dynamic_cast<UILocalizationBookmarksController*>(nibblerController());
}

namespace {
NSTableColumn* AddColumn(NSTableView* table, NSString* identifier, NSString* header, CGFloat width) {
  auto* column = static_cast<NSTableColumn*>(NSTableColumn::alloc()->initWithIdentifier(identifier));
  column->setWidth(width);
  NSTableColumn_UILocalLanguageController::setHeaderTitle(column, header);
  table->addTableColumn(column);
  // The table keeps the column from here on. The pointer returned below is therefore valid as long
  // as the table holds the column, and the caller must not release it.
  column->release();
  return column;
}

// The table in a scroll view of its place (unless it is in one): the view the table's columns share.
NSScrollView* InScrollView(NSTableView* table) {
  if (NSScrollView* scroll = table->enclosingScrollView()) return scroll;
  NSView* parent = table->superview();
  // A table outside any view hierarchy cannot be wrapped. The caller then measures the table's own
  // frame instead of a scroll view.
  if (!parent) return nil;
  auto* scroll = static_cast<NSScrollView*>(NSScrollView::alloc()->initWithFrame(table->frame()));
  // The scroll view takes over the table's frame and resizing behaviour, so the layout of the
  // parent view stays as the nib set it.
  scroll->setAutoresizingMask(table->autoresizingMask());
  scroll->setBorderType(NSBezelBorder);
  scroll->setHasVerticalScroller(YES);  // the columns share the width, so only the rows scroll
  // One line step scrolls by exactly one row.
  scroll->setVerticalLineScroll(table->rowHeight());
  parent->replaceSubview_with(table, scroll);
  // Resizing with the parent is now the scroll view's part, so the table must no longer follow it
  // by itself.
  table->setAutoresizingMask(NSViewNotSizable);
  scroll->setDocumentView(table);
  scroll->release();  // its superview keeps it
  return scroll;
}
}  // namespace

// Sets up each table only while it has no columns. A repeated call therefore adds nothing twice,
// and a table whose nib brings its own columns is left as it is, including its data source and
// action.
void UILocalizationNibbler::awakeFromNibbler() {
  UILocalizationBookmarksController* bookmarks = bookmarksController();
  auto* presets = bookmarks ? dynamic_cast<NSTableView*>(bookmarks->outletTableView()) : nullptr;
  if (presets && presets->tableColumns()->count() == 0 && bookmarks->outletArrayController()) {
    // Wrapping comes before measuring: the border and the scroller can take some of the width, and
    // contentSize() gives what is left for the columns.
    NSScrollView* scroll = InScrollView(presets);
    const CGFloat width = scroll ? scroll->contentSize().width : presets->frame().size.width;
    NSTableColumn* name = AddColumn(presets, NSUIBookmarkPresetNameKey, "Language"_ns, width);
    // The binding supplies the names in the order of arrangedObjects. Row numbers therefore equal
    // indexes into that array, which presetTableClicked_ relies on.
    NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(
        name, NSValueBinding, bookmarks->outletArrayController(), "arrangedObjects.presetNameString"_ns, nil);
    // The data source only has to supply the row count, because the cell values come from the
    // binding.
    presets->setDataSource(this);
    presets->setTarget(this);
    presets->setAction("presetTableClicked:"_sel);
  }
  auto* editor = dynamic_cast<UILocalizationEditorArrayController*>(nibblerModel());
  NSTableView* keys = editor ? editor->outletTableView() : nullptr;
  if (keys && keys->tableColumns()->count() == 0) {
    NSScrollView* scroll = InScrollView(keys);
    const CGFloat width = scroll ? scroll->contentSize().width : keys->frame().size.width;
    // The two shares add up to the full width: 300 points give 198 for the key paths and 102 for
    // the texts. Key paths are locked here, and the editor's data source also turns down edits to
    // any column but the text one.
    AddColumn(keys, UILocalizationRowKeyPathKey, "Key Path"_ns, width * 0.66)->setEditable(NO);
    AddColumn(keys, UILocalizationRowValueKey, "Text"_ns, width * 0.34);
    // The editor may have filled its rows before the columns existed, so the table has to ask for
    // them again.
    keys->reloadData();
  }
  // The language to apply is the table's text (through its data source); the outlet's setter,
  // "setoutletTextView:", is no key-value coding setter, so a nib connection cannot reach it.
  if (bookmarks && keys && !bookmarks->outletTextView()) bookmarks->setoutletTextView(keys);
}

// Counts arrangedObjects, the same array that the name column is bound to, so that names and rows
// match. Without an array controller the table is empty.
NSInteger UILocalizationNibbler::numberOfRowsInTableView(NSTableView*) {
  UILocalizationBookmarksController* bookmarks = bookmarksController();
  auto* list = bookmarks ? dynamic_cast<NSArrayController*>(bookmarks->outletArrayController()) : nullptr;
  return list ? NSInteger(list->arrangedObjects()->count()) : 0;
}

// Copies the clicked rows straight into the list controller, with no index conversion, as both
// sides count in arrangedObjects order. If the editor's outletArrayController is this same list,
// its observer then loads the rows of the newly selected preset.
void UILocalizationNibbler::presetTableClicked_(id sender) {
  auto* table = dynamic_cast<NSTableView*>(sender);
  UILocalizationBookmarksController* bookmarks = bookmarksController();
  auto* list = bookmarks ? dynamic_cast<NSArrayController*>(bookmarks->outletArrayController()) : nullptr;
  if (table && list) list->setSelectionIndexes(table->selectedRowIndexes());
}

// ---- UILocalizationPanel ----

NS_DEFINE_CLASS(UILocalizationPanel, c) {
  c.method("awakeFromNib", &UILocalizationPanel::awakeFromNib);
  c.property("outletLocalizationNibbler", &UILocalizationPanel::outletLocalizationNibbler,
             &UILocalizationPanel::setOutletLocalizationNibbler);
  c.method("applicationDidFinishLaunching:", &UILocalizationPanel::applicationDidFinishLaunching_);
  c.method("applicationWillTerminate:", &UILocalizationPanel::applicationWillTerminate_);
}

// The notification center does not retain its observers, so the registration has to end before
// this object goes away. The flag skips that when none was made.
UILocalizationPanel::~UILocalizationPanel() {
  if (mObserving) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// Without a nibbler there is nobody to forward to, so nothing is registered and a later call can
// still do it. Once registered, the flag prevents a second registration, which would run each
// forwarded step twice.
void UILocalizationPanel::awakeFromNib() {
  if (!mNibbler || mObserving) return;
  mObserving = true;
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(this, "applicationDidFinishLaunching:"_sel,
                                           NSApplicationDidFinishLaunchingNotification, nil);
  center->addObserver_selector_name_object(this, "applicationWillTerminate:"_sel,
                                           NSApplicationWillTerminateNotification, nil);
}

// Hands the blog settings to the bookmarks controller and then starts its own launch step.
void UILocalizationPanel::applicationDidFinishLaunching_(NSNotification* notification) {
  UILocalizationBookmarksController* bookmarks = mNibbler ? mNibbler->bookmarksController() : nullptr;
  if (!bookmarks) return;
  // The blog's sub-domain is a setting; the hosts of the services are the design feeds' settings.
  NSString* domain = NSUserDefaults::standardUserDefaults()->stringForKey("UILocalizationBlogSubDomain"_ns);
  // These settings have to be in place before the forwarded call at the end, because that call
  // builds the feed's URL from them. With no primary label, designsURL() would give nil.
  bookmarks->setBlogspotDomain(domain ? domain : ""_ns);
  bookmarks->setBlogspotLabelPrimary("uilumivex2"_ns);
  bookmarks->setBlogspotLabelSecondary("uiglobal"_ns);
  bookmarks->setFeedburnerSameLabel(YES);
  bookmarks->applicationDidFinishLaunching_(notification);
}

void UILocalizationPanel::applicationWillTerminate_(NSNotification* notification) {
  if (UILocalizationBookmarksController* bookmarks = mNibbler ? mNibbler->bookmarksController() : nullptr)
    bookmarks->applicationWillTerminate_(notification);
}

// ---- UILocalizationDesignFeedMenu ----

NS_DEFINE_CLASS(UILocalizationDesignFeedMenu, c) {}

// ---- UILocalizationBookmarksController ----

NS_DEFINE_CLASS(UILocalizationBookmarksController, c) {
  c.property("outletLocalizationMenu", &UILocalizationBookmarksController::outletLocalizationMenu,
             &UILocalizationBookmarksController::setOutletLocalizationMenu);
  c.property("outletRemoteLanguagesMenuSeparator", &UILocalizationBookmarksController::outletRemoteLanguagesMenuSeparator,
             &UILocalizationBookmarksController::setOutletRemoteLanguagesMenuSeparator);
  c.property("outletRemoteLanguagesLastSeparator", &UILocalizationBookmarksController::outletRemoteLanguagesLastSeparator,
             &UILocalizationBookmarksController::setOutletRemoteLanguagesLastSeparator);
  c.property("outletLocalLanguageController", &UILocalizationBookmarksController::outletLocalLanguageController,
             &UILocalizationBookmarksController::setOutletLocalLanguageController);
  c.property("blogspotDomain", &UILocalizationBookmarksController::blogspotDomain,
             &UILocalizationBookmarksController::setBlogspotDomain);
  c.property("blogspotLabelPrimary", &UILocalizationBookmarksController::blogspotLabelPrimary,
             &UILocalizationBookmarksController::setBlogspotLabelPrimary);
  c.property("blogspotLabelSecondary", &UILocalizationBookmarksController::blogspotLabelSecondary,
             &UILocalizationBookmarksController::setBlogspotLabelSecondary);
  c.property("feedburnerSameLabel", &UILocalizationBookmarksController::feedburnerSameLabel,
             &UILocalizationBookmarksController::setFeedburnerSameLabel);
  c.property("localizationsAtomFeed", &UILocalizationBookmarksController::localizationsAtomFeed,
             &UILocalizationBookmarksController::setLocalizationsAtomFeed);
  c.property("designNames", &UILocalizationBookmarksController::designNames);
  c.method("applicationDidFinishLaunching:", &UILocalizationBookmarksController::applicationDidFinishLaunching_);
  c.method("applicationWillTerminate:", &UILocalizationBookmarksController::applicationWillTerminate_);
  c.method("designFeedUpdated:", &UILocalizationBookmarksController::designFeedUpdated_);
  c.method("actionRefreshDynamicMenuWithRemotePresets:",
           &UILocalizationBookmarksController::actionRefreshDynamicMenuWithRemotePresets_);
  // The launch step gives this selector to the feed menu as the action of its design items, so
  // both strings must be the same.
  c.method("actionSelectRemotePresetFromDynamicMenu:",
           &UILocalizationBookmarksController::actionSelectRemotePresetFromDynamicMenu_);
  c.method("actionCreatePresetUsingUSEnglishDefaultsAsTemplate:",
           &UILocalizationBookmarksController::actionCreatePresetUsingUSEnglishDefaultsAsTemplate_);
  c.method("actionAddMissingUIElementsToCustomLanguage:",
           &UILocalizationBookmarksController::actionAddMissingUIElementsToCustomLanguage_);
}

// The feed goes through its setter, not a plain release, so that it also loses this object as its
// delegate. Another holder could keep the feed alive, and it would then call a destroyed delegate.
// The outlets are not retained and so need no release.
UILocalizationBookmarksController::~UILocalizationBookmarksController() {
  setLocalizationsAtomFeed(nullptr);
  NS::SetRetained(mDomain, static_cast<NSString*>(nullptr));
  NS::SetRetained(mLabelPrimary, static_cast<NSString*>(nullptr));
  NS::SetRetained(mLabelSecondary, static_cast<NSString*>(nullptr));
}

void UILocalizationBookmarksController::setBlogspotDomain(NSString* domain) {
  NS::SetRetained(mDomain, CopyText(domain));
}
void UILocalizationBookmarksController::setBlogspotLabelPrimary(NSString* label) {
  NS::SetRetained(mLabelPrimary, CopyText(label));
}
void UILocalizationBookmarksController::setBlogspotLabelSecondary(NSString* label) {
  NS::SetRetained(mLabelSecondary, CopyText(label));
}

// The atomic read pairs with the locked swap in the setter. Other methods fetch the feed once into
// a local and test that, so the feed they test is the one they use.
UILocalizationDesignFeedMenu* UILocalizationBookmarksController::localizationsAtomFeed() const {
  return NS::GetAtomic(this, mFeed);
}

// Exchanges the feed under the lock and does the rest outside it, so that the old feed's teardown
// never runs while the lock is held.
void UILocalizationBookmarksController::setLocalizationsAtomFeed(UILocalizationDesignFeedMenu* feed) {
  // Retaining before the old feed is released keeps the object alive when the same feed is set
  // again.
  if (feed) feed->retain();
  UILocalizationDesignFeedMenu* old;
  {
    NS::Synchronized lock(this);
    old = mFeed;
    mFeed = feed;
  }
  if (old) {
    // A delegate that someone else has set on the old feed is left in place.
    if (old->delegate() == this) old->setDelegate(nullptr);
    old->release();
  }
}

// Gives nil when no blog object can be made or the primary label is unset. The feedburner flag is
// passed on to the blog object, which forms the address.
NSString* UILocalizationBookmarksController::designsURL() const {
  UBloggerFeedData* blog =
      UBloggerFeedData::bloggerFeedDataWithBlogspotSubDomain_feedburnerWithSameLabel(mDomain, mFeedburner);
  return blog && mLabelPrimary ? blog->atomFeedURLWithOneLabel(mLabelPrimary) : nil;
}

// Works as designsURL() does, for the same blog, but with the secondary label.
NSString* UILocalizationBookmarksController::moreDesignsURL() const {
  UBloggerFeedData* blog =
      UBloggerFeedData::bloggerFeedDataWithBlogspotSubDomain_feedburnerWithSameLabel(mDomain, mFeedburner);
  return blog && mLabelSecondary ? blog->atomFeedURLWithOneLabel(mLabelSecondary) : nil;
}

// The run-time class name is the category, so a subclass gets a category of its own without
// overriding this. Renaming the class also changes the names built from it: the category, the
// preferences key and the export file name.
NSString* UILocalizationBookmarksController::designFeedCategory() const { return className(); }

NSString* UILocalizationBookmarksController::designFeedUserSerializationKey() const {
  // There is no separator between the parts: for this class the key is
  // "UILocalizationBookmarksControllerdesignFeedUserKey". Feed data stored under one key is not
  // found under another.
  return NSString::stringWithFormat("%@designFeedUserKey"_ns, className());
}

NSString* UILocalizationBookmarksController::defaultXMLExportFileName() const { return className(); }

// Gives an empty array, not nil, before a feed exists. The names are the filtered ones, whereas
// the launch step below counts the unfiltered ones.
NSArray* UILocalizationBookmarksController::designNames() const {
  UILocalizationDesignFeedMenu* feed = localizationsAtomFeed();
  return feed ? feed->filteredDesignNames() : NSArray::array();
}

// Creates the feed, places its designs in the menu between the two separators, and refreshes it
// from the web if it already holds designs.
void UILocalizationBookmarksController::applicationDidFinishLaunching_(NSNotification*) {
  // The class is passed in so that the factory makes this module's menu type. If it returns
  // nothing or another type, the cast gives null and the launch step ends with no feed, which the
  // other methods accept.
  auto* feed = dynamic_cast<UILocalizationDesignFeedMenu*>(
      UILocalizationDesignFeedMenu::designFeedMenuWithCategory_feedURL_prefsKey_updateURL(
          UILocalizationDesignFeedMenu::class_(), designFeedCategory(), designsURL(),
          designFeedUserSerializationKey(), nil));
  if (!feed) return;
  setLocalizationsAtomFeed(feed);
  // Counted before any refresh, so it tells only what the feed held when it was created.
  const bool hadDesigns = feed->designNames()->count() > 0;
  feed->setDesignMenuFromSeparator_toSeparator_withTarget_withAction(
      mFirstSeparator, mLastSeparator, this, "actionSelectRemotePresetFromDynamicMenu:"_sel);
  // The delegate is set before the refresh below, so that this object is already in place when the
  // refresh has something to report.
  feed->setDelegate(this);
  // A first run with nothing built in or cached waits for the user's refresh.
  if (hadDesigns) actionRefreshDynamicMenuWithRemotePresets_(this);
}

// Presets are saved even when there is no feed, since they do not depend on it.
void UILocalizationBookmarksController::applicationWillTerminate_(NSNotification*) {
  savePresetsToUserDefaults();
  if (UILocalizationDesignFeedMenu* feed = localizationsAtomFeed()) feed->saveToUserDefaults();
}

void UILocalizationBookmarksController::actionRefreshDynamicMenuWithRemotePresets_(id) {
  if (UILocalizationDesignFeedMenu* feed = localizationsAtomFeed()) feed->refreshFeedDictionaryFromWebWithHTTP();
}

// The title of the chosen item is used as the design's name, so menu titles and feed names have to
// agree. The sender can be any object and is asked first whether it has a title.
void UILocalizationBookmarksController::actionSelectRemotePresetFromDynamicMenu_(id item) {
  if (!localizationsAtomFeed() || !item || !item->respondsToSelector("title"_sel)) return;
  selectRemotePresetDesignWithName(dynamic_cast<NSString*>(item->performSelector("title"_sel)));
}

// Looks the design's code text up by name and applies it to the target. A name the feed does not
// know yields no text, and the target stays as it is.
void UILocalizationBookmarksController::selectRemotePresetDesignWithName(NSString* name) {
  UILocalizationDesignFeedMenu* feed = localizationsAtomFeed();
  if (!feed || !name) return;
  if (NSString* text = feed->designCodeStringForDesignNamed(name)) applyLanguageToControllerTarget(text);
}

void UILocalizationBookmarksController::applyLanguageToControllerTarget(NSString* text) {
  applyPresetScriptToBookmarkTarget(text);
}

// Without a language controller, or when it gives no text, the new preset is still added, with
// empty code.
void UILocalizationBookmarksController::actionCreatePresetUsingUSEnglishDefaultsAsTemplate_(id) {
  NSString* text = mLanguage ? mLanguage->defaultsForUSEnglishLocalization() : ""_ns;
  static const UILocalStringID kName("app.string.localization.usenglish", "English (US)");
  addNewPresetForScript_scriptName(text ? text : ""_ns, kName.stringValue());
}

// The current language completed with the US-English default of every key path it lacks, as a new preset.
void UILocalizationBookmarksController::actionAddMissingUIElementsToCustomLanguage_(id) {
  // The defaults come from the language controller, so without one there is nothing to complete
  // and no preset is added.
  if (!mLanguage) return;
  NSDictionary* defaults = mLanguage->defaultsDictionaryForUSEnglishLocalization();
  // The result is owned here, as "new" in the name says by the Cocoa convention, and is released
  // at the end. The changes go into this dictionary, which is then added as a preset of its own.
  NSMutableDictionary* preset = newPresetWithCurrentPreset();
  if (!preset) return;
  NSMutableDictionary* merged = NSMutableDictionary::dictionaryWithDictionary(
      UILocalizationEditorArrayController::dictionaryFromScript(
          dynamic_cast<NSString*>(preset->objectForKey(NSUIBookmarkPresetCodeKey))));
  // Only absent keys are filled in, so existing translations win. With a preset of a=x and
  // defaults of a=1 and b=2, the result is a=x and b=2.
  for (id key : *defaults)
    if (!merged->objectForKey(key)) merged->setObject_forKey(defaults->objectForKey(key), key);
  // The code text is written anew from the merged dictionary, not appended to, so whatever the
  // parser did not take from the old text is not carried over.
  preset->setObject_forKey(UILocalizationEditorArrayController::scriptFromDictionary(merged), NSUIBookmarkPresetCodeKey);
  addNewPresetForScriptDictionary(preset);
  preset->release();
}

// ---- UILocalizationEditorArrayController ----

NS_DEFINE_CLASS(UILocalizationEditorArrayController, c) {
  c.method("awakeFromNib", &UILocalizationEditorArrayController::awakeFromNib);
  c.property("outletArrayController", &UILocalizationEditorArrayController::outletArrayController,
             &UILocalizationEditorArrayController::setOutletArrayController);
  c.property("outletTableView", &UILocalizationEditorArrayController::outletTableView,
             &UILocalizationEditorArrayController::setOutletTableView);
  // Here arrangedObjects is this class's own array of mutable row dictionaries, not the
  // arrangement that NSArrayController computes from its content.
  c.property("arrangedObjects", &UILocalizationEditorArrayController::arrangedObjects,
             &UILocalizationEditorArrayController::setArrangedObjects);
  c.property("arrangedObjectsDirty", &UILocalizationEditorArrayController::arrangedObjectsDirty,
             &UILocalizationEditorArrayController::setArrangedObjectsDirty);
  c.property("arrangedObjectsStringValueSaved", &UILocalizationEditorArrayController::arrangedObjectsStringValueSaved,
             &UILocalizationEditorArrayController::setArrangedObjectsStringValueSaved);
  c.property("stringValue", &UILocalizationEditorArrayController::stringValue);
  c.method("updateValues:", &UILocalizationEditorArrayController::updateValues_);
  c.method("revertValues:", &UILocalizationEditorArrayController::revertValues_);
  c.method("doubleClickEditSelection:", &UILocalizationEditorArrayController::doubleClickEditSelection_);
}

// The observer, key path and context must match those of the registration in awakeFromNib. The
// presets outlet is not retained, so it has to be the same object and still alive at this point.
UILocalizationEditorArrayController::~UILocalizationEditorArrayController() {
  if (mObserving && mPresets) mPresets->removeObserver_forKeyPath_context(this, "selection.presetCodeString"_ns, this);
  NS::SetRetained(mRows, static_cast<NSMutableArray*>(nullptr));
  NS::SetRetained(mSaved, static_cast<NSString*>(nullptr));
}

// Retains the array without copying it, so edits made in the table change the very array that was
// set. It neither reloads the table nor resets the dirty flag; setArrangedObjectsDictionary does
// both.
void UILocalizationEditorArrayController::setArrangedObjects(NSMutableArray* rows) { NS::SetRetained(mRows, rows); }

void UILocalizationEditorArrayController::setArrangedObjectsStringValueSaved(NSString* text) {
  NS::SetRetained(mSaved, CopyText(text));
}

// Starts with no rows and an empty saved text, then loads the selected preset and begins to
// observe it. The presets outlet must be connected by now, or nothing is observed.
void UILocalizationEditorArrayController::awakeFromNib() {
  setArrangedObjects(NSMutableArray::array());
  setArrangedObjectsStringValueSaved(""_ns);
  if (!mPresets || mObserving) return;
  // The registration below does not ask for an initial notification, so the preset already
  // selected has to be loaded by hand.
  outletArrayControllerSelectionChanged();
  mObserving = true;
  mPresets->addObserver_forKeyPath_options_context(this, "selection.presetCodeString"_ns,
                                                   NSKeyValueObservingOptionNew, this);
}

void UILocalizationEditorArrayController::observeValueForKeyPath_ofObject_change_context(NSString* keyPath, id object,
                                                                                         NSDictionary* change,
                                                                                         void* context) {
  // Passing this object as the context marks its own registration. Every other notification goes
  // to the base class, which may have observations of its own.
  if (context != this || !keyPath || !keyPath->isEqualToString("selection.presetCodeString"_ns)) {
    NSArrayController::observeValueForKeyPath_ofObject_change_context(keyPath, object, change, context);
    return;
  }
  // Insertions, removals and replacements are ignored. A change with no readable kind counts as a
  // setting, so the rows are reloaded rather than left out of date.
  auto* kind = change ? dynamic_cast<NSNumber*>(change->objectForKey(NSKeyValueChangeKindKey)) : nullptr;
  if (!kind || kind->intValue() == NSKeyValueChangeSetting) outletArrayControllerSelectionChanged();
}

// Reads the current text from the controller, not from the change dictionary, so the first load in
// awakeFromNib can use the same path.
void UILocalizationEditorArrayController::outletArrayControllerSelectionChanged() {
  controllerSelectionChanged(mPresets ? mPresets->valueForKeyPath("selection.presetCodeString"_ns) : nil);
}

// The will and did calls enclose the whole replacement, so observers of arrangedObjects learn of
// the new rows once they are in place. A value that is empty or not a string is turned into nil,
// which shows no rows.
void UILocalizationEditorArrayController::controllerSelectionChanged(id value) {
  willChangeValueForKey("arrangedObjects"_ns);
  auto* text = dynamic_cast<NSString*>(value);
  setArrangedObjectsStringValue(text && text->length() ? text : nil);
  didChangeValueForKey("arrangedObjects"_ns);
}

// Builds the code text from the rows as they stand, including edits that have not yet been written
// to the preset.
NSString* UILocalizationEditorArrayController::arrangedObjectsStringValue() const {
  return scriptFromDictionary(arrangedObjectsDictionary());
}

void UILocalizationEditorArrayController::setArrangedObjectsStringValue(NSString* text) {
  // An empty or unreadable preset shows no rows: the rows of the preset shown before must not stay, or the
  // update action would write them into this one.
  NSDictionary* dictionary = text ? dictionaryFromScript(text) : nil;
  setArrangedObjectsDictionary(dictionary ? dictionary : NSDictionary::dictionary());
  // The original text is saved even when it could not be parsed, so the revert action can write
  // back exactly what the preset held.
  setArrangedObjectsStringValueSaved(text);
}

// Turns the rows back into key and text pairs. A row lacking either part is skipped, and if two
// rows share a key the later one wins. The result is an immutable copy, so it holds the pairs as
// they were at the time of the call.
NSDictionary* UILocalizationEditorArrayController::arrangedObjectsDictionary() const {
  NSMutableDictionary* dictionary = NSMutableDictionary::dictionary();
  if (mRows)
    for (id row : *mRows) {
      auto* entry = static_cast<NSDictionary*>(row);
      id key = entry->objectForKey(UILocalizationRowKeyPathKey);
      id value = entry->objectForKey(UILocalizationRowValueKey);
      if (key && value) dictionary->setObject_forKey(value, key);
    }
  return static_cast<NSDictionary*>(dictionary->copy()->autorelease());
}

// Replaces all rows with one per string key of the dictionary. A null dictionary gives an empty
// key list, so the loop that reads from it never runs.
void UILocalizationEditorArrayController::setArrangedObjectsDictionary(NSDictionary* dictionary) {
  NSArray* keys = dictionary ? dictionary->allKeys() : NSArray::array();
  std::vector<NSString*> sorted;
  for (id key : *keys)
    if (auto* text = dynamic_cast<NSString*>(key)) sorted.push_back(text);
  // Compares without regard to case, so "alpha" comes before "Beta". Only a strictly ascending
  // pair gives true, as std::sort requires; keys that differ only in case may end up in either
  // order.
  std::sort(sorted.begin(), sorted.end(), [](NSString* a, NSString* b) {
    return a->localizedCaseInsensitiveCompare(b) == NSOrderedAscending;
  });
  NSMutableArray* rows = NSMutableArray::arrayWithCapacity(sorted.size());
  for (NSString* key : sorted) {
    // Each row is a mutable dictionary because an edit in the table changes it in place.
    NSMutableDictionary* row = NSMutableDictionary::dictionary();
    row->setObject_forKey(key, UILocalizationRowKeyPathKey);
    id value = dictionary->objectForKey(key);
    auto* text = dynamic_cast<NSString*>(value);
    // A value that is not a string is shown by its description, and that description is what an
    // update would write back.
    row->setObject_forKey(text ? text : value->description(), UILocalizationRowValueKey);
    rows->addObject(row);
  }
  setArrangedObjects(rows);
  // The new rows come straight from their source, so there is no unsaved edit yet. This has to
  // follow every full replacement.
  mDirty = NO;
  if (mTableView) mTableView->reloadData();
}

// The table may ask for its rows before awakeFromNib has made the array, so a null array counts as
// empty.
NSInteger UILocalizationEditorArrayController::numberOfRowsInTableView(NSTableView*) {
  return mRows ? NSInteger(mRows->count()) : 0;
}

// The column's identifier is the key into the row dictionary: row 2 with "propertyKeyValue" gives
// the text of the third row. A row or column that does not exist, or a missing entry, gives an
// empty string instead of nil.
id UILocalizationEditorArrayController::tableView_objectValueForTableColumn_row(NSTableView*, NSTableColumn* column,
                                                                                NSInteger row) {
  if (!mRows || row < 0 || NSUInteger(row) >= mRows->count() || !column || !column->identifier()) return ""_ns;
  id value = static_cast<NSDictionary*>(mRows->objectAtIndex(NSUInteger(row)))->objectForKey(column->identifier());
  return value ? value : ""_ns;
}

bool UILocalizationEditorArrayController::IsWritableValue(NSString* text) {
  return UILocalizationScript::IsWritableValue(text);
}

void UILocalizationEditorArrayController::tableView_setObjectValue_forTableColumn_row(NSTableView*, id value,
                                                                                      NSTableColumn* column,
                                                                                      NSInteger row) {
  // Only the text column accepts edits, whatever its setting in the table, so a key path cannot be
  // changed or duplicated from here.
  if (!column || !column->identifier() || !column->identifier()->isEqualToString(UILocalizationRowValueKey)) return;
  if (!mRows || row < 0 || NSUInteger(row) >= mRows->count()) return;
  auto* text = dynamic_cast<NSString*>(value);
  // Design code cannot hold these characters; a text with them would be split or dropped when saved.
  if (!IsWritableValue(text)) {
    // A refused edit leaves both the row and the dirty flag as they were, so the table goes on
    // showing the old text.
    NSLog("UILocalizationEditorArrayController: a text with \"=\", \";\" or a line break cannot be kept: %@\n"_ns,
          value);
    NSBeep();
    return;
  }
  // The edit changes only the row, and the preset keeps its old code until updateValues_ runs. The
  // cast needs mutable dictionaries, so rows given to setArrangedObjects must be of that kind too.
  static_cast<NSMutableDictionary*>(mRows->objectAtIndex(NSUInteger(row)))->setObject_forKey(text,
                                                                                            UILocalizationRowValueKey);
  mDirty = YES;
}

// Writes the rows as code text into the selected preset. When that write is observed as a setting,
// the rows are parsed again from the new text, the saved text follows it, and the dirty flag is
// cleared.
void UILocalizationEditorArrayController::updateValues_(id) {
  if (mPresets && mPresets->valueForKey("selection"_ns))
    mPresets->setValue_forKeyPath(arrangedObjectsStringValue(), "selection.presetCodeString"_ns);
}

// Writes the saved text back into the selected preset. Edits live only in the rows, so what
// discards them is the observer, which rebuilds the rows from that text when the write is
// reported.
void UILocalizationEditorArrayController::revertValues_(id) {
  if (mPresets && mPresets->valueForKey("selection"_ns))
    mPresets->setValue_forKeyPath(mSaved, "selection.presetCodeString"_ns);
}

NSDictionary* UILocalizationEditorArrayController::dictionaryFromScript(NSString* text) {
  return UILocalizationScript::DictionaryFromScript(text);
}

NSString* UILocalizationEditorArrayController::scriptFromDictionary(NSDictionary* dictionary) {
  return UILocalizationScript::ScriptFromDictionary(dictionary);
}

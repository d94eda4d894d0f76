/*
 * Tests for live user-interface languages, run against real AppKit objects instead of mocks.
 * Elements bound to the language controller hand over their own text as the default for a key
 * path, and selecting a dictionary then replaces those texts or brings the defaults back. The
 * later tests add the two sources of such dictionaries: presets edited as rows in a table, and
 * designs downloaded from a feed on a local HTTP server. The controller is shared by all of them,
 * so a test selects nil before it relies on the defaults, and bindings are removed before their
 * elements go away.
 */
#include <LumivexCocoaUI/UILocalizationEditor.h>

#include <CocoaX/UIParamMapping/NSUIDesignFeed.h>
#include <Testing/AtomFeed.h>
#include <Testing/LocalHTTPServer.h>
#include <Testing/RunLoopPump.h>
#include <Testing/ScopedEnvironment.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace Bind = NSObject_NSKeyValueBindingCreation;
using Testing::AtomFeed;
using Testing::PumpUntil;

UILocalLanguageController* Language() { return UILocalLanguageController::language(); }

// A nil value becomes "(nil)", so a failed comparison prints it and it stays distinct from an
// empty text: the column header test expects "" and would fail on nil.
std::string Text(id value) { return value ? value->description()->utf8() : "(nil)"; }

// The dictionary is autoreleased, so the caller needs a live pool. If a key is given twice, the
// later value wins.
NSDictionary* Dict(std::initializer_list<std::pair<const char*, const char*>> entries) {
  NSMutableDictionary* d = NSMutableDictionary::dictionary();
  for (const auto& [key, value] : entries) d->setObject_forKey(NSString::fromUTF8(value), NSString::fromUTF8(key));
  return d;
}

// Counts the language notifications.
class LanguageWatcher : public NSObject {
  // The runtime learns the two selectors in the NS_DEFINE_CLASS block below; until they are
  // registered there, the notification center could not call these methods.
  NS_DECLARE_CLASS(LanguageWatcher, NSObject)

public:
  void will_(NSNotification*) { events.push_back("will"); }
  void did_(NSNotification*) { events.push_back("did"); }
  // Kept in order of arrival, so a test can check that "will" comes before "did" and that neither
  // comes twice.
  std::vector<std::string> events;
};

// A window with a button and a label whose texts are bound to the language table, as a nib binds them.
struct BoundWindow {
  BoundWindow() {
    window = NS::Ref<NSWindow>::Adopt(static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(0, 0, 300, 100), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO)));
    start = NS::Ref<NSButton>::Adopt(static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 80, 20))));
    start->setTitle("Start"_ns);
    speed = NS::Ref<NSTextField>::Adopt(
        static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(0, 40, 80, 20))));
    speed->setStringValue("Speed"_ns);
    window->contentView()->addSubview(start);
    window->contentView()->addSubview(speed);
    // Bound only after the titles are set, because the text an element has at this moment becomes
    // the default of its key path. Binding first would record a default other than "Start".
    Bind::bind_toObject_withKeyPath_options(start, "title"_ns, Language(), "testWindow.start.title"_ns, nil);
    Bind::bind_toObject_withKeyPath_options(speed, NSValueBinding, Language(), "testWindow.speed.stringValue"_ns, nil);
  }
  // The controller outlives the window, so the bindings are undone here. A destructor's body runs
  // before its members are released, hence both elements are still alive.
  ~BoundWindow() {
    Bind::unbind(start, "title"_ns);
    Bind::unbind(speed, NSValueBinding);
  }
  std::vector<std::string> Texts() const { return {Text(start->title()), Text(speed->stringValue())}; }

  // Declared first and so destroyed last: objects autoreleased while the fixture lives stay valid
  // until the window and its elements have been released.
  NS::AutoreleasePool pool;
  NS::Ref<NSWindow> window;
  NS::Ref<NSButton> start;
  NS::Ref<NSTextField> speed;
};

}  // namespace

// The names must match the selectors given to addObserver in the test, colon included, since both
// methods take the notification as their argument.
NS_DEFINE_CLASS(LanguageWatcher, c) {
  c.method("will:", &LanguageWatcher::will_);
  c.method("did:", &LanguageWatcher::did_);
}

namespace {

TEST(UILocalLanguage, AWindowsTextsFollowTheSelectedLanguage) {
  BoundWindow w;
  // Clears whatever language an earlier test may have left in the shared controller.
  Language()->setSettingsDictionary(nil);
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{"Start", "Speed"}));
  // No language names this key path yet; the binding alone was enough to have it recorded.
  EXPECT_TRUE(Language()->requestedKeyPaths()->containsObject("testWindow.start.title"_ns));

  // Registered after the reset above, so that change is not counted, and only for notifications
  // sent by the language controller.
  NS::Ref<LanguageWatcher> watcher = NS::Ref<LanguageWatcher>::Adopt(LanguageWatcher::new_());
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      watcher, "will:"_sel, UILocalLanguageControllerWillChangeLanguage, Language());
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      watcher, "did:"_sel, UILocalLanguageControllerDidChangeLanguage, Language());

  struct Case {
    const char* name;
    NSDictionary* language;
    std::vector<std::string> texts;
  };
  // The order matters. The second case follows German, so "Speed" proves that a missing key path
  // falls back to its default and does not keep "Tempo" from the language before.
  const Case cases[] = {
      {"German", Dict({{"testWindow.start.title", "Los"}, {"testWindow.speed.stringValue", "Tempo"}}), {"Los", "Tempo"}},
      {"a key path missing: its default", Dict({{"testWindow.start.title", "Go"}}), {"Go", "Speed"}},
      {"nil: the defaults", nil, {"Start", "Speed"}},
  };
  for (const Case& c : cases) {
    watcher->events.clear();
    Language()->setSettingsDictionary(c.language);
    EXPECT_EQ(w.Texts(), c.texts) << c.name;
    EXPECT_EQ(watcher->events, (std::vector<std::string>{"will", "did"})) << c.name;
  }
  // Something other than the defaults has to be selected first, or the reset would pass without
  // doing anything.
  Language()->setSettingsDictionary(Dict({{"testWindow.start.title", "Los"}}));
  Language()->actionResetLanguageToDefaultUSEnglishLocalization_(nil);
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{"Start", "Speed"}));

  // A second element on a bound key path keeps the first one's text as the default.
  NS::Ref<NSButton> second = NS::Ref<NSButton>::Adopt(static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 9, 9))));
  second->setTitle("Other"_ns);
  Bind::bind_toObject_withKeyPath_options(second, "title"_ns, Language(), "testWindow.start.title"_ns, nil);
  EXPECT_EQ(Text(second->title()), "Start");
  // The button is released at the end of this test, so its binding goes first. The same holds for
  // the watcher: the notification center does not own its observers.
  Bind::unbind(second, "title"_ns);
  NSNotificationCenter::defaultCenter()->removeObserver(watcher);
}

TEST(UILocalLanguage, LanguagesAreTextsAndKeyPathsAreNoCode) {
  BoundWindow w;
  // Entries that are not text to text are dropped; the rest is selected.
  NSMutableDictionary* mixed = NSMutableDictionary::dictionary();
  // A number under a text key: the button must show its default "Start", not "7".
  mixed->setObject_forKey(NSNumber::numberWithInt(7), "testWindow.start.title"_ns);
  mixed->setObject_forKey("Tempo"_ns, "testWindow.speed.stringValue"_ns);
  mixed->setObject_forKey("x"_ns, NSNumber::numberWithInt(3));
  Language()->setSettingsDictionary(mixed);
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{"Start", "Tempo"}));
  // Three entries went in; the number as value and the number as key were dropped, which leaves
  // only the speed text.
  EXPECT_EQ(Language()->current()->count(), 1u);
  // A saved language that is no dictionary changes nothing.
  Language()->setValue_forKey("not a language"_ns, "persistentSettings"_ns);
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{"Start", "Tempo"}));

  // Only the controller's own settings answer as properties; any other name is a text to look up.
  EXPECT_EQ(Language()->valueForKeyPath("current"_ns), Language()->current());
  // NSObject has a description method, which ordinary key-value coding would find and call. Here
  // the name is looked up as a text, and there is none.
  EXPECT_EQ(Language()->valueForKeyPath("description"_ns), nil);
  EXPECT_EQ(Language()->respondsToKeyPathSelectorOrNil("init"_ns), nil);
  // Harvesting sends an element only text properties: this binding must not take the button away.
  Bind::bind_toObject_withKeyPath_options(w.start, "toolTip"_ns, Language(), "testWindow.start.removeFromSuperview"_ns,
                                          nil);
  // The last part of that key path names a method every view has and that takes no argument. Had
  // the binding called it to read a default, the button would have left the content view.
  EXPECT_EQ(w.start->superview(), w.window->contentView());
  Bind::unbind(w.start, "toolTip"_ns);

  // With no entry in the selected language, an id known to the program gives its built-in text,
  // and an unknown one gives the default passed by the caller.
  EXPECT_EQ(Text(UILocalLanguageController::stringWithID("app.string.localization.usenglish"_ns)), "English (US)");
  EXPECT_EQ(Text(UILocalLanguageController::stringWithID_defaultValue("testWindow.code.text"_ns, "Coded"_ns)), "Coded");
  Language()->setSettingsDictionary(Dict({{"app.string.localization.usenglish", "Englisch"}}));
  EXPECT_EQ(Text(UILocalLanguageController::stringWithID("app.string.localization.usenglish"_ns)), "Englisch");
  Language()->setSettingsDictionary(nil);
  Testing::ScopedEnvironment locale("LC_ALL", "en_GB.UTF-8");
  // The name uses the locale without its encoding: "en_GB.UTF-8" gives "en_GB".
  EXPECT_EQ(Text(Language()->currentSettingsDictionaryName()), "UI for en_GB");
}

TEST(UILocalLanguage, MenuItemsSegmentsAndColumnHeaders) {
  NS::AutoreleasePool pool;
  // A localised item titles its submenu, never the menu it is an item of.
  NS::Ref<NSMenu> menu = NS::Ref<NSMenu>::Adopt(NSMenu::alloc()->initWithTitle("Mixer"_ns));
  NS::Ref<NSMenu> submenu = NS::Ref<NSMenu>::Adopt(NSMenu::alloc()->initWithTitle("Fades"_ns));
  NS::Ref<UILocalLanguageNSMenuItem> item = NS::Ref<UILocalLanguageNSMenuItem>::Adopt(static_cast<UILocalLanguageNSMenuItem*>(
      UILocalLanguageNSMenuItem::alloc()->initWithTitle_action_keyEquivalent("Fades"_ns, nullptr, ""_ns)));
  item->setSubmenu(submenu);
  menu->addItem(item);
  item->setTitle("Überblendungen"_ns);
  EXPECT_EQ(Text(menu->title()), "Mixer");
  EXPECT_EQ(Text(submenu->title()), "Überblendungen");

  // Segment labels by key path; a segment the control does not have goes to the base class.
  NS::Ref<UILocalLanguageNSSegmentedControl> modes = NS::Ref<UILocalLanguageNSSegmentedControl>::Adopt(
      static_cast<UILocalLanguageNSSegmentedControl*>(
          UILocalLanguageNSSegmentedControl::alloc()->initWithFrame(NSMakeRect(0, 0, 90, 20))));
  // Three segments make 0 to 2 the valid indexes, so below, segment 1 is answered with its index
  // and segment 3 with -1.
  modes->setSegmentCount(3);
  for (int i = 0; i < 3; ++i) modes->setLabel_forSegment(NSString::stringWithFormat("M%d"_ns, i), i);
  // Called by hand, as no nib is loaded here.
  modes->awakeFromNib();
  EXPECT_EQ(modes->isLocalizedSegmentLabelWithKeyPath("w.modes.segment.1.label"_ns), 1);
  EXPECT_EQ(modes->isLocalizedSegmentLabelWithKeyPath("w.modes.segment.3.label"_ns), -1);
  // This test makes no binding for the control. Its label is set by key path, and from then on a
  // selected language reaches segment 1.
  modes->setValue_forKeyPath("M1"_ns, "w.modes.segment.1.label"_ns);
  EXPECT_EQ(Text(modes->labelForSegment(1)), "M1");
  Language()->setSettingsDictionary(Dict({{"w.modes.segment.1.label", "Wischen"}}));
  EXPECT_EQ(Text(modes->labelForSegment(1)), "Wischen");
  Language()->setSettingsDictionary(nil);
  EXPECT_EQ(Text(modes->labelForSegment(1)), "M1");  // the nib's label is the default
  EXPECT_EQ(Text(Language()->defaultValueForKeyPathInUSEnglishLocale("w.modes.segment.1.label"_ns)), "M1");

  NS::Ref<NSTableColumn> column = NS::Ref<NSTableColumn>::Adopt(NSTableColumn::alloc()->initWithIdentifier("c"_ns));
  // A new column answers with an empty text, not nil.
  EXPECT_EQ(Text(column->valueForKey("headerTitle"_ns)), "");
  column->setValue_forKey("Name"_ns, "headerTitle"_ns);
  // The header title has no separate copy to fall out of step: what is set through it is read back
  // from the header cell.
  EXPECT_EQ(Text(static_cast<NSCell*>(column->valueForKey("headerCell"_ns))->stringValue()), "Name");
}

// ---- The editor ----

struct EditorRig {
  // Stands in for the nib: the presets are filled and the first one selected before the editor
  // gets its outlet and wakes, so its rows are there from the start. The three presets cover a
  // readable text, an empty one and one without key values.
  EditorRig() {
    presets = NS::Ref<NSArrayController>::Adopt(NSArrayController::new_());
    for (const char* text : {"com.q-u-o-r-v-e-l.bookmark.begin;\r\nb.title=Bee;\r\nA.title=Ay;\r\ncom.q-u-o-r-v-e-l.bookmark.end;\r\n",
                             "", "no key values here"}) {
      NSMutableDictionary* preset = NSMutableDictionary::dictionary();
      preset->setObject_forKey("name"_ns, NSUIBookmarkPresetNameKey);
      preset->setObject_forKey(NSString::fromUTF8(text), NSUIBookmarkPresetCodeKey);
      presets->addObject(preset);
    }
    Select(0);
    editor = NS::Ref<UILocalizationEditorArrayController>::Adopt(UILocalizationEditorArrayController::new_());
    editor->setOutletArrayController(presets.get());
    editor->awakeFromNib();
    keyColumn = NS::Ref<NSTableColumn>::Adopt(NSTableColumn::alloc()->initWithIdentifier(UILocalizationRowKeyPathKey));
    valueColumn = NS::Ref<NSTableColumn>::Adopt(NSTableColumn::alloc()->initWithIdentifier(UILocalizationRowValueKey));
  }
  // Tests call nothing on the editor after this; it has to follow the controller's selection by
  // itself.
  void Select(NSUInteger index) { presets->setSelectionIndexes(NSIndexSet::indexSetWithIndex(index)); }
  // Reads the rows as a table view would, through the data source methods, where the column
  // decides between key path and value. The first row of preset 0 reads "A.title=Ay".
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (NSInteger r = 0; r < editor->numberOfRowsInTableView(nullptr); ++r)
      rows.push_back(Text(editor->tableView_objectValueForTableColumn_row(nullptr, keyColumn, r)) + "=" +
                     Text(editor->tableView_objectValueForTableColumn_row(nullptr, valueColumn, r)));
    return rows;
  }
  // Reads the stored preset, not the editor, so an edit shows up here only once updateValues_ has
  // written it.
  std::string Code(NSUInteger index) {
    return Text(static_cast<NSDictionary*>(presets->arrangedObjects()->objectAtIndex(index))
                    ->objectForKey(NSUIBookmarkPresetCodeKey));
  }

  NS::AutoreleasePool pool;
  NS::Ref<NSArrayController> presets;
  NS::Ref<UILocalizationEditorArrayController> editor;
  NS::Ref<NSTableColumn> keyColumn, valueColumn;
};

TEST(UILocalizationEditor, EditUpdateRevertAndSelectPresets) {
  EditorRig rig;
  // The preset's text lists b.title first; the rows come sorted by key path, so row 0 in the edits
  // below is A.title.
  EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"A.title=Ay", "b.title=Bee"}));
  EXPECT_FALSE(rig.editor->arrangedObjectsDirty());

  // The key column cannot be edited; texts design code cannot hold are refused.
  rig.editor->tableView_setObjectValue_forTableColumn_row(nullptr, "Z.title"_ns, rig.keyColumn, 0);
  // An equals sign separates key from value and a semicolon ends an entry, so the first two texts
  // would be read back as something else. The line break is refused as well.
  for (NSString* bad : {"a=b"_ns, "x;y"_ns, "two\nlines"_ns})
    rig.editor->tableView_setObjectValue_forTableColumn_row(nullptr, bad, rig.valueColumn, 0);
  EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"A.title=Ay", "b.title=Bee"}));
  EXPECT_FALSE(rig.editor->arrangedObjectsDirty());

  rig.editor->tableView_setObjectValue_forTableColumn_row(nullptr, "Aah"_ns, rig.valueColumn, 0);
  EXPECT_TRUE(rig.editor->arrangedObjectsDirty());
  rig.editor->revertValues_(nil);
  EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"A.title=Ay", "b.title=Bee"}));
  rig.editor->tableView_setObjectValue_forTableColumn_row(nullptr, "Aah"_ns, rig.valueColumn, 0);
  rig.editor->updateValues_(nil);
  EXPECT_NE(rig.Code(0).find("A.title=Aah;"), std::string::npos) << rig.Code(0);
  EXPECT_FALSE(rig.editor->arrangedObjectsDirty());  // reloaded from the text written

  // An empty and an unreadable preset show no rows, and updating them writes none of the first one's.
  for (NSUInteger index : {1u, 2u}) {
    // Preset 0 was shown just before. Updating straight after the switch would write its rows into
    // this preset if the editor still held them.
    rig.Select(index);
    EXPECT_EQ(rig.Rows(), std::vector<std::string>{}) << index;
    rig.editor->updateValues_(nil);
    EXPECT_EQ(rig.Code(index).find("A.title"), std::string::npos) << rig.Code(index);
  }
  rig.Select(0);
  EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"A.title=Aah", "b.title=Bee"}));

  // Nil and unreadable text both give an empty dictionary, so callers can count or enumerate the
  // result without a separate case.
  EXPECT_EQ(UILocalizationEditorArrayController::dictionaryFromScript(nil)->count(), 0u);
  EXPECT_EQ(UILocalizationEditorArrayController::dictionaryFromScript("garbage"_ns)->count(), 0u);
}

TEST(UILocalizationBookmarks, PresetsFromTheUSEnglishDefaultsAndLanguagesFromTheFeed) {
  BoundWindow w;
  Language()->setSettingsDictionary(nil);
  Testing::LocalHTTPServer server;
  server.Set("/languages", {200, AtomFeed({{"Deutsch", "testWindow.start.title=Los;testWindow.speed.stringValue=Tempo;"},
                                       {"Broken", "nothing to read"}})});
  // A server error, used in the second pass of the feed loop.
  server.Set("/down", {500, "no"});

  NS::Ref<UILocalizationBookmarksController> bookmarks =
      NS::Ref<UILocalizationBookmarksController>::Adopt(UILocalizationBookmarksController::new_());
  NS::Ref<NSArrayController> list = NS::Ref<NSArrayController>::Adopt(NSArrayController::new_());
  bookmarks->setOutletArrayController(list.get());
  bookmarks->setOutletTarget(Language());
  bookmarks->setOutletLocalLanguageController(Language());
  EXPECT_TRUE(bookmarks->designFeedUserSerializationKey()->isEqualToString(
      "UILocalizationBookmarksControllerdesignFeedUserKey"_ns));

  // A preset of the US-English defaults, named by its string id.
  bookmarks->actionCreatePresetUsingUSEnglishDefaultsAsTemplate_(nil);
  ASSERT_EQ(list->arrangedObjects()->count(), 1u);
  auto* preset = static_cast<NSDictionary*>(list->arrangedObjects()->objectAtIndex(0));
  EXPECT_EQ(Text(preset->objectForKey(NSUIBookmarkPresetNameKey)), "English (US)");
  // "Start" comes from the binding made by the window fixture, so the template holds the texts of
  // elements bound so far.
  EXPECT_NE(Text(preset->objectForKey(NSUIBookmarkPresetCodeKey)).find("testWindow.start.title=Start;"),
            std::string::npos);

  // Languages from the feed: refreshed, listed, selected; a download that fails keeps them.
  const std::string cacheKey = "UILocalizationTest-" + std::to_string(getpid());
  // The order is essential: the first pass downloads two designs and saves them under the cache
  // key, and the second must still list them although its download fails.
  for (const char* path : {"/languages", "/down"}) {
    NS::Ref<UILocalizationDesignFeedMenu> feed = NS::Ref<UILocalizationDesignFeedMenu>::Adopt(
        static_cast<UILocalizationDesignFeedMenu*>(UILocalizationDesignFeedMenu::alloc()->initFeedMenuWithCategory_feedURL_prefsKey_updateURL(
            bookmarks->designFeedCategory(), NSString::fromUTF8(server.URL(path)), NSString::fromUTF8(cacheKey), nil)));
    feed->setDownloadTimeout(2);
    bookmarks->setLocalizationsAtomFeed(feed);
    bookmarks->actionRefreshDynamicMenuWithRemotePresets_(nil);
    PumpUntil([&] { return bookmarks->designNames()->count() == 2; }, 3);
    // The condition is never true, so this pumps the run loop for the whole 0.2 seconds. In the
    // second pass the two names can be there at once, and a late failure needs time to arrive
    // before the count is checked.
    PumpUntil([] { return false; }, 0.2);
    ASSERT_EQ(bookmarks->designNames()->count(), 2u) << path;
    ASSERT_TRUE(feed->saveToUserDefaults());
  }
  // The design goes to the outlet target, here the language controller, and from there through the
  // bindings to the window.
  bookmarks->selectRemotePresetDesignWithName("Deutsch"_ns);
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{"Los", "Tempo"}));
  // A text that does not parse, a name the feed does not know, no name: nothing changes.
  bookmarks->selectRemotePresetDesignWithName("Broken"_ns);
  bookmarks->selectRemotePresetDesignWithName("Unknown"_ns);
  bookmarks->selectRemotePresetDesignWithName(nil);
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{"Los", "Tempo"}));

  // The current language completed with the defaults it lacks, as a new preset.
  Language()->setSettingsDictionary(Dict({{"testWindow.start.title", "Los"}}));
  // With only the start title in the selected language, the new preset keeps "Los" and takes
  // "Speed" from the defaults. It is added at index 1, after the template preset made earlier.
  bookmarks->actionAddMissingUIElementsToCustomLanguage_(nil);
  ASSERT_EQ(list->arrangedObjects()->count(), 2u);
  const std::string merged =
      Text(static_cast<NSDictionary*>(list->arrangedObjects()->objectAtIndex(1))->objectForKey(NSUIBookmarkPresetCodeKey));
  EXPECT_NE(merged.find("testWindow.start.title=Los;"), std::string::npos) << merged;
  EXPECT_NE(merged.find("testWindow.speed.stringValue=Speed;"), std::string::npos) << merged;
  Language()->setSettingsDictionary(nil);
  bookmarks->setLocalizationsAtomFeed(nullptr);
}

}  // namespace

/*
 * Runs a bookmarks controller against small doubles for its list, its target and its script
 * editor. A bookmark is a dictionary of a name and a code, the code being "key=value;" text made
 * from the target's settings and handed back to the target when applied. The doubles register
 * their members by name, which is how the controller reaches them. The defaults key and the
 * outlets have to be set before awakeFromNib, which loads the saved bookmarks and gives the list
 * and the controller one common array. Export writes the bookmarks as an archived dictionary, and
 * import adds the entries that pass its checks.
 */
#include <CocoaX/CocoaFoundation/NSDictionary_PropertyListArchiving.h>
#include <CocoaX/UIParamMapping/NSAttributedString_NSCFString_ValueTransformer.h>
#include <CocoaX/UIParamMapping/NSUIBookmarksController.h>
#include <CocoaX/UIParamMapping/NSUIBookmarksTarget.h>
#include <CocoaX/UIParamMapping/NSUIDesignCodes.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// The least of an array controller the bookmarks need: content, an arranged view sorted by name when asked,
// and a selection index into the arranged view.
class TestListController : public NSObject {
  NS_DECLARE_CLASS(TestListController, NSObject)

public:
  // Gives back the one reference the setter holds.
  ~TestListController() override {
    if (mContent) mContent->release();
  }
  NSMutableArray* content() const { return mContent; }
  // Retains the new array before releasing the old one, so setting the same array again cannot
  // free it in between. The array is shared and not copied, and null leaves the list without
  // content. The selection is not touched.
  void setContent(NSMutableArray* content) {
    if (content) content->retain();
    if (mContent) mContent->release();
    mContent = content;
  }
  // Without content this is an empty array, so counting and searching work before any is set.
  // Unsorted it is the content array itself; sorted it is a new array, whose positions hold only
  // until the next change.
  NSArray* arrangedObjects() const {
    if (!mContent) return NSArray::array();
    if (!mSortedByName) return mContent;
    // Reverse order of names, so that arranged positions differ from content positions.
    return mContent->sortedArrayUsingComparator([](id a, id b) {
      NSString* na = static_cast<NSString*>(static_cast<NSDictionary*>(a)->objectForKey(NSUIBookmarkPresetNameKey));
      NSString* nb = static_cast<NSString*>(static_cast<NSDictionary*>(b)->objectForKey(NSUIBookmarkPresetNameKey));
      // The operands are swapped, which puts "My Bookmark" ahead of "Current 1 1", and "Current"
      // last.
      return nb->compare(na);
    });
  }
  // Boxed because it is read by key. The table below registers no setter for it, so the tests
  // change the selection directly.
  NSNumber* selectionIndex() const { return NSNumber::numberWithUnsignedInteger(mSelection); }
  void setSelectionIndex(NSUInteger index) { mSelection = index; }
  // Content has to be set by now. The new object is selected at its arranged position, which can
  // differ from its place at the end of the content.
  void addObject(id object) {
    mContent->addObject(object);
    mSelection = IndexOf(object);
  }
  // The selected position is turned into an object through the arranged view before the content is
  // touched. NSNotFound exceeds any real count, so "nothing selected" leaves at the bounds test.
  // After a removal nothing is selected.
  void remove(id) {
    NSArray* arranged = arrangedObjects();
    if (mSelection >= arranged->count()) return;
    // By identity, because two bookmarks may have equal names and codes, and removal by equality
    // would take both.
    mContent->removeObjectIdenticalTo(arranged->objectAtIndex(mSelection));
    mSelection = NSNotFound;
  }
  // The index counts arranged positions, so the object standing there is looked up in the content
  // and the new one goes in before it. An index at or past the end appends. When sorted, the name
  // decides where the object shows up, so its position is searched for and not assumed to be the
  // index.
  void insertObject_atArrangedObjectIndex(id object, NSUInteger index) {
    NSArray* arranged = arrangedObjects();
    if (index < arranged->count()) {
      mContent->insertObject_atIndex(object, mContent->indexOfObjectIdenticalTo(arranged->objectAtIndex(index)));
    } else {
      mContent->addObject(object);
    }
    mSelection = IndexOf(object);
  }
  // Answers NSNotFound for an object that is not in the list.
  NSUInteger IndexOf(id object) const { return arrangedObjects()->indexOfObjectIdenticalTo(object); }
  // Switching this reorders the arranged view but leaves the selection number alone, so the same
  // number may then mean another bookmark. Tests set the selection again afterwards.
  bool mSortedByName = false;

private:
  NSMutableArray* mContent = nullptr;
  // A position in the arranged view, not in the content; NSNotFound means nothing is selected.
  NSUInteger mSelection = NSNotFound;
};

NS_DEFINE_CLASS(TestListController, c) {
  c.property("content", &TestListController::content, &TestListController::setContent);
  c.property("arrangedObjects", &TestListController::arrangedObjects);
  c.property("selectionIndex", &TestListController::selectionIndex);
  c.method("addObject:", &TestListController::addObject);
  c.method("remove:", &TestListController::remove);
  c.method("insertObject:atArrangedObjectIndex:", &TestListController::insertObject_atArrangedObjectIndex);
}

// A bookmark target with two settings.
class TestBookmarkTarget : public NSObject {
  NS_DECLARE_CLASS(TestBookmarkTarget, NSObject)

public:
  // Counts the call before looking at the settings and answers YES whatever they hold. A refusal
  // seen in a test therefore comes from the code that calls this, and a missing or non-string zoom
  // keeps the old value.
  BOOL setSettingsDictionary(NSDictionary* settings) {
    ++applied;
    auto* z = dynamic_cast<NSString*>(settings->objectForKey("zoom"_ns));
    if (z) zoom = z->utf8();
    return YES;
  }
  // Clearing zoom is how a test gets a target without settings.
  NSDictionary* currentSettingsDictionary(BOOL) {
    if (zoom.empty()) return nil;  // no current settings
    return NSDictionary::dictionaryWithObject_forKey(NSString::fromUTF8(zoom), "zoom"_ns);
  }
  // Becomes the name of a bookmark made from the current settings.
  NSString* currentSettingsDictionaryName() { return "Current"_ns; }
  std::string zoom = "2";
  int applied = 0;
};

NS_DEFINE_CLASS(TestBookmarkTarget, c) {
  c.method("setSettingsDictionary:", &TestBookmarkTarget::setSettingsDictionary);
  c.method("currentSettingsDictionary:", &TestBookmarkTarget::currentSettingsDictionary);
  c.method("currentSettingsDictionaryName", &TestBookmarkTarget::currentSettingsDictionaryName);
}

// A script editor that answers stringValue (as the kit's text view does).
class TestScriptEditor : public NSObject {
  NS_DECLARE_CLASS(TestScriptEditor, NSObject)

public:
  NSString* stringValue() const { return NSString::fromUTF8(text); }
  std::string text;
};

NS_DEFINE_CLASS(TestScriptEditor, c) { c.property("stringValue", &TestScriptEditor::stringValue); }

// Adds no behaviour, but its name counts: the default storage key and the default export file name
// are built from it, and the import test puts it into an archive as a class name.
class FancyBookmarksController : public NSUIBookmarksController {
  NS_DECLARE_CLASS(FancyBookmarksController, NSUIBookmarksController)
};

NS_DEFINE_CLASS(FancyBookmarksController, c) {}

namespace {

// The text for a target without settings: a version line between the begin and end lines, with
// CRLF endings. Once there are entries, they take the place of the version line.
const std::string kEmptyScript =
    "com.q-u-o-r-v-e-l.bookmark.begin;\r\ncom.q-u-o-r-v-e-l.version=1;\r\ncom.q-u-o-r-v-e-l.bookmark.end;\r\n";

// Stands in for the nib: key, then outlets, then awakeFromNib. With another order the controller
// would wake without its list or under its default key.
struct Fixture {
  Fixture() {
    list = NS::Ref<TestListController>::Adopt(TestListController::new_());
    target = NS::Ref<TestBookmarkTarget>::Adopt(TestBookmarkTarget::new_());
    controller = NS::Ref<NSUIBookmarksController>::Adopt(FancyBookmarksController::new_());
    // A key of its own: the defaults outlive the test.
    controller->setPresetDataSerializationKey(
        NSString::fromUTF8("BookmarksTest" + std::to_string(getpid()) + "-" + std::to_string(++sCount)));
    controller->setOutletArrayController(list);
    controller->setOutletTarget(target);
    controller->awakeFromNib();
  }
  // Reads the controller's array, so the names come in content order even while the table is
  // sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (id p : *controller->presetsArray())
      names.push_back(static_cast<NSDictionary*>(p)->objectForKey(NSUIBookmarkPresetNameKey)->description()->utf8());
    return names;
  }
  // The index is a content position and has to be below the count, since objectAtIndex raises past
  // the end.
  std::string Code(NSUInteger i) const {
    return static_cast<NSDictionary*>(controller->presetsArray()->objectAtIndex(i))
        ->objectForKey(NSUIBookmarkPresetCodeKey)->description()->utf8();
  }
  // Counts fixtures across the tests. Together with the process id it gives each its own defaults
  // key, including several in one test or in two runs at once.
  static inline int sCount = 0;
  NS::Ref<TestListController> list;
  NS::Ref<TestBookmarkTarget> target;
  NS::Ref<NSUIBookmarksController> controller;
};

// The result ends in ".plist", six characters that the export test takes off again.
std::string TempPath(const char* name) {
  return "/tmp/bookmarks-test-" + std::to_string(getpid()) + "-" + name + ".plist";
}

// The caller owns the URL and has to release it. The length is in bytes, and false says the path
// is not a directory.
CFURLRef FileURL(const std::string& path) {
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                 CFIndex(path.size()), false);
}

// A plain object stands for a target that implements nothing: its scripts are empty and it accepts
// no settings. The second part repeats the calls on a target that has settings.
TEST(BookmarksTarget, DefaultsAndScripts) {
  NS::AutoreleasePool pool;
  NS::Ref<NSObject> plain = NS::Ref<NSObject>::Adopt(NSObject::new_());
  namespace T = NSObject_NSUIBookmarksTarget;
  EXPECT_EQ(T::emptySettingsDictionaryScript(plain)->utf8(), kEmptyScript);
  EXPECT_EQ(T::currentSettingsDictionaryScript(plain)->utf8(), kEmptyScript);
  EXPECT_FALSE(T::setSettingsDictionaryScript(plain, "a=1;"_ns));  // the default target takes nothing
  // Through the class method too, as the feeds reach it.
  auto* text = dynamic_cast<NSString*>(NSObject::class_()->perform("scriptFromDictionary:"_sel,
                                                                   NSDictionary::dictionaryWithObject_forKey("1"_ns, "b"_ns)));
  ASSERT_NE(text, nil);
  EXPECT_EQ(text->utf8(), "com.q-u-o-r-v-e-l.bookmark.begin;\r\nb=1;\r\ncom.q-u-o-r-v-e-l.bookmark.end;\r\n");

  NS::Ref<TestBookmarkTarget> target = NS::Ref<TestBookmarkTarget>::Adopt(TestBookmarkTarget::new_());
  struct Case {
    const char* script;
    bool applied;
    const char* zoom;
  };
  // The cases run in order on one target, so the refused ones expect the 7 left by the second. The
  // surrounding lines are optional and their prefix does not matter: "x.begin;" is accepted, and
  // so is a bare "zoom=7;".
  const Case cases[] = {
      {"x.begin;\r\nzoom=5;\r\nx.end;\r\n", true, "5"},
      {"zoom=7;", true, "7"},
      {"no settings here", false, "7"},  // not applied: the target keeps its settings
      {"", false, "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(T::setSettingsDictionaryScript(target, NSString::stringWithUTF8String(c.script)), c.applied) << c.script;
    EXPECT_EQ(target->zoom, c.zoom) << c.script;
  }
  // Two of the four scripts arrived. The refused ones were stopped before the target, not applied
  // with nothing in them.
  EXPECT_EQ(target->applied, 2);

  // Taking a text from a view: by stringValue; a view without one (a plain text view) gives nothing.
  NS::Ref<TestScriptEditor> editor = NS::Ref<TestScriptEditor>::Adopt(TestScriptEditor::new_());
  editor->text = "zoom=9;";
  EXPECT_TRUE(T::takeSettingsDictionaryScriptFrom(target, editor));
  EXPECT_EQ(target->zoom, "9");
  NS::Ref<NSTextView> textView = NS::Ref<NSTextView>::Adopt(static_cast<NSTextView*>(NSTextView::new_()));
  EXPECT_FALSE(T::takeSettingsDictionaryScriptFrom(target, textView));
}

// One fixture lasts through the whole test, and each block goes on from the list and selection the
// previous one left.
TEST(Bookmarks, AddDuplicateReadDeleteThroughTheArrangedView) {
  NS::AutoreleasePool pool;
  Fixture f;
  EXPECT_EQ(f.controller->presetDataSerializationKey()->utf8().find("BookmarksTest"), 0u);
  // With no key set, the storage key comes from the class name; the fixture's controller has one
  // of its own.
  NS::Ref<NSUIBookmarksController> fresh = NS::Ref<NSUIBookmarksController>::Adopt(FancyBookmarksController::new_());
  EXPECT_EQ(fresh->presetDataSerializationKey()->utf8(), "FancyBookmarksControllerpresetDataSerializationKey");
  EXPECT_EQ(fresh->defaultXMLExportFileName()->utf8(), "FancyBookmarksController");

  // Nothing selected: duplicate and read do nothing.
  f.controller->actionDuplicateCurrentPreset(nil);
  f.controller->actionPresetScriptRead(nil);
  EXPECT_TRUE(f.Names().empty());

  f.controller->actionAddNewPresetForEmptyPreset(nil);
  EXPECT_EQ(f.Names(), std::vector<std::string>{"My Bookmark"});
  EXPECT_EQ(f.Code(0), kEmptyScript);
  f.controller->actionAddNewPresetForCurrentPreset(nil);
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"My Bookmark", "Current"}));
  EXPECT_EQ(f.Code(1), "com.q-u-o-r-v-e-l.bookmark.begin;\r\nzoom=2;\r\ncom.q-u-o-r-v-e-l.bookmark.end;\r\n");

  // Duplicating inserts just after the selection, twice gives "A 1 1".
  f.list->setSelectionIndex(1);
  f.controller->actionDuplicateCurrentPreset(nil);
  // The copy made by the first call is now selected, so this duplicates the copy and gives
  // "Current 1 1", not "Current 2".
  f.controller->actionDuplicateCurrentPreset(nil);
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"My Bookmark", "Current", "Current 1", "Current 1 1"}));

  // With the table sorted (arranged view in reverse name order), the selection means the arranged object.
  f.list->mSortedByName = true;
  f.list->setSelectionIndex(0);  // "My Bookmark" first in the arranged view, first in the content too
  f.list->setSelectionIndex(3);  // arranged: My Bookmark, Current 1 1, Current 1, Current
  // Begins at -1, a value no real position has, so an index that was not written would show.
  NSInteger index = -1;
  NSDictionary* selected = f.controller->selectedPresetIndex(&index);
  ASSERT_NE(selected, nil);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(selected->objectForKey(NSUIBookmarkPresetNameKey)->description()->utf8(), "Current");

  // Reading the target's settings into the selected bookmark keeps its name and its arranged position.
  f.target->zoom = "8";
  f.controller->actionPresetScriptRead(nil);
  // Asked for again instead of keeping the old pointer, because the entry at that position may now
  // be another dictionary.
  selected = f.controller->selectedPresetIndex(&index);
  ASSERT_NE(selected, nil);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(selected->objectForKey(NSUIBookmarkPresetNameKey)->description()->utf8(), "Current");
  EXPECT_NE(selected->objectForKey(NSUIBookmarkPresetCodeKey)->description()->utf8().find("zoom=8;"), std::string::npos);

  // Applying the selected bookmark's text through the script editor.
  NS::Ref<TestScriptEditor> editor = NS::Ref<TestScriptEditor>::Adopt(TestScriptEditor::new_());
  f.controller->setoutletTextView(editor);
  // Moved away from 8, so that finding 8 below proves the script was applied.
  f.target->zoom = "1";
  editor->text = selected->objectForKey(NSUIBookmarkPresetCodeKey)->description()->utf8();
  f.controller->actionPresetScriptApply(nil);
  EXPECT_EQ(f.target->zoom, "8");
  EXPECT_TRUE(f.controller->applyPresetScriptToBookmarkTarget("zoom=4;"_ns));
  EXPECT_EQ(f.target->zoom, "4");
  // Text without any setting is refused and zoom stays at 4.
  EXPECT_FALSE(f.controller->applyPresetScriptToBookmarkTarget("garbage"_ns));
  EXPECT_EQ(f.target->zoom, "4");

  // Only the selected "Current" goes. Its copies have names of their own and stay, which leaves
  // three of four.
  f.controller->actionDeleteCurrentPreset(nil);
  EXPECT_EQ(f.Names().size(), 3u);
  const std::vector<std::string> left = f.Names();
  EXPECT_EQ(std::count(left.begin(), left.end(), "Current"), 0);
  // Out of range selection: nothing.
  f.list->setSelectionIndex(17);
  EXPECT_EQ(f.controller->selectedPreset(), nil);
}

// Works on the general pasteboard and the standard defaults, which outlast the fixture, so each
// check first puts its own contents there.
TEST(Bookmarks, PasteboardAndUserDefaults) {
  NS::AutoreleasePool pool;
  Fixture f;
  NSPasteboard* pasteboard = NSPasteboard::generalPasteboard();
  // Declaring the types clears the old contents and has to come before the string is set.
  pasteboard->declareTypes_owner(NSArray::arrayWithObject(NSStringPboardType), nil);
  pasteboard->setString_forType(""_ns, NSStringPboardType);
  f.controller->actionPasteFromPasteboardAsText(nil);
  EXPECT_TRUE(f.Names().empty());

  f.controller->actionCopyToPasteboardAsText(nil);
  EXPECT_EQ(pasteboard->stringForType(NSStringPboardType)->utf8(),
            "com.q-u-o-r-v-e-l.bookmark.begin;\r\nzoom=2;\r\ncom.q-u-o-r-v-e-l.bookmark.end;\r\n");
  // A pasted text carries no name, so the bookmark gets the default "My Bookmark".
  f.controller->actionPasteFromPasteboardAsText(nil);
  EXPECT_EQ(f.Names(), std::vector<std::string>{"My Bookmark"});

  // Copying an empty text leaves the pasteboard as it was.
  f.target->zoom.clear();
  // With zoom cleared there is nothing to copy; "kept" shows whether the action still emptied the
  // pasteboard.
  pasteboard->declareTypes_owner(NSArray::arrayWithObject(NSStringPboardType), nil);
  pasteboard->setString_forType("kept"_ns, NSStringPboardType);
  f.controller->actionCopyToPasteboardAsText(nil);
  EXPECT_EQ(pasteboard->stringForType(NSStringPboardType)->utf8(), "kept");

  // Saved and loaded again by a second controller under the same key.
  ASSERT_TRUE(f.controller->savePresetsToUserDefaults());
  // This pair shares nothing with the first but the key, so the bookmark can reach it only through
  // the stored defaults.
  NS::Ref<TestListController> list2 = NS::Ref<TestListController>::Adopt(TestListController::new_());
  NS::Ref<NSUIBookmarksController> again = NS::Ref<NSUIBookmarksController>::Adopt(FancyBookmarksController::new_());
  again->setPresetDataSerializationKey(f.controller->presetDataSerializationKey());
  again->setOutletArrayController(list2);
  again->awakeFromNib();
  ASSERT_EQ(again->presetsArray()->count(), 1u);
  EXPECT_EQ(list2->content(), again->presetsArray());  // one list for the table and the controller

  // Unreadable stored data gives an empty list, and the next save replaces it.
  NSUserDefaults::standardUserDefaults()->setObject_forKey(NSData::dataWithBytes_length("junk", 4),
                                                           f.controller->presetDataSerializationKey());
  NS::Ref<TestListController> list3 = NS::Ref<TestListController>::Adopt(TestListController::new_());
  // Waking the same controller again makes it load again. The new list keeps the bookmark loaded
  // earlier from passing for stored data.
  again->setOutletArrayController(list3);
  again->awakeFromNib();
  EXPECT_EQ(again->presetsArray()->count(), 0u);
}

TEST(Bookmarks, ExportKeepsEveryBookmarkAndImportChecksEntries) {
  NS::AutoreleasePool pool;
  Fixture f;
  f.controller->addNewPresetForScript_scriptName("a=1;"_ns, "Same"_ns);
  f.controller->addNewPresetForScript_scriptName("a=2;"_ns, "Same"_ns);
  f.controller->addNewPresetForScript_scriptName("a=3;"_ns, "Same 2"_ns);  // the name a renamed copy would take
  f.controller->addNewPresetForScript_scriptName("a=4;"_ns, "Same"_ns);
  // Dictionary keys cannot repeat, so repeated names get a number that is still free. The four
  // bookmarks give four keys, "Same 3" among them, and no code is lost.
  NSDictionary* all = f.controller->allPresetsDictionaryWithNamedPresets();
  ASSERT_EQ(all->count(), 4u);
  std::vector<std::string> codes;
  for (id key : *all) {
    auto* preset = static_cast<NSDictionary*>(all->objectForKey(key));
    // The name inside is changed along with the key, so the two agree.
    EXPECT_TRUE(preset->objectForKey(NSUIBookmarkPresetNameKey)->isEqual(key));
    codes.push_back(preset->objectForKey(NSUIBookmarkPresetCodeKey)->description()->utf8());
  }
  // Sorted because a dictionary is walked in no fixed order.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"a=1;", "a=2;", "a=3;", "a=4;"}));
  EXPECT_NE(all->objectForKey("Same"_ns), nil);
  EXPECT_NE(all->objectForKey("Same 3"_ns), nil);

  // Export through the save panel, then import into a second list: every bookmark arrives, names repeat.
  const std::string path = TempPath("export");
  // Has to be set before the action, since the panel takes its answer from here.
  NSSavePanel_ScriptAnswer(path.substr(0, path.size() - 6));  // the panel adds the required extension
  f.controller->actionExportXML(nil);
  // Takes the scripted answer back so that it does not reach a later panel.
  NSSavePanel_ScriptAnswer(std::nullopt);
  EXPECT_NE(NSSavePanel_LastProposedPath().find("FancyBookmarksController.plist"), std::string::npos);
  CFURLRef url = FileURL(path);
  Fixture g;
  g.controller->addNewPresetForScript_scriptName("b=1;"_ns, "Same"_ns);
  // Import adds to the list and answers how many it added, so 1 + 4 = 5 bookmarks are there
  // afterwards.
  EXPECT_EQ(g.controller->importPresetsFromURL(url), 4u);
  const std::vector<std::string> imported = g.Names();
  EXPECT_EQ(imported.size(), 5u);
  // One was there before and one came from the file. Names may repeat in the list; only the
  // exported dictionary needs distinct ones.
  EXPECT_EQ(std::count(imported.begin(), imported.end(), "Same"), 2);

  // Hostile and malformed files: entries that are not {name, code} strings are skipped and reported; an
  // archive naming other classes, or no archive at all, adds nothing.
  Testing::ReportCapture reports;
  // Collects four entries of which one is usable. The others lack a code, are no dictionary, or
  // have a number for a name, which gives the three reports counted below.
  NSMutableDictionary* mixed = NSMutableDictionary::dictionary();
  mixed->setObject_forKey(NSDictionary::dictionaryWithObject_forKey("x"_ns, NSUIBookmarkPresetNameKey), "no code"_ns);
  mixed->setObject_forKey("just a string"_ns, "not a dictionary"_ns);
  NSMutableDictionary* typed = NSMutableDictionary::dictionary();
  typed->setObject_forKey(NSNumber::numberWithInt(3), NSUIBookmarkPresetNameKey);
  typed->setObject_forKey("c=1;"_ns, NSUIBookmarkPresetCodeKey);
  mixed->setObject_forKey(typed, "number name"_ns);
  NSMutableDictionary* good = NSMutableDictionary::dictionary();
  good->setObject_forKey("Good"_ns, NSUIBookmarkPresetNameKey);
  good->setObject_forKey("g=1;"_ns, NSUIBookmarkPresetCodeKey);
  good->setObject_forKey("extra"_ns, "extraKey"_ns);
  mixed->setObject_forKey(good, "Good"_ns);
  const std::string mixedPath = TempPath("mixed");
  // Asserted because without the file the counts below would be wrong for another reason.
  ASSERT_TRUE(NSDictionary_PropertyListArchiving::propertyListData(mixed)->writeToFile_atomically(NSString::fromUTF8(mixedPath), YES));
  CFURLRef mixedURL = FileURL(mixedPath);
  Fixture h;
  EXPECT_EQ(h.controller->importPresetsFromURL(mixedURL), 1u);
  EXPECT_EQ(h.Names(), std::vector<std::string>{"Good"});
  // Name and code only: the extra key was not taken over.
  EXPECT_EQ(static_cast<NSDictionary*>(h.controller->presetsArray()->objectAtIndex(0))->count(), 2u);
  // Read before the next imports, so just the three entries skipped from this file are counted.
  EXPECT_EQ(reports.VerifyLines().size(), 3u);

  const std::string hostilePath = TempPath("hostile");
  {
    // A keyed archive whose object claims a class of the program (the bookmarks controller itself).
    std::ofstream out(hostilePath);
    // The top entry refers to object 1, whose class reference leads to object 2, the description
    // that names the class. The enclosing block closes the stream, so the file is complete before
    // it is read.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>$archiver</key><string>NSKeyedArchiver</string><key>$version</key><integer>100000</integer>"
           "<key>$top</key><dict><key>NSDictionary_PropertyListArchivingDefaultKey</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>"
           "<key>$objects</key><array><string>$null</string>"
           "<dict><key>$class</key><dict><key>CF$UID</key><integer>2</integer></dict></dict>"
           "<dict><key>$classname</key><string>FancyBookmarksController</string><key>$classes</key><array><string>FancyBookmarksController</string><string>NSObject</string></array></dict>"
           "</array></dict></plist>\n";
  }
  CFURLRef hostileURL = FileURL(hostilePath);
  // No file is ever written at this path.
  CFURLRef missingURL = FileURL(TempPath("missing"));
  Fixture k;
  EXPECT_EQ(k.controller->importPresetsFromURL(hostileURL), 0u);
  EXPECT_EQ(k.controller->importPresetsFromURL(missingURL), 0u);
  EXPECT_TRUE(k.Names().empty());

  // The URLs come from a Create function, so each is released here, including the one whose file
  // does not exist.
  for (CFURLRef u : {url, mixedURL, hostileURL, missingURL}) CFRelease(u);
  for (const std::string& p : {path, mixedPath, hostilePath}) std::remove(p.c_str());
}

// Transformers are found by name in a registry, so the module is loaded before the lookup.
TEST(BookmarksModule, LoadingItRegistersTheRichTextTransformerForTheEditorsBindings) {
  NS::AutoreleasePool pool;
  ASSERT_TRUE(import_NSUIBookmarksController());
  NSValueTransformer* named = NSValueTransformer::valueTransformerForName("attributedStringFromCoreFoundationString"_ns);
  ASSERT_NE(named, nil);
  EXPECT_NE(dynamic_cast<NSAttributedString_NSCFString_ValueTransformer*>(named), nullptr);
  // A transformer without the reverse direction could serve only bindings that never write back.
  EXPECT_TRUE(named->allowsReverseTransformation());
}

}  // namespace

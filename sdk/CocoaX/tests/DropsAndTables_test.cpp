/*
 * Exercises drop parameters, table fonts, key-value announcements and a drag-aware array
 * controller by sending drops and events through AppKit and reading back what the controls and
 * rows hold. Drops travel over the named drag pasteboard: a helper fills it, AppKit::DeliverDrop
 * offers it at a window point, and the returned operation tells whether it was taken. Small
 * recording objects catch the sent actions and observed keys. The DNDTable fixture binds a table
 * column to the controller, so row order can be compared as a short string such as "acebd". The
 * pasteboard and the application object outlive a single test, so the board is refilled for new
 * contents and the Option test puts the modifier state back.
 */
#include <CocoaX/CocoaFoundation/NSObject_MultipleKVO.h>
#include <CocoaX/UICocoaControls/category_NSUIDropViewParam.h>
#include <CocoaX/UICocoaViews/NSTableView_Utilities.h>
#include <CocoaX/UICocoaViews/NSUIDNDArrayController.h>

#include "ContentsDropControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

NS::Ref<NSWindow> MakeWindow(NSRect frame) {
  // The shared application has to exist before a window or view is made.
  NSApplication::sharedApplication();
  // Adopt takes over the reference that alloc/init returns, so nothing else has to release it. A
  // borderless window has no title bar, so points in the window and in its content view coincide,
  // which the drop coordinates below rely on.
  return NS::Ref<NSWindow>::Adopt(static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      frame, NSWindowStyleMaskBorderless, NSBackingStoreBuffered, NO)));
}

// Action target that records who sent each action: the vector's size gives the number of actions,
// and its entries are compared by identity with the control.
class ActionCount : public NSObject {
  NS_DECLARE_CLASS(ActionCount, NSObject)

public:
  void changed(id sender) { senders.push_back(sender); }
  std::vector<id> senders;
};
// The selector string has to match the one the tests pass to sel_registerName, or the control's
// action would not reach changed().
NS_DEFINE_CLASS(ActionCount, c) { c.method("changed:", &ActionCount::changed); }

// A drop control of its own: it takes dropped files, the first as its path.
class DropControl : public ContentsDropControl {
  NS_DECLARE_CLASS(DropControl, ContentsDropControl)

public:
  id contentsURLDelegate() const { return mURLDelegate; }
  id mURLDelegate = nullptr;

  // Accepts without looking at the pasteboard; the choice by type is left to the registered types
  // and to performDragOperation.
  NSDragOperation draggingEntered(NSDraggingInfo*) override { return NSDragOperationCopy; }
  BOOL performDragOperation(NSDraggingInfo* info) override {
    // A pasteboard without file names, or with a property list that is no array, ends as null here
    // and the drop is refused with NO, as is an empty list.
    auto* files = dynamic_cast<NSArray*>(info->draggingPasteboard()->propertyListForType(NSFilenamesPboardType));
    if (!files || files->count() == 0) return NO;
    // Going through the category's setter rather than storing the path also sends the control's
    // action, so a drop of two files counts as one action with the first path.
    NSControl_category_NSUIDropViewParam::setPathParamValue(this, static_cast<NSString*>(files->objectAtIndex(0)));
    return YES;
  }
};
// Registered as a selector so that the delegate can be asked for by name; the tests swap it
// through mURLDelegate.
NS_DEFINE_CLASS(DropControl, c) { c.method("contentsURLDelegate", &DropControl::contentsURLDelegate); }

class URLCache : public NSObject {
  NS_DECLARE_CLASS(URLCache, NSObject)

public:
  NSString* cached(id url) {
    return dynamic_cast<NSString*>(url)->isEqualToString("http://example.org/a.png"_ns) ? "/cache/a.png"_ns : nil;
  }
};
NS_DEFINE_CLASS(URLCache, c) { c.method("getURLCachedPathName:", &URLCache::cached); }

// Makes nil comparable with ordinary strings in the expectation tables. It also shows in Names(),
// where a row without a name adds the three letters "nil".
std::string Param(NSString* s) { return s ? s->UTF8String() : "nil"; }

// The result of initWithFrame is cast to T unchecked, so T has to be the class that its own alloc
// creates.
template <class T>
NS::Ref<T> MakeView(NSRect frame) {
  NSApplication::sharedApplication();
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

// Files dragged from another program: their paths, and the first one's URL.
NSPasteboard* FilesBoard(std::vector<const char*> paths) {
  NSPasteboard* board = NSPasteboard::pasteboardWithName(NSDragPboard);
  // Declaring the types drops what an earlier drop left on this shared board, so it has to come
  // before the data is set. With a nil owner nobody supplies data later; both types are filled in
  // below.
  board->declareTypes_owner(NSArray::arrayWithObjects({NSFilenamesPboardType, NSURLPboardType}), nil);
  NSMutableArray* list = NSMutableArray::array();
  for (const char* p : paths) list->addObject(NSString::stringWithUTF8String(p));
  board->setPropertyList_forType(list, NSFilenamesPboardType);
  board->setString_forType(NSString::stringWithFormat("file://%s"_ns, paths[0]), NSURLPboardType);
  return board;
}

}  // namespace

TEST(DropViewParams, ControlWithoutContentAnswersNilAndStillSendsItsAction) {
  auto control = MakeView<NSControl>(NSMakeRect(0, 0, 50, 50));
  auto count = NS::Ref<ActionCount>::Adopt(ActionCount::new_());
  control->setTarget(count.get());
  control->setAction(sel_registerName("changed:"));
  using namespace NSControl_category_NSUIDropViewParam;
  // A plain NSControl has no content to store the path in, so the three getters stay nil, yet the
  // setter still sends the action once.
  setPathParamValue(control.get(), "/tmp/x.png"_ns);
  EXPECT_EQ(nameParamValue(control.get()), nil);
  EXPECT_EQ(pathParamValue(control.get()), nil);
  EXPECT_EQ(URLParamValue(control.get()), nil);
  ASSERT_EQ(count->senders.size(), 1u);
  EXPECT_EQ(count->senders[0], control.get());
}

// The cases run in order on one control and build on each other: "not a url" expects the URL of
// the case before it to be still there, with no action sent. Reordering the table would break that
// row.
TEST(DropViewParams, ContentTypeDecidesWhichParameterAnswers) {
  using namespace NSControl_category_NSUIDropViewParam;
  auto control = MakeView<DropControl>(NSMakeRect(0, 0, 50, 50));
  auto count = NS::Ref<ActionCount>::Adopt(ActionCount::new_());
  auto cache = NS::Ref<URLCache>::Adopt(URLCache::new_());
  control->setTarget(count.get());
  control->setAction(sel_registerName("changed:"));
  struct Case {
    void (*set)(NSControl*, NSString*);
    NSString* value;
    bool delegate;
    const char *name, *path, *url;
    size_t actions;
  } cases[] = {
      {&setPathParamValue, "/movies/a.mov"_ns, false, "nil", "/movies/a.mov", "nil", 1},
      {&setNameParamValue, "Logo"_ns, false, "Logo", "nil", "nil", 1},
      {&setURLParamValue, "http://example.org/b.png"_ns, false, "nil", "nil", "http://example.org/b.png", 1},
      {&setURLParamValue, "not a url"_ns, false, "nil", "nil", "http://example.org/b.png", 0},  // unchanged
      {&setURLParamValue, "http://example.org/a.png"_ns, true, "nil", "/cache/a.png", "nil", 1},
  };
  for (const Case& c : cases) {
    // Set before the setter runs, since the delegate decides whether a URL ends up as a path.
    control->mURLDelegate = c.delegate ? cache.get() : nullptr;
    // Clears the count but leaves the control's content, so each case counts its own actions.
    count->senders.clear();
    c.set(control.get(), c.value);
    EXPECT_EQ(Param(nameParamValue(control.get())), c.name) << c.value->UTF8String();
    EXPECT_EQ(Param(pathParamValue(control.get())), c.path) << c.value->UTF8String();
    EXPECT_EQ(Param(URLParamValue(control.get())), c.url) << c.value->UTF8String();
    EXPECT_EQ(count->senders.size(), c.actions) << c.value->UTF8String();
  }
}

TEST(DropViewParams, TwoFilesDroppedOntoADropView) {
  auto window = MakeWindow(NSMakeRect(0, 0, 200, 200));
  // The view covers 50 to 150 on both axes: the drop at (100, 100) hits its centre, the one at
  // (10, 10) misses it.
  auto control = MakeView<DropControl>(NSMakeRect(50, 50, 100, 100));
  auto count = NS::Ref<ActionCount>::Adopt(ActionCount::new_());
  control->setTarget(count.get());
  control->setAction(sel_registerName("changed:"));
  window->contentView()->addSubview(control.get());
  NSPasteboard* board = FilesBoard({"/media/one.mov", "/media/two.mov"});
  // Not registered yet: nothing takes the drop.
  EXPECT_EQ(AppKit::DeliverDrop(window.get(), {100, 100}, board, nil, NSDragOperationCopy), NSDragOperationNone);
  // From here on a drop at the centre is taken; the miss that follows shows that registering does
  // not widen the area beyond the view's frame.
  control->registerForDraggedTypes(NSArray::arrayWithObjects({NSFilenamesPboardType}));
  EXPECT_EQ(AppKit::DeliverDrop(window.get(), {10, 10}, board, nil, NSDragOperationCopy), NSDragOperationNone);
  EXPECT_EQ(AppKit::DeliverDrop(window.get(), {100, 100}, board, nil, NSDragOperationCopy), NSDragOperationCopy);
  using namespace NSControl_category_NSUIDropViewParam;
  EXPECT_EQ(Param(pathParamValue(control.get())), "/media/one.mov");
  // The board also carries a URL, but the control takes the file list, so the content is a path
  // and the other two parameters read nil.
  EXPECT_EQ(nameParamValue(control.get()), nil);
  EXPECT_EQ(URLParamValue(control.get()), nil);
  // One action for three deliveries: the two refused drops sent none.
  EXPECT_EQ(count->senders.size(), 1u);
}

TEST(TableUtilities, FontSetsRowHeightAndEveryColumnsCell) {
  auto table = MakeView<NSTableView>(NSMakeRect(0, 0, 200, 100));
  auto a = NS::Ref<NSTableColumn>::Adopt(NSTableColumn::alloc()->initWithIdentifier("a"_ns));
  auto b = NS::Ref<NSTableColumn>::Adopt(NSTableColumn::alloc()->initWithIdentifier("b"_ns));
  table->addTableColumn(a.get());
  table->addTableColumn(b.get());
  // Several sizes on the same table show that a later font replaces the earlier height and cell
  // fonts.
  for (CGFloat size : {9.0, 13.0, 24.0}) {
    NSFont* font = NSFont::systemFontOfSize(size);
    NSTableView_Utilities::setFontUtility(table.get(), font);
    // The row is two points higher than the font's line.
    EXPECT_EQ(table->rowHeight(), NSTableView_Utilities::defaultLineHeightForFont(font) + 2);
    EXPECT_GT(NSTableView_Utilities::defaultLineHeightForFont(font), size);
    EXPECT_EQ(a->dataCell()->font(), font);
    EXPECT_EQ(b->dataCell()->font(), font);
  }
}

namespace {
// Observer that notes the key path of each notification and ignores object, change and context.
class KeyCounter : public NSObject {
  NS_DECLARE_CLASS(KeyCounter, NSObject)

public:
  void observeValueForKeyPath_ofObject_change_context(NSString* keyPath, id, NSDictionary*, void*) override {
    seen.push_back(keyPath->UTF8String());
  }
  std::vector<std::string> seen;
};
NS_DEFINE_CLASS(KeyCounter, c) {}
}  // namespace

TEST(MultipleKVO, EveryKeyOfTheSetIsAnnounced) {
  auto observed = NS::Ref<NSMutableDictionary>::Adopt(NSMutableDictionary::new_());
  auto counter = NS::Ref<KeyCounter>::Adopt(KeyCounter::new_());
  // "other" is observed but left out of the set below, so a helper announcing too much would show
  // up in the counter.
  for (NSString* key : {"channel"_ns, "note"_ns, "other"_ns})
    observed->addObserver_forKeyPath_options_context(counter.get(), key, NSKeyValueObservingOptionNew, nullptr);
  NSSet* keys = NSSet::setWithObjects({"channel"_ns, "note"_ns});
  // An empty set is a valid argument and announces nothing.
  NSObject_MultipleKVO::willChangeValueForMultipleKeys(observed.get(), NSSet::set());
  NSObject_MultipleKVO::didChangeValueForMultipleKeys(observed.get(), NSSet::set());
  EXPECT_TRUE(counter->seen.empty());
  NSObject_MultipleKVO::willChangeValueForMultipleKeys(observed.get(), keys);
  NSObject_MultipleKVO::didChangeValueForMultipleKeys(observed.get(), keys);
  // A set has no order, so the keys are sorted before they are compared.
  std::sort(counter->seen.begin(), counter->seen.end());
  EXPECT_EQ(counter->seen, (std::vector<std::string>{"channel", "note"}));
  // The observers are removed while both objects are still alive; counter is released first at the
  // end of the test.
  for (NSString* key : {"channel"_ns, "note"_ns, "other"_ns}) observed->removeObserver_forKeyPath(counter.get(), key);
}

// The array controller's table: rows named by their "name", in a window, five rows of 20 points.
class DNDTable : public ::testing::Test {
protected:
  void SetUp() override {
    window = MakeWindow(NSMakeRect(0, 0, 200, 200));
    table = MakeView<NSTableView>(NSMakeRect(0, 0, 200, 200));
    // AboveRow has the row height of 20 and the window height of 200 written into it: row 2 gives
    // y = 200 - 45 = 155, five points below that row's top edge. Change them together.
    table->setRowHeight(20);
    window->contentView()->addSubview(table.get());
    controller = NS::Ref<NSUIDNDArrayController>::Adopt(NSUIDNDArrayController::new_());
    controller->setOutletTableView(table.get());
    table->setDataSource(controller.get());
    auto column = NS::Ref<NSTableColumn>::Adopt(NSTableColumn::alloc()->initWithIdentifier("name"_ns));
    table->addTableColumn(column.get());
    // Names() reads rows through this binding, so it checks the table's view of the controller and
    // not just the array.
    NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(column.get(), NSValueBinding, controller.get(),
                                                                          "arrangedObjects.name"_ns, nil);
    // No nib is loaded here, so the call is made by hand, after the outlet, data source and
    // binding are in place.
    controller->awakeFromNib();
    NSMutableArray* rows = NSMutableArray::array();
    for (const char* name : {"a", "b", "c", "d", "e"})
      rows->addObject(NSMutableDictionary::dictionaryWithObjectsAndKeys({{NSString::stringWithUTF8String(name), "name"_ns}}));
    controller->setContent(rows);
    columnRef = column;
  }
  // Unbinds while both ends exist: members are destroyed in reverse order, so the controller would
  // go before the column that is bound to it.
  void TearDown() override { NSObject_NSKeyValueBindingCreation::unbind(columnRef.get(), NSValueBinding); }

  // A point of the window in the gap above the row (a row past the last: below the rows).
  NSPoint AboveRow(NSInteger row) const { return NSMakePoint(50, 200 - (row * 20 + 5)); }
  // One string in row order; asks the table for each value, so a row lacking a "name" appears as
  // "nil".
  std::string Names() const {
    std::string names;
    NSArray* arranged = controller->arrangedObjects();
    for (NSUInteger i = 0; i < arranged->count(); ++i)
      names += Param(dynamic_cast<NSString*>(table->objectValueForColumn_row(columnRef.get(), NSInteger(i))));
    return names;
  }
  // Indexes in ascending order without a separator, so rows 3 and 4 read "34"; this is unambiguous
  // just for indexes below 10.
  std::string Selection() const {
    std::string text;
    controller->selectionIndexes()->enumerateIndexesUsingBlock([&](NSUInteger i, BOOL*) { text += std::to_string(i); });
    return text;
  }
  // Plays a row drag without mouse events: the table writes the rows to the drag board, then the
  // drop is delivered above toRow. The source tells the controller whether the rows come from its
  // own table.
  NSDragOperation DragRows(std::vector<NSUInteger> rows, NSInteger toRow, id source) {
    NSMutableIndexSet* set = NSMutableIndexSet::indexSet();
    for (NSUInteger r : rows) set->addIndex(r);
    NSPasteboard* board = NSPasteboard::pasteboardWithName(NSDragPboard);
    EXPECT_TRUE(table->writeRowsWithIndexes_toPasteboard(set, board));
    // Both copy and move are offered, so the returned operation shows which one the controller
    // chose.
    return AppKit::DeliverDrop(window.get(), AboveRow(toRow), board, source, NSDragOperationCopy | NSDragOperationMove);
  }

  NS::Ref<NSWindow> window;
  NS::Ref<NSTableView> table;
  NS::Ref<NSTableColumn> columnRef;
  NS::Ref<NSUIDNDArrayController> controller;
};

TEST(IndexSetCount, IndexesInRange) {
  NSMutableIndexSet* set = NSMutableIndexSet::indexSet();
  for (NSUInteger i : {1u, 3u, 7u}) set->addIndex(i);
  struct Case {
    // With 1, 3 and 7 in the set, {0, 4} covers 0 to 3 and counts two, while {4, 3} ends at 6,
    // just short of 7, and counts none. The last case ends exactly at NSUIntegerMax, the farthest
    // a range from 3 reaches without wrapping.
    NSUInteger location, length, count;
  } cases[] = {{0, 4, 2}, {4, 3, 0}, {0, 0, 0}, {0, 100, 3}, {7, 1, 1}, {3, NSUIntegerMax - 3, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(NSIndexSet_CountOfIndexesInRange::countOfIndexesInRange(set, NSMakeRange(c.location, c.length)), c.count)
        << c.location << "+" << c.length;
}

TEST_F(DNDTable, ReorderingRowsByDrag) {
  EXPECT_EQ(Names(), "abcde");
  // Row 5 is the end of the list. Taking b and d out leaves "ace" and moves the insertion point
  // from 5 to 3, hence "acebd" with rows 3 and 4 selected.
  EXPECT_EQ(DragRows({1, 3}, 5, table.get()), NSDragOperationMove);
  EXPECT_EQ(Names(), "acebd");
  EXPECT_EQ(Selection(), "34");
  controller->setContent(controller->arrangedObjects());
  ASSERT_EQ(Names(), "acebd");
  // Moving upwards removes no row above the target, so the insertion point stays 0.
  EXPECT_EQ(DragRows({4}, 0, table.get()), NSDragOperationMove);
  EXPECT_EQ(Names(), "daceb");
  EXPECT_EQ(Selection(), "0");
}

TEST_F(DNDTable, OptionDragDuplicatesRowsAsCopies) {
  // The current event says Option is held.
  NSApp->postEvent_atStart(NSEvent::keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                               NSEventTypeFlagsChanged, NSZeroPoint, NSEventModifierFlagOption, NSEvent::systemUptime(),
                               window->windowNumber(), nil, ""_ns, ""_ns, NO, 58),
                           NO);
  // Taking the event off the queue makes it the application's current event, which is where the
  // modifier is read from. The past date keeps the call from waiting.
  NSApp->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantPast(), NSDefaultRunLoopMode, YES);
  EXPECT_EQ(DragRows({1}, 3, table.get()), NSDragOperationCopy);
  // A copy removes nothing, so the target needs no shift: the new b lands at 3 and is the selected
  // row.
  EXPECT_EQ(Names(), "abcbde");
  EXPECT_EQ(Selection(), "3");
  NSArray* arranged = controller->arrangedObjects();
  // The duplicate has to be a separate object with equal contents; sharing one dictionary would
  // make an edit of one row change both.
  EXPECT_NE(arranged->objectAtIndex(1), arranged->objectAtIndex(3));
  EXPECT_TRUE(static_cast<NSObject*>(arranged->objectAtIndex(1))->isEqual(arranged->objectAtIndex(3)));
  // Replaces the Option event by one without modifiers, because the application is shared and a
  // later drag in this process would otherwise copy instead of move.
  NSApp->postEvent_atStart(NSEvent::keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                               NSEventTypeFlagsChanged, NSZeroPoint, 0, NSEvent::systemUptime(), window->windowNumber(),
                               nil, ""_ns, ""_ns, NO, 58),
                           NO);
  NSApp->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantPast(), NSDefaultRunLoopMode, YES);
}

TEST_F(DNDTable, TwoFilesDroppedMakeRowsWithFileURLs) {
  // Selects a row above the drop point so that the last check can show that dropped files leave
  // the selection alone.
  controller->setSelectionIndexes(NSIndexSet::indexSetWithIndex(0));
  NSPasteboard* board = FilesBoard({"/media/one.mov", "/media/with space.mov"});
  EXPECT_EQ(AppKit::DeliverDrop(window.get(), AboveRow(2), board, nil, NSDragOperationCopy), NSDragOperationCopy);
  NSArray* arranged = controller->arrangedObjects();
  // Five rows plus one for each file. The board also offers the first file's URL, which alone
  // would have made six.
  ASSERT_EQ(arranged->count(), 7u);
  EXPECT_EQ(Param(dynamic_cast<NSString*>(static_cast<NSObject*>(arranged->objectAtIndex(2))->valueForKey("url"_ns))),
            "file:///media/one.mov");
  // The space in the path is percent-escaped in the row's URL.
  EXPECT_EQ(Param(dynamic_cast<NSString*>(static_cast<NSObject*>(arranged->objectAtIndex(3))->valueForKey("url"_ns))),
            "file:///media/with%20space.mov");
  // The new rows at 2 and 3 carry no "name", so each reads "nil" between b and c.
  EXPECT_EQ(Names(), "abnilnilcde");
  EXPECT_EQ(Selection(), "0");
}

TEST_F(DNDTable, WebAddressDropMakesOneSelectedRow) {
  NSPasteboard* board = NSPasteboard::pasteboardWithName(NSDragPboard);
  // No file names are declared, so the drop can be taken only as an address.
  board->declareTypes_owner(NSArray::arrayWithObjects({NSURLPboardType}), nil);
  board->setString_forType("https://example.org/feed"_ns, NSURLPboardType);
  EXPECT_EQ(AppKit::DeliverDrop(window.get(), AboveRow(1), board, nil, NSDragOperationCopy), NSDragOperationCopy);
  NSObject* row = static_cast<NSObject*>(controller->arrangedObjects()->objectAtIndex(1));
  EXPECT_EQ(Param(dynamic_cast<NSString*>(row->valueForKey("url"_ns))), "https://example.org/feed");
  // The cast also fails for a value of another class, so this checks that a real date was set.
  EXPECT_NE(dynamic_cast<NSDate*>(row->valueForKey("date"_ns)), nullptr);
  // Unlike dropped files, a dropped address becomes the selection.
  EXPECT_EQ(Selection(), "1");
}

TEST_F(DNDTable, RowsFromOtherProgramsAreCheckedBeforeInsertion) {
  struct Case {
    const char* what;
    std::function<void(NSPasteboard*)> fill;
  } cases[] = {
      {"rows that are no dictionaries",
       [](NSPasteboard* b) {
         b->declareTypes_owner(NSArray::arrayWithObjects({kNSUIDNDArrayControllerCopiedRowsType}), nil);
         // The type is the controller's own, but the entries are a string and a number, so the
         // type name alone must not get them inserted.
         b->setPropertyList_forType(NSArray::arrayWithObjects({"x"_ns, NSNumber::numberWithInt(3)}),
                                    kNSUIDNDArrayControllerCopiedRowsType);
       }},
      {"a web address that is no URL",
       [](NSPasteboard* b) {
         b->declareTypes_owner(NSArray::arrayWithObjects({NSURLPboardType}), nil);
         b->setString_forType("no address"_ns, NSURLPboardType);
       }},
  };
  for (const Case& c : cases) {
    NSPasteboard* board = NSPasteboard::pasteboardWithName(NSDragPboard);
    c.fill(board);
    EXPECT_EQ(AppKit::DeliverDrop(window.get(), AboveRow(1), board, nil, NSDragOperationCopy), NSDragOperationNone)
        << c.what;
    // The refusal has to come before any change: the operation is none and the rows stay as they
    // were.
    EXPECT_EQ(Names(), "abcde") << c.what;
  }
  // Moved-row data naming rows that do not exist, from the table itself, moves nothing.
  NSPasteboard* board = NSPasteboard::pasteboardWithName(NSDragPboard);
  board->declareTypes_owner(NSArray::arrayWithObjects({kNSUIDNDArrayControllerMovedRowsType}), nil);
  // Index 9 lies past the five rows. The source is the table and a move is offered, so the index
  // is what remains to refuse the drop.
  board->setData_forType(NSKeyedArchiver::archivedDataWithRootObject(NSIndexSet::indexSetWithIndex(9)),
                         kNSUIDNDArrayControllerMovedRowsType);
  EXPECT_EQ(AppKit::DeliverDrop(window.get(), AboveRow(1), board, table.get(), NSDragOperationMove), NSDragOperationNone);
  EXPECT_EQ(Names(), "abcde");
}

// The rows dragged with the mouse, the table being the drag's source: a drag moves them, the same drag with
// Option held at the drop copies them.
TEST_F(DNDTable, RowsDraggedWithTheMouseMoveOrWithOptionCopy) {
  // The middle of a row: row 1 gives y = 200 - 30 = 170.
  auto rowCentre = [](NSInteger row) { return NSMakePoint(50, 200 - (row * 20 + 10)); };
  auto drag = [&](NSInteger from, NSInteger toAbove, NSEventModifierFlags flags) {
    auto mouse = [&](NSEventType type, NSPoint at) {
      return NSEvent::mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
          type, at, flags, NSEvent::systemUptime(), window->windowNumber(), nil, 0, 1, 1.0f);
    };
    // The drags and the release are queued before the press is sent, because handling the press
    // takes the following events from the queue until the button goes up. They are posted at the
    // end of the queue to keep their order.
    NSApp->postEvent_atStart(mouse(NSEventTypeLeftMouseDragged, rowCentre(from + 1)), NO);
    NSApp->postEvent_atStart(mouse(NSEventTypeLeftMouseDragged, AboveRow(toAbove)), NO);
    NSApp->postEvent_atStart(mouse(NSEventTypeLeftMouseUp, AboveRow(toAbove)), NO);
    // Returns once the whole drag is over, so the checks can follow directly.
    window->sendEvent(mouse(NSEventTypeLeftMouseDown, rowCentre(from)));
  };
  // Takes b out of "abcde" and drops it above row 4; the removal shifts the target to 3, giving
  // "acdbe".
  drag(1, 4, 0);
  EXPECT_EQ(Names(), "acdbe");
  EXPECT_EQ(Selection(), "3") << "the moved row stays selected at its new place";
  EXPECT_EQ(table->lastDragOperation(), NSDragOperationMove);
  // Copies a to the end: nothing is removed, so it lands at 5 and the first row stays.
  drag(0, 5, NSEventModifierFlagOption);
  EXPECT_EQ(Names(), "acdbea");
  EXPECT_EQ(Selection(), "5");
  EXPECT_EQ(table->lastDragOperation(), NSDragOperationCopy);
  NSArray* arranged = controller->arrangedObjects();
  EXPECT_NE(arranged->objectAtIndex(0), arranged->objectAtIndex(5)) << "a copy, not the same row";
}

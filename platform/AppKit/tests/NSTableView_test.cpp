// Tables: editing a cell in place with the keyboard and the mouse, text kept to its column, dragging rows
// with the mouse (the headless drag follows the queued events), and tables in scroll views scrolled by the
// wheel and the scrollers.
#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AppKitTest;

namespace {

// Rows of three texts: "key" (not editable), "value" and "note". Dragged rows go on the pasteboard as their
// indexes; a drop from its own table moves them, one from another table copies their keys.
class RowsSource : public NSObject, public NSTableViewDataSource {
  NS_DECLARE_CLASS(RowsSource, NSObject)

public:
  std::vector<std::vector<std::string>> rows;
  NSDragOperation dropOperation = NSDragOperationMove;

  static int ColumnIndex(NSTableColumn* column) {
    NSString* id = column->identifier();
    return id->isEqualToString("key"_ns) ? 0 : id->isEqualToString("value"_ns) ? 1 : 2;
  }
  std::string Keys() const {
    std::string keys;
    for (const auto& row : rows) keys += row[0];
    return keys;
  }

  NSInteger numberOfRowsInTableView(NSTableView*) override { return NSInteger(rows.size()); }
  id tableView_objectValueForTableColumn_row(NSTableView*, NSTableColumn* column, NSInteger row) override {
    return NSString::stringWithUTF8String(rows.at(size_t(row))[size_t(ColumnIndex(column))].c_str());
  }
  void tableView_setObjectValue_forTableColumn_row(NSTableView*, id value, NSTableColumn* column, NSInteger row) override {
    rows.at(size_t(row))[size_t(ColumnIndex(column))] = static_cast<NSString*>(value)->UTF8String();
  }
  BOOL tableView_writeRowsWithIndexes_toPasteboard(NSTableView*, NSIndexSet* indexes, NSPasteboard* board) override {
    std::string text;
    indexes->enumerateIndexesUsingBlock([&](NSUInteger i, BOOL*) { text += std::to_string(i) + ","; });
    board->declareTypes_owner(NSArray::arrayWithObjects({NSStringPboardType}), nil);
    board->setString_forType(NSString::stringWithUTF8String(text.c_str()), NSStringPboardType);
    return YES;
  }
  NSDragOperation tableView_validateDrop_proposedRow_proposedDropOperation(NSTableView* table, NSDraggingInfo* info,
                                                                           NSInteger, NSTableViewDropOperation) override {
    return info->draggingSource() == table ? dropOperation : NSDragOperationCopy;
  }
  BOOL tableView_acceptDrop_row_dropOperation(NSTableView* table, NSDraggingInfo* info, NSInteger row,
                                              NSTableViewDropOperation) override {
    auto* from = dynamic_cast<NSTableView*>(info->draggingSource());
    auto* other = from ? dynamic_cast<RowsSource*>(static_cast<NSObject*>(from->dataSource())) : nullptr;
    std::vector<size_t> dragged;
    std::string text = info->draggingPasteboard()->stringForType(NSStringPboardType)->UTF8String();
    for (size_t start = 0, comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
      dragged.push_back(std::stoul(text.substr(start, comma - start)));
    if (!other) return NO;
    std::vector<std::vector<std::string>> moved;
    for (size_t i : dragged) moved.push_back(other->rows.at(i));
    size_t at = size_t(row);
    if (from == table) {
      for (auto it = dragged.rbegin(); it != dragged.rend(); ++it) {
        rows.erase(rows.begin() + long(*it));
        if (*it < at) --at;
      }
    }
    rows.insert(rows.begin() + long(at), moved.begin(), moved.end());
    return YES;
  }
};

}  // namespace

NS_DEFINE_CLASS(RowsSource, c) {}

namespace {

constexpr CGFloat kRow = 20;

// A key window 300 x 200 with a table at its top left: columns key (60, not editable), value (120) and note
// (120), rows of 20 points, served by a RowsSource.
class TableTest : public ::testing::Test {
protected:
  void SetUp() override {
    window = MakeWindow(NSMakeRect(0, 0, 300, 200));
    table = NS::Ref<NSTableView>::Adopt(static_cast<NSTableView*>(NSTableView::alloc()->initWithFrame(NSMakeRect(0, 0, 300, 200))));
    table->setRowHeight(kRow);
    for (auto [id, width] : {std::pair{"key", 60}, std::pair{"value", 120}, std::pair{"note", 120}}) {
      auto column = NS::Ref<NSTableColumn>::Adopt(NSTableColumn::alloc()->initWithIdentifier(NSString::stringWithUTF8String(id)));
      column->setWidth(width);
      column->setEditable(std::string(id) != "key");
      table->addTableColumn(column.get());
    }
    source = NS::Ref<RowsSource>::Adopt(RowsSource::new_());
    source->rows = {{"a", "alpha", ""}, {"b", "beta", ""}, {"c", "gamma", ""}};
    table->setDataSource(source.get());
    table->registerForDraggedTypes(NSArray::arrayWithObjects({NSStringPboardType}));
    window->contentView()->addSubview(table.get());
    window->makeKeyAndOrderFront(nil);
    DispatchQueued();
  }
  // Nothing of this case reaches the next: its window goes, and its table lets go of its source.
  void TearDown() override {
    if (!window) return;
    table->abortEditing();
    table->setDataSource(nil);
    window->orderOut(nil);
    DispatchQueued();
  }

  // A point of the window inside a cell (the table is flipped, the window is not).
  NSPoint Cell(int column, int row) const {
    const NSRect r = table->frameOfCellAtColumn_row(column, row);
    return table->convertPoint_toView(NSMakePoint(NSMidX(r), NSMidY(r)), nil);
  }
  void Click(NSPoint at, NSInteger clicks = 1, NSEventModifierFlags flags = 0) {
    Post(Mouse(NSEventTypeLeftMouseUp, window.get(), at, flags, clicks));
    window->sendEvent(Mouse(NSEventTypeLeftMouseDown, window.get(), at, flags, clicks));
    DispatchQueued();
  }
  void Type(NSString* keys, NSEventModifierFlags flags = 0) { window->sendEvent(Key(window.get(), keys, flags)); }
  std::string Column(int index) const {
    std::string text;
    for (const auto& row : source->rows) text += row[size_t(index)] + "|";
    return text;
  }
  std::string Edited() const { return std::to_string(table->editedColumn()) + "," + std::to_string(table->editedRow()); }

  NS::Ref<NSWindow> window;
  NS::Ref<NSTableView> table;
  NS::Ref<RowsSource> source;
};

}  // namespace

// Each case starts editing one way, types, and ends with a key; the texts kept and where editing stands.
TEST_F(TableTest, EditingCellsWithTheKeyboard) {
  struct Case {
    const char* what;
    int column, row;       // double-clicked; column -1: the row selected and Return pressed
    const char* typed;
    unichar end;           // the key that ends the text (0: none)
    NSEventModifierFlags flags;
    const char* values;    // the value column afterwards
    const char* notes;
    const char* editedAfter;
  };
  const Case cases[] = {
      {"Return keeps the text", 1, 1, "bet", NSCarriageReturnCharacter, 0, "alpha|bet|gamma|", "|||", "-1,-1"},
      {"Escape drops it", 1, 1, "zzz", NSEscapeCharacter, 0, "alpha|beta|gamma|", "|||", "-1,-1"},
      {"Tab keeps it and edits the next cell", 1, 0, "A", NSTabCharacter, 0, "A|beta|gamma|", "|||", "2,0"},
      {"Tab at a row's end goes to the next row's first editable cell", 2, 0, "n", NSTabCharacter, 0,
       "alpha|beta|gamma|", "n|||", "1,1"},
      {"Shift-Tab goes back over the key column", 1, 1, "B", NSTabCharacter, NSEventModifierFlagShift,
       "alpha|B|gamma|", "|||", "2,0"},
      {"Return on a selected row edits its first editable cell", -1, 2, "G", NSCarriageReturnCharacter, 0,
       "alpha|beta|G|", "|||", "-1,-1"},
      {"a double-click on the key column edits nothing", 0, 1, "x", 0, 0, "alpha|beta|gamma|", "|||", "-1,-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.column < 0) {
      Click(Cell(0, c.row));
      ASSERT_EQ(table->selectedRow(), c.row);
      Type(Chars(NSCarriageReturnCharacter));
    } else {
      Click(Cell(c.column, c.row), 2);
    }
    if (table->fieldEditor()) {
      EXPECT_EQ(window->firstResponder(), table->fieldEditor());
      EXPECT_EQ(table->fieldEditor()->selectedRange().length, table->fieldEditor()->stringValue()->length())
          << "the whole text is selected, so typing replaces it";
    }
    Type(NSString::stringWithUTF8String(c.typed));
    if (c.end) Type(Chars(c.end), c.flags);
    EXPECT_EQ(Column(1), c.values);
    EXPECT_EQ(Column(2), c.notes);
    EXPECT_EQ(Edited(), c.editedAfter);
    if (std::string(c.editedAfter) == "-1,-1") {
      EXPECT_EQ(table->fieldEditor(), nil);
      EXPECT_EQ(window->firstResponder(), table.get()) << "the table keeps the keyboard";
    }
    table->abortEditing();
  }
}

TEST_F(TableTest, AClickElsewhereKeepsTheTextAndTheKeyColumnStays) {
  Click(Cell(1, 0), 2);
  Type("first"_ns);
  Click(Cell(0, 2));  // another row: the edit is kept, and that row is selected
  EXPECT_EQ(Column(1), "first|beta|gamma|");
  EXPECT_EQ(table->fieldEditor(), nil);
  EXPECT_EQ(table->selectedRow(), 2);
  EXPECT_EQ(Column(0), "a|b|c|");
  // The edited text stays in the table for as long as it is being edited: reloading keeps the editor.
  Click(Cell(2, 1), 2);
  Type("memo"_ns);
  table->reloadData();
  ASSERT_NE(table->fieldEditor(), nil);
  EXPECT_EQ(std::string(table->fieldEditor()->stringValue()->UTF8String()), "memo");
  // Rows going away under the editor end it without keeping its text.
  source->rows.resize(1);
  table->reloadData();
  EXPECT_EQ(table->fieldEditor(), nil);
  EXPECT_EQ(Column(2), "|");
}

TEST(TableBinding, EditsOfABoundColumnGoToTheRowObject) {
  auto window = MakeWindow(NSMakeRect(0, 0, 200, 100));
  window->makeKeyAndOrderFront(nil);
  auto table = NS::Ref<NSTableView>::Adopt(static_cast<NSTableView*>(NSTableView::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 100))));
  window->contentView()->addSubview(table.get());
  auto controller = NS::Ref<NSArrayController>::Adopt(NSArrayController::new_());
  NSMutableArray* rows = NSMutableArray::array();
  for (const char* name : {"one", "two"}) {
    NSMutableDictionary* row = NSMutableDictionary::dictionary();
    row->setObject_forKey(NSString::stringWithUTF8String(name), "name"_ns);
    rows->addObject(row);
  }
  controller->setContent(rows);
  auto column = NS::Ref<NSTableColumn>::Adopt(NSTableColumn::alloc()->initWithIdentifier("name"_ns));
  table->addTableColumn(column.get());
  NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(column.get(), NSValueBinding, controller.get(),
                                                                        "arrangedObjects.name"_ns, nil);
  EXPECT_EQ(table->numberOfRows(), 2) << "the bound rows, without a data source";
  table->editColumn_row_withEvent_select(0, 1, nil, YES);
  EXPECT_EQ(controller->selectionIndexes()->firstIndex(), 1u) << "the table's selection is the controller's";
  window->sendEvent(Key(window.get(), "deux"_ns));
  window->sendEvent(Key(window.get(), Chars(NSCarriageReturnCharacter)));
  auto* second = static_cast<NSObject*>(controller->arrangedObjects()->objectAtIndex(1));
  EXPECT_STREQ(static_cast<NSString*>(second->valueForKey("name"_ns))->UTF8String(), "deux");
  NSObject_NSKeyValueBindingCreation::unbind(column.get(), NSValueBinding);
}

TEST_F(TableTest, TextStopsAtItsColumnsEdge) {
  source->rows[0][0] = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";  // far wider than the 60-point key column
  source->rows[0][1] = "";
  table->reloadData();
  window->display();
  // The first row's value cell is empty: none of the key text runs into it.
  int ink = 0;
  for (int x = 60; x < 180; ++x)
    for (int y = 200 - 18; y < 200 - 2; ++y) {
      const RGBA p = WindowPixel(window.get(), x, y);
      if (p.r < 128) ++ink;
    }
  EXPECT_EQ(ink, 0);
  int keyInk = 0;
  for (int x = 10; x < 50; ++x) keyInk += WindowPixel(window.get(), x, 200 - 10).r < 128;
  EXPECT_GT(keyInk, 0) << "the key text shows inside its own column";
}

// Rows dragged with the mouse: the press, moves past a few points and the release come from the queue.
TEST_F(TableTest, DraggingRowsWithTheMouse) {
  auto drag = [&](NSPoint from, std::vector<NSPoint> moves, NSEventModifierFlags flags = 0) {
    for (NSPoint p : moves) Post(Mouse(NSEventTypeLeftMouseDragged, window.get(), p, flags));
    Post(Mouse(NSEventTypeLeftMouseUp, window.get(), moves.back(), flags));
    window->sendEvent(Mouse(NSEventTypeLeftMouseDown, window.get(), from, flags));
    DispatchQueued();
  };
  const NSPoint belowRows = table->convertPoint_toView(NSMakePoint(30, 3 * kRow + 5), nil);
  // Row a to below the last row: it moves there, and the table says the drag moved.
  drag(Cell(0, 0), {Cell(0, 1), belowRows});
  EXPECT_EQ(source->Keys(), "bca");
  EXPECT_EQ(table->lastDragOperation(), NSDragOperationMove);
  // A move of a point or two is a click: nothing is dragged.
  drag(Cell(0, 1), {NSMakePoint(Cell(0, 1).x + 2, Cell(0, 1).y)});
  EXPECT_EQ(source->Keys(), "bca");
  EXPECT_EQ(table->selectedRow(), 1);
  // A destination that refuses: nothing changes and the drag ends with none.
  source->dropOperation = NSDragOperationNone;
  drag(Cell(0, 2), {Cell(0, 1), Cell(0, 0)});
  EXPECT_EQ(source->Keys(), "bca");
  EXPECT_EQ(table->lastDragOperation(), NSDragOperationNone);

  // Onto another table in another window: its source copies the rows.
  auto other = MakeWindow(NSMakeRect(400, 0, 200, 200));
  auto otherTable = NS::Ref<NSTableView>::Adopt(static_cast<NSTableView*>(NSTableView::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 200))));
  otherTable->setRowHeight(kRow);
  auto column = NS::Ref<NSTableColumn>::Adopt(NSTableColumn::alloc()->initWithIdentifier("key"_ns));
  otherTable->addTableColumn(column.get());
  auto otherSource = NS::Ref<RowsSource>::Adopt(RowsSource::new_());
  otherSource->rows = {{"x", "", ""}};
  otherTable->setDataSource(otherSource.get());
  otherTable->registerForDraggedTypes(NSArray::arrayWithObjects({NSStringPboardType}));
  other->contentView()->addSubview(otherTable.get());
  other->orderFront(nil);
  Post(Mouse(NSEventTypeLeftMouseDragged, window.get(), Cell(0, 2)));
  Post(Mouse(NSEventTypeLeftMouseDragged, other.get(), NSMakePoint(20, 200 - 5)));
  Post(Mouse(NSEventTypeLeftMouseUp, other.get(), NSMakePoint(20, 200 - 5)));
  window->sendEvent(Mouse(NSEventTypeLeftMouseDown, window.get(), Cell(0, 1)));
  DispatchQueued();
  EXPECT_EQ(otherSource->Keys(), "cx");
  EXPECT_EQ(source->Keys(), "bca");
  EXPECT_EQ(table->lastDragOperation(), NSDragOperationCopy);
}

namespace {

class WheelCatcher : public NSView {
  NS_DECLARE_CLASS(WheelCatcher, NSView)
public:
  void scrollWheel(NSEvent*) override { ++wheels; }
  int wheels = 0;
};

}  // namespace

NS_DEFINE_CLASS(WheelCatcher, c) {}

namespace {

// A 40-row table of 20-point rows in a bordered scroll view of 200 x 120 with both scrollers, inside a view
// that counts the wheel events that come up to it.
class ScrolledTableTest : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    table->removeFromSuperview();
    source->rows.clear();
    for (int i = 0; i < 40; ++i) source->rows.push_back({"k" + std::to_string(i), "v" + std::to_string(i), ""});
    catcher = NS::Ref<WheelCatcher>::Adopt(static_cast<WheelCatcher*>(WheelCatcher::alloc()->initWithFrame(NSMakeRect(0, 0, 300, 200))));
    window->contentView()->addSubview(catcher.get());
    scroll = NS::Ref<NSScrollView>::Adopt(static_cast<NSScrollView*>(NSScrollView::alloc()->initWithFrame(NSMakeRect(0, 80, 200, 120))));
    scroll->setBorderType(NSLineBorder);
    scroll->setHasVerticalScroller(YES);
    scroll->setHasHorizontalScroller(YES);
    scroll->setDocumentView(table.get());
    catcher->addSubview(scroll.get());
  }
  // How far the rows are scrolled (the top of the visible part, in the table).
  CGFloat Top() const { return scroll->documentVisibleRect().origin.y; }
  CGFloat Left() const { return scroll->documentVisibleRect().origin.x; }
  void Wheel(CGFloat dx, CGFloat dy) {
    window->sendEvent(NSEvent::scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY(
        NSMakePoint(50, 150), 0, NSEvent::systemUptime(), window->windowNumber(), dx, dy));
  }

  NS::Ref<WheelCatcher> catcher;
  NS::Ref<NSScrollView> scroll;
};

}  // namespace

TEST_F(ScrolledTableTest, TheScrollViewLaysOutHeaderContentAndScrollers) {
  // Inside the one-point border: the header 19 high, the content beside the 15-point vertical scroller and
  // above the horizontal one.
  EXPECT_TRUE(NSEqualRects(scroll->contentView()->frame(), NSMakeRect(1, 20, 183, 84))) << scroll->contentView()->frame();
  EXPECT_TRUE(NSEqualRects(scroll->verticalScroller()->frame(), NSMakeRect(184, 1, 15, 103)))
      << scroll->verticalScroller()->frame();
  EXPECT_TRUE(NSEqualRects(scroll->horizontalScroller()->frame(), NSMakeRect(1, 104, 183, 15)))
      << scroll->horizontalScroller()->frame();
  EXPECT_TRUE(NSEqualRects(table->headerView()->superview()->frame(), NSMakeRect(1, 1, 183, 19)))
      << table->headerView()->superview()->frame();
  // The table is as wide as its columns and as high as its rows.
  EXPECT_TRUE(NSEqualRects(table->frame(), NSMakeRect(0, 0, 300, 800))) << table->frame();
  EXPECT_NEAR(scroll->verticalScroller()->knobProportion(), 84.0 / 800, 1e-9);
  EXPECT_NEAR(scroll->horizontalScroller()->knobProportion(), 183.0 / 300, 1e-9);
  // Fewer rows than fit: the table still fills the content, and autohidden scrollers go.
  source->rows.resize(2);
  scroll->setAutohidesScrollers(YES);
  table->reloadData();
  EXPECT_EQ(table->frame().size.height, scroll->contentView()->frame().size.height);
  EXPECT_EQ(scroll->verticalScroller()->superview(), nil);
  EXPECT_NE(scroll->horizontalScroller()->superview(), nil) << "the columns are still wider than the content";
  // Rows coming back bring the vertical scroller back.
  for (int i = 2; i < 40; ++i) source->rows.push_back({"k", "v", ""});
  table->reloadData();
  EXPECT_EQ(scroll->verticalScroller()->superview(), scroll.get());
}

TEST_F(ScrolledTableTest, TheWheelScrollsThreeLinesANotchWithinTheDocument) {
  struct Case {
    CGFloat dx, dy;
    CGFloat top, left;
    int passedUp;  // wheel events that went on to the view behind
  };
  // 800 rows high in 84: the top goes from 0 to 716; 300 wide in 183: the left from 0 to 117.
  const Case cases[] = {
      {0, -1, 30, 0, 0},    {0, -2, 90, 0, 0},  {0, 1, 60, 0, 0},   {0, -100, 716, 0, 0},
      {0, -1, 716, 0, 1},   {-1, 0, 716, 30, 1}, {-10, 0, 716, 117, 1}, {0, 100, 0, 117, 1},
      {0, 1, 0, 117, 2},
  };
  for (const Case& c : cases) {
    Wheel(c.dx, c.dy);
    EXPECT_EQ(Top(), c.top) << c.dx << "," << c.dy;
    EXPECT_EQ(Left(), c.left) << c.dx << "," << c.dy;
    EXPECT_EQ(catcher->wheels, c.passedUp) << c.dx << "," << c.dy;
  }
  // The scrollers and the header follow.
  EXPECT_NEAR(scroll->verticalScroller()->doubleValue(), 0, 1e-9);
  EXPECT_NEAR(scroll->horizontalScroller()->doubleValue(), 1, 1e-9);
  EXPECT_EQ(table->headerView()->superview()->bounds().origin.x, 117);
}

TEST_F(ScrolledTableTest, TheScrollerScrollsByItsKnobAndAPageAtATime) {
  NSScroller* bar = scroll->verticalScroller();
  auto windowPoint = [&](CGFloat along) { return bar->convertPoint_toView(NSMakePoint(7, along), nil); };
  auto press = [&](CGFloat along, std::vector<CGFloat> dragTo = {}) {
    for (CGFloat to : dragTo) Post(Mouse(NSEventTypeLeftMouseDragged, window.get(), windowPoint(to)));
    Post(Mouse(NSEventTypeLeftMouseUp, window.get(), windowPoint(dragTo.empty() ? along : dragTo.back())));
    window->sendEvent(Mouse(NSEventTypeLeftMouseDown, window.get(), windowPoint(along)));
    DispatchQueued();
  };
  // The knob is 16 points (its least) at the top of a 99-point track; a press below it moves one page,
  // the content's height.
  press(90);
  EXPECT_NEAR(Top(), 84, 1e-6);
  press(90);
  EXPECT_NEAR(Top(), 168, 1e-6);
  const NSRect knob = bar->rectForPart(NSScrollerKnob);
  press(NSMidY(knob), {NSMidY(knob) + 200});  // dragged far down: the end
  EXPECT_EQ(Top(), 716);
  press(5);  // above the knob: a page back up
  EXPECT_NEAR(Top(), 632, 1e-6);
}

TEST_F(ScrolledTableTest, EditingARowOutOfSightScrollsToIt) {
  table->editColumn_row_withEvent_select(1, 30, nil, YES);
  ASSERT_NE(table->fieldEditor(), nil);
  EXPECT_LE(Top(), 30 * kRow);
  EXPECT_GE(Top() + 84, 31 * kRow);
  // Tab onward to the last row keeps the edited cell in sight.
  for (int i = 0; i < 18; ++i) window->sendEvent(Key(window.get(), Chars(NSTabCharacter)));
  EXPECT_EQ(table->editedRow(), 39);
  EXPECT_EQ(Top(), 716);
  table->abortEditing();
}

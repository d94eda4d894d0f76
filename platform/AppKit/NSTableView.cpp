/*
 * Draws a grid of rows and columns and lets the user select, edit and drag rows, with cell values
 * read and written through column bindings or a data source. The table keeps no values itself:
 * drawing, hit testing and editing ask for the rows again each time. Changes to columns, row
 * height or data run through tile, which sizes the table and its header, and then a redraw. One
 * cell at a time is edited, in a text field laid over it, and each way of ending goes through
 * finishEditing. The selection is stored here, but an array controller bound to the first column
 * takes precedence when it is read.
 */
#include "NSTableView.h"

#include "NSApplication.h"
#include "NSArrayController.h"
#include "NSBitmapImageRep.h"
#include "NSColor.h"
#include "NSFont.h"
#include "NSGraphicsContext.h"
#include "NSImage.h"
#include "NSKeyValueBinding.h"
#include "NSScrollView.h"
#include "NSStringDrawing.h"
#include "NSTextField.h"
#include "NSWindow.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace {
// The header cell of each column ("headerCell"; its string value is the column's title), made on first use.
std::mutex sHeaderCellsLock;
// Callers hold sHeaderCellsLock. The map is never deleted, so columns destroyed late in the
// process can still look themselves up. Its keys are addresses, which is why a column's destructor
// has to remove its entry: a new column at the same address would otherwise inherit the old
// header.
std::map<const NSTableColumn*, NSCell*>& HeaderCells() {
  static auto* cells = new std::map<const NSTableColumn*, NSCell*>;
  return *cells;
}
// The map owns the cell and the caller gets it without a reference of its own. A slot set to null
// is filled with a fresh empty cell at the next read.
NSCell* HeaderCellOf(const NSTableColumn* column) {
  std::lock_guard<std::mutex> lock(sHeaderCellsLock);
  NSCell*& cell = HeaderCells()[column];
  if (!cell) {
    cell = NSCell::alloc();
    cell->initTextCell(""_ns);
  }
  return cell;
}
NSCell* HeaderCell(NSTableColumn* column) { return HeaderCellOf(column); }
void SetHeaderCell(NSTableColumn* column, NSCell* cell) {
  // Retaining first means that setting the cell already in place cannot free it. The old cell is
  // released after the lock is dropped, since its destruction could run code that needs this
  // non-recursive lock.
  if (cell) cell->retain();
  NSCell* old;
  {
    std::lock_guard<std::mutex> lock(sHeaderCellsLock);
    NSCell*& slot = HeaderCells()[column];
    old = slot;
    slot = cell;
  }
  if (old) old->release();
}

constexpr CGFloat kHeaderHeight = 19;
// Applied on both sides: a column 100 wide has a cell 96 wide.
constexpr CGFloat kCellInset = 2;     // between a column's edge and its cell
constexpr CGFloat kDragDistance = 4;  // the pointer moves this far from the press before rows are dragged

// What a column bound with NSValueBinding to "arrangedObjects.key" (or any "rows.key") shows: the rows'
// observed object and path, and the key of each row.
struct ColumnBinding {
  NSObject* observed = nullptr;
  NSString* rowsPath = nullptr;
  NSString* key = nullptr;
  explicit operator bool() const { return observed && rowsPath && key; }
};

ColumnBinding BindingOf(NSTableColumn* column) {
  NSDictionary* info = column ? NSObject_NSKeyValueBindingCreation::infoForBinding(column, NSValueBinding) : nil;
  if (!info) return {};
  auto* observed = static_cast<NSObject*>(info->objectForKey(NSObservedObjectKey));
  auto* path = dynamic_cast<NSString*>(info->objectForKey(NSObservedKeyPathKey));
  // The split is at the first dot, so "arrangedObjects.address.city" gives the rows path
  // "arrangedObjects" and the key "address.city". A path without a dot leaves the column unbound.
  const NSRange dot = path ? path->rangeOfString("."_ns) : NSMakeRange(NSUInteger(NSNotFound), 0);
  if (!observed || dot.location == NSUInteger(NSNotFound)) return {};
  return {observed, path->substringToIndex(dot.location), path->substringFromIndex(dot.location + 1)};
}

NSObject* BoundRowObject(const ColumnBinding& binding, NSInteger row) {
  // The array is fetched on each call, so the row is checked against the current count; a row that
  // has gone gives nil.
  auto* rows = dynamic_cast<NSArray*>(binding.observed->valueForKeyPath(binding.rowsPath));
  if (!rows || row < 0 || NSUInteger(row) >= rows->count()) return nil;
  return static_cast<NSObject*>(rows->objectAtIndex(NSUInteger(row)));
}

}  // namespace

// The text field that edits a cell: the keys that end editing go to the table, the others edit the text.
class NSTableFieldEditor : public NSTextField {
  NS_DECLARE_CLASS(NSTableFieldEditor, NSTextField)

public:
  NSTableView* table = nullptr;  // not retained: the table owns the editor
  bool resigning = false;        // the focus is leaving it: the table need not move the focus itself

  void keyDown(NSEvent* event) override {
    NSString* characters = event->characters();
    const unichar c = characters && characters->length() ? characters->characterAtIndex(0) : 0;
    // Ending the edit makes the table give up its reference to this editor, which must survive
    // until the method returns.
    NS::Ref<NSTableFieldEditor> keep(this);
    switch (c) {
      case NSCarriageReturnCharacter:
      case NSNewlineCharacter:
      case NSEnterCharacter:
        if (table) table->textDidEndEditing(NSTextMovementReturn);
        return;
      case NSTabCharacter:
      case NSBackTabCharacter:
        // A Tab with Shift held counts as a back tab, as does the back tab character itself.
        if (table)
          table->textDidEndEditing((c == NSBackTabCharacter || (event->modifierFlags() & NSEventModifierFlagShift))
                                       ? NSTextMovementBacktab
                                       : NSTextMovementTab);
        return;
      case NSEscapeCharacter:
        if (table) table->abortEditing();
        return;
      default: NSTextField::keyDown(event);
    }
  }

  // Focus going elsewhere (a click on another row or view) keeps the text.
  BOOL resignFirstResponder() override {
    NS::Ref<NSTableFieldEditor> keep(this);
    resigning = true;
    // When finishEditing moves the focus itself, it has already cleared table, so this does not
    // end the edit a second time. Otherwise the resigning flag tells finishEditing to leave the
    // focus alone, as it is already on its way elsewhere.
    if (table && table->fieldEditor() == this) table->textDidEndEditing(NSTextMovementOther);
    resigning = false;
    return NSTextField::resignFirstResponder();
  }
};

NS_DEFINE_CLASS(NSTableFieldEditor, c) {}

NS_DEFINE_CLASS(NSTableColumn, c) {
  c.property("headerCell", &HeaderCell, &SetHeaderCell);
  c.property("identifier", &NSTableColumn::identifier);
  c.property("width", &NSTableColumn::width, &NSTableColumn::setWidth);
  c.property("dataCell", &NSTableColumn::dataCell, &NSTableColumn::setDataCell);
  c.property("editable", &NSTableColumn::isEditable, &NSTableColumn::setEditable);
  c.property("value", &NSTableColumn::value, &NSTableColumn::setValue);
}

NS_DEFINE_CLASS(NSTableHeaderView, c) {}

NS_DEFINE_CLASS(NSTableView, c) {
  c.property("dataSource", &NSTableView::dataSource, &NSTableView::setDataSource);
  c.property("tableColumns", &NSTableView::tableColumns);
  c.property("rowHeight", &NSTableView::rowHeight, &NSTableView::setRowHeight);
  c.property("selectedRowIndexes", &NSTableView::selectedRowIndexes);
  c.property("headerView", &NSTableView::headerView);
  c.method("numberOfRows", &NSTableView::numberOfRows);
  c.method("reloadData", &NSTableView::reloadData);
  c.method("addTableColumn:", &NSTableView::addTableColumn);
  c.method("editColumn:row:withEvent:select:", &NSTableView::editColumn_row_withEvent_select);
}

// ---- NSTableColumn

NSTableColumn::~NSTableColumn() {
  // The entry is taken out under the lock, but the cell is released outside it, as in
  // SetHeaderCell.
  NSCell* header = nullptr;
  {
    std::lock_guard<std::mutex> lock(sHeaderCellsLock);
    auto found = HeaderCells().find(this);
    if (found != HeaderCells().end()) {
      header = found->second;
      HeaderCells().erase(found);
    }
  }
  if (header) header->release();
  if (mIdentifier) mIdentifier->release();
  if (mDataCell) mDataCell->release();
}

NSTableColumn* NSTableColumn::initWithIdentifier(NSString* identifier) {
  // A copy, so later changes to a mutable string passed in do not change the identifier.
  mIdentifier = identifier ? static_cast<NSString*>(identifier->copy()) : nullptr;
  NSCell* cell = NSCell::alloc();
  cell->initTextCell(""_ns);
  setDataCell(cell);
  // setDataCell took its own reference, so the one from alloc is given up.
  cell->release();
  return this;
}

NSCell* NSTableColumn::headerCell() const { return HeaderCellOf(this); }

void NSTableColumn::setWidth(CGFloat width) {
  // A negative width becomes 0. The table is tiled again because its own width and the header's
  // depend on the sum of the columns.
  mWidth = std::max(CGFloat(0), width);
  if (mTableView) mTableView->tile();
}

void NSTableColumn::setDataCell(NSCell* cell) {
  if (cell) cell->retain();
  if (mDataCell) mDataCell->release();
  mDataCell = cell;
}

// The value passed is not stored: cells read their values through the binding, so the table only
// has to count and draw its rows again.
void NSTableColumn::setValue(id) const {
  if (mTableView) mTableView->reloadData();
}

// ---- NSTableHeaderView

void NSTableHeaderView::drawRect(NSRect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  const NSRect b = bounds();
  CGContextSetRGBFillColor(c, 0.93, 0.93, 0.93, 1);
  CGContextFillRect(c, b);
  CGContextSetRGBFillColor(c, 0.7, 0.7, 0.7, 1);
  CGContextFillRect(c, NSMakeRect(b.origin.x, NSMaxY(b) - 1, b.size.width, 1));
  if (!mTableView) return;
  NSArray* columns = mTableView->tableColumns();
  for (NSUInteger i = 0; i < columns->count(); ++i) {
    // Column positions come from the table, so titles line up with the cells below. A column at x
    // 100 and 80 wide gets its title at 102, 76 wide.
    const NSRect column = mTableView->rectOfColumn(NSInteger(i));
    const NSRect title = NSMakeRect(column.origin.x + kCellInset, 0, std::max(CGFloat(0), column.size.width - 2 * kCellInset),
                                    b.size.height - 1);
    CGContextSaveGState(c);
    CGContextClipToRect(c, title);
    static_cast<NSTableColumn*>(columns->objectAtIndex(i))->headerCell()->drawWithFrame_inView(title, this);
    CGContextRestoreGState(c);
    CGContextSetRGBFillColor(c, 0.75, 0.75, 0.75, 1);
    // A one-point separator on the column's last point; in a header 19 high it runs from 3 to 15.
    CGContextFillRect(c, NSMakeRect(NSMaxX(column) - 1, 3, 1, b.size.height - 7));
  }
}

// ---- NSTableView

NSTableView::~NSTableView() {
  // The editor, the columns and the header view may be retained elsewhere and outlive the table,
  // so their pointers back to it are cleared before they are released.
  if (mEditor) {
    static_cast<NSTableFieldEditor*>(mEditor)->table = nullptr;
    mEditor->release();
  }
  if (mColumns) {
    for (id column : *mColumns) static_cast<NSTableColumn*>(column)->setTableView(nullptr);
    mColumns->release();
  }
  if (mSelection) mSelection->release();
  if (mHeaderView) {
    mHeaderView->setTableView(nullptr);
    mHeaderView->release();
  }
}

id NSTableView::initWithFrame(NSRect frame) {
  if (!NSControl::initWithFrame(frame)) return nil;
  mColumns = NSMutableArray::new_();
  mSelection = NSMutableIndexSet::new_();
  mHeaderView = static_cast<NSTableHeaderView*>(
      NSTableHeaderView::alloc()->initWithFrame(NSMakeRect(0, 0, frame.size.width, kHeaderHeight)));
  mHeaderView->setTableView(this);
  return this;
}

// A new array each time, so a caller can add or remove columns while going through it.
NSArray* NSTableView::tableColumns() const { return NSArray::arrayWithArray(mColumns); }

void NSTableView::addTableColumn(NSTableColumn* column) {
  // A column already in the table is ignored, which keeps the list free of duplicates.
  if (!column || mColumns->containsObject(column)) return;
  mColumns->addObject(column);
  column->setTableView(this);
  tile();
  setNeedsDisplay(YES);
}

void NSTableView::removeTableColumn(NSTableColumn* column) {
  if (!column || !mColumns->containsObject(column)) return;
  // The edited cell is remembered by column index, so its text has to be stored before the removal
  // shifts the columns after it.
  finishEditing(YES, NSTextMovementOther);
  column->setTableView(nullptr);
  mColumns->removeObject(column);
  tile();
  setNeedsDisplay(YES);
}

void NSTableView::setRowHeight(CGFloat height) {
  // At least 1, because rowAtPoint and drawRect divide by the row height.
  mRowHeight = std::max(CGFloat(1), height);
  tile();
  setNeedsDisplay(YES);
}

NSInteger NSTableView::numberOfRows() const {
  // The data source decides the count even when columns are bound, and a negative answer counts as
  // no rows.
  if (NSTableViewDataSource* s = source()) return std::max<NSInteger>(0, s->numberOfRowsInTableView(const_cast<NSTableView*>(this)));
  // A table without a data source shows its first column's bound rows.
  if (mColumns->count() == 0) return 0;
  const ColumnBinding binding = BindingOf(static_cast<NSTableColumn*>(mColumns->objectAtIndex(0)));
  auto* rows = binding ? dynamic_cast<NSArray*>(binding.observed->valueForKeyPath(binding.rowsPath)) : nullptr;
  return rows ? NSInteger(rows->count()) : 0;
}

void NSTableView::reloadData() {
  // An edit whose row no longer exists is dropped unsaved. finishEditing calls back into this
  // method, but mEditor is null by then, so it does not recurse further.
  if (mEditor && mEditedRow >= numberOfRows()) finishEditing(NO, NSTextMovementOther);
  tile();
  setNeedsDisplay(YES);
  if (mHeaderView) mHeaderView->setNeedsDisplay(YES);
}

// Inside a clip view the table covers at least the visible area: 300 points of columns and 50 rows
// of 20 in a clip of 400 by 250 make 400 by 1000. Outside one its frame is left alone. The header
// is sized last because it uses the table's new width.
void NSTableView::tile() {
  CGFloat columnsWidth = 0;
  for (id column : *mColumns) columnsWidth += static_cast<NSTableColumn*>(column)->width();
  if (auto* clip = dynamic_cast<NSClipView*>(superview())) {
    const NSSize visible = clip->bounds().size;
    setFrameSize(NSMakeSize(std::max(columnsWidth, visible.width),
                            std::max(CGFloat(numberOfRows()) * mRowHeight, visible.height)));
  }
  if (mHeaderView) mHeaderView->setFrameSize(NSMakeSize(std::max(columnsWidth, frame().size.width), kHeaderHeight));
}

NSInteger NSTableView::rowAtPoint(NSPoint point) const {
  // Must come before the division, which truncates towards zero and would put y -5 in row 0. With
  // rows of 20, y 45 is row 2.
  if (point.y < 0) return -1;
  const NSInteger row = NSInteger(point.y / mRowHeight);
  return row < numberOfRows() ? row : -1;
}

NSInteger NSTableView::columnAtPoint(NSPoint point) const {
  CGFloat x = 0;
  for (NSUInteger i = 0; i < mColumns->count(); ++i) {
    const CGFloat width = static_cast<NSTableColumn*>(mColumns->objectAtIndex(i))->width();
    // The right edge is excluded, so a point on a border belongs to the next column and a column
    // of width 0 is never hit.
    if (point.x >= x && point.x < x + width) return NSInteger(i);
    x += width;
  }
  return -1;
}

NSRect NSTableView::rectOfRow(NSInteger row) const {
  return NSMakeRect(0, CGFloat(row) * mRowHeight, bounds().size.width, mRowHeight);
}

NSRect NSTableView::rectOfColumn(NSInteger column) const {
  if (column < 0 || NSUInteger(column) >= mColumns->count()) return NSZeroRect;
  CGFloat x = 0;
  for (NSInteger i = 0; i < column; ++i) x += static_cast<NSTableColumn*>(mColumns->objectAtIndex(NSUInteger(i)))->width();
  const CGFloat width = static_cast<NSTableColumn*>(mColumns->objectAtIndex(NSUInteger(column)))->width();
  return NSMakeRect(x, 0, width, std::max(bounds().size.height, CGFloat(numberOfRows()) * mRowHeight));
}

NSRect NSTableView::frameOfCellAtColumn_row(NSInteger column, NSInteger row) const {
  const NSRect c = rectOfColumn(column);
  // An invalid column or one of width 0 gives an empty rectangle, which drawRect takes as nothing
  // to draw. The row is not checked against the row count here.
  if (NSIsEmptyRect(c) || row < 0) return NSZeroRect;
  return NSMakeRect(c.origin.x + kCellInset, CGFloat(row) * mRowHeight, std::max(CGFloat(0), c.size.width - 2 * kCellInset),
                    mRowHeight);
}

void NSTableView::scrollRowToVisible(NSInteger row) {
  if (row >= 0 && row < numberOfRows()) scrollRectToVisible(rectOfRow(row));
}

id NSTableView::objectValueForColumn_row(NSTableColumn* column, NSInteger row) const {
  // For values the binding comes first, unlike in numberOfRows: a bound column does not ask the
  // data source, even when its row has no object.
  if (const ColumnBinding binding = BindingOf(column)) {
    NSObject* object = BoundRowObject(binding, row);
    return object ? object->valueForKeyPath(binding.key) : nil;
  }
  NSTableViewDataSource* s = source();
  return s ? s->tableView_objectValueForTableColumn_row(const_cast<NSTableView*>(this), column, row) : nil;
}

// ---- Selection

NSArrayController* NSTableView::boundController() const {
  // The first column alone decides, and its rows path must be exactly "arrangedObjects"; with
  // another path the selection stays in the table.
  if (mColumns->count() == 0) return nil;
  const ColumnBinding binding = BindingOf(static_cast<NSTableColumn*>(mColumns->objectAtIndex(0)));
  return binding && binding.rowsPath->isEqualToString("arrangedObjects"_ns) ? dynamic_cast<NSArrayController*>(binding.observed)
                                                                             : nullptr;
}

NSIndexSet* NSTableView::selectedRowIndexes() const {
  // The controller's selection may have been changed elsewhere, so it is preferred to mSelection.
  // Without a controller the caller gets a copy that later selection changes do not touch.
  if (NSArrayController* controller = boundController()) return controller->selectionIndexes();
  return static_cast<NSIndexSet*>(mSelection->copy()->autorelease());
}

NSInteger NSTableView::selectedRow() const {
  NSIndexSet* selection = selectedRowIndexes();
  // With rows 2 and 5 selected this is 5; with none it is -1.
  return selection && selection->count() ? NSInteger(selection->lastIndex()) : -1;
}

void NSTableView::selectRowIndexes_byExtendingSelection(NSIndexSet* indexes, BOOL extend) {
  NSMutableIndexSet* selection = NSMutableIndexSet::indexSet();
  // Extending only adds: rows 1 and 3 extended by 5 become 1, 3 and 5, and without extending just
  // 5. The new set is complete before mSelection is cleared, and nil indexes without extending
  // clear the selection.
  if (extend) selection->addIndexes(selectedRowIndexes());
  if (indexes) selection->addIndexes(indexes);
  mSelection->removeAllIndexes();
  mSelection->addIndexes(selection);
  if (NSArrayController* controller = boundController()) controller->setSelectionIndexes(selection);
  setNeedsDisplay(YES);
}

void NSTableView::deselectAll(id) { selectRowIndexes_byExtendingSelection(nil, NO); }

// ---- Editing

BOOL NSTableView::isCellEditable(NSInteger column, NSInteger row) const {
  if (column < 0 || NSUInteger(column) >= mColumns->count() || row < 0 || row >= numberOfRows()) return NO;
  auto* c = static_cast<NSTableColumn*>(mColumns->objectAtIndex(NSUInteger(column)));
  // Besides being marked editable, the column needs a binding or a data source to take the new
  // value.
  return c->isEditable() && (BindingOf(c) || source());
}

NSTextField* NSTableView::fieldEditor() const { return mEditor; }

void NSTableView::editColumn_row_withEvent_select(NSInteger column, NSInteger row, NSEvent*, BOOL select) {
  if (!isCellEditable(column, row)) return;
  NS::Ref<NSTableView> keep(this);
  finishEditing(YES, NSTextMovementOther);
  if (!isCellEditable(column, row)) return;  // keeping the last text may have changed the rows
  if (select) selectRowIndexes_byExtendingSelection(NSIndexSet::indexSetWithIndex(NSUInteger(row)), NO);
  scrollRowToVisible(row);
  auto* c = static_cast<NSTableColumn*>(mColumns->objectAtIndex(NSUInteger(column)));
  auto* editor = static_cast<NSTableFieldEditor*>(NSTableFieldEditor::alloc()->initWithFrame(frameOfCellAtColumn_row(column, row)));
  editor->table = this;
  id value = objectValueForColumn_row(c, row);
  // A value that is not a string is edited as its description, and setCellValue later receives a
  // string, not the original type.
  editor->setStringValue(dynamic_cast<NSString*>(value) ? static_cast<NSString*>(value)
                                                         : value ? value->description() : ""_ns);
  if (NSCell* cell = c->dataCell(); cell && cell->font()) editor->setFont(cell->font());
  // The reference from alloc passes to mEditor; finishEditing takes it over from there.
  mEditor = editor;
  mEditedColumn = column;
  mEditedRow = row;
  addSubview(editor);
  if (window()) window()->makeFirstResponder(editor);
  setNeedsDisplay(YES);
}

void NSTableView::finishEditing(BOOL keep, NSInteger movement) {
  if (!mEditor) return;
  NS::Ref<NSTableView> self(this);
  // Takes over the table's reference, so the editor lives until this method returns although
  // mEditor is cleared.
  NS::Ref<NSTextField> editor = NS::Ref<NSTextField>::Adopt(mEditor);
  mEditor = nullptr;  // ended before the focus moves, so the editor's resignation keeps nothing twice
  auto* ours = static_cast<NSTableFieldEditor*>(editor.get());
  ours->table = nullptr;
  const NSInteger column = mEditedColumn, row = mEditedRow;
  mEditedColumn = mEditedRow = -1;
  NS::Ref<NSString> text(editor->stringValue());
  // The table takes the focus back only when the editor still holds it and is not already giving
  // it up.
  if (!ours->resigning && window() && window()->firstResponder() == editor.get()) window()->makeFirstResponder(this);
  editor->abortEditing();
  editor->removeFromSuperview();
  // Stored with mEditor already null, so a data source that reloads the table in response does not
  // end the edit again.
  if (keep) setCellValue(text.get(), column, row);
  reloadData();
  if (movement != NSTextMovementTab && movement != NSTextMovementBacktab) return;
  // Looked up after storing and reloading, so the search uses the current row count. Return and
  // other endings stop above; only Tab and back tab go on to another cell.
  const auto [nextColumn, nextRow] = nextEditableCell(column, row, movement == NSTextMovementBacktab);
  if (nextColumn >= 0) editColumn_row_withEvent_select(nextColumn, nextRow, nil, YES);
}

void NSTableView::textDidEndEditing(NSInteger movement) { finishEditing(YES, movement); }

BOOL NSTableView::abortEditing() {
  if (!mEditor) return NO;
  finishEditing(NO, NSTextMovementCancel);
  return YES;
}

void NSTableView::setCellValue(id value, NSInteger column, NSInteger row) {
  // Checked again because rows or columns may have changed since the edit began; a cell that has
  // gone is not written.
  if (column < 0 || NSUInteger(column) >= mColumns->count() || row < 0 || row >= numberOfRows()) return;
  auto* c = static_cast<NSTableColumn*>(mColumns->objectAtIndex(NSUInteger(column)));
  if (const ColumnBinding binding = BindingOf(c)) {
    if (NSObject* object = BoundRowObject(binding, row)) object->setValue_forKeyPath(value, binding.key);
    return;
  }
  if (NSTableViewDataSource* s = source()) s->tableView_setObjectValue_forTableColumn_row(this, value, c, row);
}

std::pair<NSInteger, NSInteger> NSTableView::nextEditableCell(NSInteger column, NSInteger row, bool backward) const {
  const NSInteger columns = NSInteger(mColumns->count()), rows = numberOfRows();
  for (NSInteger step = 1; step <= columns * rows; ++step) {
    // Cells are numbered row by row: with 3 columns, column 2 of row 1 is 5, so forward leads to
    // 6, column 0 of row 2, and backward to 4. The search does not wrap round at either end, and
    // without columns the loop is not entered, so nothing is divided by zero.
    const NSInteger index = row * columns + column + (backward ? -step : step);
    if (index < 0 || index >= columns * rows) break;
    if (isCellEditable(index % columns, index / columns)) return {index % columns, index / columns};
  }
  return {-1, -1};
}

// ---- Dragging

void NSTableView::setDraggingSourceOperationMask_forLocal(NSDragOperation mask, BOOL local) {
  (local ? mLocalMask : mOtherMask) = mask;
}

BOOL NSTableView::writeRowsWithIndexes_toPasteboard(NSIndexSet* rows, NSPasteboard* board) {
  NSTableViewDataSource* s = source();
  return s && rows && rows->count() ? s->tableView_writeRowsWithIndexes_toPasteboard(this, rows, board) : NO;
}

void NSTableView::setDropRow_dropOperation(NSInteger row, NSTableViewDropOperation operation) {
  mDropRow = row;
  mDropOperation = operation;
}

void NSTableView::setDropIndicator(NSInteger row) {
  // -1 means no indicator. Repeated updates over the same row cause no redraw.
  if (row == mDropIndicatorRow) return;
  mDropIndicatorRow = row;
  setNeedsDisplay(YES);
}

NSDragOperation NSTableView::draggingEntered(NSDraggingInfo* info) { return draggingUpdated(info); }

NSDragOperation NSTableView::draggingUpdated(NSDraggingInfo* info) {
  NSTableViewDataSource* s = source();
  if (!s) return NSDragOperationNone;
  const NSPoint p = convertPoint_fromView(info->draggingLocation(), nil);
  // Above the row under the mouse, or after the last row.
  NSInteger row = rowAtPoint(p);
  if (row < 0) row = numberOfRows();
  // Set before validation, so a data source that calls this method while validating replaces the
  // proposal. The indicator and the later drop both use mDropRow, not the local row.
  setDropRow_dropOperation(row, NSTableViewDropAbove);
  const NSDragOperation operation = s->tableView_validateDrop_proposedRow_proposedDropOperation(this, info, row,
                                                                                               NSTableViewDropAbove);
  setDropIndicator(operation != NSDragOperationNone ? mDropRow : -1);
  return operation;
}

void NSTableView::draggingExited(NSDraggingInfo*) { setDropIndicator(-1); }

BOOL NSTableView::performDragOperation(NSDraggingInfo* info) {
  setDropIndicator(-1);
  NSTableViewDataSource* s = source();
  if (!s) return NO;
  // Uses the row and operation left by the last draggingUpdated, as changed by the data source.
  const BOOL accepted = s->tableView_acceptDrop_row_dropOperation(this, info, mDropRow, mDropOperation);
  reloadData();
  return accepted;
}

void NSTableView::draggedImage_endedAt_operation(NSImage*, NSPoint, NSDragOperation operation) {
  mLastDragOperation = operation;
  setDropIndicator(-1);
}

BOOL NSTableView::dragRows(NSEvent* down) {
  NSIndexSet* rows = selectedRowIndexes();
  NSPasteboard* board = NSPasteboard::pasteboardWithName(NSDragPboard);
  // NO tells mouseDown that no drag began, and it goes on tracking the mouse.
  if (!rows || rows->count() == 0 || !writeRowsWithIndexes_toPasteboard(rows, board)) return NO;
  // The image of the rows dragged: the first row as it is drawn.
  const NSRect first = rectOfRow(NSInteger(rows->firstIndex()));
  NSImage* image = nil;
  if (NSBitmapImageRep* rep = bitmapImageRepForCachingDisplayInRect(first)) {
    cacheDisplayInRect_toBitmapImageRep(first, rep);
    image = NSImage::alloc()->initWithSize(first.size);
    image->addRepresentation(rep);
    image->autorelease();
  }
  dragImage_at_offset_event_pasteboard_source_slideBack(image, first.origin, NSZeroSize, down, board, this, YES);
  return YES;
}

// ---- Events

void NSTableView::mouseDown(NSEvent* event) {
  // The action and the edits run code outside the table that could release it during the loop
  // below.
  NS::Ref<NSTableView> keep(this);
  const NSPoint p = convertPoint_fromView(event->locationInWindow(), nil);
  const NSInteger row = rowAtPoint(p);
  const BOOL extend = mAllowsMultipleSelection && (event->modifierFlags() & (NSEventModifierFlagCommand | NSEventModifierFlagShift));
  if (row < 0) {
    if (!extend) deselectAll(nil);
    return;
  }
  if (event->clickCount() >= 2) {
    // A double click to the right of the last column passes column -1, which isCellEditable
    // refuses, so no edit starts.
    editColumn_row_withEvent_select(columnAtPoint(p), row, event, YES);
    return;
  }
  // A press on a row of a selection of several keeps them, to drag them together.
  const bool inSelection = selectedRowIndexes()->containsIndex(NSUInteger(row));
  if (!inSelection || extend) selectRowIndexes_byExtendingSelection(NSIndexSet::indexSetWithIndex(NSUInteger(row)), extend);
  sendAction_to(action(), target());
  for (;;) {
    NSEvent* next = NSApp->nextEventMatchingMask_untilDate_inMode_dequeue(
        NSEventMaskLeftMouseDragged | NSEventMaskLeftMouseUp, NSDate::distantFuture(), NSEventTrackingRunLoopMode, YES);
    if (!next) return;
    if (next->type() == NSEventTypeLeftMouseUp) {
      // The press left the selection of several rows alone in case a drag followed. Released
      // without one, it narrows to the pressed row: with 2, 3 and 4 selected, a click on 3 leaves
      // 3 and sends the action a second time.
      if (inSelection && !extend && selectedRowIndexes()->count() > 1) {
        selectRowIndexes_byExtendingSelection(NSIndexSet::indexSetWithIndex(NSUInteger(row)), NO);
        sendAction_to(action(), target());
      }
      return;
    }
    const NSPoint q = convertPoint_fromView(next->locationInWindow(), nil);
    // Measured from the press, not from the last event: moving 3 by 2 points (3.6) is too little,
    // 3 by 3 (4.2) is enough. If no drag starts, the next movement tries again.
    if (std::hypot(q.x - p.x, q.y - p.y) >= kDragDistance && dragRows(event)) return;
  }
}

void NSTableView::keyDown(NSEvent* event) {
  NSString* characters = event->characters();
  const unichar c = characters && characters->length() ? characters->characterAtIndex(0) : 0;
  if (c == NSCarriageReturnCharacter || c == NSEnterCharacter || c == NSNewlineCharacter) {
    const NSInteger row = selectedRow();
    // Starting at column -1 makes the row's first cell the first candidate. Without a selection
    // the row is -1, the index is negative and the search ends at once.
    const auto [column, _] = nextEditableCell(-1, row, false);
    if (row >= 0 && column >= 0) {
      editColumn_row_withEvent_select(column, row, event, YES);
      return;
    }
  }
  NSControl::keyDown(event);
}

void NSTableView::drawRect(NSRect dirtyRect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, dirtyRect);
  NSIndexSet* selection = selectedRowIndexes();
  const NSInteger rows = numberOfRows();
  // Only the rows in the dirty part: a long list draws what shows.
  const NSInteger first = std::max<NSInteger>(0, NSInteger(std::floor(NSMinY(dirtyRect) / mRowHeight)));
  // Clamped to the last row, and to -1 for an empty table, which skips the loop. With rows of 20,
  // a dirty part from 30 to 70 draws rows 1 to 4.
  const NSInteger last = std::min<NSInteger>(rows - 1, NSInteger(std::ceil(NSMaxY(dirtyRect) / mRowHeight)));
  for (NSInteger row = first; row <= last; ++row) {
    const NSRect r = rectOfRow(row);
    if (selection->containsIndex(NSUInteger(row))) CGContextSetRGBFillColor(c, 0.7, 0.8, 0.95, 1);
    else CGContextSetRGBFillColor(c, row % 2 ? 0.95 : 1, row % 2 ? 0.96 : 1, row % 2 ? 0.98 : 1, 1);
    CGContextFillRect(c, r);
    for (NSUInteger i = 0; i < mColumns->count(); ++i) {
      if (mEditor && mEditedRow == row && mEditedColumn == NSInteger(i)) continue;  // the editor shows it
      auto* column = static_cast<NSTableColumn*>(mColumns->objectAtIndex(i));
      NSCell* cell = column->dataCell();
      const NSRect cellFrame = frameOfCellAtColumn_row(NSInteger(i), row);
      if (!cell || NSIsEmptyRect(cellFrame)) continue;
      id value = objectValueForColumn_row(column, row);
      // One data cell serves all rows of its column, so its value is replaced before each drawing.
      // A nil value becomes an empty string, or the text of the row drawn before would show again.
      cell->setObjectValue(value ? value : ""_ns);
      // A text longer than its column stops at the column's edge.
      CGContextSaveGState(c);
      CGContextClipToRect(c, cellFrame);
      cell->drawWithFrame_inView(cellFrame, this);
      CGContextRestoreGState(c);
    }
  }
  if (mDropIndicatorRow >= 0) {
    // The line is 2 points thick around the row's top edge: row 3 at height 20 gives 59 to 61. The
    // limits keep it inside the table above the first row and after the last one.
    const CGFloat y = std::min(CGFloat(mDropIndicatorRow) * mRowHeight, bounds().size.height - 1);
    CGContextSetRGBFillColor(c, 0.2, 0.4, 0.9, 1);
    CGContextFillRect(c, NSMakeRect(0, std::max(CGFloat(0), y - 1), bounds().size.width, 2));
  }
}

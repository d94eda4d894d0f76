#include "NSTableView.h"

#include "NSColor.h"
#include "NSFont.h"
#include "NSGraphicsContext.h"
#include "NSKeyValueBinding.h"
#include "NSStringDrawing.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {
// The header cell of each column ("headerCell"; its string value is the column's title), made on first use.
std::mutex sHeaderCellsLock;
std::map<const NSTableColumn*, NSCell*>& HeaderCells() {
  static auto* cells = new std::map<const NSTableColumn*, NSCell*>;
  return *cells;
}
NSCell* HeaderCell(NSTableColumn* column) {
  std::lock_guard<std::mutex> lock(sHeaderCellsLock);
  NSCell*& cell = HeaderCells()[column];
  if (!cell) {
    cell = NSCell::alloc();
    cell->initTextCell(""_ns);
  }
  return cell;
}
void SetHeaderCell(NSTableColumn* column, NSCell* cell) {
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
}  // namespace

NS_DEFINE_CLASS(NSTableColumn, c) {
  c.property("headerCell", &HeaderCell, &SetHeaderCell);
  c.property("identifier", &NSTableColumn::identifier);
  c.property("width", &NSTableColumn::width, &NSTableColumn::setWidth);
  c.property("dataCell", &NSTableColumn::dataCell, &NSTableColumn::setDataCell);
  c.property("value", &NSTableColumn::value, &NSTableColumn::setValue);
}

NS_DEFINE_CLASS(NSTableView, c) {
  c.property("dataSource", &NSTableView::dataSource, &NSTableView::setDataSource);
  c.property("tableColumns", &NSTableView::tableColumns);
  c.property("rowHeight", &NSTableView::rowHeight, &NSTableView::setRowHeight);
  c.property("selectedRowIndexes", &NSTableView::selectedRowIndexes);
  c.method("numberOfRows", &NSTableView::numberOfRows);
  c.method("reloadData", &NSTableView::reloadData);
  c.method("addTableColumn:", &NSTableView::addTableColumn);
}

NSTableColumn::~NSTableColumn() {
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
  mIdentifier = identifier ? static_cast<NSString*>(identifier->copy()) : nullptr;
  NSCell* cell = NSCell::alloc();
  cell->initTextCell(""_ns);
  setDataCell(cell);
  cell->release();
  return this;
}

void NSTableColumn::setDataCell(NSCell* cell) {
  if (cell) cell->retain();
  if (mDataCell) mDataCell->release();
  mDataCell = cell;
}

void NSTableColumn::setValue(id) const {
  if (mTableView) mTableView->reloadData();
}

NSTableView::~NSTableView() {
  if (mColumns) {
    for (id column : *mColumns) static_cast<NSTableColumn*>(column)->setTableView(nullptr);
    mColumns->release();
  }
  if (mSelection) mSelection->release();
}

id NSTableView::initWithFrame(NSRect frame) {
  if (!NSControl::initWithFrame(frame)) return nil;
  mColumns = NSMutableArray::new_();
  mSelection = NSMutableIndexSet::new_();
  return this;
}

NSArray* NSTableView::tableColumns() const { return NSArray::arrayWithArray(mColumns); }

void NSTableView::addTableColumn(NSTableColumn* column) {
  if (!column || mColumns->containsObject(column)) return;
  mColumns->addObject(column);
  column->setTableView(this);
  setNeedsDisplay(YES);
}

void NSTableView::removeTableColumn(NSTableColumn* column) {
  if (!column || !mColumns->containsObject(column)) return;
  column->setTableView(nullptr);
  mColumns->removeObject(column);
  setNeedsDisplay(YES);
}

void NSTableView::setRowHeight(CGFloat height) {
  mRowHeight = std::max(CGFloat(1), height);
  setNeedsDisplay(YES);
}

NSInteger NSTableView::numberOfRows() const {
  NSTableViewDataSource* s = source();
  return s ? std::max<NSInteger>(0, s->numberOfRowsInTableView(const_cast<NSTableView*>(this))) : 0;
}

NSInteger NSTableView::rowAtPoint(NSPoint point) const {
  if (point.y < 0) return -1;
  const NSInteger row = NSInteger(point.y / mRowHeight);
  return row < numberOfRows() ? row : -1;
}

NSRect NSTableView::rectOfRow(NSInteger row) const {
  return NSMakeRect(0, CGFloat(row) * mRowHeight, bounds().size.width, mRowHeight);
}

id NSTableView::objectValueForColumn_row(NSTableColumn* column, NSInteger row) const {
  NSDictionary* info = NSObject_NSKeyValueBindingCreation::infoForBinding(column, NSValueBinding);
  if (info) {
    NSObject* observed = static_cast<NSObject*>(info->objectForKey(NSObservedObjectKey));
    auto* path = dynamic_cast<NSString*>(info->objectForKey(NSObservedKeyPathKey));
    const NSRange dot = path ? path->rangeOfString("."_ns) : NSMakeRange(NSUInteger(NSNotFound), 0);
    if (observed && dot.location != NSUInteger(NSNotFound)) {
      auto* rows = dynamic_cast<NSArray*>(observed->valueForKeyPath(path->substringToIndex(dot.location)));
      if (!rows || row < 0 || NSUInteger(row) >= rows->count()) return nil;
      return static_cast<NSObject*>(rows->objectAtIndex(NSUInteger(row)))->valueForKeyPath(path->substringFromIndex(dot.location + 1));
    }
  }
  NSTableViewDataSource* s = source();
  return s ? s->tableView_objectValueForTableColumn_row(const_cast<NSTableView*>(this), column, row) : nil;
}

NSIndexSet* NSTableView::selectedRowIndexes() const { return static_cast<NSIndexSet*>(mSelection->copy()->autorelease()); }

NSInteger NSTableView::selectedRow() const {
  return mSelection->count() ? NSInteger(mSelection->lastIndex()) : -1;
}

void NSTableView::selectRowIndexes_byExtendingSelection(NSIndexSet* indexes, BOOL extend) {
  if (!extend) mSelection->removeAllIndexes();
  if (indexes) mSelection->addIndexes(indexes);
  setNeedsDisplay(YES);
}

void NSTableView::deselectAll(id) {
  mSelection->removeAllIndexes();
  setNeedsDisplay(YES);
}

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

NSDragOperation NSTableView::draggingEntered(NSDraggingInfo* info) { return draggingUpdated(info); }

NSDragOperation NSTableView::draggingUpdated(NSDraggingInfo* info) {
  NSTableViewDataSource* s = source();
  if (!s) return NSDragOperationNone;
  const NSPoint p = convertPoint_fromView(info->draggingLocation(), nil);
  // Above the row under the mouse, or after the last row.
  NSInteger row = rowAtPoint(p);
  if (row < 0) row = numberOfRows();
  setDropRow_dropOperation(row, NSTableViewDropAbove);
  return s->tableView_validateDrop_proposedRow_proposedDropOperation(this, info, row, NSTableViewDropAbove);
}

BOOL NSTableView::performDragOperation(NSDraggingInfo* info) {
  NSTableViewDataSource* s = source();
  if (!s) return NO;
  const BOOL accepted = s->tableView_acceptDrop_row_dropOperation(this, info, mDropRow, mDropOperation);
  reloadData();
  return accepted;
}

void NSTableView::drawRect(NSRect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  const NSRect b = bounds();
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, b);
  const NSInteger rows = numberOfRows();
  for (NSInteger row = 0; row < rows; ++row) {
    const NSRect r = rectOfRow(row);
    if (mSelection->containsIndex(NSUInteger(row))) CGContextSetRGBFillColor(c, 0.7, 0.8, 0.95, 1);
    else CGContextSetRGBFillColor(c, row % 2 ? 0.95 : 1, row % 2 ? 0.96 : 1, row % 2 ? 0.98 : 1, 1);
    CGContextFillRect(c, r);
    CGFloat x = 0;
    for (id object : *mColumns) {
      auto* column = static_cast<NSTableColumn*>(object);
      const NSRect cellFrame = NSMakeRect(x + 2, r.origin.y, column->width() - 4, r.size.height);
      if (NSCell* cell = column->dataCell()) {
        id value = objectValueForColumn_row(column, row);
        cell->setObjectValue(value ? value : ""_ns);
        cell->drawWithFrame_inView(cellFrame, this);
      }
      x += column->width();
    }
  }
}

void NSTableView::mouseDown(NSEvent* event) {
  const NSInteger row = rowAtPoint(convertPoint_fromView(event->locationInWindow(), nil));
  const BOOL extend = mAllowsMultipleSelection && (event->modifierFlags() & (NSEventModifierFlagCommand | NSEventModifierFlagShift));
  if (row < 0) {
    if (!extend) deselectAll(nil);
    return;
  }
  selectRowIndexes_byExtendingSelection(NSIndexSet::indexSetWithIndex(NSUInteger(row)), extend);
  sendAction_to(action(), target());
}

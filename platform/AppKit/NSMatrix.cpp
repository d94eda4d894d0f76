/*
 * Cells sit in one flat vector indexed as row times column count plus column, and an empty place
 * is a null pointer that the loops skip. Radio-mode selection goes through select, which sets the
 * chosen index and switches the cell states to match; the other modes keep an index and leave the
 * states alone. The initialisers size the grid with resize before placing or selecting anything. A
 * click is turned into a place by getRow_column_forPoint, tracked in a nested event loop, and ends
 * in a selection followed by one action.
 */
#include "NSMatrix.h"

#include "NSApplication.h"

#include <algorithm>

namespace {

// The registered accessors trade in NSInteger while NSMatrixMode is unsigned, so this pair casts
// in each direction. Setting goes through setMode, so a change by key also brings the radio states
// into line.
void SetModeKVC(NSMatrix* matrix, NSInteger mode) { matrix->setMode(NSMatrixMode(mode)); }
NSInteger ModeKVC(NSMatrix* matrix) { return NSInteger(matrix->mode()); }

}  // namespace

NS_DEFINE_CLASS(NSMatrix, c) {
  c.method("mode", &ModeKVC);
  c.method("setMode:", &SetModeKVC);
  c.method("allowsEmptySelection", &NSMatrix::allowsEmptySelection);
  c.method("setAllowsEmptySelection:", &NSMatrix::setAllowsEmptySelection);
  c.method("numberOfRows", &NSMatrix::numberOfRows);
  c.method("numberOfColumns", &NSMatrix::numberOfColumns);
  c.method("cells", &NSMatrix::cells);
  c.method("cellWithTag:", &NSMatrix::cellWithTag);
  c.method("cellAtRow:column:", &NSMatrix::cellAtRow_column);
  c.method("selectedCell", &NSMatrix::selectedCell);
  c.method("selectedRow", &NSMatrix::selectedRow);
  c.method("selectedColumn", &NSMatrix::selectedColumn);
  c.method("selectedTag", &NSMatrix::selectedTag);
  c.method("selectCellWithTag:", &NSMatrix::selectCellWithTag);
  c.method("selectCellAtRow:column:", &NSMatrix::selectCellAtRow_column);
  c.method("deselectAllCells", &NSMatrix::deselectAllCells);
}

// Each non-null cell holds one reference owned by the matrix. The link back is cleared only where
// it still names this matrix, because a cell that has since been given to another view must keep
// that view.
NSMatrix::~NSMatrix() {
  for (NSCell* cell : mCells) {
    if (!cell) continue;
    if (cell->controlView() == this) cell->setControlView(nullptr);
    cell->release();
  }
}

id NSMatrix::initWithFrame(NSRect frame) {
  return initWithFrame_mode_cellClass_numberOfRows_numberOfColumns(frame, NSRadioModeMatrix, nil, 0, 0);
}

NSMatrix* NSMatrix::initWithFrame_mode_cellClass_numberOfRows_numberOfColumns(NSRect frame, NSMatrixMode mode,
                                                                              Class cellClass, NSInteger rows,
                                                                              NSInteger columns) {
  if (!NSControl::initWithFrame(frame)) return nil;
  mMode = mode;
  resize(rows, columns, cellClass ? cellClass : NSActionCell::class_());
  // A radio matrix that forbids an empty selection must start with a cell on. A new 2 by 2 grid
  // therefore opens with row 0, column 0 selected, while a grid of no cells stays at -1.
  if (mMode == NSRadioModeMatrix && !mAllowsEmptySelection && !mCells.empty()) select(0);
  return this;
}

// Settings are decoded first because the later steps depend on them: mode and allowsEmptySelection
// decide how the initial selection is made. Keys that are absent leave the member defaults in
// place.
id NSMatrix::initWithCoder(NSCoder* coder) {
  if (!NSControl::initWithCoder(coder)) return nil;
  if (coder->containsValueForKey("mode"_ns)) mMode = NSMatrixMode(coder->decodeIntegerForKey("mode"_ns));
  if (coder->containsValueForKey("allowsEmptySelection"_ns))
    mAllowsEmptySelection = coder->decodeBoolForKey("allowsEmptySelection"_ns);
  if (coder->containsValueForKey("cellSize"_ns)) mCellSize = coder->decodeSizeForKey("cellSize"_ns);
  if (coder->containsValueForKey("intercellSpacing"_ns)) mIntercellSpacing = coder->decodeSizeForKey("intercellSpacing"_ns);
  auto* cells = dynamic_cast<NSArray*>(coder->decodeObjectForKey("cells"_ns));
  const NSInteger count = cells ? NSInteger(cells->count()) : 0;
  NSInteger rows = coder->containsValueForKey("numberOfRows"_ns) ? coder->decodeIntegerForKey("numberOfRows"_ns) : count;
  NSInteger columns =
      coder->containsValueForKey("numberOfColumns"_ns) ? coder->decodeIntegerForKey("numberOfColumns"_ns) : (count ? 1 : 0);
  // The grid must have room for every archived cell, otherwise it becomes a single column. Five
  // cells declared as 2 by 2 give 4 places, so the result is 5 rows by 1 column. This also keeps
  // columns above zero whenever there are cells, which the division in the loop below relies on.
  if (rows < 0 || columns < 0 || rows * columns < count) rows = count, columns = count ? 1 : 0;
  // A nil class makes empty places only; the archived cells then fill them one by one.
  resize(rows, columns, nil);
  NSInteger on = -1;
  for (NSInteger i = 0; i < count; ++i) {
    auto* cell = dynamic_cast<NSCell*>(cells->objectAtIndex(NSUInteger(i)));
    // An entry that is not a cell leaves its place empty, so the cells after it keep their
    // positions.
    if (!cell) continue;
    putCell_atRow_column(cell, i / columns, i % columns);
    if (on < 0 && cell->state() == NSControlStateValueOn) on = i;
  }
  // Selecting after all the cells are in place lets radio mode turn off any further cell that was
  // archived as on. With cells 1 and 3 both on, cell 1 wins and cell 3 goes off.
  if (on >= 0) select(on);
  else if (mMode == NSRadioModeMatrix && !mAllowsEmptySelection && !mCells.empty()) select(0);
  return this;
}

// Rebuilds the grid from nothing: old cells are released, the selection is dropped and negative
// counts become zero. The vector always ends with rows times columns entries, which is what makes
// an index from indexOf valid.
void NSMatrix::resize(NSInteger rows, NSInteger columns, Class cellClass) {
  for (NSCell* cell : mCells)
    if (cell) cell->release();
  mCells.clear();
  mRows = std::max<NSInteger>(0, rows);
  mColumns = std::max<NSInteger>(0, columns);
  mSelected = -1;
  for (NSInteger i = 0; i < mRows * mColumns; ++i) {
    NSCell* cell = nullptr;
    if (cellClass) {
      cell = dynamic_cast<NSCell*>(cellClass->alloc());
      // A cell whose init fails becomes an empty place instead of shortening the vector.
      if (cell && !cell->init()) cell = nullptr;
      if (cell) cell->setControlView(this);
    }
    mCells.push_back(cell);
  }
}

void NSMatrix::setMode(NSMatrixMode mode) {
  mMode = mode;
  // The other modes can leave several cells on, so entering radio mode selects the current cell
  // again to turn the rest off. With no selection the states stay as they are.
  if (mMode == NSRadioModeMatrix && mSelected >= 0) select(mSelected);
}

// Empty places are left out, so a position in this array can differ from the cell's index in the
// grid.
NSArray* NSMatrix::cells() const {
  std::vector<id> present;
  for (NSCell* cell : mCells)
    if (cell) present.push_back(cell);
  return NSArray::arrayWithObjects_count(present.data(), present.size());
}

// Both bounds are checked before the arithmetic. With 3 columns, row 1 column 2 is index 5, but an
// unchecked row 0 column 3 would give 3, which is really row 1 column 0.
NSInteger NSMatrix::indexOf(NSInteger row, NSInteger column) const {
  if (row < 0 || column < 0 || row >= mRows || column >= mColumns) return -1;
  return row * mColumns + column;
}

NSCell* NSMatrix::cellAtRow_column(NSInteger row, NSInteger column) const {
  const NSInteger index = indexOf(row, column);
  return index < 0 ? nil : mCells[size_t(index)];
}

NSCell* NSMatrix::cellWithTag(NSInteger tag) const {
  for (NSCell* cell : mCells)
    if (cell && cell->tag() == tag) return cell;
  return nil;
}

void NSMatrix::putCell_atRow_column(NSCell* cell, NSInteger row, NSInteger column) {
  const NSInteger index = indexOf(row, column);
  if (index < 0) return;
  // A reference to the slot itself, so the assignment below changes the vector.
  NSCell*& place = mCells[size_t(index)];
  if (place == cell) return;
  if (cell) {
    // The new cell is retained before the old one is released, so the slot never holds a cell the
    // matrix does not own.
    cell->retain();
    cell->setControlView(this);
  }
  if (place) place->release();
  place = cell;
  // Emptying the selected place ends the selection, since selectedCell and select both take a
  // selected index to mean a real cell.
  if (index == mSelected && !cell) mSelected = -1;
  setNeedsDisplay(YES);
}

void NSMatrix::setCellSize(NSSize size) {
  mCellSize = size;
  setNeedsDisplay(YES);
}

void NSMatrix::setIntercellSpacing(NSSize spacing) {
  mIntercellSpacing = spacing;
  setNeedsDisplay(YES);
}

// With the default 100 by 18 cells and spacing of 1, each step is 101 across and 19 down, so row 1
// column 2 starts at (202, 19).
NSRect NSMatrix::cellFrameAtRow_column(NSInteger row, NSInteger column) const {
  return NSMakeRect(CGFloat(column) * (mCellSize.width + mIntercellSpacing.width),
                    CGFloat(row) * (mCellSize.height + mIntercellSpacing.height), mCellSize.width, mCellSize.height);
}

BOOL NSMatrix::getRow_column_forPoint(NSInteger* row, NSInteger* column, NSPoint point) const {
  const CGFloat pitchX = mCellSize.width + mIntercellSpacing.width;
  const CGFloat pitchY = mCellSize.height + mIntercellSpacing.height;
  // Negative coordinates are refused here because the casts below truncate toward zero and would
  // put -0.5 in row or column 0. The pitch test prevents a division by zero.
  if (pitchX <= 0 || pitchY <= 0 || point.x < 0 || point.y < 0) return NO;
  const NSInteger c = NSInteger(point.x / pitchX), r = NSInteger(point.y / pitchY);
  // The division also counts the gap after a cell as part of it, so the frame is tested too. At
  // default sizes, x = 100.5 divides to column 0 but lies past its 100-wide cell, and the answer
  // is NO.
  if (indexOf(r, c) < 0 || !NSPointInRect(point, cellFrameAtRow_column(r, c))) return NO;
  // Either pointer may be null, and neither is written when the answer is NO.
  if (row) *row = r;
  if (column) *column = c;
  return YES;
}

NSCell* NSMatrix::selectedCell() const { return mSelected < 0 ? nil : mCells[size_t(mSelected)]; }

NSInteger NSMatrix::selectedTag() const {
  NSCell* cell = selectedCell();
  return cell ? cell->tag() : -1;
}

void NSMatrix::select(NSInteger index) {
  // An index out of range or at an empty place becomes -1, so mSelected never names a missing
  // cell.
  mSelected = index >= 0 && index < NSInteger(mCells.size()) && mCells[size_t(index)] ? index : -1;
  if (mMode == NSRadioModeMatrix)
    for (size_t i = 0; i < mCells.size(); ++i)
      if (mCells[i]) mCells[i]->setState(NSInteger(i) == mSelected ? NSControlStateValueOn : NSControlStateValueOff);
  setNeedsDisplay(YES);
}

void NSMatrix::selectCellAtRow_column(NSInteger row, NSInteger column) {
  const NSInteger index = indexOf(row, column);
  if (index < 0 || !mCells[size_t(index)]) {
    // Only the exact pair -1, -1 asks for clearing; any other place without a cell leaves the
    // selection as it was.
    if (row == -1 && column == -1 && (mMode != NSRadioModeMatrix || mAllowsEmptySelection)) select(-1);
    return;
  }
  select(index);
}

BOOL NSMatrix::selectCellWithTag(NSInteger tag) {
  // Goes row by row, so the first cell wins when several share a tag.
  for (size_t i = 0; i < mCells.size(); ++i) {
    if (mCells[i] && mCells[i]->tag() == tag) {
      select(NSInteger(i));
      return YES;
    }
  }
  return NO;
}

// Outside radio mode this forgets the selected index but leaves the cells' own states untouched.
void NSMatrix::deselectAllCells() {
  if (mMode == NSRadioModeMatrix && !mAllowsEmptySelection) return;
  select(-1);
}

id NSMatrix::objectValue() const {
  NSCell* cell = selectedCell();
  return cell ? cell->objectValue() : nil;
}
void NSMatrix::setObjectValue(id value) {
  // Without a selected cell the value is dropped, and the getters answer nil, an empty string or
  // zero. The other value setters work the same way.
  if (NSCell* cell = selectedCell()) cell->setObjectValue(value);
  setNeedsDisplay(YES);
}
NSString* NSMatrix::stringValue() const {
  NSCell* cell = selectedCell();
  return cell ? cell->stringValue() : NSString::string();
}
void NSMatrix::setStringValue(NSString* string) {
  if (NSCell* cell = selectedCell()) cell->setStringValue(string);
  setNeedsDisplay(YES);
}
double NSMatrix::doubleValue() const {
  NSCell* cell = selectedCell();
  return cell ? cell->doubleValue() : 0;
}
void NSMatrix::setDoubleValue(double value) {
  if (NSCell* cell = selectedCell()) cell->setDoubleValue(value);
  setNeedsDisplay(YES);
}
NSInteger NSMatrix::integerValue() const {
  NSCell* cell = selectedCell();
  return cell ? cell->integerValue() : 0;
}

// Draws every cell whatever the dirty rectangle is.
void NSMatrix::drawRect(NSRect) {
  for (NSInteger r = 0; r < mRows; ++r)
    for (NSInteger c = 0; c < mColumns; ++c)
      if (NSCell* cell = cellAtRow_column(r, c)) cell->drawWithFrame_inView(cellFrameAtRow_column(r, c), this);
}

void NSMatrix::mouseDown(NSEvent* event) {
  if (!isEnabled() || !event) return;
  NSInteger row = -1, column = -1;
  if (!getRow_column_forPoint(&row, &column, convertPoint_fromView(event->locationInWindow(), nil))) return;
  // The loop below runs other events' handling and the action at the end runs arbitrary code, so
  // the matrix and the cell are held until the method returns.
  NS::Ref<NSMatrix> keep(this);
  NS::Ref<NSCell> cell(cellAtRow_column(row, column));
  if (!cell || !cell->isEnabled()) return;
  const NSRect frame = cellFrameAtRow_column(row, column);
  cell->setHighlighted(YES);
  setNeedsDisplay(YES);
  bool inside = true;
  for (;;) {
    NSEvent* next = NSApp->nextEventMatchingMask_untilDate_inMode_dequeue(
        NSEventMaskLeftMouseDragged | NSEventMaskLeftMouseUp, NSDate::distantFuture(), NSEventTrackingRunLoopMode, YES);
    if (!next) break;
    // Tracking is against the pressed cell's frame alone: dragging onto a neighbour removes the
    // highlight, and coming back restores it.
    inside = NSPointInRect(convertPoint_fromView(next->locationInWindow(), nil), frame);
    cell->setHighlighted(inside);
    setNeedsDisplay(YES);
    if (next->type() == NSEventTypeLeftMouseUp) break;
  }
  cell->setHighlighted(NO);
  // A release outside the cell cancels the click: no selection, no state change and no action.
  if (!inside) return;
  if (mMode == NSRadioModeMatrix) select(indexOf(row, column));
  else {
    // Outside radio mode a click moves the cell to its next state and leaves the other cells
    // alone, so several can be on together. The selection is updated before the action goes out,
    // so the receiver reads the clicked cell from the matrix.
    mSelected = indexOf(row, column);
    cell->setNextState();
  }
  // The cell's own action, else the matrix's; the sender is the matrix.
  const SEL cellAction = cell->action();
  sendAction_to(cellAction ? cellAction : action(), cellAction ? cell->target() : target());
}

// NSTableView and NSTableColumn: rows of a data source, one cell a column, drawn with each column's data
// cell. Values come from the data source (tableView:objectValueForTableColumn:row:) or, for a column bound
// with NSValueBinding to "arrangedObjects.key" of an array controller, from that key of each arranged object.
// The table selects rows (selectedRowIndexes) and takes drops of the types it registers, asking its data
// source to validate (which may retarget the drop with setDropRow:dropOperation:) and to accept them.
#pragma once

#include "NSCell.h"
#include "NSControl.h"
#include "NSDragging.h"

class NSTableView;

typedef NSUInteger NSTableViewDropOperation;
enum : NSTableViewDropOperation { NSTableViewDropOn = 0, NSTableViewDropAbove = 1 };

class NSTableColumn : public NSObject {
  NS_DECLARE_CLASS(NSTableColumn, NSObject)

public:
  ~NSTableColumn() override;
  id init() override { return initWithIdentifier(nil); }
  NSTableColumn* initWithIdentifier(NSString* identifier);
  NSString* identifier() const { return mIdentifier; }
  NSTableView* tableView() const { return mTableView; }
  void setTableView(NSTableView* table) { mTableView = table; }  // not retained
  CGFloat width() const { return mWidth; }
  void setWidth(CGFloat width) { mWidth = width; }
  NSCell* dataCell() const { return mDataCell; }
  void setDataCell(NSCell* cell);
  // What a binding sets (the table reads the bound rows itself).
  id value() const { return nil; }
  void setValue(id) const;

private:
  NSString* mIdentifier = nullptr;
  NSCell* mDataCell = nullptr;
  NSTableView* mTableView = nullptr;
  CGFloat mWidth = 100;
};

// The data source's side (an object that is no NSTableViewDataSource serves no rows).
class NSTableViewDataSource {
public:
  virtual ~NSTableViewDataSource() = default;
  virtual NSInteger numberOfRowsInTableView(NSTableView* table) { return 0; }
  virtual id tableView_objectValueForTableColumn_row(NSTableView* table, NSTableColumn* column, NSInteger row) {
    return nil;
  }
  virtual BOOL tableView_writeRowsWithIndexes_toPasteboard(NSTableView* table, NSIndexSet* rows, NSPasteboard* board) {
    return NO;
  }
  virtual NSDragOperation tableView_validateDrop_proposedRow_proposedDropOperation(
      NSTableView* table, NSDraggingInfo* info, NSInteger row, NSTableViewDropOperation operation) {
    return NSDragOperationNone;
  }
  virtual BOOL tableView_acceptDrop_row_dropOperation(NSTableView* table, NSDraggingInfo* info, NSInteger row,
                                                      NSTableViewDropOperation operation) {
    return NO;
  }
};

class NSTableView : public NSControl, public NSDraggingDestination {
  NS_DECLARE_CLASS(NSTableView, NSControl)

public:
  ~NSTableView() override;
  id initWithFrame(NSRect frame) override;
  BOOL isFlipped() const override { return YES; }

  id dataSource() const { return mDataSource; }
  void setDataSource(id source) { mDataSource = source; }  // not retained
  NSArray* tableColumns() const;
  void addTableColumn(NSTableColumn* column);
  void removeTableColumn(NSTableColumn* column);
  CGFloat rowHeight() const { return mRowHeight; }
  void setRowHeight(CGFloat height);
  NSInteger numberOfRows() const;
  void reloadData() { setNeedsDisplay(YES); }
  // The row under a point of the bounds (-1 below the last row).
  NSInteger rowAtPoint(NSPoint point) const;
  NSRect rectOfRow(NSInteger row) const;
  // The value shown in a cell: from the column's binding, else from the data source.
  id objectValueForColumn_row(NSTableColumn* column, NSInteger row) const;

  NSIndexSet* selectedRowIndexes() const;
  NSInteger selectedRow() const;
  void selectRowIndexes_byExtendingSelection(NSIndexSet* indexes, BOOL extend);
  void deselectAll(id sender);
  BOOL allowsMultipleSelection() const { return mAllowsMultipleSelection; }
  void setAllowsMultipleSelection(BOOL flag) { mAllowsMultipleSelection = flag; }

  // What a drag from the table may do, for other programs (local NO) and within this one.
  void setDraggingSourceOperationMask_forLocal(NSDragOperation mask, BOOL local);
  NSDragOperation draggingSourceOperationMaskForLocal(BOOL local) const { return local ? mLocalMask : mOtherMask; }
  // Writes the rows to the drag pasteboard through the data source; NO when it declines.
  BOOL writeRowsWithIndexes_toPasteboard(NSIndexSet* rows, NSPasteboard* board);
  // During validation: where and how the drop goes.
  void setDropRow_dropOperation(NSInteger row, NSTableViewDropOperation operation);
  NSInteger dropRow() const { return mDropRow; }
  NSTableViewDropOperation dropOperation() const { return mDropOperation; }

  NSDragOperation draggingEntered(NSDraggingInfo* info) override;
  NSDragOperation draggingUpdated(NSDraggingInfo* info) override;
  BOOL performDragOperation(NSDraggingInfo* info) override;

  void drawRect(NSRect dirtyRect) override;
  void mouseDown(NSEvent* event) override;

private:
  NSTableViewDataSource* source() const { return dynamic_cast<NSTableViewDataSource*>(mDataSource); }
  id mDataSource = nullptr;
  NSMutableArray* mColumns = nullptr;
  NSMutableIndexSet* mSelection = nullptr;
  CGFloat mRowHeight = 17;
  BOOL mAllowsMultipleSelection = NO;
  NSDragOperation mLocalMask = NSDragOperationEvery;
  NSDragOperation mOtherMask = NSDragOperationNone;
  NSInteger mDropRow = -1;
  NSTableViewDropOperation mDropOperation = NSTableViewDropOn;
};

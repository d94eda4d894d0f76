// NSTableView, NSTableColumn and NSTableHeaderView: rows of a data source, one cell a column, drawn with each
// column's data cell and clipped to its column. Values come from the data source
// (tableView:objectValueForTableColumn:row:) or, for a column bound with NSValueBinding to
// "arrangedObjects.key" of an array controller, from that key of each arranged object; the table's selection
// is then that controller's. In a scroll view the table fills the visible part, grows with its rows and shows
// its header view (the columns' titles) above them.
//
// Editing: a double-click on an editable cell, or Return while a row is selected, edits the cell in place in
// a text field over it. Return keeps the text, Tab keeps it and edits the next editable cell (Shift-Tab the
// one before), Escape drops it, and a click elsewhere keeps it. The text goes to the column's bound key of
// the row's object, else to the data source (tableView:setObjectValue:forTableColumn:row:).
//
// Dragging: the table takes drops of the types it registers, asking its data source to validate (which may
// retarget the drop with setDropRow:dropOperation:) and to accept them; a line shows where the drop goes.
// It is also a drag source: pressing on a row and moving the mouse drags the selected rows once the data
// source writes them to the drag pasteboard (tableView:writeRowsWithIndexes:toPasteboard:), within the
// program with the local operation mask and to other programs with the other mask.
#pragma once

#include "NSCell.h"
#include "NSControl.h"
#include "NSDragging.h"

#include <utility>

class NSArrayController;
class NSTableHeaderView;
class NSTableView;
class NSTextField;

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
  void setWidth(CGFloat width);
  NSCell* dataCell() const { return mDataCell; }
  void setDataCell(NSCell* cell);
  // The cell the header view draws the column's title with ("headerCell"; its string value is the title).
  NSCell* headerCell() const;
  // Whether the user may edit the column's cells (YES unless set).
  BOOL isEditable() const { return mEditable; }
  void setEditable(BOOL editable) { mEditable = editable; }
  // What a binding sets (the table reads the bound rows itself).
  id value() const { return nil; }
  void setValue(id) const;

private:
  NSString* mIdentifier = nullptr;
  NSCell* mDataCell = nullptr;
  NSTableView* mTableView = nullptr;
  CGFloat mWidth = 100;
  BOOL mEditable = YES;
};

// The data source's side (an object that is no NSTableViewDataSource serves no rows).
class NSTableViewDataSource {
public:
  virtual ~NSTableViewDataSource() = default;
  virtual NSInteger numberOfRowsInTableView(NSTableView* table) { return 0; }
  virtual id tableView_objectValueForTableColumn_row(NSTableView* table, NSTableColumn* column, NSInteger row) {
    return nil;
  }
  // An edited cell's new value (columns without a binding).
  virtual void tableView_setObjectValue_forTableColumn_row(NSTableView* table, id value, NSTableColumn* column,
                                                           NSInteger row) {}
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

// The row of column titles above a table in a scroll view.
class NSTableHeaderView : public NSView {
  NS_DECLARE_CLASS(NSTableHeaderView, NSView)

public:
  NSTableView* tableView() const { return mTableView; }
  void setTableView(NSTableView* table) { mTableView = table; }  // not retained
  BOOL isFlipped() const override { return YES; }
  void drawRect(NSRect dirtyRect) override;

private:
  NSTableView* mTableView = nullptr;
};

class NSTableView : public NSControl, public NSDraggingDestination, public NSDraggingSource {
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
  void reloadData();
  NSTableHeaderView* headerView() const { return mHeaderView; }
  // In a clip view: as wide as the columns and as high as the rows, and at least as large as the clip view.
  void tile();

  // Geometry: the row or column under a point of the bounds (-1 for none), and their rectangles.
  NSInteger rowAtPoint(NSPoint point) const;
  NSInteger columnAtPoint(NSPoint point) const;
  NSRect rectOfRow(NSInteger row) const;
  NSRect rectOfColumn(NSInteger column) const;
  NSRect frameOfCellAtColumn_row(NSInteger column, NSInteger row) const;
  // Scrolls the enclosing scroll view so that the row shows.
  void scrollRowToVisible(NSInteger row);
  // The value shown in a cell: from the column's binding, else from the data source.
  id objectValueForColumn_row(NSTableColumn* column, NSInteger row) const;

  NSIndexSet* selectedRowIndexes() const;
  NSInteger selectedRow() const;
  void selectRowIndexes_byExtendingSelection(NSIndexSet* indexes, BOOL extend);
  void deselectAll(id sender);
  BOOL allowsMultipleSelection() const { return mAllowsMultipleSelection; }
  void setAllowsMultipleSelection(BOOL flag) { mAllowsMultipleSelection = flag; }

  // Editing in place (see the top of the file). editColumn:row:withEvent:select: does nothing for a cell the
  // user may not edit: a column that is not editable, or one without a binding in a table without a source.
  BOOL isCellEditable(NSInteger column, NSInteger row) const;
  void editColumn_row_withEvent_select(NSInteger column, NSInteger row, NSEvent* event, BOOL select);
  NSInteger editedColumn() const { return mEditedColumn; }
  NSInteger editedRow() const { return mEditedRow; }
  // The text field over the edited cell, nil when none is edited.
  NSTextField* fieldEditor() const;
  // Ends editing without keeping the text; NO when nothing was edited.
  BOOL abortEditing() override;
  // Keeps the text of the edited cell and ends editing (the movement says which key ended it).
  void textDidEndEditing(NSInteger movement);

  // What a drag from the table may do, for other programs (local NO) and within this one.
  void setDraggingSourceOperationMask_forLocal(NSDragOperation mask, BOOL local);
  NSDragOperation draggingSourceOperationMaskForLocal(BOOL local) const override { return local ? mLocalMask : mOtherMask; }
  // Writes the rows to the drag pasteboard through the data source; NO when it declines.
  BOOL writeRowsWithIndexes_toPasteboard(NSIndexSet* rows, NSPasteboard* board);
  // During validation: where and how the drop goes.
  void setDropRow_dropOperation(NSInteger row, NSTableViewDropOperation operation);
  NSInteger dropRow() const { return mDropRow; }
  NSTableViewDropOperation dropOperation() const { return mDropOperation; }
  // The operation the last drag of rows out of this table ended with.
  NSDragOperation lastDragOperation() const { return mLastDragOperation; }
  void draggedImage_endedAt_operation(NSImage* image, NSPoint screenPoint, NSDragOperation operation) override;

  NSDragOperation draggingEntered(NSDraggingInfo* info) override;
  NSDragOperation draggingUpdated(NSDraggingInfo* info) override;
  void draggingExited(NSDraggingInfo* info) override;
  BOOL performDragOperation(NSDraggingInfo* info) override;

  BOOL acceptsFirstResponder() override { return isEnabled(); }
  void drawRect(NSRect dirtyRect) override;
  void mouseDown(NSEvent* event) override;
  void keyDown(NSEvent* event) override;

private:
  NSTableViewDataSource* source() const { return dynamic_cast<NSTableViewDataSource*>(mDataSource); }
  // The array controller the first column is bound to, when it is one.
  NSArrayController* boundController() const;
  void setCellValue(id value, NSInteger column, NSInteger row);
  void finishEditing(BOOL keep, NSInteger movement);
  // The editable cell after (or before) the given one, row by row; column -1 when there is none.
  std::pair<NSInteger, NSInteger> nextEditableCell(NSInteger column, NSInteger row, bool backward) const;
  // Drags the selected rows once the data source has written them; NO when it declined.
  BOOL dragRows(NSEvent* down);
  void setDropIndicator(NSInteger row);
  id mDataSource = nullptr;
  NSMutableArray* mColumns = nullptr;
  NSMutableIndexSet* mSelection = nullptr;
  NSTableHeaderView* mHeaderView = nullptr;  // retained
  NSTextField* mEditor = nullptr;            // retained while a cell is edited
  NSInteger mEditedColumn = -1;
  NSInteger mEditedRow = -1;
  CGFloat mRowHeight = 17;
  BOOL mAllowsMultipleSelection = NO;
  NSDragOperation mLocalMask = NSDragOperationEvery;
  NSDragOperation mOtherMask = NSDragOperationNone;
  NSDragOperation mLastDragOperation = NSDragOperationNone;
  NSInteger mDropRow = -1;
  NSTableViewDropOperation mDropOperation = NSTableViewDropOn;
  NSInteger mDropIndicatorRow = -1;  // where the line of a drag under way is drawn
};

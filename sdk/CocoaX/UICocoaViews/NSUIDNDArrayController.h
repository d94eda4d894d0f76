// NSUIDNDArrayController: an array controller that serves a table (values through bindings) and lets the user
// reorder rows by dragging, copy them with the Option key or into another such table, and drop web addresses
// or files to make new rows whose "url" holds the address.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUIDNDArrayController();

extern NSString* const kNSUIDNDArrayControllerCopiedRowsType;  // a property list: the dragged row objects
extern NSString* const kNSUIDNDArrayControllerMovedRowsType;   // an archived index set of the dragged rows

namespace NSIndexSet_CountOfIndexesInRange {
NSUInteger countOfIndexesInRange(NSIndexSet* set, NSRange range);
}

class NSUIDNDArrayController : public NSArrayController, public NSTableViewDataSource {
  NS_DECLARE_CLASS(NSUIDNDArrayController, NSArrayController)

public:
  void awakeFromNib() override;
  NSTableView* outletTableView() const { return mTableView; }
  void setOutletTableView(NSTableView* table) { mTableView = table; }  // not retained
  void setTableView(NSTableView* table) { setOutletTableView(table); }

  NSInteger numberOfRowsInTableView(NSTableView* table) override;
  id tableView_objectValueForTableColumn_row(NSTableView*, NSTableColumn*, NSInteger) override { return nil; }
  BOOL tableView_writeRowsWithIndexes_toPasteboard(NSTableView* table, NSIndexSet* rows, NSPasteboard* board) override;
  NSDragOperation tableView_validateDrop_proposedRow_proposedDropOperation(NSTableView* table, NSDraggingInfo* info,
                                                                          NSInteger row,
                                                                          NSTableViewDropOperation operation) override;
  BOOL tableView_acceptDrop_row_dropOperation(NSTableView* table, NSDraggingInfo* info, NSInteger row,
                                              NSTableViewDropOperation operation) override;
  // Moves the rows to the insertion index (counted before the move); answers their new indexes.
  NSIndexSet* moveObjectsInArrangedObjectsFromIndexes_toIndex(NSIndexSet* indexes, NSUInteger insertion);

private:
  BOOL isOwnDragWithoutOption(NSDraggingInfo* info) const;
  NSTableView* mTableView = nullptr;
};

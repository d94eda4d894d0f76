/*
 * Lets the rows of an array controller's table be dragged out, reordered and added to by drops.
 * Starting a drag writes both the row indexes and the row objects to the pasteboard. Validation
 * and acceptance then ask the same question, whether this is the table's own drag without Option,
 * to choose between moving and copying. Acceptance tries a move first, then copied row
 * dictionaries, then a URL or a list of files, from which it makes new objects. The table outlet
 * has to be set before awakeFromNib, which registers the drag types on it.
 */
#include "NSUIDNDArrayController.h"

bool import_NSUIDNDArrayController() { return true; }

NSString* const kNSUIDNDArrayControllerCopiedRowsType = "NSUIDNDArrayController_CopiedRowsTypeID"_ns;
NSString* const kNSUIDNDArrayControllerMovedRowsType = "NSUIDNDArrayController_MovedRowsTypeID"_ns;

NS_DEFINE_CLASS(NSUIDNDArrayController, c) {
  c.property("outletTableView", &NSUIDNDArrayController::outletTableView, &NSUIDNDArrayController::setOutletTableView);
  c.method("setTableView:", &NSUIDNDArrayController::setTableView);
}

namespace NSIndexSet_CountOfIndexesInRange {
NSUInteger countOfIndexesInRange(NSIndexSet* set, NSRange range) {
  // A null set or an empty range counts as 0, as when rows are moved to the very top.
  return set && range.length ? set->countOfIndexesInRange(range) : 0;
}
}  // namespace NSIndexSet_CountOfIndexesInRange

namespace {
NSArray* DraggedTypes() {
  return NSArray::arrayWithObjects({kNSUIDNDArrayControllerCopiedRowsType, kNSUIDNDArrayControllerMovedRowsType, NSURLPboardType});
}

// The absolute string of a URL with a scheme, else nil.
NSString* AbsoluteURLString(NSString* text) {
  if (!text || text->length() == 0) return nil;
  CFURLRef url = CFURLCreateWithString(nullptr, text->CFString(), nullptr);
  if (!url) return nil;
  CFURLRef absolute = CFURLCopyAbsoluteURL(url);
  CFRelease(url);
  if (!absolute) return nil;
  // Text such as page.html parses as a relative URL without a scheme, so it is turned down here.
  CFStringRef scheme = CFURLCopyScheme(absolute);
  // CFURLGetString returns a string that belongs to the URL, so it is converted before the URL is
  // released.
  NSString* result = scheme ? NSString::fromCFString(CFURLGetString(absolute)) : nil;
  if (scheme) CFRelease(scheme);
  CFRelease(absolute);
  return result;
}

NSString* FileURLString(NSString* path) {
  // The path must not be null. NO means it is not treated as a directory, and characters such as
  // spaces are escaped, a space becoming %20.
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path->CFString(), kCFURLPOSIXPathStyle, NO);
  if (!url) return nil;
  CFURLRef absolute = CFURLCopyAbsoluteURL(url);
  CFRelease(url);
  if (!absolute) return nil;
  NSString* result = NSString::fromCFString(CFURLGetString(absolute));
  CFRelease(absolute);
  return result;
}
}  // namespace

void NSUIDNDArrayController::awakeFromNib() {
  if (mTableView) {
    mTableView->setDraggingSourceOperationMask_forLocal(NSDragOperationLink, NO);
    // Within the application the source has to allow both operations that validateDrop can answer,
    // or AppKit would refuse the drop.
    mTableView->setDraggingSourceOperationMask_forLocal(NSDragOperationCopy | NSDragOperationMove, YES);
    mTableView->registerForDraggedTypes(DraggedTypes());
    mTableView->setAllowsMultipleSelection(YES);
  }
  NSArrayController::awakeFromNib();
}

NSInteger NSUIDNDArrayController::numberOfRowsInTableView(NSTableView*) {
  // Content that is nil or not an array counts as no rows.
  auto* rows = dynamic_cast<NSArray*>(content());
  return rows ? NSInteger(rows->count()) : 0;
}

BOOL NSUIDNDArrayController::tableView_writeRowsWithIndexes_toPasteboard(NSTableView*, NSIndexSet* rows,
                                                                         NSPasteboard* board) {
  NSArray* arranged = arrangedObjects();
  NSMutableArray* objects = NSMutableArray::array();
  rows->enumerateIndexesUsingBlock([&](NSUInteger i, BOOL*) {
    // Indexes past the end are skipped, since objectAtIndex would raise an exception for them.
    if (i < arranged->count()) objects->addObject(arranged->objectAtIndex(i));
  });
  NSString* url = nil;
  // A URL is offered just for a single row, and only if its "url" value is a string with a scheme.
  if (objects->count() == 1)
    url = AbsoluteURLString(dynamic_cast<NSString*>(static_cast<NSObject*>(objects->objectAtIndex(0))->valueForKey("url"_ns)));
  NSMutableArray* types = NSMutableArray::arrayWithArray(
      NSArray::arrayWithObjects({kNSUIDNDArrayControllerCopiedRowsType, kNSUIDNDArrayControllerMovedRowsType}));
  if (url) types->addObject(NSURLPboardType);
  // Declaring the types clears the pasteboard, so the list must be complete and this call must
  // come before the data is set.
  board->declareTypes_owner(types, this);
  if (url) board->setString_forType(url, NSURLPboardType);
  // The indexes mean something only in the table they came from; other tables use the copied
  // objects.
  board->setData_forType(NSKeyedArchiver::archivedDataWithRootObject(rows), kNSUIDNDArrayControllerMovedRowsType);
  board->setPropertyList_forType(objects, kNSUIDNDArrayControllerCopiedRowsType);
  return YES;
}

BOOL NSUIDNDArrayController::isOwnDragWithoutOption(NSDraggingInfo* info) const {
  NSEvent* event = NSApplication::sharedApplication()->currentEvent();
  // The key is read from the current event at each call, so pressing or letting go of Option
  // during the drag changes the answer.
  const BOOL option = event && (event->modifierFlags() & NSEventModifierFlagOption);
  // A drag from another application has a nil source, which would equal an unset table; the second
  // test rules that out.
  return info->draggingSource() == mTableView && mTableView && !option;
}

NSDragOperation NSUIDNDArrayController::tableView_validateDrop_proposedRow_proposedDropOperation(
    NSTableView* table, NSDraggingInfo* info, NSInteger row, NSTableViewDropOperation) {
  // Turns a drop onto a row into an insertion above it, so rows are not dropped on one another.
  table->setDropRow_dropOperation(row, NSTableViewDropAbove);
  return isOwnDragWithoutOption(info) ? NSDragOperationMove : NSDragOperationCopy;
}

BOOL NSUIDNDArrayController::tableView_acceptDrop_row_dropOperation(NSTableView*, NSDraggingInfo* info, NSInteger row,
                                                                    NSTableViewDropOperation) {
  if (row < 0) row = 0;
  NSPasteboard* board = info->draggingPasteboard();
  const NSUInteger count = arrangedObjects()->count();
  // A row past the end means append: row 9 in a table of 4 gives 4.
  const NSUInteger at = std::min(NSUInteger(row), count);

  if (isOwnDragWithoutOption(info)) {
    NSData* data = board->dataForType(kNSUIDNDArrayControllerMovedRowsType);
    NSIndexSet* moved = nil;
    if (data) {
      // Decoding can throw if the data is not a valid archive.
      try {
        auto* unarchiver = NSKeyedUnarchiver::alloc()->initForReadingWithData(data);
        moved = dynamic_cast<NSIndexSet*>(unarchiver->decodeObjectOfClass_forKey(NSIndexSet::class_(), "root"_ns));
        // Keeps the decoded set alive after the unarchiver is released.
        if (moved) moved->retain()->autorelease();
        unarchiver->release();
      } catch (...) {
        moved = nil;  // not our archive: nothing moves
      }
    }
    // Only rows that exist move.
    if (!moved || moved->count() == 0 || moved->lastIndex() >= count) return NO;
    setSelectionIndexes(moveObjectsInArrangedObjectsFromIndexes_toIndex(moved, at));
    return YES;
  }

  // Rows from another table: only a list of dictionaries (row objects) is inserted.
  if (auto* rows = dynamic_cast<NSArray*>(board->propertyListForType(kNSUIDNDArrayControllerCopiedRowsType))) {
    // The whole list is checked before any row goes in, so one wrong entry leaves the table
    // unchanged.
    for (id object : *rows)
      if (!dynamic_cast<NSDictionary*>(object)) return NO;
    if (rows->count() == 0) return NO;
    NSMutableArray* copies = NSMutableArray::array();
    // Mutable copies let the new rows be edited. The copy is shallow, so the values inside are
    // shared; autorelease balances the reference that mutableCopy returns.
    for (id object : *rows) copies->addObject(static_cast<NSDictionary*>(object)->mutableCopy()->autorelease());
    NSIndexSet* indexes = NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(at, copies->count()));
    insertObjects_atArrangedObjectIndexes(copies, indexes);
    setSelectionIndexes(indexes);
    return YES;
  }

  auto* files = dynamic_cast<NSArray*>(board->propertyListForType(NSFilenamesPboardType));
  // File names take precedence: the URL is looked at only when the pasteboard has no file name
  // type.
  if (!board->types()->containsObject(NSFilenamesPboardType)) {
    NSString* url = AbsoluteURLString(board->stringForType(NSURLPboardType));
    if (!url) return NO;
    NSObject* object = static_cast<NSObject*>(newObject());
    if (!object) return NO;
    insertObject_atArrangedObjectIndex(object, at);
    object->setValue_forKey(url, "url"_ns);
    object->setValue_forKey(NSDate::date(), "date"_ns);
    setSelectionIndexes(NSIndexSet::indexSetWithIndex(at));
    // newObject returns an owned reference, given up once the controller holds the object.
    object->release();
    return YES;
  }

  if (!files) return NO;
  NSUInteger i = 0;
  for (id entry : *files) {
    auto* path = dynamic_cast<NSString*>(entry);
    NSString* url = path ? FileURLString(path) : nil;
    if (!url) continue;  // only paths make rows
    NSObject* object = static_cast<NSObject*>(newObject());
    if (!object) return NO;
    // Only rows actually made advance i, so a skipped entry leaves no gap: dropping at 2 with the
    // second of three entries skipped fills 2 and 3.
    insertObject_atArrangedObjectIndex(object, std::min(at + i, arrangedObjects()->count()));
    object->setValue_forKey(url, "url"_ns);
    object->release();
    ++i;
  }
  return YES;
}

NSIndexSet* NSUIDNDArrayController::moveObjectsInArrangedObjectsFromIndexes_toIndex(NSIndexSet* indexes,
                                                                                   NSUInteger insertion) {
  // Rows taken from above the insertion point shift it up. Moving 1 and 3 to 4 in A B C D E gives
  // 2 below, so they land at 2 and 3: A C B D E.
  const NSUInteger below = NSIndexSet_CountOfIndexesInRange::countOfIndexesInRange(indexes, NSMakeRange(0, insertion));
  NSIndexSet* placed = NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(insertion - below, indexes->count()));
  NSArray* arranged = arrangedObjects();
  NSMutableArray* objects = NSMutableArray::array();
  // The objects are collected before removal, while the indexes still fit, and in ascending order,
  // so they keep their relative order. Each index has to exist; the drop code checks that first.
  indexes->enumerateIndexesUsingBlock([&](NSUInteger i, BOOL*) { objects->addObject(arranged->objectAtIndex(i)); });
  removeObjectsAtArrangedObjectIndexes(indexes);
  insertObjects_atArrangedObjectIndexes(objects, placed);
  return placed;
}

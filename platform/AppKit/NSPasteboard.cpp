/*
 * Keeps pasteboards in this process's memory, each with a list of declared types and a dictionary
 * of values by type. A writer first declares types, which empties the board, and then sets a value
 * for each; a value for an undeclared type is refused. Readers convert between strings and UTF-8
 * data as needed. Named boards are shared through one table.
 */
#include "NSPasteboard.h"

#include <mutex>

NSString* const NSGeneralPboard = "Apple CFPasteboard general"_ns;
NSString* const NSDragPboard = "Apple CFPasteboard drag"_ns;
NSString* const NSStringPboardType = "NSStringPboardType"_ns;
NSString* const NSFilenamesPboardType = "NSFilenamesPboardType"_ns;
NSString* const NSURLPboardType = "Apple URL pasteboard type"_ns;

NS_DEFINE_CLASS(NSPasteboard, c) {
  c.classMethod("generalPasteboard", &NSPasteboard::generalPasteboard);
  c.property("types", &NSPasteboard::types);
  c.method("dataForType:", &NSPasteboard::dataForType);
  c.method("stringForType:", &NSPasteboard::stringForType);
  c.method("propertyListForType:", &NSPasteboard::propertyListForType);
}

NSPasteboard::~NSPasteboard() {
  if (mName) mName->release();
  if (mTypes) mTypes->release();
  if (mValues) mValues->release();
}

NSPasteboard* NSPasteboard::generalPasteboard() { return pasteboardWithName(NSGeneralPboard); }

NSPasteboard* NSPasteboard::pasteboardWithName(NSString* name) {
  static std::mutex sLock;
  // Kept for the life of the program (never destroyed, so that no board is lost at exit).
  static auto* sBoards = new std::map<std::string, NSPasteboard*>;
  if (!name) name = NSGeneralPboard;
  // Guards the table and the creation of a board, not later use of the board's contents.
  std::lock_guard lock(sLock);
  // A reference to the table's slot: a new name inserts null, and the assignment below fills that
  // slot in.
  NSPasteboard*& board = (*sBoards)[name->UTF8String()];
  if (!board) {
    board = new_();
    board->mName = static_cast<NSString*>(name->copy());
    // Creates the type list and the dictionary, which the other methods use without a null check.
    board->clear();
  }
  return board;
}

NSPasteboard* NSPasteboard::pasteboardWithUniqueName() {
  NSPasteboard* board = new_();
  // The address keeps the name distinct among live boards. The board is not entered in the table,
  // so pasteboardWithName() will not find it.
  board->mName = NSString::stringWithFormat("pasteboard-%p"_ns, board)->retain();
  board->clear();
  return board->autorelease();
}

// Leaves the change count alone; declareTypes_owner() raises it through addTypes_owner().
void NSPasteboard::clear() {
  if (mTypes) mTypes->release();
  if (mValues) mValues->release();
  mTypes = NSMutableArray::new_();
  mValues = NSMutableDictionary::new_();
}

NSInteger NSPasteboard::declareTypes_owner(NSArray* types, id owner) {
  clear();
  return addTypes_owner(types, owner);
}

NSInteger NSPasteboard::addTypes_owner(NSArray* types, id) {
  if (types)
    for (id type : *types)
      if (dynamic_cast<NSString*>(type) && !mTypes->containsObject(type)) mTypes->addObject(type);
  // Counts calls, not new types: a null list or one of duplicates raises it too.
  return ++mChangeCount;
}

NSArray* NSPasteboard::types() const { return NSArray::arrayWithArray(mTypes); }

// The caller's order decides: asking for A then B on a board declared as B, A gives A.
NSString* NSPasteboard::availableTypeFromArray(NSArray* types) const {
  if (types)
    for (id type : *types)
      if (mTypes->containsObject(type)) return static_cast<NSString*>(type);
  return nil;
}

BOOL NSPasteboard::setData_forType(NSData* data, NSString* type) {
  if (!type || !mTypes->containsObject(type) || !data) return NO;
  // Copied, so the writer may go on changing its own object. The autorelease balances the copy, as
  // the dictionary holds its own reference.
  mValues->setObject_forKey(data->copy()->autorelease(), type);
  return YES;
}

BOOL NSPasteboard::setString_forType(NSString* string, NSString* type) {
  if (!type || !mTypes->containsObject(type) || !string) return NO;
  mValues->setObject_forKey(string->copy()->autorelease(), type);
  return YES;
}

BOOL NSPasteboard::setPropertyList_forType(id plist, NSString* type) {
  if (!type || !mTypes->containsObject(type) || !plist) return NO;
  // Kept as its serialised form, so readers get a copy of their own.
  NSData* data = NSPropertyListSerialization::dataFromPropertyList_format_errorDescription(plist, NSPropertyListXMLFormat_v1_0, nullptr);
  // An object that cannot be serialised leaves any earlier value for the type in place.
  if (!data) return NO;
  mValues->setObject_forKey(data, type);
  return YES;
}

NSData* NSPasteboard::dataForType(NSString* type) const {
  id value = type ? mValues->objectForKey(type) : nil;
  if (auto* data = dynamic_cast<NSData*>(value)) return data;
  // Values set as a string are encoded on reading. A property list comes back as its XML bytes,
  // being stored as data.
  if (auto* string = dynamic_cast<NSString*>(value)) return string->dataUsingEncoding(NSUTF8StringEncoding);
  return nil;
}

NSString* NSPasteboard::stringForType(NSString* type) const {
  id value = type ? mValues->objectForKey(type) : nil;
  if (auto* string = dynamic_cast<NSString*>(value)) return string;
  if (auto* data = dynamic_cast<NSData*>(value))
    return NSString::alloc()->initWithData_encoding(data, NSUTF8StringEncoding)->autorelease();
  return nil;
}

id NSPasteboard::propertyListForType(NSString* type) const {
  auto* data = dynamic_cast<NSData*>(type ? mValues->objectForKey(type) : nil);
  if (!data) return nil;
  // Parsed anew at each call. A value stored as a string never gets here and gives nil.
  return NSPropertyListSerialization::propertyListFromData_mutabilityOption_format_errorDescription(data, 0, nullptr, nullptr);
}

// NSPasteboard: named pasteboards holding data by type. declareTypes:owner: empties the board and names the
// types it will hold, in the order of preference; a value may be set only for a declared type. Values are
// data, strings or property lists (file names are an array of paths).
#pragma once

#include <Foundation/Foundation.h>

#include <map>
#include <string>

extern NSString* const NSGeneralPboard;
extern NSString* const NSDragPboard;
extern NSString* const NSStringPboardType;
extern NSString* const NSFilenamesPboardType;
extern NSString* const NSURLPboardType;

class NSPasteboard : public NSObject {
  NS_DECLARE_CLASS(NSPasteboard, NSObject)

public:
  ~NSPasteboard() override;
  static NSPasteboard* generalPasteboard();
  // One pasteboard per name, kept for the life of the program.
  static NSPasteboard* pasteboardWithName(NSString* name);
  // A new pasteboard of its own, autoreleased.
  static NSPasteboard* pasteboardWithUniqueName();

  NSString* name() const { return mName; }
  // Answers the new change count.
  NSInteger declareTypes_owner(NSArray* types, id owner);
  NSInteger addTypes_owner(NSArray* types, id owner);
  NSArray* types() const;
  // The first of the types the board holds, or nil.
  NSString* availableTypeFromArray(NSArray* types) const;
  NSInteger changeCount() const { return mChangeCount; }

  // NO for a type that was not declared.
  BOOL setData_forType(NSData* data, NSString* type);
  BOOL setString_forType(NSString* string, NSString* type);
  BOOL setPropertyList_forType(id plist, NSString* type);
  NSData* dataForType(NSString* type) const;
  NSString* stringForType(NSString* type) const;
  id propertyListForType(NSString* type) const;

private:
  void clear();
  NSString* mName = nullptr;
  NSMutableArray* mTypes = nullptr;
  NSMutableDictionary* mValues = nullptr;
  NSInteger mChangeCount = 0;
};

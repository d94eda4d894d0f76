// NSPasteboard: the general pasteboard's strings, shared by the whole program (and with the desktop's
// clipboard when a Qt application runs). Declaring types clears what the pasteboard held.
#pragma once

#include <Foundation/Foundation.h>

extern NSString* const NSPasteboardTypeString;
extern NSString* const NSStringPboardType;  // the older name of the same type

class NSPasteboard : public NSObject {
  NS_DECLARE_CLASS(NSPasteboard, NSObject)

public:
  ~NSPasteboard() override;
  static NSPasteboard* generalPasteboard();

  // Clears the pasteboard and announces the types that follow; the owner is not retained (and not used).
  NSInteger declareTypes_owner(NSArray* types, id owner);
  NSInteger clearContents();
  // NO for a type that was not declared or a nil string.
  BOOL setString_forType(NSString* string, NSString* type);
  // The string of the type, nil when there is none.
  NSString* stringForType(NSString* type);
  NSArray* types();
  // Counts changes: every declare or clear adds one.
  NSInteger changeCount() const;

private:
  NSMutableDictionary* mStrings = nullptr;
  NSMutableArray* mTypes = nullptr;
  NSInteger mChangeCount = 0;
};

// Property lists of objects (NSString, NSNumber, NSData, NSDate, NSArray, NSDictionary with string keys)
// and their XML form, over CFPropertyList. Only the XML format is read and written.
#pragma once

#include "NSObject.h"

class NSData;
class NSString;

typedef NSUInteger NSPropertyListFormat;
enum : NSPropertyListFormat {
  NSPropertyListOpenStepFormat = 1,
  NSPropertyListXMLFormat_v1_0 = 100,
  NSPropertyListBinaryFormat_v1_0 = 200,
};

typedef NSUInteger NSPropertyListMutabilityOptions;
enum : NSPropertyListMutabilityOptions {
  NSPropertyListImmutable = 0,
  NSPropertyListMutableContainers = 1,
  NSPropertyListMutableContainersAndLeaves = 2,
};

namespace NS {
// Whether the object is a property list (cycles and very deep trees are not).
bool IsPropertyList(id object);
// A new CF property list with the object's contents, or null when it is not a property list.
CFPropertyListRef CopyPropertyList(id object);
// The objects of a CF property list (autoreleased), or nil for anything that is not one.
id ObjectFromPropertyList(CFTypeRef propertyList, NSPropertyListMutabilityOptions options = NSPropertyListImmutable);
}  // namespace NS

class NSPropertyListSerialization : public NSObject {
  NS_DECLARE_CLASS(NSPropertyListSerialization, NSObject)

public:
  static BOOL propertyList_isValidForFormat(id plist, NSPropertyListFormat format);
  // XML data of the property list; nil with a description in *errorString (autoreleased) on failure.
  static NSData* dataFromPropertyList_format_errorDescription(id plist, NSPropertyListFormat format,
                                                              NSString** errorString);
  static id propertyListFromData_mutabilityOption_format_errorDescription(NSData* data,
                                                                         NSPropertyListMutabilityOptions option,
                                                                         NSPropertyListFormat* format,
                                                                         NSString** errorString);
};

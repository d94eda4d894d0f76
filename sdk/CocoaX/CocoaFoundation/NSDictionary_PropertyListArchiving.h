// NSDictionary(PropertyListArchiving): a dictionary as keyed-archive data in XML property-list form, under a
// root key. Reading makes only the value classes, plus the NSCoding classes a caller names; data that is not
// such an archive raises the unarchiver's exception.
#pragma once

#include <Foundation/Foundation.h>

#include <vector>

bool import_NSDictionary_PropertyListArchiving();

namespace NSDictionary_PropertyListArchiving {

NSString* defaultRootKey();  // "NSDictionary_PropertyListArchivingDefaultKey"

NSData* propertyListData(NSDictionary* dictionary, NSString* rootKey);
NSData* propertyListData(NSDictionary* dictionary);
// An immutable copy of the dictionary under the key (autoreleased), or nil when there is none.
NSDictionary* dictionaryWithPropertyListData_andKey(NSData* data, NSString* rootKey,
                                                    const std::vector<Class>& allowedClasses = {});
// The same, owned by the caller.
NSDictionary* createDictionaryFromPropertyListData_withKey(NSData* data, NSString* rootKey,
                                                           const std::vector<Class>& allowedClasses = {});
NSDictionary* dictionaryWithPropertyListData(NSData* data);

}  // namespace NSDictionary_PropertyListArchiving

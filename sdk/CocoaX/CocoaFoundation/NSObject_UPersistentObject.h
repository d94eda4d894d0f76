// NSObject(UPersistentObject): every object can save and load the key paths its class names with the class
// method "persistentObjectKeyPaths" (an NSSet of key paths), under its persistence key (the class name, unless
// the class registers its own "persistenceObjectKey"). Registered on NSObject, so that the operations are
// reachable by selector and a class may replace them.
#pragma once

#include <Foundation/Foundation.h>

bool import_NSObject_UPersistentObject();

namespace NSObject_UPersistentObject {

NSString* persistenceObjectKey(NSObject* self);
NSString* safePersistenceObjectKey(NSObject* self);
NSArray* safePersistentObjectKeyPaths(NSObject* self);
NSDictionary* persistentObjectSaveData(NSObject* self);
NSDictionary* persistentObjectLoadData(NSObject* self);
void persistentObjectDisplayPersistentKeyValues(NSObject* self);

}  // namespace NSObject_UPersistentObject

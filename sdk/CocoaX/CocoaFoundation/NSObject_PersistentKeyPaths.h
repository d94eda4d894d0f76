// NSObject(PersistentKeyPaths): the values of an object's key paths to and from a dictionary, and that
// dictionary to and from the user defaults (a keyed archive under the root key
// "UPersistentObjectsController"). One key path that cannot be read or set is logged and skipped; the others
// are still saved or restored.
#pragma once

#include <Foundation/Foundation.h>

bool import_NSObject_PersistentKeyPaths();

namespace NSObject_PersistentKeyPaths {

// Key paths are an NSArray or an NSSet of strings.
NSDictionary* persistentDictionaryWithValuesForKeyPaths(NSObject* self, id keyPaths);
NSInteger setPersistentDictionary_withValuesForKeyPaths(NSObject* self, NSDictionary* dictionary, id keyPaths);
// `renames` maps a stored key to the key path it now goes to (or nil): the number of values set.
NSInteger setPersistentDictionary_withValuesForKeyPaths_withUpdatedKeyPaths(NSObject* self, NSDictionary* dictionary,
                                                                           id keyPaths, NSDictionary* renames);
NSDictionary* persistentObjectSaveKeyPaths_withPersistentDataKey(NSObject* self, id keyPaths, NSString* key);
NSDictionary* persistentObjectLoadKeyPaths_withPersistentDataKey(NSObject* self, id keyPaths, NSString* key);

// Class operations.
BOOL savePersistentObjectData_forPersistentDataKey(NSDictionary* dictionary, NSString* key);
NSDictionary* loadPersistentObjectDataForKey(NSString* key);
NSString* persistentPlistFileExtension();  // "plist"
// The main bundle's resource "<key>.plist" (a keyed archive under the default root key); an empty dictionary
// for no key, no such resource, or data that cannot be read.
NSDictionary* persistentObjectDefaultValuesForPersistentDataKey(NSString* key);
// Lets the user choose one ".plist" file, starting in the application's own Application Support folder, and
// gives the dictionary archived in it under the default root key; nil when the user cancels or the file cannot
// be read as such an archive.
NSDictionary* persistentObjectImportValuesForPersistentDataKey(NSString* key);
// Writes the dictionary as "<key>.plist" (a keyed archive under the default root key) into the application's
// own Application Support folder, atomically; NO when there is no such folder (no bundle identifier) or the
// write fails.
BOOL persistentObjectSaveDefaultValues_forPersistentDataKey(NSDictionary* dictionary, NSString* key);
NSString* archiveRootKey();                // "UPersistentObjectsController"

}  // namespace NSObject_PersistentKeyPaths

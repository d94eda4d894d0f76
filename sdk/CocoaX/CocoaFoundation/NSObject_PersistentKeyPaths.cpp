/*
 * Moves values between an object's key paths, dictionaries and two kinds of storage. Saving reads
 * the values by key-value coding into a dictionary keyed by path, archives it under
 * archiveRootKey() and puts the data in the user defaults; loading takes the same way back.
 * Default and imported values go through plist files instead, archived under the default root key,
 * so neither route finds a dictionary in the other's archives.
 */
#include "NSObject_PersistentKeyPaths.h"

#include "NSDictionary_PropertyListArchiving.h"

#include <AppKit/NSOpenPanel.h>

#include <CoreX/NSFileManager_DirectoryLocations.h>

bool import_NSObject_PersistentKeyPaths() {
  return import_NSDictionary_PropertyListArchiving() && NSFileManager_DirectoryLocations::import_NSFileManager_DirectoryLocations();
}

namespace NSObject_PersistentKeyPaths {
namespace {

// An array keeps its order and duplicates. Members that are not strings are dropped, and an
// argument that is neither array nor set, nil included, gives an empty list.
std::vector<NSString*> Paths(id keyPaths) {
  std::vector<NSString*> paths;
  auto take = [&](id p) {
    if (auto* s = dynamic_cast<NSString*>(p)) paths.push_back(s);
  };
  if (auto* array = dynamic_cast<NSArray*>(keyPaths)) {
    for (id p : *array) take(p);
  } else if (auto* set = dynamic_cast<NSSet*>(keyPaths)) {
    for (id p : *set) take(p);
  }
  return paths;
}

// Compares with isEqual, so a key read back from an archive matches a path of the same text
// although it is another object.
bool Contains(const std::vector<NSString*>& paths, id key) {
  for (NSString* p : paths)
    if (p->isEqual(key)) return true;
  return false;
}

// The dictionary archived under the default root key in the file at `url`; nil for no URL, a file that
// cannot be read or data that is no such archive.
NSDictionary* DictionaryInFile(CFURLRef url) {
  UInt8 path[4096];
  // A path that does not fit the buffer makes the conversion fail, which also ends as nil.
  if (!url || !CFURLGetFileSystemRepresentation(url, true, path, sizeof path)) return nil;
  NSData* data = NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(reinterpret_cast<const char*>(path)));
  try {
    return NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData(data);
  } catch (const NS::Exception&) {
    return nil;  // not an archive
  }
}

}  // namespace

NSString* persistentPlistFileExtension() { return "plist"_ns; }

NSString* archiveRootKey() { return "UPersistentObjectsController"_ns; }

NSDictionary* persistentObjectDefaultValuesForPersistentDataKey(NSString* key) {
  CFBundleRef main = key ? CFBundleGetMainBundle() : nullptr;
  CFURLRef url = main ? CFBundleCopyResourceURL(main, key->CFString(), persistentPlistFileExtension()->CFString(), nullptr)
                      : nullptr;
  NSDictionary* values = DictionaryInFile(url);
  // The Copy function handed over a reference, so it is given back once the file has been read. A
  // missing resource leaves url null, which must not reach CFRelease.
  if (url) CFRelease(url);
  return values ? values : NSDictionary::dictionary();
}

NSDictionary* persistentObjectImportValuesForPersistentDataKey(NSString* key) {
  NSOpenPanel* panel = NSOpenPanel::openPanel();
  panel->setAllowsMultipleSelection(NO);
  panel->setCanChooseDirectories(NO);
  panel->setAllowedFileTypes(NSArray::arrayWithObject(persistentPlistFileExtension()));
  if (CFURLRef folder = NSFileManager_DirectoryLocations::applicationSupportDirectory()) {
    panel->setDirectoryURL(folder);
    CFRelease(folder);
  }
  // The panel runs modally, so this call blocks until the user has chosen or cancelled.
  if (panel->runModal() != NSModalResponseOK) return nil;
  return DictionaryInFile(panel->URL());
}

NSDictionary* persistentDictionaryWithValuesForKeyPaths(NSObject* self, id keyPaths) {
  NSMutableDictionary* values = NSMutableDictionary::dictionary();
  for (NSString* path : Paths(keyPaths)) {
    try {
      id value = self->valueForKeyPath(path);
      // A nil value is left out because a dictionary cannot hold nil. Its path is then absent from
      // the stored data, and a later load leaves that property as it is.
      if (value) values->setObject_forKey(value, path);
    } catch (const NS::Exception& e) {
      NSLog("NSObject(PersistentKeyPaths)::persistentDictionaryWithValuesForKeyPaths: exception:%@\n"_ns, e.exception());
    }
  }
  return values->copy()->autorelease();
}

NSInteger setPersistentDictionary_withValuesForKeyPaths(NSObject* self, NSDictionary* dictionary, id keyPaths) {
  return setPersistentDictionary_withValuesForKeyPaths_withUpdatedKeyPaths(self, dictionary, keyPaths, nil);
}

NSInteger setPersistentDictionary_withValuesForKeyPaths_withUpdatedKeyPaths(NSObject* self, NSDictionary* dictionary,
                                                                           id keyPaths, NSDictionary* renames) {
  if (!dictionary) return 0;
  const std::vector<NSString*> paths = Paths(keyPaths);
  NSInteger set = 0;
  // Walks the stored keys, not the key paths: a path without a stored value is not touched, so the
  // object keeps its current value there.
  for (id key : *dictionary) {
    id value = dictionary->objectForKey(key);
    auto* renamed = renames ? dynamic_cast<NSString*>(renames->objectForKey(key)) : nullptr;
    // A rename wins and its target need not be in keyPaths. With keyPaths holding "c" and renames
    // mapping "a" to "b", a stored "a" sets b, "c" sets c and "d" is skipped.
    auto* target = renamed ? renamed : (Contains(paths, key) ? dynamic_cast<NSString*>(key) : nullptr);
    if (!target) continue;  // a key this object no longer has
    try {
      self->setValue_forKeyPath(value, target);
      // Reached only when the setter did not raise: three targets of which one raises give 2.
      ++set;
    } catch (const NS::Exception& e) {
      NSLog("NSObject(PersistentKeyPaths)::setPersistentDictionary:withValuesForKeyPaths exception:%@\n"_ns, e.exception());
    }
  }
  return set;
}

BOOL persistentObjectSaveDefaultValues_forPersistentDataKey(NSDictionary* dictionary, NSString* key) {
  if (!dictionary || !key) return NO;
  // The key "prefs" gives "prefs.plist", the same name that
  // persistentObjectDefaultValuesForPersistentDataKey looks up, though that one searches the main
  // bundle.
  NSString* name = key->stringByAppendingPathExtension(persistentPlistFileExtension());
  CFURLRef url = NSFileManager_DirectoryLocations::applicationSupportDirectoryFileName(name->CFString());
  if (!url) return NO;
  UInt8 path[4096];
  const bool havePath = CFURLGetFileSystemRepresentation(url, true, path, sizeof path);
  CFRelease(url);
  if (!havePath) return NO;
  return NSDictionary_PropertyListArchiving::propertyListData(dictionary)->writeToFile_atomically(
      NSString::stringWithUTF8String(reinterpret_cast<const char*>(path)), YES);
}

NSDictionary* persistentObjectSaveKeyPaths_withPersistentDataKey(NSObject* self, id keyPaths, NSString* key) {
  if (!keyPaths || !key) return nil;
  NSDictionary* values = persistentDictionaryWithValuesForKeyPaths(self, keyPaths);
  savePersistentObjectData_forPersistentDataKey(values, key);
  return values;
}

NSDictionary* persistentObjectLoadKeyPaths_withPersistentDataKey(NSObject* self, id keyPaths, NSString* key) {
  if (!keyPaths || !key) return nil;
  NSDictionary* values = loadPersistentObjectDataForKey(key);
  // With nothing stored, the loaded dictionary is empty and the loop inside sets nothing, so the
  // object stays unchanged.
  if (values) setPersistentDictionary_withValuesForKeyPaths_withUpdatedKeyPaths(self, values, keyPaths, nil);
  return values;
}

BOOL savePersistentObjectData_forPersistentDataKey(NSDictionary* dictionary, NSString* key) {
  // Nothing to keep writes nothing: what was stored before stays.
  if (!dictionary || dictionary->count() == 0 || !key) return NO;
  NSData* data = NSDictionary_PropertyListArchiving::propertyListData(dictionary, archiveRootKey());
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObject_forKey(data, key);
  defaults->synchronize();
  return YES;
}

NSDictionary* loadPersistentObjectDataForKey(NSString* key) {
  // An entry of another class counts as missing, and both cases end in an empty dictionary.
  auto* data = key ? dynamic_cast<NSData*>(NSUserDefaults::standardUserDefaults()->objectForKey(key)) : nullptr;
  NSDictionary* values = data ? NSDictionary_PropertyListArchiving::dictionaryWithPropertyListData_andKey(data, archiveRootKey()) : nil;
  return values ? values : NSDictionary::dictionary();
}

}  // namespace NSObject_PersistentKeyPaths

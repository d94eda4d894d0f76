/*
 * Lets any object save and load itself by working out its storage key and key paths and handing
 * both to NSObject_PersistentKeyPaths. The key is asked of the object and the key paths of its
 * class, both by selector, so that a class's own answers are honoured. Save and load derive them
 * in the same way, so stored data is found again only while the class keeps giving the same key.
 */
#include "NSObject_UPersistentObject.h"

#include "NSObject_PersistentKeyPaths.h"

bool import_NSObject_UPersistentObject() { return import_NSObject_PersistentKeyPaths(); }

namespace NSObject_UPersistentObject {

NSString* persistenceObjectKey(NSObject* self) { return NSStringFromClass(self->getClass()); }

NSString* safePersistenceObjectKey(NSObject* self) {
  // Through the selector, so that a class that answers its own key is asked.
  if (self->respondsToSelector("persistenceObjectKey"_sel))
    if (auto* key = dynamic_cast<NSString*>(self->performSelector("persistenceObjectKey"_sel))) return key;
  // Also reached when the object's own answer is nil or not a string.
  return NSStringFromClass(self->getClass());
}

NSArray* safePersistentObjectKeyPaths(NSObject* self) {
  Class cls = self->getClass();
  // A class without this method gets no key paths; saving then collects an empty dictionary, and
  // nothing is written.
  if (!cls->respondsToSelector("persistentObjectKeyPaths"_sel)) return NSArray::array();
  auto* paths = dynamic_cast<NSSet*>(cls->perform("persistentObjectKeyPaths"_sel));
  return paths ? paths->allObjects() : NSArray::array();
}

NSDictionary* persistentObjectSaveData(NSObject* self) {
  return NSObject_PersistentKeyPaths::persistentObjectSaveKeyPaths_withPersistentDataKey(
      self, safePersistentObjectKeyPaths(self), safePersistenceObjectKey(self));
}

NSDictionary* persistentObjectLoadData(NSObject* self) {
  return NSObject_PersistentKeyPaths::persistentObjectLoadKeyPaths_withPersistentDataKey(
      self, safePersistentObjectKeyPaths(self), safePersistenceObjectKey(self));
}

void persistentObjectDisplayPersistentKeyValues(NSObject* self) {
  NSObject_PersistentKeyPaths::persistentDictionaryWithValuesForKeyPaths(self, safePersistentObjectKeyPaths(self));
}

}  // namespace NSObject_UPersistentObject

// The class method persistentObjectKeyPaths is not among these, so a class that wants persistence
// has to supply it; UPersistentObjectsController tests for it.
NS_DEFINE_CATEGORY(NSObject, UPersistentObject, c) {
  c.method("persistenceObjectKey", &NSObject_UPersistentObject::persistenceObjectKey);
  c.method("safePersistenceObjectKey", &NSObject_UPersistentObject::safePersistenceObjectKey);
  c.method("safePersistentObjectKeyPaths", &NSObject_UPersistentObject::safePersistentObjectKeyPaths);
  c.method("persistentObjectSaveData", &NSObject_UPersistentObject::persistentObjectSaveData);
  c.method("persistentObjectLoadData", &NSObject_UPersistentObject::persistentObjectLoadData);
  c.method("persistentObjectDisplayPersistentKeyValues",
           &NSObject_UPersistentObject::persistentObjectDisplayPersistentKeyValues);
}

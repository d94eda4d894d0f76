// Key-value coding: keys reach the accessors a class registered ("key", "isKey", "getKey", "setKey:").
#include "NSArray.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNull.h"
#include "NSObjectInternal.h"
#include "NSString.h"

#include <cctype>

namespace {

std::string Capitalized(const std::string& key) {
  std::string s = key;
  // The cast matters: toupper is undefined for negative values, which bytes of non-ASCII UTF-8
  // text can be where char is signed.
  if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

std::shared_ptr<const NS::Method> Getter(const NSObject* object, const std::string& key) {
  Class cls = object->getClass();
  const std::string capital = Capitalized(key);
  // Tried in this order, so for "visible" a method "visible" wins over "isVisible" and
  // "getVisible". A method of that name that takes arguments is passed over and the search goes
  // on.
  for (const std::string& name : {key, "is" + capital, "get" + capital}) {
    auto method = cls->instanceMethod(sel_registerName(name.c_str()));
    if (method && method->arity == 0) return method;
  }
  return nullptr;
}

std::shared_ptr<const NS::Method> Setter(const NSObject* object, const std::string& key) {
  auto method = object->getClass()->instanceMethod(sel_registerName(("set" + Capitalized(key) + ":").c_str()));
  // Null sends the caller to the undefined-key path, as with Getter.
  return method && method->arity == 1 ? method : nullptr;
}

// A class may answer whole key paths itself (a table of texts by key path, a control with labels by key path):
// it registers the method "valueForKeyPath:" or "setValue:forKeyPath:". While that method runs for an object,
// NSObject's operation on the same object is the default one, so the method reaches it as its superclass's.
struct KeyPathHook {
  // mSaved reads the slot before the body overwrites it. The destructor puts the old object back
  // even when the method raises, so nested calls on different objects unwind correctly.
  explicit KeyPathHook(const NSObject*& slot, const NSObject* object) : mSlot(slot), mSaved(slot) { slot = object; }
  ~KeyPathHook() { mSlot = mSaved; }
  const NSObject*& mSlot;
  const NSObject* mSaved;
};
// Reading and writing have separate slots, so a class's own "valueForKeyPath:" that sets a key
// path on the same object still reaches its "setValue:forKeyPath:".
thread_local const NSObject* sInValueForKeyPath = nullptr;
thread_local const NSObject* sInSetValueForKeyPath = nullptr;

std::shared_ptr<const NS::Method> KeyPathMethod(const NSObject* object, const NSObject* running, const char* selector,
                                                unsigned arity) {
  // Without this test a registered method that calls NSObject's operation on its own object would
  // be invoked again without end.
  if (object == running) return nullptr;
  auto method = object->getClass()->instanceMethod(sel_registerName(selector));
  return method && method->arity == arity ? method : nullptr;
}

NSString* CheckedKey(NSString* key, const char* operation) {
  // Only a null key is refused here; an empty one goes on to the lookup.
  if (!key) NS::Raise(NSInvalidArgumentException, "-[NSObject %s]: nil key", operation);
  return key;
}

}  // namespace

id NSObject::valueForKey(NSString* key) {
  auto getter = Getter(this, CheckedKey(key, "valueForKey:")->utf8());
  if (!getter) return valueForUndefinedKey(key);
  const id none[3] = {nil, nil, nil};
  return getter->invoke(this, none);
}

void NSObject::setValue_forKey(id value, NSString* key) {
  auto setter = Setter(this, CheckedKey(key, "setValue:forKey:")->utf8());
  if (!setter) {
    setValue_forUndefinedKey(value, key);
    return;
  }
  // A scalar has no nil, so the call is diverted before any change notification is sent and
  // observers see nothing.
  if (!value && setter->scalarArgument) {
    setNilValueForKey(key);
    return;
  }
  // The flag is tested first, so an object nobody observes skips the question to its class.
  const bool notify = (NSObjectRuntimeFlags::Get(this) & NSObjectRuntimeFlags::kObserved) &&
                      automaticallyNotifiesObserversForKey(getClass(), key);
  if (notify) willChangeValueForKey(key);
  // Sends the did from a destructor, so it follows the will even when the setter raises. Observers
  // keep one saved old value per will and need the pair.
  struct DidChange {
    NSObject* object;
    NSString* key;
    bool notify;
    ~DidChange() {
      if (notify) object->didChangeValueForKey(key);
    }
  } didChange{this, key, notify};
  const id arguments[3] = {value, nil, nil};
  setter->invoke(this, arguments);
}

id NSObject::valueForKeyPath(NSString* keyPath) {
  if (auto method = KeyPathMethod(this, sInValueForKeyPath, "valueForKeyPath:", 1)) {
    KeyPathHook running(sInValueForKeyPath, this);
    const id arguments[3] = {keyPath, nil, nil};
    return method->invoke(this, arguments);
  }
  const std::u16string& path = CheckedKey(keyPath, "valueForKeyPath:")->characters();
  const size_t dot = path.find(u'.');
  if (dot == path.npos) return valueForKey(keyPath);
  // Takes one key at a time: "a.b.c" reads "a" here and asks that object for "b.c", which gives
  // its own "valueForKeyPath:" a chance. A nil on the way ends the walk with nil.
  id head = valueForKey(keyPath->substringToIndex(dot));
  return head ? head->valueForKeyPath(keyPath->substringFromIndex(dot + 1)) : nil;
}

void NSObject::setValue_forKeyPath(id value, NSString* keyPath) {
  if (auto method = KeyPathMethod(this, sInSetValueForKeyPath, "setValue:forKeyPath:", 2)) {
    KeyPathHook running(sInSetValueForKeyPath, this);
    const id arguments[3] = {value, keyPath, nil};
    method->invoke(this, arguments);
    return;
  }
  const std::u16string& path = CheckedKey(keyPath, "setValue:forKeyPath:")->characters();
  const size_t dot = path.find(u'.');
  if (dot == path.npos) {
    setValue_forKey(value, keyPath);
    return;
  }
  id head = valueForKey(keyPath->substringToIndex(dot));
  // When an object on the way is nil, the value is dropped without an exception.
  if (head) head->setValue_forKeyPath(value, keyPath->substringFromIndex(dot + 1));
}

id NSObject::valueForUndefinedKey(NSString* key) {
  NS::Raise(NSUndefinedKeyException, "[<%s %p> valueForUndefinedKey:]: this class is not key value coding-compliant for the key %s.",
            class_getName(getClass()), static_cast<const void*>(this), key->UTF8String());
}

void NSObject::setValue_forUndefinedKey(id, NSString* key) {
  NS::Raise(NSUndefinedKeyException, "[<%s %p> setValue:forUndefinedKey:]: this class is not key value coding-compliant for the key %s.",
            class_getName(getClass()), static_cast<const void*>(this), key->UTF8String());
}

void NSObject::setNilValueForKey(NSString* key) {
  NS::Raise(NSInvalidArgumentException, "[<%s %p> setNilValueForKey]: could not set nil as the value for the key %s.",
            class_getName(getClass()), static_cast<const void*>(this), key->UTF8String());
}

NSDictionary* NSObject::dictionaryWithValuesForKeys(NSArray* keys) {
  NSMutableDictionary* values = NSMutableDictionary::dictionary();
  if (keys) {
    for (id key : *keys) {
      auto* name = dynamic_cast<NSString*>(key);
      if (!name) continue;
      id value = valueForKey(name);
      // A dictionary cannot hold nil, so NSNull stands in for it; setValuesForKeysWithDictionary
      // turns it back. A key without a getter goes through valueForUndefinedKey, which raises by
      // default.
      values->setObject_forKey(value ? value : NSNull::null(), name);
    }
  }
  return values;
}

void NSObject::setValuesForKeysWithDictionary(NSDictionary* keyedValues) {
  if (!keyedValues) return;
  for (id key : *keyedValues) {
    auto* name = dynamic_cast<NSString*>(key);
    if (!name) continue;
    id value = keyedValues->objectForKey(key);
    // The setters run in the dictionary's own order, so they should not depend on one another.
    setValue_forKey(value == NSNull::null() ? nil : value, name);
  }
}

#include "UNibSingleton.h"

#include <map>
#include <mutex>
#include <string>

bool import_UNibSingleton() { return true; }

namespace {

// The two process-wide registries, made before main and never freed, and the one lock that guards them.
struct Registries {
  std::recursive_mutex lock;  // hooks may make further singletons on the same thread
  std::map<std::string, NSObject*> instances;
  std::map<std::string, bool> initialized;
};

Registries& Registry() {
  static auto* registries = new Registries;
  return *registries;
}

[[maybe_unused]] const bool sRegistriesMade = (Registry(), true);

std::string KeyOf(Class cls) {
  id key = cls->perform("instanceKey"_sel);
  return key ? key->description()->utf8() : std::string();
}

id CopyWithZone(Class, id) { return nil; }

}  // namespace

NS_DEFINE_CLASS(UNibSingleton, c) {
  c.classMethod("allocWithZone:", &UNibSingleton::allocWithZone);
  c.classMethod("sharedInstance", &UNibSingleton::sharedInstance);
  c.classMethod("setSharedInstance:", &UNibSingleton::setSharedInstance);
  c.classMethod("sharedInstanceWasInitialized", &UNibSingleton::sharedInstanceWasInitialized);
  c.classMethod("setSharedInstanceWasInitialized:", &UNibSingleton::setSharedInstanceWasInitialized);
  c.classMethod("instanceKey", &UNibSingleton::instanceKey);
  c.classMethod("copyWithZone:", &CopyWithZone);
  c.classMethod("mutableCopyWithZone:", &CopyWithZone);
  c.method("initOnceInstance", &UNibSingleton::initOnceInstance);
  c.method("initEveryInstance", &UNibSingleton::initEveryInstance);
  c.method("awakeFromNib", &UNibSingleton::awakeFromNib);
}

id UNibSingleton::allocWithZone(Class self, id zone) {
  auto& r = Registry();
  std::lock_guard lock(r.lock);
  // Looked up under the lock: a second thread allocating the same class waits and gets the first's object.
  if (id existing = sharedInstance(self)) return existing;
  auto superAlloc = NSObject::class_()->classMethod("allocWithZone:"_sel);
  const id arguments[3] = {zone, nil, nil};
  id made = superAlloc->invoke(self, arguments);
  setSharedInstance(self, made);
  return made;
}

id UNibSingleton::sharedInstance(Class self) {
  auto& r = Registry();
  std::lock_guard lock(r.lock);
  auto it = r.instances.find(KeyOf(self));
  return it == r.instances.end() ? nil : it->second;
}

void UNibSingleton::setSharedInstance(Class self, id instance) {
  if (!instance) return;
  auto& r = Registry();
  std::lock_guard lock(r.lock);
  const std::string key = KeyOf(self);
  if (r.instances.count(key)) return;
  instance->MakeImmortal();  // retain and release change nothing from now on; it is never freed
  r.instances[key] = instance;
  r.initialized[key] = false;
}

BOOL UNibSingleton::sharedInstanceWasInitialized(Class self) {
  auto& r = Registry();
  std::lock_guard lock(r.lock);
  auto it = r.initialized.find(KeyOf(self));
  return it != r.initialized.end() && it->second;
}

void UNibSingleton::setSharedInstanceWasInitialized(Class self, BOOL initialized) {
  auto& r = Registry();
  std::lock_guard lock(r.lock);
  r.initialized[KeyOf(self)] = initialized;
}

NSString* UNibSingleton::instanceKey(Class self) { return NSStringFromClass(self); }

id UNibSingleton::init() {
  Class cls = getClass();
  auto& r = Registry();
  std::lock_guard lock(r.lock);  // left on the way out, also when a hook throws
  auto* shared = dynamic_cast<UNibSingleton*>(sharedInstance(cls));
  if (!shared) return nil;
  if (shared != this) release();  // an object made outside alloc goes away
  if (!sharedInstanceWasInitialized(cls)) {
    setSharedInstanceWasInitialized(cls, YES);  // set first: a hook that throws is not run again
    shared->NSObject::init();
    shared->initOnceInstance();
  }
  shared->initEveryInstance();
  return shared;
}

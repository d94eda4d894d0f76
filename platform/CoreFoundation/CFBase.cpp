/*
 * Supplies what CF objects have in common: a number for each type, a reference count, and C
 * functions that work on any object. A type registers its name and gets back its index in a
 * shared, locked table. The C functions that take an object handle null themselves and otherwise
 * pass the call to the object's methods.
 */
#include "CFRuntime.h"
#include "CFString.h"

#include <cstdio>
#include <mutex>
#include <vector>

// Holding its own address makes this value unique and different from the default allocator, which
// is null.
const CFAllocatorRef kCFAllocatorNull = &kCFAllocatorNull;

namespace CF {
namespace {

struct TypeRegistry {
  std::mutex mutex;
  // The first slot is taken, so registered types start at 1 and CFGetTypeID can answer 0 for null.
  std::vector<std::string> names{"<invalid>"};
};

TypeRegistry& Registry() {
  static TypeRegistry* registry = new TypeRegistry;  // never destroyed: types outlive static destructors
  return *registry;
}

}  // namespace

CFTypeID RegisterType(const char* name) {
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.names.emplace_back(name);
  return registry.names.size() - 1;
}

const char* TypeName(CFTypeID type) {
  auto& registry = Registry();
  std::lock_guard lock(registry.mutex);
  return type < registry.names.size() ? registry.names[type].c_str() : nullptr;
}

void Object::Retain() const {
  // Relaxed order is enough because a caller already holds a reference. Counts from kImmortal
  // upwards are left untouched.
  if (mRefCount.load(std::memory_order_relaxed) < kImmortal) mRefCount.fetch_add(1, std::memory_order_relaxed);
}

void Object::Release() const {
  if (mRefCount.load(std::memory_order_relaxed) >= kImmortal) return;
  // fetch_sub returns the count before the subtraction, so 1 means the last reference.
  // Acquire-release order makes other threads' earlier writes visible before the delete.
  if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

std::string Object::Description() const {
  char text[96];
  std::snprintf(text, sizeof text, "<%s %p [%p]>", TypeName(mType), static_cast<const void*>(this), nullptr);
  return text;
}

}  // namespace CF

CFTypeRef CFRetain(CFTypeRef object) {
  if (object) CF::AsObject(object)->Retain();
  return object;
}

void CFRelease(CFTypeRef object) {
  if (object) CF::AsObject(object)->Release();
}

CFIndex CFGetRetainCount(CFTypeRef object) { return object ? CF::AsObject(object)->RetainCount() : 0; }

CFTypeID CFGetTypeID(CFTypeRef object) { return object ? CF::AsObject(object)->TypeID() : 0; }

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
  if (a == b) return true;
  if (!a || !b) return false;
  const auto* x = CF::AsObject(a);
  const auto* y = CF::AsObject(b);
  // Equals implementations cast `other` to their own class, so the types must be compared first.
  return x->TypeID() == y->TypeID() && x->Equals(*y);
}

CFHashCode CFHash(CFTypeRef object) { return object ? CF::AsObject(object)->Hash() : 0; }

CFStringRef CFCopyDescription(CFTypeRef object) {
  return object ? CF::MakeString(CF::AsObject(object)->Description()) : nullptr;
}

CFStringRef CFCopyTypeIDDescription(CFTypeID type) {
  const char* name = CF::TypeName(type);
  return name ? CF::MakeString(name) : nullptr;
}

void CFShow(CFTypeRef object) {
  if (!object) {
    std::fputs("(null)\n", stderr);
    return;
  }
  std::fprintf(stderr, "%s\n", CF::AsObject(object)->Description().c_str());
}

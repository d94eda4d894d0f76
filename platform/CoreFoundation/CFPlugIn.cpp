/*
 * Keeps a process-wide registry of plug-in factories and creates instances through it. Creating a
 * plug-in reads its bundle's information dictionary and adds an entry per new factory; later
 * lookups search by type, and instance creation searches by factory. A plug-in must therefore be
 * created before its factories can be found. The registry is guarded by one mutex, and its entries
 * keep their objects for the life of the process.
 */
#include "CFPlugIn.h"

#include "CFDictionary.h"
#include "CFString.h"

#include <mutex>
#include <vector>

namespace {

struct Factory {
  CFPlugInRef plugIn;
  CFUUIDRef factory;
  CFStringRef function;
  std::vector<CFUUIDRef> types;
};

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<Factory>& Registry() {
  // Allocated and never deleted, so it stays usable while static destructors run at exit. Callers
  // hold RegistryMutex.
  static auto* factories = new std::vector<Factory>;  // bundles are never unloaded
  return *factories;
}

void RegisterFactories(CFPlugInRef plugIn) {
  auto factories = static_cast<CFDictionaryRef>(
      CFBundleGetValueForInfoDictionaryKey(plugIn, CFSTR("CFPlugInFactories")));
  auto types = static_cast<CFDictionaryRef>(CFBundleGetValueForInfoDictionaryKey(plugIn, CFSTR("CFPlugInTypes")));
  // Without a factories dictionary nothing is registered; a missing types dictionary only leaves
  // the entries without types.
  if (!factories || CFGetTypeID(factories) != CFDictionaryGetTypeID()) return;
  const CFIndex count = CFDictionaryGetCount(factories);
  std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(factories, keys.data(), values.data());
  std::lock_guard lock(RegistryMutex());
  for (CFIndex i = 0; i < count; ++i) {
    // An entry whose key or value is not a string is skipped without affecting the others.
    if (CFGetTypeID(keys[i]) != CFStringGetTypeID() || CFGetTypeID(values[i]) != CFStringGetTypeID()) continue;
    CFUUIDRef factory = CFUUIDCreateFromString(nullptr, static_cast<CFStringRef>(keys[i]));
    if (!factory) continue;
    bool known = false;
    // The first registration of a factory wins, so creating the same plug-in again adds nothing.
    for (auto& entry : Registry()) known = known || CFEqual(entry.factory, factory);
    if (known) {
      CFRelease(factory);
      continue;
    }
    Factory entry{plugIn, factory, static_cast<CFStringRef>(CFRetain(values[i])), {}};
    // The property list maps types to factories, so the types are searched in reverse for those
    // whose list names this factory.
    if (types && CFGetTypeID(types) == CFDictionaryGetTypeID()) {
      const CFIndex typeCount = CFDictionaryGetCount(types);
      std::vector<const void*> typeKeys(static_cast<size_t>(typeCount)), typeValues(static_cast<size_t>(typeCount));
      CFDictionaryGetKeysAndValues(types, typeKeys.data(), typeValues.data());
      for (CFIndex t = 0; t < typeCount; ++t) {
        if (CFGetTypeID(typeKeys[t]) != CFStringGetTypeID() || CFGetTypeID(typeValues[t]) != CFArrayGetTypeID())
          continue;
        auto list = static_cast<CFArrayRef>(typeValues[t]);
        for (CFIndex f = 0; f < CFArrayGetCount(list); ++f) {
          auto name = CFArrayGetValueAtIndex(list, f);
          if (CFGetTypeID(name) != CFStringGetTypeID()) continue;
          CFUUIDRef listed = CFUUIDCreateFromString(nullptr, static_cast<CFStringRef>(name));
          if (listed && CFEqual(listed, factory)) {
            // The parsed type is kept by the entry, while `listed` served only the comparison and
            // is released.
            if (CFUUIDRef type = CFUUIDCreateFromString(nullptr, static_cast<CFStringRef>(typeKeys[t])))
              entry.types.push_back(type);
          }
          if (listed) CFRelease(listed);
        }
      }
    }
    // The entry stores the plug-in pointer itself, so it needs a reference of its own.
    CFRetain(plugIn);
    Registry().push_back(entry);
  }
}

}  // namespace

CFPlugInRef CFPlugInCreate(CFAllocatorRef allocator, CFURLRef plugInURL) {
  CFBundleRef bundle = CFBundleCreate(allocator, plugInURL);
  if (bundle) RegisterFactories(bundle);
  return bundle;
}

CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn) { return plugIn; }

CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef typeUUID, CFPlugInRef plugIn) {
  // The result is an array even when nothing matches, and it holds its own references to the
  // factories.
  CFMutableArrayRef found = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  std::lock_guard lock(RegistryMutex());
  for (auto& entry : Registry()) {
    if (!CFEqual(entry.plugIn, plugIn)) continue;
    for (CFUUIDRef type : entry.types)
      if (CFEqual(type, typeUUID)) CFArrayAppendValue(found, entry.factory);
  }
  return found;
}

void* CFPlugInInstanceCreate(CFAllocatorRef allocator, CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
  CFPlugInRef plugIn = nullptr;
  CFStringRef function = nullptr;
  {
    // The lock covers just the search: loading and the factory run foreign code, which may come
    // back to this registry, and std::mutex is not recursive. The pointers outlast the lock
    // because entries are not removed.
    std::lock_guard lock(RegistryMutex());
    for (auto& entry : Registry())
      if (CFEqual(entry.factory, factoryUUID)) {
        plugIn = entry.plugIn;
        function = entry.function;
      }
  }
  // The executable is loaded only when an instance is wanted, and must be loaded before its
  // function can be looked up.
  if (!plugIn || !CFBundleLoadExecutable(plugIn)) return nullptr;
  auto factory = reinterpret_cast<CFPlugInFactoryFunction>(CFBundleGetFunctionPointerForName(plugIn, function));
  return factory ? factory(allocator, typeUUID) : nullptr;
}

// A loaded device plug-in's properties read and set by a host, in the global scope and master element.
#pragma once

#include "CMIOHardware.h"

#include <vector>

namespace CMIO {

template <class T>
bool GetPlugInProperty(CMIOHardwarePlugInRef p, CMIOObjectID id, CMIOObjectPropertySelector selector, T& value) {
  const CMIOObjectPropertyAddress address{selector, kCMIOObjectPropertyScopeGlobal, kCMIOObjectPropertyElementMaster};
  UInt32 used = 0;
  return (*p)->ObjectGetPropertyData(p, id, &address, 0, nullptr, sizeof(T), &used, &value) == noErr;
}

template <class T>
OSStatus SetPlugInProperty(CMIOHardwarePlugInRef p, CMIOObjectID id, CMIOObjectPropertySelector selector, const T& value) {
  const CMIOObjectPropertyAddress address{selector, kCMIOObjectPropertyScopeGlobal, kCMIOObjectPropertyElementMaster};
  return (*p)->ObjectSetPropertyData(p, id, &address, 0, nullptr, sizeof(T), &value);
}

// A property that holds a list of values; empty when it cannot be read.
template <class T>
std::vector<T> GetPlugInPropertyList(CMIOHardwarePlugInRef p, CMIOObjectID id, CMIOObjectPropertySelector selector) {
  const CMIOObjectPropertyAddress address{selector, kCMIOObjectPropertyScopeGlobal, kCMIOObjectPropertyElementMaster};
  UInt32 size = 0, used = 0;
  if ((*p)->ObjectGetPropertyDataSize(p, id, &address, 0, nullptr, &size) != noErr) return {};
  std::vector<T> values(size / sizeof(T));
  if ((*p)->ObjectGetPropertyData(p, id, &address, 0, nullptr, size, &used, values.data()) != noErr) return {};
  values.resize(used / sizeof(T));
  return values;
}

}  // namespace CMIO

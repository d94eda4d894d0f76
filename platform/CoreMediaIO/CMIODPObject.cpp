/*
 * Keeps a process-wide table from object ids to live objects and their mutexes, and routes
 * property calls to the property objects attached to an object. An object with a known id enters
 * the table in its constructor and leaves it in its destructor, while its mutex is registered
 * separately. A property call answers the class selector directly and hands other selectors to the
 * first attached property that implements them and is active. Attached properties are plain
 * pointers, so whoever adds one must keep it alive until it is removed. Changes are announced
 * through the plug-in's interface.
 */
#include "CMIODPObject.h"

#include "CMIODPPlugIn.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

namespace CMIO {

namespace {
std::atomic<bool> gIsMaster{true};
std::atomic<bool> gIsInitingOrExiting{false};

// One lock covers both maps. A mutex entry belongs to an id, not to an object, so it can be set
// before or after the object itself is registered.
struct Registry {
  std::mutex mutex;
  std::map<CMIOObjectID, DP::Object*> objects;
  std::map<CMIOObjectID, CAMutex*> mutexes;
};
Registry& TheRegistry() {
  static auto* registry = new Registry;  // objects may outlive static destruction order
  return *registry;
}
}  // namespace

bool DALA::System::IsMaster() { return gIsMaster; }
bool DALA::System::IsInitingOrExiting() { return gIsInitingOrExiting; }
void DALA::System::SetIsMaster(bool master) { gIsMaster = master; }
void DALA::System::SetIsInitingOrExiting(bool initingOrExiting) { gIsInitingOrExiting = initingOrExiting; }

namespace DP {

// C++ does not allow a zero-length array, so the table has one zeroed entry.
const DeviceSettings::ControlInfo DeviceSettings::sStandardControlsToSave[] = {{0, 0, 0}};

// Compares selectors alone: scope and element are ignored, so a property matches its selector in
// any scope.
bool Property::Base::ImplementsAddress(const CMIOObjectPropertyAddress& address) const {
  for (UInt32 i = 0; i < GetNumberAddressesImplemented(); ++i) {
    CMIOObjectPropertyAddress implemented{};
    GetImplementedAddressByIndex(i, implemented);
    if (implemented.mSelector == address.mSelector) return true;
  }
  return false;
}

// Refusal is the default, so a property that reports itself settable must override this.
void Property::Base::SetPropertyData(const CMIOObjectPropertyAddress&, UInt32, const void*, UInt32, const void*) {
  throw CAException(kCMIOHardwareIllegalOperationError);
}

// The id starts as unknown so that SetObjectID finds no earlier registration to remove.
Object::Object(CMIOObjectID objectID, CMIOClassID classID, PlugIn& plugIn)
    : mObjectID(kCMIOObjectUnknown), mClassID(classID), mPlugIn(plugIn) {
  SetObjectID(objectID);
}

Object::~Object() { SetObjectID(kCMIOObjectUnknown); }

void Object::SetObjectID(CMIOObjectID objectID) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (mObjectID != kCMIOObjectUnknown) {
    auto it = registry.objects.find(mObjectID);
    // The entry is removed only if it still points here: if one object held id 7 and a second then
    // registered 7, destroying the first leaves the second's entry alone. The mutex goes with the
    // entry, so an object given a new id, or the same id again, needs its mutex registered anew.
    if (it != registry.objects.end() && it->second == this) {
      registry.objects.erase(it);
      registry.mutexes.erase(mObjectID);
    }
  }
  mObjectID = objectID;
  if (objectID != kCMIOObjectUnknown) registry.objects[objectID] = this;
}

// Gives null for an unregistered id. The lock covers the lookup, not the use of the returned
// object, so the caller must know that the object stays alive.
Object* Object::GetObjectByID(CMIOObjectID objectID) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.objects.find(objectID);
  return it == registry.objects.end() ? nullptr : it->second;
}

void Object::SetObjectStateMutexForID(CMIOObjectID objectID, CAMutex* mutex) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (mutex)
    registry.mutexes[objectID] = mutex;
  else
    registry.mutexes.erase(objectID);
}

CAMutex* Object::GetObjectStateMutexByID(CMIOObjectID objectID) {
  auto& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.mutexes.find(objectID);
  return it == registry.mutexes.end() ? nullptr : it->second;
}

void Object::Show() const {
  // Unpacks the class code from its high byte down, so 0x61626364 prints as 'abcd'.
  std::fprintf(stderr, "CMIO object %u class '%c%c%c%c'\n", mObjectID, char(mClassID >> 24), char(mClassID >> 16),
               char(mClassID >> 8), char(mClassID));
}

// The first active match wins, in the order the properties were added; an inactive property is
// treated as missing.
Property::Base* Object::FindProperty(const CMIOObjectPropertyAddress& address) const {
  for (Property::Base* property : mProperties)
    if (property->ImplementsAddress(address) && property->IsActive(address)) return property;
  return nullptr;
}

void Object::AddProperty(Property::Base* property) {
  if (property && std::find(mProperties.begin(), mProperties.end(), property) == mProperties.end())
    mProperties.push_back(property);
}

// Forgets the pointer without deleting the property; one that was not added is ignored.
void Object::RemoveProperty(Property::Base* property) {
  mProperties.erase(std::remove(mProperties.begin(), mProperties.end(), property), mProperties.end());
}

bool Object::HasProperty(const CMIOObjectPropertyAddress& address) const {
  return address.mSelector == kCMIOObjectPropertyClass || FindProperty(address) != nullptr;
}

bool Object::IsPropertySettable(const CMIOObjectPropertyAddress& address) const {
  if (address.mSelector == kCMIOObjectPropertyClass) return false;
  Property::Base* property = FindProperty(address);
  ThrowIfNot(property != nullptr, kCMIOHardwareUnknownPropertyError);
  return property->IsPropertySettable(address);
}

UInt32 Object::GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                                   const void* qualifierData) const {
  if (address.mSelector == kCMIOObjectPropertyClass) return sizeof(CMIOClassID);
  Property::Base* property = FindProperty(address);
  ThrowIfNot(property != nullptr, kCMIOHardwareUnknownPropertyError);
  return property->GetPropertyDataSize(address, qualifierDataSize, qualifierData);
}

void Object::GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const {
  if (address.mSelector == kCMIOObjectPropertyClass) return WritePropertyValue(dataSize, dataUsed, data, mClassID);
  Property::Base* property = FindProperty(address);
  ThrowIfNot(property != nullptr, kCMIOHardwareUnknownPropertyError);
  property->GetPropertyData(address, qualifierDataSize, qualifierData, dataSize, dataUsed, data);
}

void Object::SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData, UInt32 dataSize, const void* data) {
  // HasProperty is virtual, which lets the error below tell a derived class's own selectors from
  // ones the object does not know.
  Property::Base* property = FindProperty(address);
  // A property the object answers itself but no property object holds is read-only.
  ThrowIfNot(property != nullptr, HasProperty(address) ? kCMIOHardwareIllegalOperationError
                                                       : kCMIOHardwareUnknownPropertyError);
  ThrowIfNot(property->IsPropertySettable(address), kCMIOHardwareIllegalOperationError);
  property->SetPropertyData(address, qualifierDataSize, qualifierData, dataSize, data);
}

void Object::PropertiesChanged(UInt32 numberAddresses, const CMIOObjectPropertyAddress* addresses) const {
  // Listeners may call back into this object: announce without holding its state mutex.
  CAMutex* mutex = GetObjectStateMutexByID(mObjectID);
  // State guarded by the mutex may have changed by the time this returns, so callers should not
  // rely on values read before the call.
  if (mutex) {
    CAMutex::Unlocker unlocker(*mutex);
    CMIOObjectPropertiesChanged(mPlugIn.GetInterface(), mObjectID, numberAddresses, addresses);
  } else {
    CMIOObjectPropertiesChanged(mPlugIn.GetInterface(), mObjectID, numberAddresses, addresses);
  }
}

void Object::PropertyListenerAdded(const CMIOObjectPropertyAddress&) {}
void Object::PropertyListenerRemoved(const CMIOObjectPropertyAddress&) {}

}  // namespace DP
}  // namespace CMIO

// Device-plug-in framework: the object every plug-in, device and stream derives from, its property plumbing,
// and the property objects that can be added to an object.
#pragma once

#include <CoreMediaIO/CAException.h>
#include <CoreMediaIO/CAMutex.h>
#include <CoreMediaIO/CMIOHardware.h>

#include <cstring>
#include <vector>

namespace CMIO {

namespace DALA {
// Whether this process is the one that keeps shared device settings, and whether CoreMediaIO is starting or
// ending in it. A single host process is both master and steady; tests may change the answers.
struct System {
  static bool IsMaster();
  static bool IsInitingOrExiting();
  static void SetIsMaster(bool master);
  static void SetIsInitingOrExiting(bool initingOrExiting);
};
}  // namespace DALA

namespace DP {

class PlugIn;
class Object;

namespace Property {

class Base {
public:
  explicit Base(Object& owner) : mOwner(owner) {}
  virtual ~Base() = default;
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  Object& GetOwner() const { return mOwner; }
  bool ImplementsAddress(const CMIOObjectPropertyAddress& address) const;

  virtual bool IsActive(const CMIOObjectPropertyAddress&) const { return true; }
  virtual bool IsPropertySettable(const CMIOObjectPropertyAddress& address) const = 0;
  virtual UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                                     const void* qualifierData) const = 0;
  virtual void GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                               const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const = 0;
  virtual void SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                               const void* qualifierData, UInt32 dataSize, const void* data);
  virtual UInt32 GetNumberAddressesImplemented() const = 0;
  virtual void GetImplementedAddressByIndex(UInt32 index, CMIOObjectPropertyAddress& address) const = 0;

private:
  Object& mOwner;
};

}  // namespace Property

// Writes one value into a property's data; '!siz' when the caller's buffer is too small.
template <class T>
void WritePropertyValue(UInt32 dataSize, UInt32& dataUsed, void* data, const T& value) {
  ThrowIfNot(data && dataSize >= sizeof(T), kCMIOHardwareBadPropertySizeError);
  std::memcpy(data, &value, sizeof(T));
  dataUsed = sizeof(T);
}
template <class T>
T ReadPropertyValue(UInt32 dataSize, const void* data) {
  ThrowIfNot(data && dataSize == sizeof(T), kCMIOHardwareBadPropertySizeError);
  T value;
  std::memcpy(&value, data, sizeof(T));
  return value;
}
inline CMIOObjectPropertyAddress GlobalAddress(CMIOObjectPropertySelector selector) {
  return {selector, kCMIOObjectPropertyScopeGlobal, kCMIOObjectPropertyElementMaster};
}

class Object {
public:
  Object(CMIOObjectID objectID, CMIOClassID classID, PlugIn& plugIn);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  virtual void Initialize() {}
  virtual void Teardown() {}
  virtual CAMutex* GetObjectStateMutex() { return nullptr; }
  virtual void Show() const;

  virtual bool HasProperty(const CMIOObjectPropertyAddress& address) const;
  virtual bool IsPropertySettable(const CMIOObjectPropertyAddress& address) const;
  virtual UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                                     const void* qualifierData) const;
  virtual void GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                               const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const;
  virtual void SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                               const void* qualifierData, UInt32 dataSize, const void* data);
  virtual void PropertiesChanged(UInt32 numberAddresses, const CMIOObjectPropertyAddress* addresses) const;
  virtual void PropertyListenerAdded(const CMIOObjectPropertyAddress& address);
  virtual void PropertyListenerRemoved(const CMIOObjectPropertyAddress& address);

  CMIOObjectID GetObjectID() const { return mObjectID; }
  CMIOClassID GetClassID() const { return mClassID; }
  PlugIn& GetPlugIn() const { return mPlugIn; }

  void AddProperty(Property::Base* property);
  void RemoveProperty(Property::Base* property);

  // Object ids of this process and the mutex each object's calls run under.
  static Object* GetObjectByID(CMIOObjectID objectID);
  static void SetObjectStateMutexForID(CMIOObjectID objectID, CAMutex* mutex);
  static CAMutex* GetObjectStateMutexByID(CMIOObjectID objectID);

protected:
  void SetObjectID(CMIOObjectID objectID);
  Property::Base* FindProperty(const CMIOObjectPropertyAddress& address) const;

private:
  CMIOObjectID mObjectID;
  const CMIOClassID mClassID;
  PlugIn& mPlugIn;
  std::vector<Property::Base*> mProperties;
};

// Saved device controls; this host keeps none.
struct DeviceSettings {
  struct ControlInfo {
    UInt32 mControlClassID;
    CMIOObjectPropertyScope mScope;
    CMIOObjectPropertyElement mElement;
  };
  static const ControlInfo sStandardControlsToSave[];
  static void RestoreFromPrefs(Object&, const ControlInfo*, UInt32) {}
  static void SaveToPrefs(const Object&, const ControlInfo*, UInt32) {}
};

}  // namespace DP
}  // namespace CMIO

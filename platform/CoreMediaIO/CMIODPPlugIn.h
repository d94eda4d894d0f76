// Device-plug-in framework: the plug-in object behind a CMIOHardwarePlugInInterface record, owning the device
// list; the record's entry points find the addressed object, take its state mutex and turn exceptions into
// statuses.
#pragma once

#include <CoreMediaIO/CMIODPObject.h>

#include <atomic>
#include <vector>

namespace CMIO::DP {

class Device;
class Stream;

class PlugIn : public Object {
public:
  explicit PlugIn(CFUUIDRef factoryUUID);
  ~PlugIn() override;

  // Runs InitializeWithObjectID with no id.
  void Initialize() override;
  virtual void InitializeWithObjectID(CMIOObjectID objectID);
  void Teardown() override;
  CAMutex* GetObjectStateMutex() override { return &mStateMutex; }

  bool HasProperty(const CMIOObjectPropertyAddress& address) const override;
  bool IsPropertySettable(const CMIOObjectPropertyAddress& address) const override;
  UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData) const override;
  void GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                       const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const override;

  virtual UInt32 Retain();
  // Deletes the plug-in when the count reaches 0.
  virtual UInt32 Release();

  virtual UInt32 GetNumberDevices() const { return UInt32(mDevices.size()); }
  virtual Device* GetDeviceByIndex(UInt32 index) const;
  virtual Device* GetDeviceByObjectID(CMIOObjectID objectID) const;
  virtual void AddDevice(Device& device);
  virtual void RemoveDevice(Device& device);

  CMIOHardwarePlugInRef GetInterface() const {
    return const_cast<CMIOHardwarePlugInRef>(&mInterfaceRecord.mInterface);
  }
  static PlugIn* FromInterface(void* self);

private:
  struct InterfaceRecord {
    CMIOHardwarePlugInInterface* mInterface;  // first: the interface reference points here
    PlugIn* mPlugIn;
  };
  InterfaceRecord mInterfaceRecord;
  CFUUIDRef mFactoryUUID;
  CAMutex mStateMutex{"plug-in"};
  std::atomic<UInt32> mRefCount{0};
  std::vector<Device*> mDevices;
};

}  // namespace CMIO::DP

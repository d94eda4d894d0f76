// The plug-in object: the simulated hardware and the device list (one device).
#pragma once

#include "HardwareVirtual.h"

#include <CoreMediaIO/CMIODPPlugIn.h>

namespace CMIO::DP::HardVirtual {

class Device;

class PlugIn : public CMIO::DP::PlugIn {
public:
  explicit PlugIn(CFUUIDRef requestedTypeUUID);
  ~PlugIn() override;

  // Calls the base first, then starts the hardware and builds the device list, all under the
  // object state mutex.
  void InitializeWithObjectID(CMIOObjectID objectID) override;
  void Teardown() override;

  bool HasProperty(const CMIOObjectPropertyAddress& address) const override;
  bool IsPropertySettable(const CMIOObjectPropertyAddress& address) const override;
  UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData) const override;
  void GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                       const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const override;
  void SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                       const void* qualifierData, UInt32 dataSize, const void* data) override;

  // Expects the object state mutex to be held, since adding and removing devices let go of it for
  // a while.
  void UpdateDeviceStates();
  void DeviceArrived(uint64_t guid, const char* registryPath);
  // Deletes the device, so the reference is dead when this returns.
  void DeviceRemoved(Device& device);
  // '!dev' when no device has the GUID.
  Device& GetDeviceByGUID(uint64_t guid) const;

  // The reference is good for as long as the plug-in lives.
  HardwareVirtual& GetHardware() { return mHardware; }

private:
  // Each Device is constructed with a reference to this member, so the devices must be gone before
  // the plug-in is destroyed.
  HardwareVirtual mHardware;
};

}  // namespace CMIO::DP::HardVirtual

extern CFStringRef CMIO_DP_HardVirtual_PlugIn_kCMIOObjectPropertyName;

// The factory the bundle's Info.plist names.
extern "C" void* CMIO_PlugInFactory(CFAllocatorRef allocator, CFUUIDRef requestedTypeUUID);
void CMIO_DP_ModuleInitFunc();
void CMIO_DP_ModuleTermFunc();

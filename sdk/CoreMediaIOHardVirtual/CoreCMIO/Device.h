// The one camera device, "Lumivex Mix Output", with its single input stream.
#pragma once

#include "HardwareVirtual.h"

#include <CoreMediaIO/CMIODPDevice.h>
#include <CoreMediaIO/CMIODPProperties.h>

namespace CMIO::DP::HardVirtual {

class PlugIn;
class Stream;

// Owns its streams and the two properties below, and asks the hardware object for configuration.
// Initialize must succeed before use, and Teardown must come before destruction, since the
// destructor releases neither streams nor properties.
class Device : public CMIO::DP::Device {
public:
  Device(PlugIn& plugIn, CMIODeviceID deviceID, HardwareVirtual& hardware, uint64_t guid, const char* registryPath);
  ~Device() override;

  void Initialize() override;
  void Teardown() override;
  virtual void Finalize();
  // Marks the device as gone but keeps its streams; Teardown is what deletes them.
  virtual void Unplug();
  virtual void SuspendAllStreams();

  bool HasProperty(const CMIOObjectPropertyAddress& address) const override;
  bool IsPropertySettable(const CMIOObjectPropertyAddress& address) const override;
  UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData) const override;
  void GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                       const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const override;
  void SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                       const void* qualifierData, UInt32 dataSize, const void* data) override;
  void PropertyListenerAdded(const CMIOObjectPropertyAddress& address) override;

  CFStringRef CopyDeviceName() const override;
  CFStringRef CopyDeviceManufacturerName() const override;
  CFStringRef CopyDeviceUID() const override;
  CFStringRef CopyModelUID() const override;
  UInt32 GetTransportType() const override;
  bool IsDeviceRunningSomewhere() const override;
  void SetDeviceMaster(pid_t masterPID) override;
  void SetExcludeNonDALAccess(bool exclude) override;
  void SetForceDiscontinuity(Boolean force) override;
  // Commands are accepted at any time, whatever state the streams are in.
  virtual bool IsSafeToExecuteCommand() { return true; }
  virtual bool StartCommandExecution(void** token);
  virtual void FinishCommandExecution(void* token);

  void StartStream(CMIOStreamID streamID) override;
  void StopStream(CMIOStreamID streamID) override;
  void StopAllStreams() override;
  virtual void StreamDirectionChanged(CMIOObjectPropertyScope direction);

  uint64_t GetGUID() const { return mGUID; }
  HardwareVirtual& GetHardware() const { return mHardware; }

private:
  void CreateStreams(CMIOObjectPropertyScope direction);
  // Deletes all streams in both directions; announce decides whether clients are notified.
  void ReleaseStreams(bool announce);
  void CreateProperties();
  void UpdatePropertyStates();
  void ReleaseProperties();
  // Throws instead of returning null.
  Stream* FindStream(CMIOStreamID streamID) const;
  void AnnounceRunning() const;

  // Held by reference, so it must outlive the device: Teardown still calls it.
  HardwareVirtual& mHardware;
  uint64_t mGUID;
  // Owned, unlike the two strings after it, which are borrowed.
  CFStringRef mDeviceUID;
  CFStringRef mDeviceName;
  CFStringRef mManufacturerName;
  // Host time of the last property query, the start of the interval that the next one asks about.
  uint64_t mLastPropertyUpdate = 0;
  // Both properties are owned here and also listed in the base class, so they must be removed
  // there before deletion. Null means not created.
  Property::ClientSyncDiscontinuity* mClientSyncDiscontinuity = nullptr;
  Property::SMPTETimeCallback* mSMPTETimeCallback = nullptr;
};

}  // namespace CMIO::DP::HardVirtual

// A new string the caller owns: "0x<guid>-CMIO.<domain>".
CFStringRef CMIO_DP_HardVirtual_DeviceUID_From_GUID(uint64_t guid);
// A constant string; the device uses it without a retain, and callers must not release it.
extern CFStringRef CMIO_DP_HardVirtual_DeviceManufacturer;

// Device-plug-in framework: the device base. It answers the standard device properties from virtual getters
// and keeps the stream lists, the state mutex, the alive and running flags, hog mode and the device master.
#pragma once

#include <CoreMediaIO/CMIODPObject.h>

#include <sys/types.h>

#include <vector>

namespace CMIO::DP {

class Stream;

// Streams are held as plain pointers, split into an input and an output list, so the lists do not
// control how long a stream lives. Concrete devices supply the start and stop calls and override
// the getters whose defaults are null or 0.
class Device : public Object {
public:
  Device(CMIOObjectID objectID, PlugIn& plugIn);
  ~Device() override;

  // Stream entry points lock this mutex directly, while property entry points look a mutex up by
  // object id. The two kinds of call exclude each other when this same mutex is the one registered
  // for the device's id.
  CAMutex& GetStateMutex() { return mStateMutex; }
  CAMutex* GetObjectStateMutex() override { return &mStateMutex; }

  bool HasProperty(const CMIOObjectPropertyAddress& address) const override;
  bool IsPropertySettable(const CMIOObjectPropertyAddress& address) const override;
  UInt32 GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData) const override;
  void GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                       const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const override;
  void SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                       const void* qualifierData, UInt32 dataSize, const void* data) override;

  virtual bool IsAlive() const { return mIsAlive; }
  virtual void SetIsAlive(bool isAlive) { mIsAlive = isAlive; }
  // Copies are retained for the caller (null stays null).
  virtual CFStringRef CopyDeviceName() const { return nullptr; }
  virtual CFStringRef CopyDeviceManufacturerName() const { return nullptr; }
  virtual CFStringRef CopyDeviceUID() const { return nullptr; }
  virtual CFStringRef CopyModelUID() const { return nullptr; }
  virtual UInt32 GetTransportType() const { return 0; }
  // Falls back to this object's own running flag, so a device that can run in another process
  // needs an override.
  virtual bool IsDeviceRunningSomewhere() const { return IsRunning(); }

  virtual bool HogModeIsOwnedBySelf() const;
  virtual bool HogModeIsOwnedBySelfOrIsFree() const;
  // Stores the pid without telling listeners, unlike SetDeviceMasterProperty.
  virtual void SetDeviceMaster(pid_t masterPID) { mDeviceMaster = masterPID; }
  virtual pid_t GetDeviceMaster() const { return mDeviceMaster; }
  virtual bool DeviceMasterIsOwnedBySelf() const;
  virtual bool DeviceMasterIsOwnedBySelfOrIsFree() const;
  virtual bool GetExcludeNonDALAccess() const { return mExcludeNonDALAccess; }
  virtual void SetExcludeNonDALAccess(bool exclude) { mExcludeNonDALAccess = exclude; }
  // Called before the discontinuity property stores its new value, so an override that throws
  // leaves the old value in place.
  virtual void SetForceDiscontinuity(Boolean) {}

  // The plug-in's suspend and resume entry points do not take the state mutex, so an override that
  // touches guarded state must lock it itself.
  virtual void Suspend() {}
  virtual void Resume() {}
  // Entered with the state mutex held when the call comes through the plug-in interface.
  virtual void StartStream(CMIOStreamID streamID) = 0;
  virtual void StopStream(CMIOStreamID streamID) = 0;
  virtual void StopAllStreams() = 0;
  // Both refuse: the device has no AV/C or RS-422 transport.
  virtual void ProcessAVCCommand(void*) { throw CAException(kCMIOHardwareIllegalOperationError); }
  virtual void ProcessRS422Command(void*) { throw CAException(kCMIOHardwareIllegalOperationError); }

  bool IsRunning() const { return mIsRunning; }
  void SetIsRunning(bool running) { mIsRunning = running; }
  // The device-master property's value, announced to listeners when it changes.
  void SetDeviceMasterProperty(pid_t masterPID);

  void AddStream(Stream& stream);
  void RemoveStream(Stream& stream);
  UInt32 GetNumberStreams(bool isInput) const;
  Stream* GetStreamByIndex(bool isInput, UInt32 index) const;
  Stream* GetStreamByID(CMIOStreamID streamID) const;

protected:
  bool mExcludeNonDALAccess = false;

private:
  CAMutex mStateMutex{"device state"};
  std::vector<Stream*> mInputStreams;
  std::vector<Stream*> mOutputStreams;
  bool mIsAlive = true;
  bool mIsRunning = false;
  // No process has pid -1, so both owners start out matching nobody.
  pid_t mHogModeOwner = -1;
  pid_t mDeviceMaster = -1;
};

}  // namespace CMIO::DP

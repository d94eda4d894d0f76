/*
 * Creates the plug-in, keeps its device list in step with the simulated hardware and answers its
 * object properties. The factory makes a PlugIn; InitializeWithObjectID then starts the hardware
 * and runs UpdateDeviceStates, which sends vanished devices to DeviceRemoved and new ones to
 * DeviceArrived. The object state mutex is held through these steps and let go just around the
 * calls that publish a device or report its death. Teardown stops the hardware before it deals
 * with the devices.
 */
#include "PlugIn.h"

#include "CameraInput.h"
#include "Device.h"
#include "Trace.h"

#include <CoreX/CoreMachDebugLog.h>

#include <vector>

CFStringRef CMIO_DP_HardVirtual_PlugIn_kCMIOObjectPropertyName =
    CFSTR("com.q-u-o-r-v-e-l.Lumivex.CMIO.CMIOObjectPropertyName");

void CMIO_DP_ModuleInitFunc() {
  CoreMachDebugLogSetUseLogger(1);
  CoreMachDebugLog("__CONFIG_CMIO_CLASSNAME__ CMIO_DP_ModuleInitFunc\n");
}

void CMIO_DP_ModuleTermFunc() { CoreMachDebugLog("__CONFIG_CMIO_CLASSNAME__ CMIO_DP_ModuleTermFunc\n"); }

namespace {
// Ties the two module functions to the life of the loaded binary: the constructor runs with its
// static initializers, the destructor when it is unloaded or the process exits.
struct ModuleHooks {
  ModuleHooks() { CMIO_DP_ModuleInitFunc(); }
  ~ModuleHooks() { CMIO_DP_ModuleTermFunc(); }
} gModuleHooks;

// Keeps the refusal message to one per process, however often the factory is asked.
bool gWarnedSandboxed = false;
}  // namespace

// Answers null for a refused process, a wrong type or a failed construction. Callers come in
// through a C interface, so the catch-all keeps exceptions from crossing it.
extern "C" __attribute__((visibility("default"))) void* CMIO_PlugInFactory(CFAllocatorRef, CFUUIDRef requestedTypeUUID) {
  using namespace CMIO::DP::HardVirtual;
  if (!CameraInput_Lumivex::CanBeLoadedIntoSandboxedProcess()) {
    if (!gWarnedSandboxed) {
      gWarnedSandboxed = true;
      CoreMachDebugLog("__CONFIG_CMIO_CLASSNAME__ not loaded into sandboxed process.\n");
    }
    return nullptr;
  }
  Trace("CMIO::DP::HardVirtual::CMIO_PlugInFactory:***************** BUILT %s %s ****************\n", __DATE__,
        __TIME__);
  // The null test has to come first, because CFEqual does not accept null.
  if (!requestedTypeUUID || !CFEqual(requestedTypeUUID, kCMIOHardwarePlugInTypeID)) return nullptr;
  try {
    HardwareVirtual::Launch();
    auto* plugIn = new PlugIn(requestedTypeUUID);
    // This reference goes to the factory's caller along with the interface.
    plugIn->Retain();
    return plugIn->GetInterface();
  } catch (...) {
    return nullptr;
  }
}

namespace CMIO::DP::HardVirtual {

PlugIn::PlugIn(CFUUIDRef requestedTypeUUID) : CMIO::DP::PlugIn(requestedTypeUUID), mHardware(*this) {
  Trace("CMIO::DP::HardVirtual::PlugIn::PlugIn\n");
}

PlugIn::~PlugIn() {
  Trace("CMIO::DP::HardVirtual::PlugIn::~PlugIn\n");
  // Covers a plug-in that is destroyed without Teardown; after a Teardown this is the second call.
  mHardware.ShutDown();
}

void PlugIn::InitializeWithObjectID(CMIOObjectID objectID) {
  Trace("CMIO::DP::HardVirtual::PlugIn::InitializeWithObjectID\n");
  CAMutex::Locker lock(*GetObjectStateMutex());
  CMIO::DP::PlugIn::InitializeWithObjectID(objectID);
  Object::SetObjectStateMutexForID(objectID, GetObjectStateMutex());
  // The hardware has to be running before UpdateDeviceStates asks it for its devices.
  mHardware.StartUp();
  UpdateDeviceStates();
}

// Compares by GUID, removals first. With devices 1 and 2 held and 2 and 3 reported, 1 is removed,
// 2 is left alone and 3 arrives.
void PlugIn::UpdateDeviceStates() {
  Trace("CMIO::DP::HardVirtual::PlugIn::UpdateDeviceStates\n");
  AutobotUnboundedArray<DPA::HardVirtual::DeviceState> states;
  mHardware.HardwareGetDeviceStates(states);
  // Collected before anything is removed, because DeviceRemoved shortens the list that the loop
  // walks by index.
  std::vector<Device*> gone;
  for (UInt32 i = 0; i < GetNumberDevices(); ++i) {
    auto* device = static_cast<Device*>(GetDeviceByIndex(i));
    bool listed = false;
    for (uint32_t s = 0; s < states.mArrayCount; ++s) listed = listed || states[s].mGUID == device->GetGUID();
    if (!listed) gone.push_back(device);
  }
  for (Device* device : gone) DeviceRemoved(*device);
  for (uint32_t s = 0; s < states.mArrayCount; ++s) {
    try {
      // The exception is the normal sign of a new device here, not an error.
      GetDeviceByGUID(states[s].mGUID);
    } catch (const CAException&) {
      DeviceArrived(states[s].mGUID, states[s].mRegistryPath);
    }
  }
  std::free(states.mArray);
}

// Failures stay inside this method. A device that could not be added is absent from the list, so
// the next UpdateDeviceStates tries its GUID again.
void PlugIn::DeviceArrived(uint64_t guid, const char* registryPath) {
  Trace("CMIO::DP::HardVirtual::PlugIn::DeviceArrived(%08llx,%s)\n", (unsigned long long)guid, registryPath);
  CMIOObjectID deviceID = 0;
  if (CMIOObjectCreate(GetInterface(), kCMIOObjectSystemObject, kCMIODeviceClassID, &deviceID) != noErr) return;
  Device* device = nullptr;
  try {
    device = new Device(*this, deviceID, mHardware, guid, registryPath);
    device->Initialize();
    // Saved settings are restored before the device is added and published, so clients do not
    // first see the defaults.
    if (DALA::System::IsMaster())
      DeviceSettings::RestoreFromPrefs(*device, DeviceSettings::sStandardControlsToSave, 0);
    Object::SetObjectStateMutexForID(deviceID, device->GetObjectStateMutex());
    AddDevice(*device);
    OSStatus status;
    {
      // Publishing can bring listeners back into the plug-in, which need this mutex. The status is
      // carried out of the block so that the throw happens with the mutex held again.
      CAMutex::Unlocker unlocker(*GetObjectStateMutex());
      status = CMIOObjectsPublishedAndDied(GetInterface(), kCMIOObjectSystemObject, 1, &deviceID, 0, nullptr);
    }
    ThrowIfError(status);
  } catch (...) {
    // Null when the constructor itself threw; then there is no device to take back.
    if (device) {
      RemoveDevice(*device);
      Object::SetObjectStateMutexForID(deviceID, nullptr);
      delete device;
    }
  }
}

void PlugIn::DeviceRemoved(Device& device) {
  Trace("CMIO::DP::HardVirtual::PlugIn::DeviceRemoved\n");
  device.Unplug();
  if (DALA::System::IsMaster()) DeviceSettings::SaveToPrefs(device, DeviceSettings::sStandardControlsToSave, 0);
  // Copied now because it is needed by the death notice and again after the device has left the
  // list.
  const CMIOObjectID deviceID = device.GetObjectID();
  {
    // The death is reported while the device still exists, with the mutex free for listeners that
    // call back.
    CAMutex::Unlocker unlocker(*GetObjectStateMutex());
    CMIOObjectsPublishedAndDied(GetInterface(), kCMIOObjectSystemObject, 0, nullptr, 1, &deviceID);
  }
  RemoveDevice(device);
  device.Teardown();
  Object::SetObjectStateMutexForID(deviceID, nullptr);
  delete &device;
}

void PlugIn::Teardown() {
  Trace("CMIO::DP::HardVirtual::PlugIn::Teardown\n");
  CAMutex::Locker lock(*GetObjectStateMutex());
  mHardware.ShutDown();
  // A process that is starting or exiting and is not the master skips the removal, so no deaths
  // are published and no settings saved. Otherwise the first device is removed until the list is
  // empty.
  if (DALA::System::IsInitingOrExiting() && !DALA::System::IsMaster()) {
    for (UInt32 i = 0; i < GetNumberDevices(); ++i) {
      auto* device = static_cast<Device*>(GetDeviceByIndex(i));
      device->Unplug();
      device->Finalize();
    }
  } else {
    while (GetNumberDevices() > 0) DeviceRemoved(*static_cast<Device*>(GetDeviceByIndex(0)));
  }
  CMIO::DP::PlugIn::Teardown();
}

Device& PlugIn::GetDeviceByGUID(uint64_t guid) const {
  for (UInt32 i = 0; i < GetNumberDevices(); ++i) {
    auto* device = static_cast<Device*>(GetDeviceByIndex(i));
    // An empty slot gives the same error as an unknown GUID.
    ThrowIfNot(device != nullptr, kCMIOHardwareBadDeviceError);
    if (device->GetGUID() == guid) return *device;
  }
  throw CAException(kCMIOHardwareBadDeviceError);
}

bool PlugIn::HasProperty(const CMIOObjectPropertyAddress& address) const {
  const bool answer = address.mSelector == kCMIOObjectPropertyName || CMIO::DP::PlugIn::HasProperty(address);
  Trace("CMIO::DP::HardVirtual::%d = PlugIn::HasProperty(%s)\n", int(answer),
        CMIOObjectPropertyNameFromSelector(address.mSelector));
  return answer;
}

bool PlugIn::IsPropertySettable(const CMIOObjectPropertyAddress& address) const {
  const bool answer =
      address.mSelector == kCMIOObjectPropertyName ? false : CMIO::DP::PlugIn::IsPropertySettable(address);
  Trace("CMIO::DP::HardVirtual::%d = PlugIn::IsPropertySettable(%s)\n", int(answer),
        CMIOObjectPropertyNameFromSelector(address.mSelector));
  return answer;
}

UInt32 PlugIn::GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                                   const void* qualifierData) const {
  if (address.mSelector == kCMIOObjectPropertyName) return sizeof(CFStringRef);
  return CMIO::DP::PlugIn::GetPropertyDataSize(address, qualifierDataSize, qualifierData);
}

void PlugIn::GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const {
  if (address.mSelector == kCMIOObjectPropertyName) {
    ThrowIfNot(data && dataSize == GetPropertyDataSize(address, qualifierDataSize, qualifierData),
               kCMIOHardwareBadPropertySizeError);
    // The retain gives the caller a reference of its own, so releasing the answer does not touch
    // the one held by the global.
    auto name = static_cast<CFStringRef>(CFRetain(CMIO_DP_HardVirtual_PlugIn_kCMIOObjectPropertyName));
    return WritePropertyValue(dataSize, dataUsed, data, name);
  }
  CMIO::DP::PlugIn::GetPropertyData(address, qualifierDataSize, qualifierData, dataSize, dataUsed, data);
}

void PlugIn::SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData, UInt32 dataSize, const void* data) {
  Trace("CMIO::DP::HardVirtual::PlugIn::SetPropertyData\n");
  CMIO::DP::PlugIn::SetPropertyData(address, qualifierDataSize, qualifierData, dataSize, data);
}

}  // namespace CMIO::DP::HardVirtual

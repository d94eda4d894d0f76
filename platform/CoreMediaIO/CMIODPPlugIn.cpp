/*
 * Puts a C function table in front of the C++ plug-in, so that a host can drive the plug-in, its
 * devices and its streams by id. An entry point that takes an id recovers the plug-in from the
 * interface reference, resolves the id to an object of the expected kind and calls a virtual
 * method on it. Property calls lock the mutex registered for the object's id; start, stop and
 * buffer-queue calls lock the device's mutex directly; suspend, resume, show and deck calls take
 * no lock here. The plug-in itself answers the owned-objects property from its device list.
 */
#include "CMIODPPlugIn.h"

#include "CMIODPDevice.h"
#include "CMIODPStream.h"

#include <algorithm>
#include <optional>

namespace CMIO::DP {

namespace {

// A C caller cannot handle a C++ exception, so none may leave an entry point. A CAException keeps
// its own code, and anything else thrown becomes the unspecified error.
template <class Call>
OSStatus Guarded(Call&& call) {
  try {
    call();
    return kCMIOHardwareNoError;
  } catch (const CAException& exception) {
    return exception.GetError();
  } catch (...) {
    return kCMIOHardwareUnspecifiedError;
  }
}

// The object with that id, or the plug-in itself for its own id; '!obj' when none.
Object& Addressed(CMIOHardwarePlugInRef self, CMIOObjectID objectID) {
  PlugIn* plugIn = PlugIn::FromInterface(self);
  ThrowIfNot(plugIn != nullptr, kCMIOHardwareBadObjectError);
  // Tested before the registry because a plug-in whose id is still unknown has no entry there.
  if (objectID == plugIn->GetObjectID()) return *plugIn;
  Object* object = Object::GetObjectByID(objectID);
  // The registry is shared by the whole process, so an object that belongs to another plug-in is
  // refused too.
  ThrowIfNot(object != nullptr && &object->GetPlugIn() == plugIn, kCMIOHardwareBadObjectError);
  return *object;
}

Device& AddressedDevice(CMIOHardwarePlugInRef self, CMIODeviceID deviceID) {
  // A registered id of the wrong kind, such as a stream's, fails the cast and gives the bad-device
  // error rather than bad-object.
  auto* device = dynamic_cast<Device*>(&Addressed(self, deviceID));
  ThrowIfNot(device != nullptr, kCMIOHardwareBadDeviceError);
  return *device;
}

Stream& AddressedStream(CMIOHardwarePlugInRef self, CMIOStreamID streamID) {
  auto* stream = dynamic_cast<Stream*>(&Addressed(self, streamID));
  ThrowIfNot(stream != nullptr, kCMIOHardwareBadStreamError);
  return *stream;
}

// Holds the object's registered state mutex, when it has one, for the length of a call.
struct ObjectLocker {
  // Consults the registry and not GetObjectStateMutex, so an object whose mutex was not registered
  // runs its call unlocked.
  explicit ObjectLocker(Object& object) {
    if (CAMutex* mutex = Object::GetObjectStateMutexByID(object.GetObjectID())) mLocker.emplace(*mutex);
  }
  // Optional because a Locker needs a mutex to be built; it stays empty for an object without one.
  std::optional<CAMutex::Locker> mLocker;
};

// A reference that does not carry this interface table yields 0 and changes no count.
ULONG AddRef(void* self) {
  PlugIn* plugIn = PlugIn::FromInterface(self);
  return plugIn ? plugIn->Retain() : 0;
}
ULONG Release(void* self) {
  PlugIn* plugIn = PlugIn::FromInterface(self);
  return plugIn ? plugIn->Release() : 0;
}
OSStatus Initialize(CMIOHardwarePlugInRef self) {
  return Guarded([&] { PlugIn::FromInterface(self)->Initialize(); });
}
OSStatus InitializeWithObjectID(CMIOHardwarePlugInRef self, CMIOObjectID objectID) {
  return Guarded([&] { PlugIn::FromInterface(self)->InitializeWithObjectID(objectID); });
}
OSStatus Teardown(CMIOHardwarePlugInRef self) {
  return Guarded([&] { PlugIn::FromInterface(self)->Teardown(); });
}
// The interface gives this call no status to return, so the one from Guarded is dropped.
void ObjectShow(CMIOHardwarePlugInRef self, CMIOObjectID objectID) {
  Guarded([&] { Addressed(self, objectID).Show(); });
}
Boolean ObjectHasProperty(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                          const CMIOObjectPropertyAddress* address) {
  // Stays false on any failure, so a bad id or a null address reads as an absent property.
  bool answer = false;
  Guarded([&] {
    ThrowIfNot(address != nullptr, kCMIOHardwareIllegalOperationError);
    Object& object = Addressed(self, objectID);
    ObjectLocker lock(object);
    answer = object.HasProperty(*address);
  });
  return answer;
}
OSStatus ObjectIsPropertySettable(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                                  const CMIOObjectPropertyAddress* address, Boolean* isSettable) {
  return Guarded([&] {
    ThrowIfNot(address && isSettable, kCMIOHardwareIllegalOperationError);
    Object& object = Addressed(self, objectID);
    ObjectLocker lock(object);
    // Checked first so that an unsupported selector gives the unknown-property error, whatever the
    // object's own method would do with it. The check and the call share one lock when the object
    // has one.
    ThrowIfNot(object.HasProperty(*address), kCMIOHardwareUnknownPropertyError);
    *isSettable = object.IsPropertySettable(*address);
  });
}
OSStatus ObjectGetPropertyDataSize(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                                   const CMIOObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                   const void* qualifierData, UInt32* dataSize) {
  return Guarded([&] {
    ThrowIfNot(address && dataSize, kCMIOHardwareIllegalOperationError);
    Object& object = Addressed(self, objectID);
    ObjectLocker lock(object);
    ThrowIfNot(object.HasProperty(*address), kCMIOHardwareUnknownPropertyError);
    *dataSize = object.GetPropertyDataSize(*address, qualifierDataSize, qualifierData);
  });
}
OSStatus ObjectGetPropertyData(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                               const CMIOObjectPropertyAddress* address, UInt32 qualifierDataSize,
                               const void* qualifierData, UInt32 dataSize, UInt32* dataUsed, void* data) {
  return Guarded([&] {
    ThrowIfNot(address && dataUsed, kCMIOHardwareIllegalOperationError);
    Object& object = Addressed(self, objectID);
    ObjectLocker lock(object);
    ThrowIfNot(object.HasProperty(*address), kCMIOHardwareUnknownPropertyError);
    *dataUsed = 0;
    // The count was zeroed above, so a getter that throws before writing it leaves the caller with
    // 0 bytes used.
    object.GetPropertyData(*address, qualifierDataSize, qualifierData, dataSize, *dataUsed, data);
  });
}
OSStatus ObjectSetPropertyData(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                               const CMIOObjectPropertyAddress* address, UInt32 qualifierDataSize,
                               const void* qualifierData, UInt32 dataSize, const void* data) {
  return Guarded([&] {
    ThrowIfNot(address != nullptr, kCMIOHardwareIllegalOperationError);
    Object& object = Addressed(self, objectID);
    ObjectLocker lock(object);
    ThrowIfNot(object.HasProperty(*address), kCMIOHardwareUnknownPropertyError);
    object.SetPropertyData(*address, qualifierDataSize, qualifierData, dataSize, data);
  });
}
OSStatus DeviceSuspend(CMIOHardwarePlugInRef self, CMIODeviceID deviceID) {
  return Guarded([&] { AddressedDevice(self, deviceID).Suspend(); });
}
OSStatus DeviceResume(CMIOHardwarePlugInRef self, CMIODeviceID deviceID) {
  return Guarded([&] { AddressedDevice(self, deviceID).Resume(); });
}
OSStatus DeviceStartStream(CMIOHardwarePlugInRef self, CMIODeviceID deviceID, CMIOStreamID streamID) {
  return Guarded([&] {
    Device& device = AddressedDevice(self, deviceID);
    // Locks the device's own mutex without going through the registry, so the call is serialized
    // even if no mutex was registered for the id.
    CAMutex::Locker lock(device.GetStateMutex());
    device.StartStream(streamID);
  });
}
OSStatus DeviceStopStream(CMIOHardwarePlugInRef self, CMIODeviceID deviceID, CMIOStreamID streamID) {
  return Guarded([&] {
    Device& device = AddressedDevice(self, deviceID);
    CAMutex::Locker lock(device.GetStateMutex());
    device.StopStream(streamID);
  });
}
OSStatus StreamCopyBufferQueue(CMIOHardwarePlugInRef self, CMIOStreamID streamID,
                               CMIODeviceStreamQueueAlteredProc proc, void* refCon, CMSimpleQueueRef* queue) {
  return Guarded([&] {
    ThrowIfNot(queue != nullptr, kCMIOHardwareIllegalOperationError);
    Stream& stream = AddressedStream(self, streamID);
    // The stream is guarded by its device's mutex, which keeps this call apart from start and stop
    // on the same device.
    CAMutex::Locker lock(stream.GetOwningDevice().GetStateMutex());
    *queue = stream.CopyBufferQueue(proc, refCon);
  });
}
// Deck calls reach the stream with no mutex held, so a stream whose deck methods touch guarded
// state must lock it itself.
OSStatus StreamDeckPlay(CMIOHardwarePlugInRef self, CMIOStreamID streamID) {
  return Guarded([&] { AddressedStream(self, streamID).DeckPlay(); });
}
OSStatus StreamDeckStop(CMIOHardwarePlugInRef self, CMIOStreamID streamID) {
  return Guarded([&] { AddressedStream(self, streamID).DeckStop(); });
}
OSStatus StreamDeckJog(CMIOHardwarePlugInRef self, CMIOStreamID streamID, SInt32 speed) {
  return Guarded([&] { AddressedStream(self, streamID).DeckJog(speed); });
}
OSStatus StreamDeckCueTo(CMIOHardwarePlugInRef self, CMIOStreamID streamID, Float64 frame, Boolean playOnCue) {
  return Guarded([&] { AddressedStream(self, streamID).DeckCueTo(frame, playOnCue); });
}

// The slots are filled by position, so their order must match CMIOHardwarePlugInInterface. One
// table serves all plug-ins built on this class, and its address is also how FromInterface
// recognises a reference.
CMIOHardwarePlugInInterface gInterface = {
    nullptr,       AddRef,          Release,        Initialize,     InitializeWithObjectID, Teardown,
    ObjectShow,    ObjectHasProperty, ObjectIsPropertySettable, ObjectGetPropertyDataSize, ObjectGetPropertyData,
    ObjectSetPropertyData, DeviceSuspend, DeviceResume, DeviceStartStream, DeviceStopStream, StreamCopyBufferQueue,
    StreamDeckPlay, StreamDeckStop, StreamDeckJog, StreamDeckCueTo,
};

}  // namespace

// The plug-in acts as its own owning plug-in; passing *this so early works because Object just
// binds the reference. With an unknown id it stays out of the registry until it is given one.
PlugIn::PlugIn(CFUUIDRef factoryUUID)
    : Object(kCMIOObjectUnknown, kCMIOPlugInClassID, *this),
      mInterfaceRecord{&gInterface, this},
      mFactoryUUID(factoryUUID ? static_cast<CFUUIDRef>(CFRetain(factoryUUID)) : nullptr) {}

PlugIn::~PlugIn() {
  // CFRelease does not accept null, and no UUID is held when the constructor was given none.
  if (mFactoryUUID) CFRelease(mFactoryUUID);
}

PlugIn* PlugIn::FromInterface(void* self) {
  if (!self) return nullptr;
  // The reference is the address of the record's first field, which is also the address of the
  // record, so it can be cast back. The comparison then turns down a record that carries a
  // different table.
  auto* record = static_cast<InterfaceRecord*>(self);
  return record->mInterface == &gInterface ? record->mPlugIn : nullptr;
}

void PlugIn::Initialize() { InitializeWithObjectID(kCMIOObjectUnknown); }

// Registers the plug-in under the id, or takes it out of the registry when the id is unknown.
// SetObjectID drops the mutex registered under the earlier id, so registration of the mutex has to
// follow this call.
void PlugIn::InitializeWithObjectID(CMIOObjectID objectID) { SetObjectID(objectID); }

void PlugIn::Teardown() {}

bool PlugIn::HasProperty(const CMIOObjectPropertyAddress& address) const {
  return address.mSelector == kCMIOObjectPropertyOwnedObjects || Object::HasProperty(address);
}

bool PlugIn::IsPropertySettable(const CMIOObjectPropertyAddress& address) const {
  if (address.mSelector == kCMIOObjectPropertyOwnedObjects) return false;
  return Object::IsPropertySettable(address);
}

UInt32 PlugIn::GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                                   const void* qualifierData) const {
  // Three devices give 12 bytes, as an object id is a 32-bit number.
  if (address.mSelector == kCMIOObjectPropertyOwnedObjects) return UInt32(mDevices.size() * sizeof(CMIOObjectID));
  return Object::GetPropertyDataSize(address, qualifierDataSize, qualifierData);
}

void PlugIn::GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const {
  if (address.mSelector == kCMIOObjectPropertyOwnedObjects) {
    // A short buffer gets as many whole ids as fit: with three devices and 10 bytes, 10 / 4 gives
    // two ids and dataUsed becomes 8.
    const UInt32 count = std::min<UInt32>(UInt32(mDevices.size()), dataSize / sizeof(CMIOObjectID));
    // Null data is accepted when there is nothing to write.
    ThrowIfNot(count == 0 || data != nullptr, kCMIOHardwareBadPropertySizeError);
    auto* ids = static_cast<CMIOObjectID*>(data);
    for (UInt32 i = 0; i < count; ++i) ids[i] = mDevices[i]->GetObjectID();
    dataUsed = count * sizeof(CMIOObjectID);
    return;
  }
  Object::GetPropertyData(address, qualifierDataSize, qualifierData, dataSize, dataUsed, data);
}

// The count starts at 0, so the first Retain returns 1 and the matching Release deletes the
// plug-in.
UInt32 PlugIn::Retain() { return ++mRefCount; }

UInt32 PlugIn::Release() {
  // Kept in a local because the member no longer exists once the object has been deleted.
  const UInt32 count = --mRefCount;
  if (count == 0) delete this;
  return count;
}

Device* PlugIn::GetDeviceByIndex(UInt32 index) const { return index < mDevices.size() ? mDevices[index] : nullptr; }

Device* PlugIn::GetDeviceByObjectID(CMIOObjectID objectID) const {
  for (Device* device : mDevices)
    if (device->GetObjectID() == objectID) return device;
  return nullptr;
}

// Adding a listed device again does nothing, which keeps repeats out of the owned-objects
// property. The plug-in's destructor does not delete the devices, so their lifetime is managed
// elsewhere.
void PlugIn::AddDevice(Device& device) {
  if (std::find(mDevices.begin(), mDevices.end(), &device) == mDevices.end()) mDevices.push_back(&device);
}

void PlugIn::RemoveDevice(Device& device) {
  mDevices.erase(std::remove(mDevices.begin(), mDevices.end(), &device), mDevices.end());
}

}  // namespace CMIO::DP

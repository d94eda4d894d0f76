/*
 * Answers property queries and changes for a device and keeps the lists of its input and output
 * streams. Each property call switches on the selector: the device handles its own set, and the
 * rest goes on to Object. Errors leave as CAException through ThrowIfNot. Two properties name a
 * process, the hog mode owner and the device master, with -1 for nobody; the setters compare them
 * with the current process before they change anything.
 */
#include "CMIODPDevice.h"

#include "CMIODPStream.h"

#include <unistd.h>

#include <algorithm>

namespace CMIO::DP {

namespace {

// The one list of selectors this class answers itself, consulted for presence, settability, size
// and refusal of writes. A selector added here also needs a case in GetPropertyData, or the read
// goes to Object; it needs one in GetPropertyDataSize as well unless its value is a UInt32.
bool AnsweredByDevice(CMIOObjectPropertySelector selector) {
  switch (selector) {
    case kCMIOObjectPropertyName:
    case kCMIOObjectPropertyManufacturer:
    case kCMIODevicePropertyDeviceUID:
    case kCMIODevicePropertyModelUID:
    case kCMIODevicePropertyTransportType:
    case kCMIODevicePropertyDeviceIsAlive:
    case kCMIODevicePropertyDeviceIsRunning:
    case kCMIODevicePropertyDeviceIsRunningSomewhere:
    case kCMIODevicePropertyHogMode:
    case kCMIODevicePropertyStreams:
    case kCMIODevicePropertyExcludeNonDALAccess:
    case kCMIODevicePropertyDeviceMaster:
      return true;
    default:
      return false;
  }
}

// Takes over the caller's reference to the string. After a successful write it belongs to whoever
// reads the property; when the write throws, it is released here so that it does not leak, and the
// exception travels on.
void WriteString(UInt32 dataSize, UInt32& dataUsed, void* data, CFStringRef copied) {
  try {
    WritePropertyValue(dataSize, dataUsed, data, copied);
  } catch (...) {
    if (copied) CFRelease(copied);
    throw;
  }
}

}  // namespace

Device::Device(CMIOObjectID objectID, PlugIn& plugIn) : Object(objectID, kCMIODeviceClassID, plugIn) {}

Device::~Device() = default;

bool Device::HasProperty(const CMIOObjectPropertyAddress& address) const {
  return AnsweredByDevice(address.mSelector) || Object::HasProperty(address);
}

bool Device::IsPropertySettable(const CMIOObjectPropertyAddress& address) const {
  switch (address.mSelector) {
    case kCMIODevicePropertyHogMode:
    case kCMIODevicePropertyExcludeNonDALAccess:
    case kCMIODevicePropertyDeviceMaster:
      return true;
    default:
      // The device's other properties are read-only, and Object is not asked about them.
      return AnsweredByDevice(address.mSelector) ? false : Object::IsPropertySettable(address);
  }
}

UInt32 Device::GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                                   const void* qualifierData) const {
  switch (address.mSelector) {
    case kCMIOObjectPropertyName:
    case kCMIOObjectPropertyManufacturer:
    case kCMIODevicePropertyDeviceUID:
    case kCMIODevicePropertyModelUID:
      return sizeof(CFStringRef);
    case kCMIODevicePropertyHogMode:
    case kCMIODevicePropertyDeviceMaster:
      return sizeof(pid_t);
    case kCMIODevicePropertyStreams:
      // One input and two output streams give 3 * 4 = 12 bytes. The figure holds only until a
      // stream is added or removed.
      return UInt32((mInputStreams.size() + mOutputStreams.size()) * sizeof(CMIOObjectID));
    default:
      // What remains of the device's own properties is numbers and flags, each handed out as a
      // UInt32.
      return AnsweredByDevice(address.mSelector) ? sizeof(UInt32)
                                                 : Object::GetPropertyDataSize(address, qualifierDataSize,
                                                                               qualifierData);
  }
}

void Device::GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const {
  switch (address.mSelector) {
    case kCMIOObjectPropertyName:
      // Checked before the copy is made, so a buffer that is too small leaves no string to
      // release. The other string properties do the same.
      ThrowIfNot(dataSize >= sizeof(CFStringRef), kCMIOHardwareBadPropertySizeError);
      return WriteString(dataSize, dataUsed, data, CopyDeviceName());
    case kCMIOObjectPropertyManufacturer:
      ThrowIfNot(dataSize >= sizeof(CFStringRef), kCMIOHardwareBadPropertySizeError);
      return WriteString(dataSize, dataUsed, data, CopyDeviceManufacturerName());
    case kCMIODevicePropertyDeviceUID:
      ThrowIfNot(dataSize >= sizeof(CFStringRef), kCMIOHardwareBadPropertySizeError);
      return WriteString(dataSize, dataUsed, data, CopyDeviceUID());
    case kCMIODevicePropertyModelUID:
      ThrowIfNot(dataSize >= sizeof(CFStringRef), kCMIOHardwareBadPropertySizeError);
      return WriteString(dataSize, dataUsed, data, CopyModelUID());
    case kCMIODevicePropertyTransportType:
      return WritePropertyValue(dataSize, dataUsed, data, UInt32(GetTransportType()));
    case kCMIODevicePropertyDeviceIsAlive:
      // Widened from a truth value so that the bytes written match the size reported by
      // GetPropertyDataSize.
      return WritePropertyValue(dataSize, dataUsed, data, UInt32(IsAlive()));
    case kCMIODevicePropertyDeviceIsRunning:
      return WritePropertyValue(dataSize, dataUsed, data, UInt32(IsRunning()));
    case kCMIODevicePropertyDeviceIsRunningSomewhere:
      return WritePropertyValue(dataSize, dataUsed, data, UInt32(IsDeviceRunningSomewhere()));
    case kCMIODevicePropertyExcludeNonDALAccess:
      return WritePropertyValue(dataSize, dataUsed, data, UInt32(GetExcludeNonDALAccess()));
    case kCMIODevicePropertyHogMode:
      return WritePropertyValue(dataSize, dataUsed, data, mHogModeOwner);
    case kCMIODevicePropertyDeviceMaster:
      return WritePropertyValue(dataSize, dataUsed, data, GetDeviceMaster());
    case kCMIODevicePropertyStreams: {
      std::vector<CMIOObjectID> ids;
      // Inputs come before outputs, each in the order they were added.
      for (Stream* stream : mInputStreams) ids.push_back(stream->GetObjectID());
      for (Stream* stream : mOutputStreams) ids.push_back(stream->GetObjectID());
      // A short buffer gets as many whole IDs as fit rather than an error: with three streams and
      // 10 bytes, 10 / 4 = 2 IDs are copied and dataUsed is 8.
      const size_t count = std::min<size_t>(ids.size(), dataSize / sizeof(CMIOObjectID));
      // A null buffer is accepted only when there is nothing to copy.
      ThrowIfNot(count == 0 || data != nullptr, kCMIOHardwareBadPropertySizeError);
      std::copy_n(ids.begin(), count, static_cast<CMIOObjectID*>(data));
      dataUsed = UInt32(count * sizeof(CMIOObjectID));
      return;
    }
    default:
      Object::GetPropertyData(address, qualifierDataSize, qualifierData, dataSize, dataUsed, data);
  }
}

void Device::SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData, UInt32 dataSize, const void* data) {
  switch (address.mSelector) {
    case kCMIODevicePropertyHogMode: {
      const pid_t owner = ReadPropertyValue<pid_t>(dataSize, data);
      // Only a free device or one held by this process may change hands. The new owner is taken as
      // given, so writing -1 gives the device up.
      ThrowIfNot(HogModeIsOwnedBySelfOrIsFree(), kCMIODevicePermissionsError);
      mHogModeOwner = owner;
      const auto changed = GlobalAddress(kCMIODevicePropertyHogMode);
      // Sent after the new owner is stored, so a listener that reads the property back sees the
      // new value. Unlike SetDeviceMasterProperty, this notifies even when the value is unchanged.
      PropertiesChanged(1, &changed);
      return;
    }
    case kCMIODevicePropertyExcludeNonDALAccess:
      // Guarded by hog mode: while another process holds the device, this setting cannot be
      // changed from here.
      ThrowIfNot(HogModeIsOwnedBySelfOrIsFree(), kCMIODevicePermissionsError);
      return SetExcludeNonDALAccess(ReadPropertyValue<UInt32>(dataSize, data) != 0);
    case kCMIODevicePropertyDeviceMaster:
      ThrowIfNot(DeviceMasterIsOwnedBySelfOrIsFree(), kCMIODevicePermissionsError);
      return SetDeviceMaster(ReadPropertyValue<pid_t>(dataSize, data));
    default:
      // Writes to the device's read-only properties stop here, so Object sees only selectors the
      // device does not answer.
      ThrowIfNot(!AnsweredByDevice(address.mSelector), kCMIOHardwareIllegalOperationError);
      Object::SetPropertyData(address, qualifierDataSize, qualifierData, dataSize, data);
  }
}

bool Device::HogModeIsOwnedBySelf() const { return mHogModeOwner == getpid(); }
// -1 stands for no owner. The plain variant above is false for a free device, this one is true.
bool Device::HogModeIsOwnedBySelfOrIsFree() const { return mHogModeOwner == -1 || mHogModeOwner == getpid(); }
bool Device::DeviceMasterIsOwnedBySelf() const { return GetDeviceMaster() == getpid(); }
bool Device::DeviceMasterIsOwnedBySelfOrIsFree() const {
  return GetDeviceMaster() == -1 || GetDeviceMaster() == getpid();
}

// Stores and announces the master without checking permission; for writes from outside,
// SetPropertyData does that before calling SetDeviceMaster.
void Device::SetDeviceMasterProperty(pid_t masterPID) {
  // Setting the same master again sends no notification.
  if (mDeviceMaster == masterPID) return;
  mDeviceMaster = masterPID;
  const auto changed = GlobalAddress(kCMIODevicePropertyDeviceMaster);
  PropertiesChanged(1, &changed);
}

// Keeps the stream's address without owning it, so the stream has to be removed before it is
// destroyed. Adding it twice has no effect.
void Device::AddStream(Stream& stream) {
  auto& list = stream.IsInput() ? mInputStreams : mOutputStreams;
  if (std::find(list.begin(), list.end(), &stream) == list.end()) list.push_back(&stream);
}

void Device::RemoveStream(Stream& stream) {
  // Searches both lists instead of asking the stream for its direction; a stream that was not
  // added changes nothing.
  for (auto* list : {&mInputStreams, &mOutputStreams})
    list->erase(std::remove(list->begin(), list->end(), &stream), list->end());
}

UInt32 Device::GetNumberStreams(bool isInput) const {
  return UInt32(isInput ? mInputStreams.size() : mOutputStreams.size());
}

// The index counts within one direction and shifts down when an earlier stream is removed. Past
// the end the result is null.
Stream* Device::GetStreamByIndex(bool isInput, UInt32 index) const {
  const auto& list = isInput ? mInputStreams : mOutputStreams;
  return index < list.size() ? list[index] : nullptr;
}

// Looks through inputs, then outputs, and returns null for an ID that belongs to neither.
Stream* Device::GetStreamByID(CMIOStreamID streamID) const {
  for (const auto* list : {&mInputStreams, &mOutputStreams})
    for (Stream* stream : *list)
      if (stream->GetObjectID() == streamID) return stream;
  return nullptr;
}

}  // namespace CMIO::DP

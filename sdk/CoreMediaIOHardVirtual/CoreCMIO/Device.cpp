/*
 * Presents the camera device to CoreMediaIO: it builds the streams and properties from what the
 * hardware object reports and keeps the device's running and alive flags in step with its streams.
 * Initialize registers with the hardware, then creates streams, then properties; Teardown releases
 * properties before streams, and the base class is initialized first and torn down last. Property
 * calls take the device's state mutex and leave the answer to the base class. Start and stop
 * requests go to the stream first, and the device flag and its notification follow.
 */
#include "Device.h"

#include "CameraInput.h"
#include "PlugIn.h"
#include "Stream.h"
#include "Trace.h"

#include <CoreMediaIO/CAHostTimeBase.h>

#include <cinttypes>
#include <cstdio>

CFStringRef CMIO_DP_HardVirtual_DeviceManufacturer = CFSTR("Lumivex");

// The width of 16 counts the 0x prefix and pads on the left with spaces: 0x1234 takes six
// characters, so ten spaces come before it. A GUID with 14 or more hex digits gets no padding.
// Clients identify the device by this string, so a change of format makes it a different device to
// them.
CFStringRef CMIO_DP_HardVirtual_DeviceUID_From_GUID(uint64_t guid) {
  char text[128];
  std::snprintf(text, sizeof text, "%#16" PRIx64 "-CMIO.%s", guid, "com.lumivex.cmio");
  CFStringRef uid = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  CMIO::DP::HardVirtual::Trace("CMIO_DP_HardVirtual_DeviceUID_From_GUID('%s')\n", text);
  return uid;
}

namespace CMIO::DP::HardVirtual {

namespace {
const char* NameOf(const CMIOObjectPropertyAddress& address) {
  return CMIOObjectPropertyNameFromSelector(address.mSelector);
}
}  // namespace

// The UID is created here and owned by the device, while the name and manufacturer are borrowed
// without a retain. The literal name stands in if the global one is still null at construction.
// The registry path is only traced.
Device::Device(PlugIn& plugIn, CMIODeviceID deviceID, HardwareVirtual& hardware, uint64_t guid,
               const char* registryPath)
    : CMIO::DP::Device(deviceID, plugIn),
      mHardware(hardware),
      mGUID(guid),
      mDeviceUID(CMIO_DP_HardVirtual_DeviceUID_From_GUID(guid)),
      mDeviceName(CMIO_DP_HardVirtual_DeviceName ? CMIO_DP_HardVirtual_DeviceName : CFSTR("Lumivex Mix Output")),
      mManufacturerName(CMIO_DP_HardVirtual_DeviceManufacturer) {
  Trace("CMIO::DP::HardVirtual::Device::Device registryPath:'%s'\n", registryPath ? registryPath : "");
  mExcludeNonDALAccess = mHardware.DeviceGetExcludeNonDALAccess(*this);
}

// Only the UID is released, since it is the only string this object created; releasing the
// borrowed ones would unbalance their counts.
Device::~Device() {
  Trace("CMIO::DP::HardVirtual::Device::~Device\n");
  if (mDeviceUID) CFRelease(mDeviceUID);
}

// A failure in any step after the base initialization undoes everything and rethrows, so the
// caller never gets a half-built device. The cleanup also works if no stream or property was made
// yet.
void Device::Initialize() {
  Trace("CMIO::DP::HardVirtual::Device::Initialize\n");
  CMIO::DP::Device::Initialize();
  // CreateProperties reaches UpdatePropertyStates, which locks this mutex again, so it has to
  // accept a second lock from the thread that holds it.
  CAMutex::Locker lock(GetStateMutex());
  try {
    mHardware.DeviceRegister(*this);
    CreateStreams('inpt');
    CreateProperties();
  } catch (...) {
    mHardware.DeviceUnRegister(*this);
    ReleaseProperties();
    // Announces the streams as dead, because CreateStreams may already have published them when a
    // later step failed.
    ReleaseStreams(true);
    CMIO::DP::Device::Teardown();
    throw;
  }
}

void Device::Teardown() {
  Trace("CMIO::DP::HardVirtual::Device::Teardown\n");
  mHardware.DeviceUnRegister(*this);
  ReleaseProperties();
  ReleaseStreams(false);
  CMIO::DP::Device::Teardown();
}

// Asks the hardware how many streams the direction has and creates that many, numbered from 1.
// They are published together at the end, once each is initialized, added to the device and tied
// to its mutex, so that clients can't find an unready stream.
void Device::CreateStreams(CMIOObjectPropertyScope direction) {
  AutobotUnboundedArray<uint32_t> counts;
  mHardware.DeviceGetStreamConfiguration(*this, direction, counts);
  // Only the first count is used, and an empty answer means no streams. It is copied out because
  // the array is freed on the next line.
  const uint32_t streams = counts.mArrayCount ? counts[0] : 0;
  std::free(counts.mArray);
  std::vector<CMIOObjectID> ids;
  for (uint32_t i = 0; i < streams; ++i) {
    CMIOObjectID streamID = 0;
    ThrowIfError(CMIOObjectCreate(GetPlugIn().GetInterface(), GetObjectID(), kCMIOStreamClassID, &streamID));
    auto* stream = new Stream(streamID, GetPlugIn(), *this, direction == 'inpt', i + 1);
    try {
      stream->Initialize();
      AddStream(*stream);
      Object::SetObjectStateMutexForID(streamID, stream->GetObjectStateMutex());
    } catch (...) {
      // Undoes only the stream that failed; those from earlier rounds stay in the device, and
      // Initialize's handler releases them through ReleaseStreams.
      RemoveStream(*stream);
      Object::SetObjectStateMutexForID(streamID, nullptr);
      delete stream;
      throw;
    }
    ids.push_back(streamID);
  }
  if (!ids.empty())
    ThrowIfError(CMIOObjectsPublishedAndDied(GetPlugIn().GetInterface(), GetObjectID(), UInt32(ids.size()),
                                             ids.data(), 0, nullptr));
}

// Empties the input list, then the output list. With announce set, clients are told of each
// stream's death before it is taken apart; Teardown passes false and sends no such notice.
void Device::ReleaseStreams(bool announce) {
  for (bool input : {true, false}) {
    // Index 0 is read each time because RemoveStream shortens the list; counting upwards would
    // skip streams. A null result ends the loop.
    while (Stream* stream = static_cast<Stream*>(GetStreamByIndex(input, 0))) {
      const CMIOObjectID id = stream->GetObjectID();
      if (announce) CMIOObjectsPublishedAndDied(GetPlugIn().GetInterface(), GetObjectID(), 0, nullptr, 1, &id);
      RemoveStream(*stream);
      stream->Teardown();
      // The registered mutex belongs to the stream, so the entry must be cleared before the delete
      // or it would point to freed memory.
      Object::SetObjectStateMutexForID(id, nullptr);
      delete stream;
    }
  }
}

void Device::CreateProperties() {
  // Set before UpdatePropertyStates runs, so that the first query covers only changes from now on
  // and not from time zero.
  mLastPropertyUpdate = CAHostTimeBase::GetTheCurrentTime();
  SetDeviceMasterProperty(mHardware.DeviceGetDeviceMaster(*this));
  mClientSyncDiscontinuity = new Property::ClientSyncDiscontinuity(*this, false);
  AddProperty(mClientSyncDiscontinuity);
  mSMPTETimeCallback = new Property::SMPTETimeCallback(*this, nullptr, nullptr);
  AddProperty(mSMPTETimeCallback);
  UpdatePropertyStates();
}

void Device::UpdatePropertyStates() {
  CAMutex::Locker lock(GetStateMutex());
  // Taken before the query and stored after it, so a change that happens during the query falls
  // into the next interval instead of being lost.
  const uint64_t now = CAHostTimeBase::GetTheCurrentTime();
  AutobotUnboundedArray<CMIOObjectPropertyAddress> changed;
  const CMIOObjectPropertyAddress wildcard{kCMIOObjectPropertySelectorWildcard, kCMIOObjectPropertyScopeWildcard,
                                           kCMIOObjectPropertyElementWildcard};
  mHardware.DeviceGetProperties(*this, mLastPropertyUpdate, wildcard, changed);
  std::free(changed.mArray);
  mLastPropertyUpdate = now;
}

// Each property is removed from the device before it is deleted, so the device's list never holds
// a dangling pointer. The null checks and resets make this work after a partial CreateProperties
// and on repeated calls.
void Device::ReleaseProperties() {
  if (mClientSyncDiscontinuity) {
    RemoveProperty(mClientSyncDiscontinuity);
    delete mClientSyncDiscontinuity;
    mClientSyncDiscontinuity = nullptr;
  }
  if (mSMPTETimeCallback) {
    RemoveProperty(mSMPTETimeCallback);
    delete mSMPTETimeCallback;
    mSMPTETimeCallback = nullptr;
  }
}

// Properties

bool Device::HasProperty(const CMIOObjectPropertyAddress& address) const {
  // The const_cast is needed because GetStateMutex is not const; locking doesn't alter what the
  // device reports. The other const property methods do the same.
  CAMutex::Locker lock(const_cast<Device*>(this)->GetStateMutex());
  return CMIO::DP::Device::HasProperty(address);
}

bool Device::IsPropertySettable(const CMIOObjectPropertyAddress& address) const {
  CAMutex::Locker lock(const_cast<Device*>(this)->GetStateMutex());
  const bool answer = CMIO::DP::Device::IsPropertySettable(address);
  if (answer) Trace("CMIO::DP::HardVirtual::Device::IsPropertySettable(%s) true\n", NameOf(address));
  return answer;
}

UInt32 Device::GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                                   const void* qualifierData) const {
  CAMutex::Locker lock(const_cast<Device*>(this)->GetStateMutex());
  return CMIO::DP::Device::GetPropertyDataSize(address, qualifierDataSize, qualifierData);
}

void Device::GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const {
  CAMutex::Locker lock(const_cast<Device*>(this)->GetStateMutex());
  CMIO::DP::Device::GetPropertyData(address, qualifierDataSize, qualifierData, dataSize, dataUsed, data);
}

void Device::SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData, UInt32 dataSize, const void* data) {
  Trace("CMIO::DP::HardVirtual::Device::SetPropertyData(%s)\n", NameOf(address));
  CAMutex::Locker lock(GetStateMutex());
  CMIO::DP::Device::SetPropertyData(address, qualifierDataSize, qualifierData, dataSize, data);
}

void Device::PropertyListenerAdded(const CMIOObjectPropertyAddress& address) {
  Trace("CMIO::DP::HardVirtual::Device::PropertyListenerAdded(%s)\n", NameOf(address));
  CMIO::DP::Device::PropertyListenerAdded(address);
}

// Getters and setters

CFStringRef Device::CopyDeviceName() const {
  Trace("CMIO::DP::HardVirtual::Device::CopyDeviceName\n");
  return mDeviceName ? static_cast<CFStringRef>(CFRetain(mDeviceName)) : nullptr;
}
CFStringRef Device::CopyDeviceManufacturerName() const {
  return mManufacturerName ? static_cast<CFStringRef>(CFRetain(mManufacturerName)) : nullptr;
}
CFStringRef Device::CopyDeviceUID() const {
  return mDeviceUID ? static_cast<CFStringRef>(CFRetain(mDeviceUID)) : nullptr;
}
// Null means that the device reports no model UID.
CFStringRef Device::CopyModelUID() const {
  Trace("CMIO::DP::HardVirtual::Device::CopyModelUID\n");
  return nullptr;
}
UInt32 Device::GetTransportType() const { return 'pci '; }

// Running somewhere is what this process knows: a stream of the device runs.
bool Device::IsDeviceRunningSomewhere() const { return IsRunning(); }

void Device::SetDeviceMaster(pid_t masterPID) {
  Trace("CMIO::DP::HardVirtual::Device::SetDeviceMaster\n");
  mHardware.DeviceSetDeviceMaster(*this, masterPID);
}

void Device::SetExcludeNonDALAccess(bool exclude) {
  Trace("CMIO::DP::HardVirtual::Device::SetExcludeNonDALAccess\n");
  // The flag starts as false from the hardware and never changes here, so a request for false
  // returns quietly and a request for true reaches the throw.
  if (exclude == mExcludeNonDALAccess) return;
  // The hardware cannot exclude other access: a request it would ignore is refused, not reported as done.
  mHardware.DeviceSetExcludeNonDALAccess(*this, exclude);
  throw CAException(kCMIOHardwareUnsupportedOperationError);
}

void Device::SetForceDiscontinuity(Boolean force) {
  Trace("CMIO::DP::HardVirtual::Device::SetForceDiscontinuity\n");
  mHardware.DeviceSetClientSyncDiscontinuity(*this, force != 0);
}

// Commands need no preparation: the token is cleared so that the caller doesn't pass on garbage,
// and FinishCommandExecution ignores it.
bool Device::StartCommandExecution(void** token) {
  if (token) *token = nullptr;
  return true;
}
void Device::FinishCommandExecution(void*) { Trace("CMIO::DP::HardVirtual::Device::FinishCommandExecution\n"); }

// Streams

Stream* Device::FindStream(CMIOStreamID streamID) const {
  auto* stream = static_cast<Stream*>(GetStreamByID(streamID));
  ThrowIfNot(stream != nullptr, kCMIOHardwareBadStreamError);
  return stream;
}

// Call it after SetIsRunning, so that a listener that reads the property back gets the new value.
void Device::AnnounceRunning() const {
  const auto changed = GlobalAddress(kCMIODevicePropertyDeviceIsRunning);
  PropertiesChanged(1, &changed);
}

// A stream that already runs is left alone and nothing is announced. If Start throws, the device's
// running flag stays as it was.
void Device::StartStream(CMIOStreamID streamID) {
  Trace("CMIO::DP::HardVirtual::Device::StartStream(streamID:%08lx)\n", (unsigned long)streamID);
  Stream* stream = FindStream(streamID);
  if (stream->Streaming()) return;
  stream->Start();
  SetIsRunning(true);
  AnnounceRunning();
}

// The device counts as running while at least one stream does. With two streams running, stopping
// the first returns from the loop below, and only stopping the second clears the flag and notifies
// listeners.
void Device::StopStream(CMIOStreamID streamID) {
  Trace("CMIO::DP::HardVirtual::Device::StopStream(streamID:%08lx)\n", (unsigned long)streamID);
  Stream* stream = FindStream(streamID);
  if (!stream->Streaming()) return;
  stream->Stop();
  for (bool input : {true, false})
    for (UInt32 i = 0; i < GetNumberStreams(input); ++i)
      if (GetStreamByIndex(input, i)->Streaming()) return;
  SetIsRunning(false);
  AnnounceRunning();
}

// Stops every stream without asking whether it runs, and announces the running state even if it
// was already false.
void Device::StopAllStreams() {
  for (bool input : {true, false})
    for (UInt32 i = 0; i < GetNumberStreams(input); ++i) GetStreamByIndex(input, i)->Stop();
  SetIsRunning(false);
  AnnounceRunning();
}

// Replaces the streams rather than changing them: the old object IDs are announced as dead and new
// ones are published. Any direction other than 'inpt' yields output streams.
void Device::StreamDirectionChanged(CMIOObjectPropertyScope direction) {
  ReleaseStreams(true);
  CreateStreams(direction);
}

void Device::SuspendAllStreams() {
  for (bool input : {true, false})
    for (UInt32 i = 0; i < GetNumberStreams(input); ++i) static_cast<Stream*>(GetStreamByIndex(input, i))->Unplug();
}

void Device::Finalize() {
  for (bool input : {true, false})
    for (UInt32 i = 0; i < GetNumberStreams(input); ++i)
      static_cast<Stream*>(GetStreamByIndex(input, i))->Finalize();
}

// A second call does nothing, since the device is no longer alive. Streams are unplugged first,
// then listeners learn that the device is gone, and only then are the streams stopped and the
// running state cleared.
void Device::Unplug() {
  Trace("CMIO::DP::HardVirtual::Device::Unplug\n");
  if (!IsAlive()) return;
  SuspendAllStreams();
  SetIsAlive(false);
  const auto changed = GlobalAddress(kCMIODevicePropertyDeviceIsAlive);
  PropertiesChanged(1, &changed);
  StopAllStreams();
}

}  // namespace CMIO::DP::HardVirtual

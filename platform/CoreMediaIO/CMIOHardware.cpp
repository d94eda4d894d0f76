/*
 * Stands between plug-ins and the host within one process: it hands out object ids, forwards
 * notices of published objects and changed properties to a single observer, and gives selectors
 * printable names. Each notice takes a copy of the observer under a mutex and then calls it on the
 * notifying thread. With no observer set, notices are accepted and dropped.
 */
#include "CMIOHardware.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::mutex gObserverMutex;
CMIOHardwareObserver gObserver{};

// Returns a copy so that the callback runs with the mutex free and may itself call
// CMIOHardwareSetObserver without deadlock. The price is that a call already under way can still
// reach an observer that was just replaced.
CMIOHardwareObserver CurrentObserver() {
  std::lock_guard lock(gObserverMutex);
  return gObserver;
}

}  // namespace

CFUUIDRef kCMIOHardwarePlugInTypeID_Get() {
  // The UUID is a shared constant that callers must not release.
  return CFUUIDGetConstantUUIDWithBytes(nullptr, 0x30, 0x01, 0x0C, 0x1C, 0x93, 0xBF, 0x11, 0xD8, 0x8B, 0x5B, 0x00, 0x0A,
                                        0x95, 0xAF, 0x9C, 0x6A);
}

OSStatus CMIOObjectCreate(CMIOHardwarePlugInRef, CMIOObjectID, CMIOClassID, CMIOObjectID* objectID) {
  // Counting starts at 100, clear of the reserved ids 0 and 1. The atomic increment gives threads
  // that create objects at the same time different ids.
  static std::atomic<CMIOObjectID> next{100};
  if (!objectID) return kCMIOHardwareIllegalOperationError;
  *objectID = next++;
  return kCMIOHardwareNoError;
}

OSStatus CMIOObjectsPublishedAndDied(CMIOHardwarePlugInRef plugIn, CMIOObjectID owner, UInt32 published,
                                     const CMIOObjectID* publishedObjects, UInt32 died,
                                     const CMIOObjectID* deadObjects) {
  // A null array is fine as long as its count is zero, so a caller with only dead objects can
  // leave out the published ones.
  if ((published && !publishedObjects) || (died && !deadObjects)) return kCMIOHardwareIllegalOperationError;
  const CMIOHardwareObserver observer = CurrentObserver();
  if (observer.ObjectsPublishedAndDied)
    observer.ObjectsPublishedAndDied(observer.refCon, plugIn, owner, published, publishedObjects, died, deadObjects);
  return kCMIOHardwareNoError;
}

OSStatus CMIOObjectPropertiesChanged(CMIOHardwarePlugInRef plugIn, CMIOObjectID objectID, UInt32 count,
                                     const CMIOObjectPropertyAddress* addresses) {
  if (count && !addresses) return kCMIOHardwareIllegalOperationError;
  const CMIOHardwareObserver observer = CurrentObserver();
  if (observer.PropertiesChanged) observer.PropertiesChanged(observer.refCon, plugIn, objectID, count, addresses);
  return kCMIOHardwareNoError;
}

void CMIOHardwareSetObserver(const CMIOHardwareObserver* observer) {
  std::lock_guard lock(gObserverMutex);
  // Null stores an empty record, whose null callbacks make later notices do nothing.
  gObserver = observer ? *observer : CMIOHardwareObserver{};
}

const char* CMIOObjectPropertyNameFromSelector(CMIOObjectPropertySelector selector) {
  switch (selector) {
// The text is made from the constant's own name, so the two can't drift apart. Two selectors with
// the same value would fail to compile as duplicate cases.
#define NAME(x) \
  case x: return #x;
    NAME(kCMIOObjectPropertyClass)
    NAME(kCMIOObjectPropertyOwner)
    NAME(kCMIOObjectPropertyName)
    NAME(kCMIOObjectPropertyManufacturer)
    NAME(kCMIOObjectPropertyOwnedObjects)
    NAME(kCMIODevicePropertyPlugIn)
    NAME(kCMIODevicePropertyDeviceUID)
    NAME(kCMIODevicePropertyModelUID)
    NAME(kCMIODevicePropertyTransportType)
    NAME(kCMIODevicePropertyDeviceIsAlive)
    NAME(kCMIODevicePropertyDeviceIsRunning)
    NAME(kCMIODevicePropertyDeviceIsRunningSomewhere)
    NAME(kCMIODevicePropertyHogMode)
    NAME(kCMIODevicePropertyStreams)
    NAME(kCMIODevicePropertyExcludeNonDALAccess)
    NAME(kCMIODevicePropertyDeviceMaster)
    NAME(kCMIODevicePropertyClientSyncDiscontinuity)
    NAME(kCMIODevicePropertySMPTETimeCallback)
    NAME(kCMIOStreamPropertyDirection)
    NAME(kCMIOStreamPropertyTerminalType)
    NAME(kCMIOStreamPropertyStartingChannel)
    NAME(kCMIOStreamPropertyLatency)
    NAME(kCMIOStreamPropertyFormatDescription)
    NAME(kCMIOStreamPropertyFormatDescriptions)
    NAME(kCMIOStreamPropertyFrameRate)
    NAME(kCMIOStreamPropertyFrameRates)
    NAME(kCMIOStreamPropertyNoDataTimeoutInMSec)
    NAME(kCMIOStreamPropertyDeviceSyncTimeoutInMSec)
    NAME(kCMIOStreamPropertyNoDataEventCount)
    NAME(kCMIOStreamPropertyOutputBuffersNeededForThrottledPlayback)
    NAME(kCMIOStreamPropertyInitialPresentationTimeStampForLinkedAndSyncedAudio)
    NAME(kCMIOStreamPropertyClock)
    NAME(kCMIOStreamPropertyCanProcessDeckCommand)
    NAME(kCMIOStreamPropertyDeck)
    NAME(kCMIOStreamPropertyDeckFrameNumber)
    NAME(kCMIOStreamPropertyDeckDropness)
    NAME(kCMIOStreamPropertyDeckThreaded)
    NAME(kCMIOStreamPropertyDeckLocal)
    NAME(kCMIOStreamPropertyDeckCueing)
#undef NAME
    default: return CMIOUnknownObjectPropertyNameFromSelector(selector);
  }
}

const char* CMIOUnknownObjectPropertyNameFromSelector(CMIOObjectPropertySelector selector) {
  // One buffer per thread: threads don't disturb each other, but a second call on the same thread
  // overwrites the text returned by the first.
  static thread_local char text[32];
  const auto c = [](UInt32 v) { return char(v >= 32 && v < 127 ? v : '?'); };
  std::snprintf(text, sizeof text, "unknown '%c%c%c%c'", c(selector >> 24), c(selector >> 16 & 0xFF),
                c(selector >> 8 & 0xFF), c(selector & 0xFF));
  return text;
}

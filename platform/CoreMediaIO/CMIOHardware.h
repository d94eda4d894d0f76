// CoreMediaIO hardware interface: objects, property addresses, selectors, statuses, and the record through
// which a host calls a device plug-in.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreFoundation/CFPlugIn.h>
#include <CoreMedia/CoreMedia.h>

#include <cstdint>

// These are all aliases of UInt32, so the compiler accepts a stream id where a device id or a
// selector is meant.
typedef UInt32 CMIOObjectID;
typedef UInt32 CMIOClassID;
typedef UInt32 CMIOObjectPropertySelector;
typedef UInt32 CMIOObjectPropertyScope;
typedef UInt32 CMIOObjectPropertyElement;
typedef UInt32 CMIODeviceID;
typedef UInt32 CMIOStreamID;

// A property is named by all three parts together; the same selector may be asked for in another
// scope or element.
struct CMIOObjectPropertyAddress {
  CMIOObjectPropertySelector mSelector;
  CMIOObjectPropertyScope mScope;
  CMIOObjectPropertyElement mElement;
};

// 0 means no object, so it can't serve as a real id.
enum : CMIOObjectID { kCMIOObjectUnknown = 0, kCMIOObjectSystemObject = 1 };
// Four characters are packed into 32 bits with the first in the highest byte: 'obj ' is
// 0x6F626A20. The trailing space counts, as a code needs all four characters.
enum : CMIOClassID {
  kCMIOObjectClassID = 'obj ',
  kCMIOPlugInClassID = 'aplg',
  kCMIODeviceClassID = 'adev',
  kCMIOStreamClassID = 'astr',
};
enum : UInt32 {
  kCMIOObjectPropertyScopeGlobal = 'glob',
  kCMIOObjectPropertyScopeWildcard = '****',
  kCMIOObjectPropertySelectorWildcard = '****',
  kCMIOObjectPropertyElementMaster = 0,
  // The wildcard can't be 0, because that is the master element.
  kCMIOObjectPropertyElementWildcard = 0xFFFFFFFF,
};

// Zero is success and anything else is an error, so compare with kCMIOHardwareNoError.
enum : OSStatus {
  kCMIOHardwareNoError = 0,
  // This code and the next name the state found, not the one wanted: 'run ' is returned when
  // something has not stopped, and 'stop' when it is not running.
  kCMIOHardwareNotStoppedError = 'run ',
  kCMIOHardwareNotRunningError = 'stop',
  kCMIOHardwareUnspecifiedError = 'what',
  kCMIOHardwareUnknownPropertyError = 'who?',
  kCMIOHardwareBadPropertySizeError = '!siz',
  kCMIOHardwareIllegalOperationError = 'nope',
  kCMIOHardwareBadObjectError = '!obj',
  kCMIOHardwareBadDeviceError = '!dev',
  kCMIOHardwareBadStreamError = '!str',
  kCMIOHardwareUnsupportedOperationError = 'unop',
  kCMIODeviceUnsupportedFormatError = '!dat',
  kCMIODevicePermissionsError = '!hog',
};

// Values must stay distinct, since CMIOObjectPropertyNameFromSelector uses them as case labels. A
// new selector also needs a line there, or it prints as unknown.
enum : CMIOObjectPropertySelector {
  kCMIOObjectPropertyClass = 'clas',
  kCMIOObjectPropertyOwner = 'stdv',
  kCMIOObjectPropertyName = 'lnam',
  kCMIOObjectPropertyManufacturer = 'lmak',
  kCMIOObjectPropertyOwnedObjects = 'ownd',

  kCMIODevicePropertyPlugIn = 'plug',
  kCMIODevicePropertyDeviceUID = 'uid ',
  kCMIODevicePropertyModelUID = 'muid',
  kCMIODevicePropertyTransportType = 'tran',
  kCMIODevicePropertyDeviceIsAlive = 'livn',
  kCMIODevicePropertyDeviceIsRunning = 'goin',
  kCMIODevicePropertyDeviceIsRunningSomewhere = 'gone',
  kCMIODevicePropertyHogMode = 'oink',
  kCMIODevicePropertyStreams = 'stm#',
  kCMIODevicePropertyExcludeNonDALAccess = 'ixna',
  kCMIODevicePropertyDeviceMaster = 'pmnh',
  kCMIODevicePropertyClientSyncDiscontinuity = 'pmcs',
  kCMIODevicePropertySMPTETimeCallback = 'sptc',

  kCMIOStreamPropertyDirection = 'sdir',
  kCMIOStreamPropertyTerminalType = 'term',
  kCMIOStreamPropertyStartingChannel = 'schn',
  kCMIOStreamPropertyLatency = 'ltnc',
  // Singular and plural names are separate properties: 'pft ' is the current format and 'pfta' the
  // formats on offer, just as 'nfrt' and 'nfr#' are for rates.
  kCMIOStreamPropertyFormatDescription = 'pft ',
  kCMIOStreamPropertyFormatDescriptions = 'pfta',
  kCMIOStreamPropertyFrameRate = 'nfrt',
  kCMIOStreamPropertyFrameRates = 'nfr#',
  kCMIOStreamPropertyNoDataTimeoutInMSec = 'pmn1',
  kCMIOStreamPropertyDeviceSyncTimeoutInMSec = 'pmn2',
  kCMIOStreamPropertyNoDataEventCount = 'pmn3',
  kCMIOStreamPropertyOutputBuffersNeededForThrottledPlayback = 'miff',
  kCMIOStreamPropertyInitialPresentationTimeStampForLinkedAndSyncedAudio = 'ipls',
  kCMIOStreamPropertyClock = 'pclk',
  kCMIOStreamPropertyCanProcessDeckCommand = 'pdcd',
  kCMIOStreamPropertyDeck = 'deck',
  kCMIOStreamPropertyDeckFrameNumber = 'tcod',
  kCMIOStreamPropertyDeckDropness = 'drop',
  kCMIOStreamPropertyDeckThreaded = 'thrd',
  kCMIOStreamPropertyDeckLocal = 'locl',
  kCMIOStreamPropertyDeckCueing = 'cuec',
};

struct CMIOStreamDeck {
  UInt32 mStatus;
  UInt32 mState;
  UInt32 mState2;
};

// The refCon is the one given when the queue was requested, which lets one function serve several
// streams.
typedef void (*CMIODeviceStreamQueueAlteredProc)(CMIOStreamID streamID, void* token, void* refCon);

struct CMIOHardwarePlugInInterface;
// A pointer to a pointer to the table, as CFPlugIn interfaces are. A call reads
// (*plugIn)->Teardown(plugIn), and the plug-in can find its own state from the address it is
// given.
typedef CMIOHardwarePlugInInterface** CMIOHardwarePlugInRef;

// The calls a host makes into a plug-in; every answer is a status.
struct CMIOHardwarePlugInInterface {
  // Host and plug-in find these members by position, so both must be built with the same order.
  // Inserting or moving one breaks a plug-in built before the change.
  void* reserved;
  ULONG (*AddRef)(void* self);
  ULONG (*Release)(void* self);
  OSStatus (*Initialize)(CMIOHardwarePlugInRef self);
  OSStatus (*InitializeWithObjectID)(CMIOHardwarePlugInRef self, CMIOObjectID objectID);
  OSStatus (*Teardown)(CMIOHardwarePlugInRef self);
  void (*ObjectShow)(CMIOHardwarePlugInRef self, CMIOObjectID objectID);
  // Returns a plain Boolean, so a caller can't tell a failed lookup from a property that isn't
  // there.
  Boolean (*ObjectHasProperty)(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                               const CMIOObjectPropertyAddress* address);
  OSStatus (*ObjectIsPropertySettable)(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                                       const CMIOObjectPropertyAddress* address, Boolean* isSettable);
  // Asked first, so that the host can allocate a buffer for ObjectGetPropertyData. A value of
  // variable length may change in between, so the size is only good for the moment it was given.
  OSStatus (*ObjectGetPropertyDataSize)(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                                        const CMIOObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                        const void* qualifierData, UInt32* dataSize);
  // dataSize is the room in the buffer and dataUsed the part that was filled; read no further than
  // dataUsed.
  OSStatus (*ObjectGetPropertyData)(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                                    const CMIOObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                    const void* qualifierData, UInt32 dataSize, UInt32* dataUsed, void* data);
  OSStatus (*ObjectSetPropertyData)(CMIOHardwarePlugInRef self, CMIOObjectID objectID,
                                    const CMIOObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                    const void* qualifierData, UInt32 dataSize, const void* data);
  OSStatus (*DeviceSuspend)(CMIOHardwarePlugInRef self, CMIODeviceID device);
  OSStatus (*DeviceResume)(CMIOHardwarePlugInRef self, CMIODeviceID device);
  OSStatus (*DeviceStartStream)(CMIOHardwarePlugInRef self, CMIODeviceID device, CMIOStreamID stream);
  OSStatus (*DeviceStopStream)(CMIOHardwarePlugInRef self, CMIODeviceID device, CMIOStreamID stream);
  // The queue comes back retained, so the host must release it when done.
  OSStatus (*StreamCopyBufferQueue)(CMIOHardwarePlugInRef self, CMIOStreamID stream,
                                    CMIODeviceStreamQueueAlteredProc queueAlteredProc, void* queueAlteredRefCon,
                                    CMSimpleQueueRef* queue);
  OSStatus (*StreamDeckPlay)(CMIOHardwarePlugInRef self, CMIOStreamID stream);
  OSStatus (*StreamDeckStop)(CMIOHardwarePlugInRef self, CMIOStreamID stream);
  OSStatus (*StreamDeckJog)(CMIOHardwarePlugInRef self, CMIOStreamID stream, SInt32 speed);
  OSStatus (*StreamDeckCueTo)(CMIOHardwarePlugInRef self, CMIOStreamID stream, Float64 frameNumber,
                              Boolean playOnCue);
};

// 30010C1C-93BF-11D8-8B5B-000A95AF9C6A: the type a host asks a plug-in factory for.
CFUUIDRef kCMIOHardwarePlugInTypeID_Get();
// Lets the type be written like a constant, although each use is a function call and so can't
// appear in a static C initializer.
#define kCMIOHardwarePlugInTypeID kCMIOHardwarePlugInTypeID_Get()

// A new object id for a plug-in's object; ids are unique within the process.
OSStatus CMIOObjectCreate(CMIOHardwarePlugInRef owningPlugIn, CMIOObjectID owner, CMIOClassID classID,
                          CMIOObjectID* objectID);
// Published and dead objects can be reported in one call. The observer runs on the calling thread
// before this returns, so don't hold a lock that it may need.
OSStatus CMIOObjectsPublishedAndDied(CMIOHardwarePlugInRef owningPlugIn, CMIOObjectID owner,
                                     UInt32 numberPublishedObjects, const CMIOObjectID* publishedObjects,
                                     UInt32 numberDeadObjects, const CMIOObjectID* deadObjects);
// Carries addresses only, no values; a listener has to read the new values itself.
OSStatus CMIOObjectPropertiesChanged(CMIOHardwarePlugInRef owningPlugIn, CMIOObjectID objectID,
                                     UInt32 numberAddresses, const CMIOObjectPropertyAddress* addresses);

// Who hears of published objects and changed properties in this process (the host; tests). Null: nobody.
struct CMIOHardwareObserver {
  // The arrays are the caller's own and are passed on without a copy, so an observer that needs
  // them later must copy them. Each callback is tested separately and may be null.
  void (*ObjectsPublishedAndDied)(void* refCon, CMIOHardwarePlugInRef plugIn, CMIOObjectID owner, UInt32 published,
                                  const CMIOObjectID* publishedObjects, UInt32 died, const CMIOObjectID* deadObjects);
  void (*PropertiesChanged)(void* refCon, CMIOHardwarePlugInRef plugIn, CMIOObjectID objectID, UInt32 count,
                            const CMIOObjectPropertyAddress* addresses);
  // Given back unchanged as the first argument of both callbacks. It must stay valid until no call
  // can still be under way, which may be slightly after the observer is replaced.
  void* refCon;
};
// The record is copied, so it may live on the caller's stack. There is one slot: setting a new
// observer replaces the one before.
void CMIOHardwareSetObserver(const CMIOHardwareObserver* observer);

// Printable names of selectors ("kCMIOObjectPropertyName"); "unknown 'abcd'" texts for others (static buffer).
const char* CMIOObjectPropertyNameFromSelector(CMIOObjectPropertySelector selector);
// Copy the text if it is needed beyond the next call on the same thread.
const char* CMIOUnknownObjectPropertyNameFromSelector(CMIOObjectPropertySelector selector);

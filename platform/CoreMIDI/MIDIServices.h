// MIDI services on the ALSA sequencer: clients, input and output ports, sources and destinations, packet
// lists, object properties and unique ids.
//
// Sources are the sequencer's readable ports of other programs and the virtual sources of this process;
// destinations are its writable ports and our virtual destinations. Every endpoint made by this process is
// also a sequencer port, so other programs see it. When the machine has no sequencer (/dev/snd/seq missing
// or not openable) this is said once on standard error and only the in-process virtual endpoints exist.
//
// Read and notification procedures run on one thread of the MIDI services ("the MIDI thread"), in the order
// the packets arrived; a procedure may call these functions again. Disposing a port or endpoint from another
// thread waits for a procedure of it that is running.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

typedef UInt32 MIDIObjectRef;
typedef MIDIObjectRef MIDIClientRef;
typedef MIDIObjectRef MIDIPortRef;
typedef MIDIObjectRef MIDIDeviceRef;
typedef MIDIObjectRef MIDIEntityRef;
typedef MIDIObjectRef MIDIEndpointRef;
typedef UInt64 MIDITimeStamp;  // host time in nanoseconds (CLOCK_MONOTONIC); 0 = now
typedef SInt32 MIDIUniqueID;

typedef SInt32 MIDIObjectType;
enum : MIDIObjectType {
  kMIDIObjectType_Other = -1,
  kMIDIObjectType_Device = 0,
  kMIDIObjectType_Entity = 1,
  kMIDIObjectType_Source = 2,
  kMIDIObjectType_Destination = 3,
};

enum : OSStatus {
  kMIDIInvalidClient = -10830,
  kMIDIInvalidPort = -10831,
  kMIDIWrongEndpointType = -10832,
  kMIDINoConnection = -10833,
  kMIDIUnknownEndpoint = -10834,
  kMIDIUnknownProperty = -10835,
  kMIDIWrongPropertyType = -10836,
  kMIDINoCurrentSetup = -10837,
  kMIDIMessageSendErr = -10838,
  kMIDIServerStartErr = -10839,
  kMIDIObjectNotFound = -10842,
};

// Packets: a time stamp, a length and that many bytes; in a list each packet follows the last byte of the one
// before, so walk them with MIDIPacketNext. Lists and packets are byte-packed, so that a packet may start at
// any address.
#pragma pack(push, 1)
struct MIDIPacket {
  MIDITimeStamp timeStamp;
  UInt16 length;
  Byte data[256];
};
struct MIDIPacketList {
  UInt32 numPackets;
  MIDIPacket packet[1];
};
#pragma pack(pop)

inline MIDIPacket* MIDIPacketNext(const MIDIPacket* pkt) {
  return reinterpret_cast<MIDIPacket*>(const_cast<Byte*>(&pkt->data[pkt->length]));
}
MIDIPacket* MIDIPacketListInit(MIDIPacketList* pktlist);
// Appends `nData` bytes to the list of `listSize` bytes; null when they do not fit.
MIDIPacket* MIDIPacketListAdd(MIDIPacketList* pktlist, ByteCount listSize, MIDIPacket* curPacket, MIDITimeStamp time,
                              ByteCount nData, const Byte* data);

typedef SInt32 MIDINotificationMessageID;
enum : MIDINotificationMessageID {
  kMIDIMsgSetupChanged = 1,
  kMIDIMsgObjectAdded = 2,
  kMIDIMsgObjectRemoved = 3,
};
struct MIDINotification {
  MIDINotificationMessageID messageID;
  UInt32 messageSize;
};

typedef void (*MIDINotifyProc)(const MIDINotification* message, void* refCon);
typedef void (*MIDIReadProc)(const MIDIPacketList* pktlist, void* readProcRefCon, void* srcConnRefCon);

extern const CFStringRef& kMIDIPropertyName;         // "name"
extern const CFStringRef& kMIDIPropertyDisplayName;  // "displayName"
extern const CFStringRef& kMIDIPropertyUniqueID;     // "uniqueID"

OSStatus MIDIClientCreate(CFStringRef name, MIDINotifyProc notifyProc, void* notifyRefCon, MIDIClientRef* outClient);
OSStatus MIDIClientDispose(MIDIClientRef client);  // its ports and endpoints go with it

OSStatus MIDIInputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIReadProc readProc, void* refCon,
                             MIDIPortRef* outPort);
OSStatus MIDIOutputPortCreate(MIDIClientRef client, CFStringRef portName, MIDIPortRef* outPort);
OSStatus MIDIPortDispose(MIDIPortRef port);
OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon);
OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source);

ItemCount MIDIGetNumberOfSources();
MIDIEndpointRef MIDIGetSource(ItemCount sourceIndex0);  // 0 when out of range
ItemCount MIDIGetNumberOfDestinations();
MIDIEndpointRef MIDIGetDestination(ItemCount destIndex0);

// A virtual source: what MIDIReceived gives it goes to every port connected to it.
OSStatus MIDISourceCreate(MIDIClientRef client, CFStringRef name, MIDIEndpointRef* outSrc);
// A virtual destination: what is sent to it goes to its read procedure.
OSStatus MIDIDestinationCreate(MIDIClientRef client, CFStringRef name, MIDIReadProc readProc, void* refCon,
                               MIDIEndpointRef* outDest);
OSStatus MIDIEndpointDispose(MIDIEndpointRef endpt);

OSStatus MIDIReceived(MIDIEndpointRef src, const MIDIPacketList* pktlist);
OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef dest, const MIDIPacketList* pktlist);

OSStatus MIDIObjectFindByUniqueID(MIDIUniqueID inUniqueID, MIDIObjectRef* outObject, MIDIObjectType* outObjectType);
OSStatus MIDIObjectGetStringProperty(MIDIObjectRef obj, CFStringRef propertyID, CFStringRef* str);  // owned
OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef obj, CFStringRef propertyID, SInt32* outValue);
// Every property as a dictionary (owned); `deep` changes nothing, endpoints have no children here.
OSStatus MIDIObjectGetProperties(MIDIObjectRef obj, CFPropertyListRef* outProperties, Boolean deep);

namespace CoreMIDI {
// Whether the services run on the system's sequencer (false: in-process virtual endpoints only).
bool HasSequencer();
// Current host time, the clock of time stamps.
MIDITimeStamp HostTimeNow();
}  // namespace CoreMIDI

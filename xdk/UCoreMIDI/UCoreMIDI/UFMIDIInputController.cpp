/*
 * Gives a nib-loaded object MIDI input and turns channel messages into observable note and control
 * values. awakeFromNib makes the client, then the port, then connects the sources; after that the
 * port calls back into the controller. The selectors a class says it answers decide what the port
 * sends it: raw packets, parsed messages or both. Teardown runs the other way, with the port
 * stopped before the objects it reports to are released.
 */
#include "UFMIDIInputController.h"

bool import_UFMIDIInputController() { return true; }

// ---- UFMIDIInputController ----

NS_DEFINE_CLASS(UFMIDIInputController, c) {
  c.method("awakeFromNib", &UFMIDIInputController::awakeFromNib);
  c.property("outletInputPortName", &UFMIDIInputController::outletInputPortName,
             &UFMIDIInputController::setOutletInputPortName);
  c.property("midiClient", &UFMIDIInputController::midiClient, &UFMIDIInputController::setMidiClient);
  c.property("midiInputPort", &UFMIDIInputController::midiInputPort, &UFMIDIInputController::setMidiInputPort);
  c.property("midiClientName", &UFMIDIInputController::midiClientName);
}

// The default name can be replaced up to awakeFromNib, which reads it when it creates the port; a
// later change does not rename that port.
id UFMIDIInputController::init() {
  NSObject::init();
  setOutletInputPortName("UFMIDIClientInputPort"_ns);
  return this;
}

// Input stops first, so no callback meets a half-released controller. The null setters then also
// clear the delegate pointers in the port and client, which may live on if something else retains
// them.
UFMIDIInputController::~UFMIDIInputController() {
  stopMIDIInput();
  setMidiInputPort(nullptr);
  setMidiClient(nullptr);
  setOutletInputPortName(nullptr);
}

// The new name is retained before the old one is released, so setting the same object again cannot
// free it.
void UFMIDIInputController::setOutletInputPortName(NSString* name) {
  if (name) name->retain();
  if (mInputPortName) mInputPortName->release();
  mInputPortName = name;
}

// The old client stops reporting here before it is released. This holds for the current client
// passed in again too, so its delegate has to be set after this call, as awakeFromNib does.
void UFMIDIInputController::setMidiClient(UFMIDIClient* client) {
  if (client) client->retain();
  if (mClient) {
    mClient->setDelegate(nullptr);
    mClient->release();
  }
  mClient = client;
}

// May run more than once, as it does when a derived destructor and then this class's destructor
// call it: disposePort has zeroed the port reference by the second call.
void UFMIDIInputController::stopMIDIInput() {
  if (mInputPort) mInputPort->disposePort();
}

void UFMIDIInputController::setMidiInputPort(UFMIDIClientInputPort* port) {
  if (port) port->retain();
  if (mInputPort) {
    mInputPort->setDelegate(nullptr);
    mInputPort->release();
  }
  mInputPort = port;
}

// className() follows the object's run-time class, so a subclass gets a client under its own name.
NSString* UFMIDIInputController::midiClientName() const { return className(); }

void UFMIDIInputController::awakeFromNib() {
  UFMIDIClient* client = UFMIDIClient::midiClientWithName(midiClientName());
  // A client object can exist without a MIDI client behind it when creation failed. Nothing is
  // stored then, and the controller stays without input.
  if (!client || !client->midiClient()) return;
  setMidiClient(client);
  client->setDelegate(this);
  setMidiInputPort(client->inputPortWithName_portClass(mInputPortName, UFMIDIClientInputPort::class_()));
  if (!mInputPort) return;
  // Set before the sources are connected, so the first packet already finds its delegate and the
  // port knows which forms of data to send.
  mInputPort->setDelegate(this);
  mInputPort->connectAllMIDIInputSources();
}

// The port asks this when its delegate is set. The packet selector here is what switches on raw
// packet delivery.
BOOL UFMIDIInputController::answersMIDISelector(SEL selector) const {
  return selector == "midiClient:notificationMessage:"_sel ||
         selector == "midiInputPort:midiPacket:midiTimeSeconds:"_sel;
}

// The list of sources is read afresh, so a device plugged in later is picked up. The port is null
// until awakeFromNib has made it.
void UFMIDIInputController::midiClient_notificationMessage(UFMIDIClient*, const MIDINotification* message) {
  if (message && message->messageID == kMIDIMsgSetupChanged && mInputPort) mInputPort->connectAllMIDIInputSources();
}

void UFMIDIInputController::midiInputPort_midiPacket_midiTimeSeconds(UFMIDIClientInputPort* port, const MIDIPacket*,
                                                                     double seconds) {
  NSLog("UFMIDIInputController::midiInputPort:%@ midiPacket:midiTimeSeconds:%1.2lf\n"_ns, port, seconds);
}

// ---- UFMIDINotePacketList ----

NS_DEFINE_CLASS(UFMIDINotePacketList, c) {}

// Builds a list of one three-byte packet. On, channel 2, value 60 and velocity 100 give 0x92 0x3C
// 0x64. The masks keep a large argument from spoiling the status or setting a data byte's top bit,
// so channel 16 wraps to 0.
MIDIPacketList UFMIDINotePacketList::packetListForNoteOn_noteChannel_noteValue_noteVelocity(BOOL on, UInt8 channel,
                                                                                            UInt8 value,
                                                                                            UInt8 velocity) {
  MIDIPacketList list{};
  list.numPackets = 1;
  // Zero means "now" to CoreMIDI.
  list.packet[0].timeStamp = 0;
  list.packet[0].length = 3;
  list.packet[0].data[0] = static_cast<Byte>((on ? 0x90 : 0x80) | (channel & 0x0F));
  list.packet[0].data[1] = value & 0x7F;
  list.packet[0].data[2] = velocity & 0x7F;
  return list;
}

// ---- UFMIDIChannel ----

NS_DEFINE_CLASS(UFMIDIChannel, c) {
  c.classMethod("inputChannelNames", &UFMIDIChannel::inputChannelNames);
  c.classMethod("outputChannelNames", &UFMIDIChannel::outputChannelNames);
}

BOOL UFMIDIChannel::inputChannelShouldRespondToMessage_messageChannel(int listenChannel, UInt8 messageChannel) {
  return listenChannel == 0 || listenChannel == messageChannel + 1;
}

// Appends to the caller's array and returns an autoreleased immutable copy of it.
NSArray* UFMIDIChannel::arrayAddingChannelNames(NSMutableArray* names) {
  for (int n = 1; n <= 16; ++n) names->addObject(NSString::stringWithFormat("%02d"_ns, n));
  return static_cast<NSArray*>(names->copy()->autorelease());
}

// "**" takes index 0, so an entry's index is its listen channel: index 3 is "03".
NSArray* UFMIDIChannel::inputChannelNames() {
  return arrayAddingChannelNames(NSMutableArray::arrayWithObjects({"**"_ns}));
}

// With no "**" in front, the index is the message channel instead: index 0 is "01".
NSArray* UFMIDIChannel::outputChannelNames() { return arrayAddingChannelNames(NSMutableArray::array()); }

// ---- UFMIDIChannelInController ----

namespace {
// The delegate as a nib connects it: any object that takes part in the protocol.
id DelegateObject(UFMIDIChannelInController* self) { return dynamic_cast<NSObject*>(self->delegate()); }
// An object that does not implement the delegate class casts to null, which clears the delegate.
void SetDelegateObject(UFMIDIChannelInController* self, id delegate) {
  self->setDelegate(dynamic_cast<UFMIDIChannelInControllerDelegate*>(delegate));
}
}  // namespace

NS_DEFINE_CLASS(UFMIDIChannelInController, c) {
  c.property("delegate", &DelegateObject, &SetDelegateObject);
  c.property("listenChannel", &UFMIDIChannelInController::listenChannel,
             &UFMIDIChannelInController::setListenChannel);
  c.property("midiNoteTime", &UFMIDIChannelInController::midiNoteTime);
  c.property("midiNoteChannel", &UFMIDIChannelInController::midiNoteChannel);
  c.property("midiNoteValue", &UFMIDIChannelInController::midiNoteValue);
  c.property("midiNoteVelocity", &UFMIDIChannelInController::midiNoteVelocity);
  c.property("midiNoteOn", &UFMIDIChannelInController::midiNoteOn);
  c.property("midiControlChannel", &UFMIDIChannelInController::midiControlChannel);
  c.property("midiControlMessage", &UFMIDIChannelInController::midiControlMessage);
  c.property("midiControlValue", &UFMIDIChannelInController::midiControlValue);
  c.property("listenChannelNames", &UFMIDIChannelInController::listenChannelNames);
  c.classMethod("controlMessageNames", &UFMIDIChannelInController::controlMessageNames);
}

NSArray* UFMIDIChannelInController::listenChannelNames() const { return UFMIDIChannel::inputChannelNames(); }

// The index is the controller number. Two digits are a minimum width, so 5 gives "05" and 127
// gives "127".
NSArray* UFMIDIChannelInController::controlMessageNames() {
  NSMutableArray* names = NSMutableArray::arrayWithCapacity(128);
  for (int n = 0; n < 128; ++n) names->addObject(NSString::stringWithFormat("%02d"_ns, n));
  return static_cast<NSArray*>(names->copy()->autorelease());
}

// The added selector makes the port parse its packets for this class. Raw packets still reach the
// inherited handler as well.
BOOL UFMIDIChannelInController::answersMIDISelector(SEL selector) const {
  return UFMIDIInputController::answersMIDISelector(selector) ||
         selector == "midiInputPort:midiMessageData:midiTimeSeconds:"_sel;
}

void UFMIDIChannelInController::midiInputPort_midiMessageData_midiTimeSeconds(UFMIDIClientInputPort* port,
                                                                               const tagUFMIDIMessage* message,
                                                                               double seconds) {
  // Status 0x93 splits into channel 3 and type 0x90. System-common messages such as 0xF2 arrive
  // here too, but their type, 0xF0, matches neither branch below.
  const UInt8 channel = message->messageStatus & 0x0F;
  const UInt8 type = message->messageStatus & 0xF0;
  if (!UFMIDIChannel::inputChannelShouldRespondToMessage_messageChannel(listenChannel(), channel)) return;
  NSLog("midiInputPort:%08lx midiMessageData:messageType:%02x\n"_ns, reinterpret_cast<unsigned long>(port),
        unsigned{type});
  // Read once, so the object asked is also the object called, even if an observer sets another
  // delegate in between.
  UFMIDIChannelInControllerDelegate* delegate = mDelegate;
  if (type == 0x80 || type == 0x90) {
    // Without a delegate that takes note events the note properties keep their old values too.
    if (!delegate || !delegate->answersMIDISelector("midiChannelIn:noteEvent:"_sel)) return;
    static const char* const keys[] = {"midiNoteTime", "midiNoteChannel", "midiNoteValue", "midiNoteVelocity",
                                       "midiNoteOn"};
    // The five changes are announced together around one assignment, so an observer told of one
    // key finds the whole new note.
    for (const char* key : keys) willChangeValueForKey(NSString::stringWithUTF8String(key));
    // A note on with velocity 0 is how most keyboards send a note off.
    mNote = {seconds, channel, type == 0x90 && message->messageByte1 > 0, message->messageByte0,
             message->messageByte1};
    for (const char* key : keys) didChangeValueForKey(NSString::stringWithUTF8String(key));
    delegate->midiChannelIn_noteEvent(this, &mNote);
  } else if (type == 0xB0) {
    if (!delegate || !delegate->answersMIDISelector("midiChannelIn:controlChange:"_sel)) return;
    static const char* const keys[] = {"midiControlChannel", "midiControlMessage", "midiControlValue"};
    for (const char* key : keys) willChangeValueForKey(NSString::stringWithUTF8String(key));
    mControl = {seconds, channel, message->messageByte0, message->messageByte1};
    delegate->midiChannelIn_controlChange(this, &mControl);
    for (const char* key : keys) didChangeValueForKey(NSString::stringWithUTF8String(key));
  }
}

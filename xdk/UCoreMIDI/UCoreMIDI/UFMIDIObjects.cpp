/*
 * Wraps CoreMIDI clients, ports and endpoints in reference-counted objects. Incoming packets enter
 * through a C read procedure whose context pointer is the port object; the port then hands its
 * delegate the raw packets, the messages its parser finds in them, or both. Setup changes reach
 * the client's delegate by a similar path. Wrappers own the clients, ports and sources they create
 * and dispose of them when destroyed, while endpoints that were merely looked up are left alone.
 */
#include "UFMIDIObjects.h"

#include <URequirements/RequiredLogString.h>

bool import_UFMIDIObjects() { return true; }

namespace {

// Must not return: midiObject() below relies on that, having no return statement.
[[noreturn]] void RequiredFailed() { NSException::raise_format("REQUIRED FAILED"_ns, "result:%d"_ns, 0); }

// Runs a callback's body in its own pool; an exception stops there, logged, and never reaches the MIDI
// services' C code.
template <class F>
void InCallback(F&& body) {
  NSAutoreleasePool* pool = NSAutoreleasePool::new_();
  try {
    body();
  } catch (const NS::Exception& e) {
    NSLog("NSException:%@\n"_ns, e.exception());
  } catch (const std::exception& e) {
    NSLog("exception:%s\n"_ns, e.what());
  } catch (...) {
    NSLog("exception in a MIDI callback\n"_ns);
  }
  // Reached after an exception too, since the handlers above swallow it.
  pool->release();
}

// refCon is the port object given when the port was created. connection is the value given when
// the source was connected, which connectSource leaves null.
void sUFMIDIClientInputPortReadProc(const MIDIPacketList* list, void* refCon, void* connection) {
  InCallback([&] {
    if (!refCon) RequiredFailed();
    static_cast<UFMIDIClientInputPort*>(refCon)->midiPacket_sourceConnection(list, connection);
  });
}

// Takes the time stamp as nanoseconds: 1500000000 gives 1.5.
double Seconds(MIDITimeStamp time) { return double(time) / 1e9; }

}  // namespace

// ---- UFMIDIObject ----

NS_DEFINE_CLASS(UFMIDIObject, c) { c.property("displayName", &UFMIDIObject::displayName); }

// The base class has no MIDI object, so a subclass must override this before the property methods
// below can work; here it raises.
MIDIObjectRef UFMIDIObject::midiObject() const { RequiredFailed(); }

// Falls back to the class name and the object reference in hexadecimal, so an unnamed object can
// still be told apart in a list or log.
NSString* UFMIDIObject::displayName() const {
  NSString* name = stringPropertyWithID(kMIDIPropertyDisplayName);
  if (name) return name;
  return NSString::stringWithFormat("%@ midiObject:%08lx"_ns, className(), static_cast<unsigned long>(midiObject()));
}

// Answers nil for a null object, a failed call or a missing property. The string comes back owned
// by the caller, so it is released once the text has been made from it.
NSString* UFMIDIObject::stringPropertyWithID(CFStringRef propertyID) const {
  const MIDIObjectRef object = midiObject();
  if (!object) return nil;
  CFStringRef value = nullptr;
  if (MIDIObjectGetStringProperty(object, propertyID, &value) != noErr || !value) return nil;
  NSString* text = NSString::stringWithString(NSString::fromCFString(value));
  CFRelease(value);
  return text;
}

// Zero stands both for a failed lookup and for a property that really is zero.
SInt32 UFMIDIObject::integerPropertyWithID(CFStringRef propertyID) const {
  const MIDIObjectRef object = midiObject();
  SInt32 value = 0;
  if (!object || MIDIObjectGetIntegerProperty(object, propertyID, &value) != noErr) return 0;
  return value;
}

// Gives an empty dictionary on failure or when the properties are not a dictionary, so callers
// need no nil test. The property list is released only after it has been converted.
NSDictionary* UFMIDIObject::midiProperties(BOOL deep) const {
  CFPropertyListRef properties = nullptr;
  if (MIDIObjectGetProperties(midiObject(), &properties, deep) != noErr || !properties)
    return NSDictionary::dictionary();
  id object = NS::ObjectFromPropertyList(properties);
  CFRelease(properties);
  auto* dictionary = dynamic_cast<NSDictionary*>(object);
  return dictionary ? dictionary : NSDictionary::dictionary();
}

NSString* UFMIDIObject::description() const {
  return NSString::stringWithFormat("%@ self.midiObject=%04lx %@ %@"_ns, className(),
                                    static_cast<unsigned long>(midiObject()), displayName(), midiProperties(YES));
}

// ---- UFMIDIEndpoint ----

NS_DEFINE_CLASS(UFMIDIEndpoint, c) {
  c.property("uniqueID", &UFMIDIEndpoint::uniqueID);
  c.property("disposeEndPoint", &UFMIDIEndpoint::disposeEndPoint);
}

// YES hands the endpoint to this wrapper, whose destructor disposes of it. NO is for endpoints
// that belong to the system or to another owner, which must outlive the wrapper.
UFMIDIEndpoint* UFMIDIEndpoint::initWithMIDIEndpoint_disposeEndPoint(MIDIEndpointRef endpoint, BOOL dispose) {
  NSObject::init();
  mEndpoint = endpoint;
  mDispose = dispose;
  return this;
}

UFMIDIEndpoint* UFMIDIEndpoint::initWithMIDIEndpoint(MIDIEndpointRef endpoint) {
  return initWithMIDIEndpoint_disposeEndPoint(endpoint, NO);
}

UFMIDIEndpoint* UFMIDIEndpoint::endpointWithMIDIEndpoint_disposeEndPoint(MIDIEndpointRef endpoint, BOOL dispose) {
  return alloc()->initWithMIDIEndpoint_disposeEndPoint(endpoint, dispose)->autorelease();
}

UFMIDIEndpoint* UFMIDIEndpoint::endpointWithMIDIEndpoint(MIDIEndpointRef endpoint) {
  return endpointWithMIDIEndpoint_disposeEndPoint(endpoint, NO);
}

// The source is created here, so the wrapper owns it: releasing the last reference removes the
// source from the system.
UFMIDIEndpoint* UFMIDIEndpoint::sourceEndpointWithClient_outputSourceName(UFMIDIClient* client, NSString* name) {
  MIDIEndpointRef source = 0;
  if (!client || !name || MIDISourceCreate(client->midiClient(), name->CFString(), &source) != noErr) return nil;
  return endpointWithMIDIEndpoint_disposeEndPoint(source, YES);
}

UFMIDIEndpoint* UFMIDIEndpoint::endpointWithUniqueID(SInt32 uniqueID) {
  MIDIObjectRef object = 0;
  MIDIObjectType type = kMIDIObjectType_Other;
  if (MIDIObjectFindByUniqueID(uniqueID, &object, &type) != noErr || !object || type == kMIDIObjectType_Device)
    return nil;
  return endpointWithMIDIEndpoint(object);
}

// The first match in the system's order wins when two destinations share a display name. The
// comparison also covers the fallback names that displayName makes up.
UFMIDIEndpoint* UFMIDIEndpoint::destinationEndpointWithName(NSString* name) {
  for (id destination : *destinations()) {
    auto* endpoint = static_cast<UFMIDIEndpoint*>(destination);
    if (endpoint->displayName()->isEqualToString(name)) return endpoint;
  }
  return nil;
}

namespace {
// The system's endpoints of one direction, in its order: `count` of them, each from `get`.
NSArray* EndpointList(ItemCount count, MIDIEndpointRef (*get)(ItemCount)) {
  NSMutableArray* list = NSMutableArray::array();
  // An endpoint can vanish between the count and the fetch. A null one is skipped, so the list may
  // be shorter than count.
  for (ItemCount n = 0; n < count; ++n)
    if (MIDIEndpointRef endpoint = get(n)) list->addObject(UFMIDIEndpoint::endpointWithMIDIEndpoint(endpoint));
  return list;
}
}  // namespace

NSArray* UFMIDIEndpoint::sources() { return EndpointList(MIDIGetNumberOfSources(), MIDIGetSource); }

NSArray* UFMIDIEndpoint::destinations() { return EndpointList(MIDIGetNumberOfDestinations(), MIDIGetDestination); }

UFMIDIEndpoint::~UFMIDIEndpoint() {
  if (mDispose && mEndpoint) MIDIEndpointDispose(mEndpoint);
}

SInt32 UFMIDIEndpoint::uniqueID() const { return integerPropertyWithID(kMIDIPropertyUniqueID); }

// Presents the packets as coming from this source, so they go to the ports connected to it; use it
// with a source made by sourceEndpointWithClient_outputSourceName.
BOOL UFMIDIEndpoint::receivedMIDIPacketList(const MIDIPacketList* list) {
  return MIDIReceived(mEndpoint, list) == noErr;
}

// ---- UFMIDIPort ----

NS_DEFINE_CLASS(UFMIDIPort, c) { c.property("portName", &UFMIDIPort::portName, &UFMIDIPort::setPortName); }

// The port passes to this object, which disposes of it in its destructor.
UFMIDIPort* UFMIDIPort::initWithMIDIPort_portName(MIDIPortRef port, NSString* name) {
  NSObject::init();
  mPort = port;
  setPortName(name);
  return this;
}

UFMIDIPort::~UFMIDIPort() {
  disposePort();
  if (mPortName) mPortName->release();
}

// Zeroing the reference lets this be called repeatedly: stopMIDIInput may call it early, and the
// input port's destructor calls it before this class's destructor does.
void UFMIDIPort::disposePort() {
  if (mPort) MIDIPortDispose(mPort);
  mPort = 0;
}

void UFMIDIPort::setPortName(NSString* name) {
  if (name) name->retain();
  if (mPortName) mPortName->release();
  mPortName = name;
}

// The null argument is the per-connection value, so the read procedure cannot tell from it which
// source sent a packet.
BOOL UFMIDIPort::connectSource(UFMIDIEndpoint* source) {
  return source && MIDIPortConnectSource(mPort, source->midiEndpoint(), nullptr) == noErr;
}

// ---- UFMIDIClient ----

NS_DEFINE_CLASS(UFMIDIClient, c) { c.property("midiClientName", &UFMIDIClient::midiClientName); }

UFMIDIClient* UFMIDIClient::midiClientWithName(NSString* name) { return alloc()->initWithClientName(name)->autorelease(); }

UFMIDIClient* UFMIDIClient::initWithClientName(NSString* name) {
  NSObject::init();
  // The object passes itself as context for notifications without being retained, so the client
  // must be disposed of before the object is gone; the destructor does that.
  if (MIDIClientCreate(name ? name->CFString() : nullptr, sUFMIDIClientNotifyProc, this, &mClient) != noErr) {
    mClient = 0;
    CFRequiredFailed(__func__, __FILE__, __LINE__,
                     " code : MIDIClientCreate(ARC_BRIDGE(CFStringRef)midiClientName, sUFMIDIClientNotifyProc, "
                     "ARC_BRIDGE(void*)self, &_midiClient)");
    return this;
  }
  // A copy, so later changes to a mutable string passed in do not show up here.
  mName = name ? static_cast<NSString*>(name->copy()) : nullptr;
  return this;
}

UFMIDIClient::~UFMIDIClient() {
  if (mClient && MIDIClientDispose(mClient) != noErr)
    CFRequiredFailed(__func__, __FILE__, __LINE__, " code : MIDIClientDispose(self.midiClient)");
  if (mName) mName->release();
}

UFMIDIClientInputPort* UFMIDIClient::inputPortWithName_portClass(NSString* name, Class portClass) {
  return UFMIDIClientInputPort::inputPortWithClient_inputPortName(portClass, this, name);
}

// The delegate is asked again for each notification, while the input port remembers the answers it
// got when its delegate was set.
void UFMIDIClient::midiNotificationMessage(const MIDINotification* message) {
  if (mDelegate && mDelegate->answersMIDISelector("midiClient:notificationMessage:"_sel))
    mDelegate->midiClient_notificationMessage(this, message);
}

void sUFMIDIClientNotifyProc(const MIDINotification* message, void* refCon) {
  InCallback([&] {
    if (!refCon) RequiredFailed();
    static_cast<UFMIDIClient*>(refCon)->midiNotificationMessage(message);
  });
}

// ---- UFMIDIClientInputPort ----

NS_DEFINE_CLASS(UFMIDIClientInputPort, c) {
  c.property("delegatePacketData", &UFMIDIClientInputPort::delegatePacketData);
  c.property("delegateMessageData", &UFMIDIClientInputPort::delegateMessageData);
}

UFMIDIClientInputPort* UFMIDIClientInputPort::inputPortWithClient_inputPortName(Class self, UFMIDIClient* client,
                                                                               NSString* name) {
  // A null class means this one. Naming a subclass lets a caller get its own kind of port through
  // the same route.
  auto* port = dynamic_cast<UFMIDIClientInputPort*>(NS::Alloc(self ? self : class_()));
  if (!port) return nil;
  return port->initWithClient_inputPortName(client, name)->autorelease();
}

UFMIDIClientInputPort* UFMIDIClientInputPort::initWithClient_inputPortName(UFMIDIClient* client, NSString* name) {
  MIDIPortRef port = 0;
  if (!client || MIDIInputPortCreate(client->midiClient(), name ? name->CFString() : nullptr,
                                     sUFMIDIClientInputPortReadProc, this, &port) != noErr) {
    // On failure the object is still returned, without a port, so a nil test by the caller does
    // not reveal it.
    NSObject::init();
    return this;
  }
  initWithMIDIPort_portName(port, name);
  mDelegatePacketData = mDelegateMessageData = NO;
  return this;
}

UFMIDIClientInputPort::~UFMIDIClientInputPort() {
  // The port goes first, so that no read procedure runs on a half-destroyed object.
  disposePort();
  mDelegate = nullptr;
  if (mParser) mParser->release();
}

void UFMIDIClientInputPort::setDelegate(UFMIDIClientInputPortDelegate* delegate) {
  // Both flags go off before the pointer changes and come back after the new delegate has
  // answered. Answers are kept from then on, so a delegate that changes what it answers must be
  // set again.
  mDelegatePacketData = mDelegateMessageData = NO;
  mDelegate = delegate;
  if (!delegate) return;
  mDelegatePacketData = delegate->answersMIDISelector("midiInputPort:midiPacket:midiTimeSeconds:"_sel);
  // One flag covers three selectors because each of them needs the parser; the parser's callback
  // then checks the particular one.
  mDelegateMessageData = delegate->answersMIDISelector("midiInputPort:midiMessageData:midiTimeSeconds:"_sel) ||
                         delegate->answersMIDISelector("midiInputPort:midiMessageRealTime:midiTimeSeconds:"_sel) ||
                         delegate->answersMIDISelector("midiInputPort:midiMessageSysEx:midiTimeSeconds:"_sel);
}

// Built at first use and owned by the port. The callback holds the port by plain pointer, since
// retaining it would make a cycle. It reads mDelegate at each delivery, so a new delegate needs no
// new parser.
UFMIDIMessageParser* UFMIDIClientInputPort::parser() {
  if (!mParser) {
    mParser = UFMIDIMessageParser::alloc()->initWithMessageCompletionBlock([this](int kind, const void* record) {
      UFMIDIClientInputPortDelegate* delegate = mDelegate;
      if (!delegate) return;
      switch (kind) {
        case kUFMIDIMessageKindMessage:
          if (delegate->answersMIDISelector("midiInputPort:midiMessageData:midiTimeSeconds:"_sel))
            delegate->midiInputPort_midiMessageData_midiTimeSeconds(
                this, static_cast<const tagUFMIDIMessage*>(record), mPacketSeconds);
          break;
        case kUFMIDIMessageKindSystem:
          // The selector says real time, but the parser delivers a tune request (0xF6) as this
          // kind as well.
          if (delegate->answersMIDISelector("midiInputPort:midiMessageRealTime:midiTimeSeconds:"_sel))
            delegate->midiInputPort_midiMessageRealTime_midiTimeSeconds(
                this, static_cast<const tagUFMIDISystemMessage*>(record), mPacketSeconds);
          break;
        case kUFMIDIMessageKindSysEx:
          if (delegate->answersMIDISelector("midiInputPort:midiMessageSysEx:midiTimeSeconds:"_sel))
            delegate->midiInputPort_midiMessageSysEx_midiTimeSeconds(
                this, static_cast<const tagUFMIDISysExMessage*>(record), mPacketSeconds);
          break;
        default:
          break;
      }
    });
  }
  return mParser;
}

// Answers how many connections succeeded; zero can mean that there are no sources or that each one
// failed.
int UFMIDIClientInputPort::connectAllMIDIInputSources() {
  int connected = 0;
  for (id source : *UFMIDIEndpoint::sources())
    if (connectSource(static_cast<UFMIDIEndpoint*>(source))) ++connected;
  return connected;
}

void UFMIDIClientInputPort::midiPacket_sourceConnection(const MIDIPacketList* list, void* connection) {
  if (!list) RequiredFailed();
  const MIDIPacket* packet = &list->packet[0];
  // Packets vary in length, so the next one is found with MIDIPacketNext and not by indexing the
  // array.
  for (UInt32 n = 0; n < list->numPackets; ++n, packet = MIDIPacketNext(packet)) {
    const double seconds = Seconds(packet->timeStamp);
    if (mDelegatePacketData && mDelegate) mDelegate->midiInputPort_midiPacket_midiTimeSeconds(this, packet, seconds);
    // The delegate is tested again because the raw packet call just above may have cleared it.
    if (mDelegateMessageData && mDelegate) {
      // The parser's callback carries no time, so it reads it from this member. A message that
      // spans two packets gets the time of the packet that completes it.
      mPacketSeconds = seconds;
      parser()->parseNextPacket(packet);
    }
  }
}

// ---- UFMIDIClientOutputPort ----

NS_DEFINE_CLASS(UFMIDIClientOutputPort, c) {}

UFMIDIClientOutputPort* UFMIDIClientOutputPort::outputPortWithClient_outputPortName(UFMIDIClient* client,
                                                                                    NSString* name) {
  return alloc()->initWithClient_outputPortName(client, name)->autorelease();
}

UFMIDIClientOutputPort* UFMIDIClientOutputPort::initWithClient_outputPortName(UFMIDIClient* client, NSString* name) {
  MIDIPortRef port = 0;
  // As with input ports, failure leaves an object without a port; a null reference counts as
  // failure here even when the call reports success.
  if (!client || MIDIOutputPortCreate(client->midiClient(), name ? name->CFString() : nullptr, &port) != noErr ||
      !port) {
    NSObject::init();
    return this;
  }
  initWithMIDIPort_portName(port, name);
  return this;
}

// YES means that CoreMIDI accepted the packets, not that they have been played: those with a later
// time stamp are still waiting.
BOOL UFMIDIClientOutputPort::sendEndpoint_midiPacketList(UFMIDIEndpoint* endpoint, const MIDIPacketList* list) {
  return endpoint && MIDISend(mPort, endpoint->midiEndpoint(), list) == noErr;
}

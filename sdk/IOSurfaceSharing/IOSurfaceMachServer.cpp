/*
 * Runs the serving end of frame sharing: check-ins build a table of clients keyed by port name,
 * and broadcasts go out to a retained snapshot of that table. The service thread enters through
 * the __mach_message_ handlers; the broadcasting thread enters through
 * broadcastFrameSurface_surfaceTimeStamp, which collects earlier replies before it sends. The two
 * meet in the table, guarded by its own monitor, and in each client's atomic mStalled and
 * mLastAnswered. The rest of the reply record has no lock, so frame and control broadcasts belong
 * on one thread.
 */
#include "IOSurfaceMachServer.h"

#include <Mach/MachPortSpace.h>

NS_DEFINE_CLASS(IOSurfaceMachServerRemoteClient, c) {
  c.property("portName", &IOSurfaceMachServerRemoteClient::portName);
  c.property("clientID", &IOSurfaceMachServerRemoteClient::clientID);
  c.property("clientType", &IOSurfaceMachServerRemoteClient::clientType);
}
NS_DEFINE_CLASS(IOSurfaceMachServer, c) {}

bool import_IOSurfaceMachServer() { return import_IOSurfaceMachConnection() && IOSurfaceMachServer::class_() != nullptr; }

// Remote clients.

IOSurfaceMachServerRemoteClient::~IOSurfaceMachServerRemoteClient() {
  // The reply port is made by the first frame sent, so a client that was never sent one has none.
  // Destroying it also discards replies still queued there.
  if (mReplyPort != MACH_PORT_NULL) mach_port_destroy(mach_task_self(), mReplyPort);
  setPort(nil);
  setKeyName(nil);
}

IOSurfaceMachServerRemoteClient* IOSurfaceMachServerRemoteClient::initWithPortName_clientID_clientType(
    uint32_t portName, uint64_t clientID, uint64_t clientType) {
  if (!NSObject::init()) return nil;
  // A reference of our own: the right the message lent is given back when its routine ends.
  if (portName == MACH_PORT_NULL ||
      mach_port_mod_refs(mach_task_self(), portName, MACH_PORT_RIGHT_SEND, 1) != KERN_SUCCESS) {
    // The destructor then runs on a half-built client: port, key and reply port are still null,
    // which its check and the setters accept.
    release();
    return nil;
  }
  _portName = portName;
  _clientID = clientID;
  _clientType = clientType;
  // The port object takes over the reference added above and gives it back when invalidated, so no
  // other code here may deallocate it.
  setPort(NSMachPort::portWithMachPort_options(portName, NSMachPortDeallocateSendRight));
  setKeyName(keyNameWithPortName(portName));
  return this;
}

IOSurfaceMachServerRemoteClient* IOSurfaceMachServerRemoteClient::remoteClientWithPortName_clientID_clientType(
    uint32_t portName, uint64_t clientID, uint64_t clientType) {
  IOSurfaceMachServerRemoteClient* client = alloc()->initWithPortName_clientID_clientType(portName, clientID, clientType);
  return client ? client->autorelease() : nil;
}

// Keys compare by value, so a second check-in over the same port finds the earlier entry: name
// 0x1203 is the number 4611 each time.
NSNumber* IOSurfaceMachServerRemoteClient::keyNameWithPortName(uint32_t portName) {
  return NSNumber::numberWithUnsignedInt(portName);
}

NSMachPort* IOSurfaceMachServerRemoteClient::port() const {
  std::lock_guard<std::mutex> lock(mLock);
  return _port;
}

// The new port is retained before the old one is released, so setting the port already held cannot
// free it midway. setKeyName keeps the same order.
void IOSurfaceMachServerRemoteClient::setPort(NSMachPort* port) {
  std::lock_guard<std::mutex> lock(mLock);
  if (port) port->retain();
  if (_port) _port->release();
  _port = port;
}

NSNumber* IOSurfaceMachServerRemoteClient::keyName() const {
  std::lock_guard<std::mutex> lock(mLock);
  return _keyName;
}

void IOSurfaceMachServerRemoteClient::setKeyName(NSNumber* key) {
  std::lock_guard<std::mutex> lock(mLock);
  if (key) key->retain();
  if (_keyName) _keyName->release();
  _keyName = key;
}

// port() and keyName() each take mLock, which is not recursive, so this must not be called with
// mLock held.
NSString* IOSurfaceMachServerRemoteClient::description() const {
  return NSString::stringWithFormat(
      "RemoteClient\nportName:%08lx\nmachPort:%@\nkeyName:%@\nclientID:%08llx\nclientType:%08llx\n"_ns,
      (unsigned long)_portName, port(), keyName(), (unsigned long long)_clientID, (unsigned long long)_clientType);
}

// The server.

IOSurfaceMachServer::~IOSurfaceMachServer() {
  // Goes first because invalidating a port posts a notification, and this object is already being
  // torn down.
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  stopServer();
  // The clients' ports are the server's rights; they go with it.
  for (const auto& client : snapshot())
    if (NSMachPort* port = client->port()) port->invalidate();
  // snapshot() above reads the table and locks its monitor, so the table is released only after
  // the loop.
  if (__remoteClients) __remoteClients->release();
  setOutputMachPortName(nil);
}

IOSurfaceMachServer* IOSurfaceMachServer::initWithDelegate(IOSurfaceMachServerDelegate* delegate) {
  if (!IOSurfaceMachConnection::initWithDelegate(delegate)) return nil;
  // 3 is a capacity hint, not a limit; the check-in handler enforces kMaxRemoteClients.
  __remoteClients = NSMutableDictionary::dictionaryWithCapacity(3)->retain();
  return this;
}

IOSurfaceMachServer* IOSurfaceMachServer::serverWithDelegate(IOSurfaceMachServerDelegate* delegate) {
  IOSurfaceMachServer* server = alloc()->initWithDelegate(delegate);
  return server ? server->autorelease() : nil;
}

// The name is stored before the lookup, so it stays set even when publishing fails. A service port
// that is missing or of another class becomes nil here and gives NO.
BOOL IOSurfaceMachServer::publishServerConnectionWithServerPortName(NSString* name) {
  setOutputMachPortName(name);
  auto* port = dynamic_cast<NSMachPort*>(NSMachBootstrapServer::sharedInstance()->servicePortWithName(name));
  return publishServerConnectionOnMachPort(port);
}

BOOL IOSurfaceMachServer::publishServerConnectionOnMachPort(NSMachPort* port) {
  if (!port) return NO;
  return connectWithServerMachPort(port) && runServerConnectionOnMachPort(port);
}

// The old connection is closed before the new name is published; the other order would disconnect
// the new one.
void IOSurfaceMachServer::setServerOutputPortName(NSString* name) {
  setOutputMachPortName(name);
  disconnect();
  publishServerConnectionWithServerPortName(outputMachPortName());
}

void IOSurfaceMachServer::stopServer() { disconnect(); }

// An entry under the same port name is replaced and the count stays: with 2 clients a new one
// gives 3, and the same one checking in again gives 3 once more.
NSUInteger IOSurfaceMachServer::addRemoteClient(IOSurfaceMachServerRemoteClient* client) {
  __remoteClients->setObject_forKey(client, client->keyName());
  return __remoteClients->count();
}

NSUInteger IOSurfaceMachServer::removeRemoteClientWithPortName(uint32_t portName) {
  __remoteClients->removeObjectForKey(IOSurfaceMachServerRemoteClient::keyNameWithPortName(portName));
  return __remoteClients->count();
}

// The retain happens before the monitor is let go; otherwise a port death on another thread could
// free the client before the caller uses it. The caller owes one release.
IOSurfaceMachServerRemoteClient* IOSurfaceMachServer::retainedRemoteClientWithMachPort(uint32_t portName) {
  NS::Synchronized monitor(__remoteClients);
  auto* client = dynamic_cast<IOSurfaceMachServerRemoteClient*>(
      __remoteClients->objectForKey(IOSurfaceMachServerRemoteClient::keyNameWithPortName(portName)));
  return client ? client->retain() : nil;
}

// The table is keyed by port name, so an ID needs a walk, and two entries may carry the same ID.
BOOL IOSurfaceMachServer::hasClientWithUniqueID(uint64_t clientID) {
  for (const auto& client : snapshot())
    if (client->clientID() == clientID) return YES;
  return NO;
}

BOOL IOSurfaceMachServer::hasClientWithUniqueIdentifierString(NSString* string) {
  return hasClientWithUniqueID(IOSurfaceConnectionClientID::uniqueIdentifierWithString(string));
}

// Each Ref keeps its client alive even if the table loses it during a broadcast. The check-in
// handler calls this while already holding the monitor, so the monitor must be re-entrant.
std::vector<NS::Ref<IOSurfaceMachServerRemoteClient>> IOSurfaceMachServer::snapshot() {
  std::vector<NS::Ref<IOSurfaceMachServerRemoteClient>> clients;
  NS::Synchronized monitor(__remoteClients);
  for (id key : *__remoteClients->allKeys())
    if (auto* client = dynamic_cast<IOSurfaceMachServerRemoteClient*>(__remoteClients->objectForKey(key)))
      clients.emplace_back(client);
  return clients;
}

// Invalidation leads to clientPortDied, which removes the entry. A displaced client has left the
// table already, so only the delegate call remains for it.
void IOSurfaceMachServer::dropClient(IOSurfaceMachServerRemoteClient* client) {
  if (NSMachPort* port = client->port()) port->invalidate();
}

// Only the two timeouts count as missed; any other code clears the count. With a limit of 3, the
// third timeout in a row sets mStalled, and one answer takes the count back to 0.
void IOSurfaceMachServer::noteCallResult(IOSurfaceMachServerRemoteClient* client, kern_return_t result) {
  if (result != MACH_SEND_TIMED_OUT && result != MACH_RCV_TIMED_OUT) {
    client->mMissedReplies = 0;
    client->mStalled = false;
    client->mLastAnswered = std::chrono::steady_clock::now();
    return;
  }
  if (++client->mMissedReplies >= kMaxMissedReplies) client->mStalled = true;
}

BOOL IOSurfaceMachServer::collectFrameReplies(IOSurfaceMachServerRemoteClient* client) {
  // Replies are paired with frames by order alone: each message received retires the oldest entry,
  // so mUnanswered must stay in sending order.
  while (!client->mUnanswered.empty()) {
    // The kernel appends a trailer to a received message; without the extra room the receive would
    // fail as too large.
    union {
      IOSurfaceSharingReply reply;
      uint8_t room[sizeof(IOSurfaceSharingReply) + sizeof(mach_msg_trailer_t)];
    } buffer{};
    // The zero timeout makes the receive return at once when no reply is queued, which keeps the
    // broadcast from waiting.
    const mach_msg_return_t received = mach_msg(&buffer.reply.Head, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0,
                                                sizeof buffer, client->mReplyPort, 0, MACH_PORT_NULL);
    if (received != MACH_MSG_SUCCESS) break;
    const kern_return_t answer = CheckReply(&buffer.reply.Head, kBroadcastFrameSurfaceID, nullptr);
    // An unexpected message may carry rights or memory that would otherwise leak. It still retires
    // a frame.
    if (answer == MIG_TYPE_ERROR || answer == MIG_REPLY_MISMATCH) mach_msg_destroy(&buffer.reply.Head);
    client->mUnanswered.pop_front();
    // A frame given up unanswered: its client's port is gone with it, or the client refused to answer.
    if (answer == MIG_SERVER_DIED && MachRuntime::IsDeadName(client->portName())) {
      dropClient(client);
      return NO;
    }
    // noteCallResult would take MIG_SERVER_DIED for an answer, so it is passed on as a timeout.
    noteCallResult(client, answer == MIG_SERVER_DIED ? MACH_RCV_TIMED_OUT : answer);
  }
  const auto now = std::chrono::steady_clock::now();
  for (IOSurfaceMachServerRemoteClient::SentFrame& frame : client->mUnanswered) {
    // Entries are oldest first, so the first one still within its time ends the scan.
    if (now - frame.sent < std::chrono::milliseconds(kIOSurfaceSharingCallTimeoutMilliseconds)) break;
    // Later broadcasts meet this entry again, and the flag makes it count once. It stays queued
    // because removing it would pair its late reply with the next frame.
    if (frame.missed) continue;
    frame.missed = true;  // its reply may still come, and then the client is live again
    noteCallResult(client, MACH_RCV_TIMED_OUT);
  }
  return YES;
}

void IOSurfaceMachServer::sendFrame(IOSurfaceMachServerRemoteClient* client, uint64_t surfaceTime,
                                    mach_port_t surfacePort) {
  if (client->mReplyPort == MACH_PORT_NULL &&
      mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &client->mReplyPort) != KERN_SUCCESS) {
    // Back to null so that the next broadcast tries the allocation again.
    client->mReplyPort = MACH_PORT_NULL;
    return;
  }
  BroadcastFrameSurfaceRequest request =
      MakeBroadcastFrameSurfaceRequest(client->portName(), client->mReplyPort, surfaceTime, surfacePort);
  // A client whose queue is full does not get the frame now: that counts as a missed reply. A dead port
  // has dropped its client already (through the port's invalidation).
  const mach_msg_return_t sent = mach_msg(&request.Head, MACH_SEND_MSG | MACH_SEND_TIMEOUT, sizeof request, 0,
                                          MACH_PORT_NULL, 0, MACH_PORT_NULL);
  const auto now = std::chrono::steady_clock::now();
  // Set even when the send failed, so a stalled client with a full queue is still tried only once
  // per probe interval.
  client->mLastSent = now;
  // Only a frame that went out gets an entry, since no reply would ever retire another. An invalid
  // destination is kept from noteCallResult, which would count it as an answer.
  if (sent == MACH_MSG_SUCCESS)
    client->mUnanswered.push_back({now, false});
  else if (sent != MACH_SEND_INVALID_DEST)
    noteCallResult(client, sent);
}

void IOSurfaceMachServer::broadcastFrameSurface_surfaceTimeStamp(IOSurfaceRef surface, uint64_t surfaceTime) {
  if (!isConnected() || !surface) return;
  // One port for every client: each message copies the right.
  const mach_port_t surfacePort = IOSurfaceCreateMachPort(surface);
  if (surfacePort == MACH_PORT_NULL) return;
  const auto probeInterval = std::chrono::duration<double>(kStalledClientProbeSeconds);
  for (const auto& client : snapshot()) {
    // Collecting comes first because it can free a place or revive a stalled client: at 4
    // unanswered frames the client is skipped, and one collected reply lets this frame go.
    if (!collectFrameReplies(client) || client->mUnanswered.size() >= kMaxUnansweredFrames) continue;
    // A stalled client last sent to at 10.0 s is skipped at 10.5 s and tried from 11.0 s.
    if (client->mStalled && std::chrono::steady_clock::now() - client->mLastSent < probeInterval) continue;
    sendFrame(client, surfaceTime, surfacePort);
  }
  // Gives back the server's own right; the loop leaves a client only by continue, so this line is
  // reached.
  IOSurfaceIPC::deallocateRemotingSurfaceID(surfacePort);
}

// The clock is read once, so the time returned is the one the clients get.
uint64_t IOSurfaceMachServer::broadcastFrameSurfaceWithCurrentTimeStamp(IOSurfaceRef surface) {
  const uint64_t now = currentSurfaceTimeStamp();
  broadcastFrameSurface_surfaceTimeStamp(surface, now);
  return now;
}

// Unlike a frame, each command waits for its client's answer before the next client has its turn,
// and stalled clients are not skipped.
void IOSurfaceMachServer::broadcastControlCommandName_commandValue(uint64_t commandName, uint64_t commandValue) {
  for (const auto& client : snapshot()) {
    NS::AutoreleasePool pool;
    __mach_call_BroadcastControlCommand_commandName_commandValue(client->portName(), commandName, commandValue);
    // lastCallResult() holds just this thread's latest call, so it is read before the next one.
    noteCallResult(client, lastCallResult());
  }
}

NSString* IOSurfaceMachServer::outputMachPortName() const {
  std::lock_guard<std::mutex> lock(mNameLock);
  return __outputMachPortName;
}

void IOSurfaceMachServer::setOutputMachPortName(NSString* name) {
  std::lock_guard<std::mutex> lock(mNameLock);
  // Copied before the old string is released: setServerOutputPortName leads here with the stored
  // string itself.
  NSString* copy = name ? name->copy() : nullptr;
  if (__outputMachPortName) __outputMachPortName->release();
  __outputMachPortName = copy;
}

kern_return_t IOSurfaceMachServer::__mach_message_ClientCheckIn_inClientID_inClientType_outClientIndex(
    uint32_t clientPortName, uint64_t inClientID, uint64_t inClientType, uint32_t* outClientIndex) {
  NS::Ref<IOSurfaceMachServerRemoteClient> client, displaced;
  bool refused = false, reportRefusal = false;
  {
    // Lookup, limit check and insertion are one step under the monitor, so two check-ins cannot
    // both take the last place.
    NS::Synchronized monitor(__remoteClients);
    const bool known = __remoteClients->objectForKey(IOSurfaceMachServerRemoteClient::keyNameWithPortName(clientPortName));
    if (!known && __remoteClients->count() >= kMaxRemoteClients) {
      const auto silence = std::chrono::duration<double>(kDisplaceableAfterSeconds);
      // With the last answer at 20.0 s, a stalled client can be displaced from 25.0 s. The first
      // match is taken, not the longest silent.
      for (const auto& candidate : snapshot())
        if (candidate->mStalled && std::chrono::steady_clock::now() - candidate->mLastAnswered.load() >= silence) {
          displaced = candidate;
          break;
        }
      if (displaced) {
        __remoteClients->removeObjectForKey(displaced->keyName());
      } else {
        refused = true;
        // Only the first refusal is reported; a later check-in that finds its own entry or free
        // room clears the flag.
        reportRefusal = !mRefusingCheckIns;
        mRefusingCheckIns = true;
      }
    } else {
      mRefusingCheckIns = false;
    }
    if (!refused) {
      client = IOSurfaceMachServerRemoteClient::remoteClientWithPortName_clientID_clientType(clientPortName,
                                                                                             inClientID, inClientType);
      // The index is the table's count after adding, 1 for the first client, so it is no lasting
      // identity.
      if (client) *outClientIndex = uint32_t(addRemoteClient(client));
    }
  }
  // Done with the monitor released, because invalidation leads to the delegate.
  if (displaced) dropClient(displaced);
  if (refused) {
    if (reportRefusal)
      NSLog("IOSurfaceMachServer: %u clients are registered, as many as are served; check-ins are refused until "
            "one leaves\n"_ns,
            unsigned(kMaxRemoteClients));
    return KERN_RESOURCE_SHORTAGE;
  }
  if (client)
    if (IOSurfaceMachServerDelegate* d = delegate()) d->surfaceServer_connectedClientWithID(this, inClientID);
  return KERN_SUCCESS;
}

kern_return_t IOSurfaceMachServer::__mach_message_ClientFrameIn_frameSurfaceTime_frameSurfaceID(
    uint32_t clientPortName, uint64_t frameSurfaceTime, uint32_t frameSurfaceID) {
  NS::Ref<IOSurfaceMachServerRemoteClient> client =
      NS::Ref<IOSurfaceMachServerRemoteClient>::Adopt(retainedRemoteClientWithMachPort(clientPortName));
  if (!client) return KERN_SUCCESS;
  // The lookup returns a reference that is released below, so a delegate keeping the surface must
  // retain it. For id 0 or an unknown id the delegate is called with a null surface.
  IOSurfaceRef surface = frameSurfaceID ? IOSurfaceLookup(frameSurfaceID) : nullptr;
  if (IOSurfaceMachServerDelegate* d = delegate())
    d->surfaceServer_clientID_surfaceRef_surfaceTime(this, client->clientID(), surface, frameSurfaceTime);
  if (surface) CFRelease(surface);
  return KERN_SUCCESS;
}

void IOSurfaceMachServer::clientPortDied(NSMachPort* port) {
  {
    NS::Synchronized monitor(__remoteClients);
    // allKeys() is a separate array, so entries can be removed during the walk.
    for (id key : *__remoteClients->allKeys()) {
      auto* client = dynamic_cast<IOSurfaceMachServerRemoteClient*>(__remoteClients->objectForKey(key));
      if (client && client->port() == port) __remoteClients->removeObjectForKey(key);
    }
  }
  // Called outside the monitor, and also when no entry matched, as for a displaced client.
  if (IOSurfaceMachServerDelegate* d = delegate()) d->surfaceServer_disconnectedClientWithPort(this, port);
}

void IOSurfaceMachServer::serverPortDied(NSMachPort* port) {
  if (port == serverPort())
    if (IOSurfaceMachServerDelegate* d = delegate()) d->surfaceServer_disconnectedServerPort(this, port);
}

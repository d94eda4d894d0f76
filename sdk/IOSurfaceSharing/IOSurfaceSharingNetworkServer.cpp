/*
 * Announces surfaces over UDP loopback, sending their id and time rather than their pixels.
 * hasServerConnection must succeed once before a broadcast, since broadcasting does not open the
 * socket itself and answers NO until then. Results of setting the port and of opening the socket
 * both go through noteBindResult, which logs only changes.
 */
#include "IOSurfaceSharingNetworkServer.h"

#include <cerrno>
#include <cstring>

NS_DEFINE_CLASS(IOSurfaceSharingNetworkServer, c) {}

bool import_IOSurfaceSharingNetworkServer() {
  return import_UDPLoopbackMessageServer() && IOSurfaceSharingNetworkServer::class_() != nullptr;
}

IOSurfaceSharingNetworkServer* IOSurfaceSharingNetworkServer::initWithConnectionID(NSNumber* connectionID) {
  if (!NSObject::init()) return nil;
  _loopbackServerIsServingPackets = NO;
  // The number is cut to 16 bits, so 65543 becomes port 7; a nil id gives port 0.
  setServerPortNumber(connectionID ? uint16_t(connectionID->unsignedIntValue()) : 0);
  return this;
}

IOSurfaceSharingNetworkServer* IOSurfaceSharingNetworkServer::serverOutputWithConnectionID(NSNumber* connectionID) {
  IOSurfaceSharingNetworkServer* server = alloc()->initWithConnectionID(connectionID);
  return server ? server->autorelease() : nil;
}

IOSurfaceSharingNetworkServer* IOSurfaceSharingNetworkServer::surfaceSharingNetServerWithPortNumber(uint16_t port) {
  return serverOutputWithConnectionID(NSNumber::numberWithUnsignedInt(port));
}

void IOSurfaceSharingNetworkServer::setServerPortNumber(uint16_t port) {
  noteBindResult(_loopbackServer.SetServerPortNumber(port));
}

void IOSurfaceSharingNetworkServer::noteBindResult(bool bound) {
  const unsigned port = _loopbackServer.GetServerPortNumber();
  if (!bound && !_bindFailureLogged)
    NSLog("IOSurfaceSharing: UDP port %u of 127.0.0.1 cannot be bound (%s): another program or another user holds "
          "it; frames are not announced over UDP until it is free\n"_ns,
          port, std::strerror(errno));
  else if (bound && _bindFailureLogged)
    NSLog("IOSurfaceSharing: UDP port %u of 127.0.0.1 is free again; frames are announced over UDP\n"_ns, port);
  // Remembers the last outcome: repeated failures log once, and a first success logs nothing
  // because the flag starts false.
  _bindFailureLogged = !bound;
}

BOOL IOSurfaceSharingNetworkServer::hasServerConnection() {
  // Once set, the flag stays set, so later calls skip the opening and only handle messages.
  if (!_loopbackServerIsServingPackets) {
    _loopbackServerIsServingPackets = _loopbackServer.OpenServerSocket();
    noteBindResult(_loopbackServerIsServingPackets);
    if (!_loopbackServerIsServingPackets) return NO;
  }
  // Waiting pings are handled before the broadcast that follows, so a client that has just pinged
  // can already be among its receivers.
  _loopbackServer.HandleClientMessage();
  return _loopbackServerIsServingPackets;
}

BOOL IOSurfaceSharingNetworkServer::broadcastSurface_withSurfaceTime(IOSurfaceRef surface, uint64_t surfaceTime) {
  if (!_loopbackServerIsServingPackets) return NO;
  const UDPLoopBackMessageData message(UDPLoopBackMessageData::MessageType_ServerDataCast,
                                       uint64_t(IOSurfaceGetID(surface)), surfaceTime,
                                       "from server:MessageType_ServerDataCast.");
  _loopbackServer.BroadcastMessageToActiveClients(message);
  return YES;
}

BOOL IOSurfaceSharingNetworkServer::broadcastSurface(IOSurfaceRef surface) {
  return broadcastSurface_withSurfaceTime(surface, CoreMachElapsedTime::GetNanoseconds());
}

/*
 * Announces surfaces through a network server bound to the port in the connection id. The
 * initialiser makes the server, and later id changes go through setConnectionID, which passes the
 * new port on. hasServerConnection guards both the client query and the broadcast. Connecting and
 * disconnecting are inherited from the base and leave the server as it is.
 */
#include "IOSurfaceSharingServerOutputNetworkUDP.h"

NS_DEFINE_CLASS(IOSurfaceSharingServerOutputNetworkUDP, c) {
  c.classMethod("serverOutputWithConnectionID:", &IOSurfaceSharingServerOutputNetworkUDP::serverOutputWithConnectionID);
  // Found by selector when the output set passes on a new port number.
  c.method("setServerOutputPortNumber:", &IOSurfaceSharingServerOutputNetworkUDP::setServerOutputPortNumber);
}

namespace IOSurfaceSharingServerOutput_IOSurfaceSharingServerOutputNetworkUDP {
IOSurfaceSharingServerOutput* networkServerOutputWithConnectionID(id connectionID) {
  return IOSurfaceSharingServerOutputNetworkUDP::serverOutputWithConnectionID(connectionID);
}
}  // namespace IOSurfaceSharingServerOutput_IOSurfaceSharingServerOutputNetworkUDP

// Adds the selector that the base's factory performs for number ids.
NS_DEFINE_CATEGORY(IOSurfaceSharingServerOutput, IOSurfaceSharingServerOutputNetworkUDP, c) {
  c.classMethod("networkServerOutputWithConnectionID:",
                &IOSurfaceSharingServerOutput_IOSurfaceSharingServerOutputNetworkUDP::networkServerOutputWithConnectionID);
}

bool import_IOSurfaceSharingServerOutputNetworkUDP() {
  return import_IOSurfaceSharingServerOutput() && import_IOSurfaceSharingNetworkServer() &&
         IOSurfaceSharingServerOutputNetworkUDP::class_() != nullptr;
}

IOSurfaceSharingServerOutputNetworkUDP::~IOSurfaceSharingServerOutputNetworkUDP() {
  if (_networkSurfaceServer) _networkSurfaceServer->release();
}

IOSurfaceSharingServerOutputNetworkUDP* IOSurfaceSharingServerOutputNetworkUDP::initWithConnectionID(id connectionID) {
  if (!IOSurfaceSharingServerOutput::initWithConnectionID(connectionID)) return nil;
  // The base initialiser has already stored the id, so the port can be read back from it. With a
  // nil id no server is made, and the output reports no connection.
  if (connectionID)
    _networkSurfaceServer =
        IOSurfaceSharingNetworkServer::surfaceSharingNetServerWithPortNumber(unsignedNetworkPortFromConnectionID())
            ->retain();
  return this;
}

IOSurfaceSharingServerOutputNetworkUDP* IOSurfaceSharingServerOutputNetworkUDP::serverOutputWithConnectionID(
    id connectionID) {
  IOSurfaceSharingServerOutputNetworkUDP* output = alloc()->initWithConnectionID(connectionID);
  return output ? output->autorelease() : nil;
}

// The cast keeps the low 16 bits, so ids should lie within 0 to 65535: 65616 would become port 80.
// An id that is not a number gives 0.
uint16_t IOSurfaceSharingServerOutputNetworkUDP::unsignedNetworkPortFromConnectionID() const {
  auto* number = dynamic_cast<NSNumber*>(connectionID());
  return number ? uint16_t(number->unsignedIntValue()) : 0;
}

void IOSurfaceSharingServerOutputNetworkUDP::setConnectionID(id connectionID) {
  // The base must store the id first, since the port below is read from it; in the other order the
  // server would get the old port. A nil id is stored but leaves the server on its present port.
  IOSurfaceSharingServerOutput::setConnectionID(connectionID);
  // During the base's initialisation there is no server yet.
  if (connectionID && _networkSurfaceServer)
    _networkSurfaceServer->setServerPortNumber(unsignedNetworkPortFromConnectionID());
}

BOOL IOSurfaceSharingServerOutputNetworkUDP::hasServerConnection() {
  return _networkSurfaceServer && _networkSurfaceServer->hasServerConnection();
}

BOOL IOSurfaceSharingServerOutputNetworkUDP::hasClients() {
  // The first test also covers a null server, which the second would dereference.
  return hasServerConnection() && _networkSurfaceServer->loopbackServer().GetActiveClientCount() > 0;
}

BOOL IOSurfaceSharingServerOutputNetworkUDP::broadcastSurface_withSurfaceTime(IOSurfaceRef surface,
                                                                             uint64_t surfaceTime) {
  if (!hasServerConnection()) return NO;
  return _networkSurfaceServer->broadcastSurface_withSurfaceTime(surface, surfaceTime);
}

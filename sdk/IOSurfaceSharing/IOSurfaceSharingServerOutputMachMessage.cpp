/*
 * Announces surfaces through a Mach server that the output owns and serves as delegate. The server
 * is made with the output, published by outputConnect and given up by outputDisconnect. A null
 * server pointer marks the disconnected state, and connecting, renaming, client queries and
 * broadcasts then do nothing and answer NO where they have a result.
 */
#include "IOSurfaceSharingServerOutputMachMessage.h"

NS_DEFINE_CLASS(IOSurfaceSharingServerOutputMachMessage, c) {
  c.classMethod("serverOutputWithConnectionID:", &IOSurfaceSharingServerOutputMachMessage::serverOutputWithConnectionID);
  // The output set looks for this selector before it passes on a new name, so without the
  // registration renames would skip this output.
  c.method("setServerOutputPortName:", &IOSurfaceSharingServerOutputMachMessage::setServerOutputPortName);
}

namespace IOSurfaceSharingServerOutput_IOSurfaceSharingServerOutputMachMessage {
IOSurfaceSharingServerOutput* machServerOutputWithConnectionID(id connectionID) {
  return IOSurfaceSharingServerOutputMachMessage::serverOutputWithConnectionID(connectionID);
}
}  // namespace IOSurfaceSharingServerOutput_IOSurfaceSharingServerOutputMachMessage

// Adds the selector that the base's factory performs for string ids.
NS_DEFINE_CATEGORY(IOSurfaceSharingServerOutput, IOSurfaceSharingServerOutputMachMessage, c) {
  c.classMethod("machServerOutputWithConnectionID:",
                &IOSurfaceSharingServerOutput_IOSurfaceSharingServerOutputMachMessage::machServerOutputWithConnectionID);
}

bool import_IOSurfaceSharingServerOutputMachMessage() {
  return import_IOSurfaceMachServer() && import_IOSurfaceSharingServerOutput() &&
         IOSurfaceSharingServerOutputMachMessage::class_() != nullptr;
}

IOSurfaceSharingServerOutputMachMessage::~IOSurfaceSharingServerOutputMachMessage() {
  if (__machSurfaceServer) {
    // The server may have other owners and outlive this object, so its pointer back is cleared
    // before the release.
    __machSurfaceServer->setDelegate(nullptr);
    __machSurfaceServer->release();
  }
}

IOSurfaceSharingServerOutputMachMessage* IOSurfaceSharingServerOutputMachMessage::initWithConnectionID(
    id connectionID) {
  if (!IOSurfaceSharingServerOutput::initWithConnectionID(connectionID)) return nil;
  __machSurfaceServer = IOSurfaceMachServer::alloc()->initWithDelegate(this);
  return this;
}

IOSurfaceSharingServerOutputMachMessage* IOSurfaceSharingServerOutputMachMessage::serverOutputWithConnectionID(
    id connectionID) {
  IOSurfaceSharingServerOutputMachMessage* output = alloc()->initWithConnectionID(connectionID);
  return output ? output->autorelease() : nil;
}

// Nil when the id is not a string.
NSString* IOSurfaceSharingServerOutputMachMessage::machPortNameFromConnectionID() const {
  return dynamic_cast<NSString*>(connectionID());
}

void IOSurfaceSharingServerOutputMachMessage::setServerOutputPortName(NSString* name) {
  if (!__machSurfaceServer) return;
  // The stored id changes along with the server's name, because outputConnect reads the name from
  // the id.
  setConnectionID(name);
  __machSurfaceServer->setServerOutputPortName(name);
}

BOOL IOSurfaceSharingServerOutputMachMessage::outputConnect() {
  if (!__machSurfaceServer) return NO;
  return __machSurfaceServer->publishServerConnectionWithServerPortName(machPortNameFromConnectionID());
}

BOOL IOSurfaceSharingServerOutputMachMessage::outputDisconnect() {
  if (!__machSurfaceServer) return NO;
  IOSurfaceMachServer* server = __machSurfaceServer;
  // The field is cleared before the server shuts down, so a call that comes back into this output
  // meanwhile finds no server. A second disconnect answers NO.
  __machSurfaceServer = nullptr;
  server->disconnect();
  server->setDelegate(nullptr);
  server->release();
  return YES;
}

BOOL IOSurfaceSharingServerOutputMachMessage::hasClients() {
  if (!__machSurfaceServer) return NO;
  NSMutableDictionary* clients = __machSurfaceServer->remoteClients();
  if (!clients) return NO;
  // The count is read under the dictionary's monitor, so changes made under the same monitor
  // cannot overlap it.
  NS::Synchronized monitor(clients);
  return clients->count() > 0;
}

BOOL IOSurfaceSharingServerOutputMachMessage::broadcastSurface_withSurfaceTime(IOSurfaceRef surface,
                                                                              uint64_t surfaceTime) {
  if (!__machSurfaceServer) return NO;
  __machSurfaceServer->broadcastFrameSurface_surfaceTimeStamp(surface, surfaceTime);
  // YES says that the surface was handed to the server, not that a client received it.
  return YES;
}

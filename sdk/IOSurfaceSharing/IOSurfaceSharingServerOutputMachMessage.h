// The Mach message output: a frame-sharing Mach server published under the service name that its
// connection id (a string) gives. The service is published by outputConnect; after outputDisconnect
// the output has no server and cannot publish again.
#pragma once

#include <IOSurfaceSharing/IOSurfaceMachServer.h>
#include <IOSurfaceSharing/IOSurfaceSharingServerOutput.h>

class IOSurfaceSharingServerOutputMachMessage : public IOSurfaceSharingServerOutput,
                                                public IOSurfaceMachServerDelegate {
  NS_DECLARE_CLASS(IOSurfaceSharingServerOutputMachMessage, IOSurfaceSharingServerOutput)

public:
  ~IOSurfaceSharingServerOutputMachMessage() override;
  IOSurfaceSharingServerOutputMachMessage* initWithConnectionID(id connectionID) override;
  static IOSurfaceSharingServerOutputMachMessage* serverOutputWithConnectionID(id connectionID);

  NSString* machPortNameFromConnectionID() const;
  // Publishes again under the new name (when the output still has a server).
  void setServerOutputPortName(NSString* name);

  BOOL outputConnect() override;
  BOOL outputDisconnect() override;
  // A client has checked in (a stalled one too).
  BOOL hasClients() override;
  BOOL broadcastSurface_withSurfaceTime(IOSurfaceRef surface, uint64_t surfaceTime) override;

  IOSurfaceMachServer* machSurfaceServer() const { return __machSurfaceServer; }

  // Frames that clients send are dropped: the check-in and frame-in reports are not answered.
  void surfaceServer_disconnectedClientWithPort(IOSurfaceMachServer*, NSMachPort*) override {}
  void surfaceServer_disconnectedServerPort(IOSurfaceMachServer*, NSMachPort*) override {}

private:
  IOSurfaceMachServer* __machSurfaceServer = nullptr;
};

// The base's class operation for string ids, added by this module.
namespace IOSurfaceSharingServerOutput_IOSurfaceSharingServerOutputMachMessage {
IOSurfaceSharingServerOutput* machServerOutputWithConnectionID(id connectionID);
}

bool import_IOSurfaceSharingServerOutputMachMessage();

// The UDP loopback output: a network server on the port its connection id (a number) names. Its socket
// opens when the output is made and stays open until the output goes.
#pragma once

#include <IOSurfaceSharing/IOSurfaceSharingNetworkServer.h>
#include <IOSurfaceSharing/IOSurfaceSharingServerOutput.h>

class IOSurfaceSharingServerOutputNetworkUDP : public IOSurfaceSharingServerOutput {
  NS_DECLARE_CLASS(IOSurfaceSharingServerOutputNetworkUDP, IOSurfaceSharingServerOutput)

public:
  ~IOSurfaceSharingServerOutputNetworkUDP() override;
  IOSurfaceSharingServerOutputNetworkUDP* initWithConnectionID(id connectionID) override;
  static IOSurfaceSharingServerOutputNetworkUDP* serverOutputWithConnectionID(id connectionID);

  // The id's port, 0 without one.
  uint16_t unsignedNetworkPortFromConnectionID() const;
  // A new port number rebinds the socket.
  void setConnectionID(id connectionID) override;
  void setServerOutputPortNumber(NSNumber* portNumber) { setConnectionID(portNumber); }

  BOOL hasServerConnection() override;
  // A client pinged lately.
  BOOL hasClients() override;
  BOOL broadcastSurface_withSurfaceTime(IOSurfaceRef surface, uint64_t surfaceTime) override;

  IOSurfaceSharingNetworkServer* networkSurfaceServer() const { return _networkSurfaceServer; }

private:
  IOSurfaceSharingNetworkServer* _networkSurfaceServer = nullptr;
};

// The base's class operation for number ids, added by this module.
namespace IOSurfaceSharingServerOutput_IOSurfaceSharingServerOutputNetworkUDP {
IOSurfaceSharingServerOutput* networkServerOutputWithConnectionID(id connectionID);
}

bool import_IOSurfaceSharingServerOutputNetworkUDP();

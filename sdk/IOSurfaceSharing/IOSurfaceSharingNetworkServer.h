// The UDP loopback server as an output: before each announcement it makes sure its socket is open and
// answers the pings waiting, then sends the surface's global id and the frame time to every client
// heard from lately.
#pragma once

#include <IOSurfaceSharing/IOSurfaceSharingServerOutputProtocol.h>
#include <IOSurfaceSharing/UDPLoopbackMessageServer.h>

class IOSurfaceSharingNetworkServer : public NSObject, public IOSurfaceSharingServerOutputProtocol {
  NS_DECLARE_CLASS(IOSurfaceSharingNetworkServer, NSObject)

public:
  // `connectionID`: a number, the server port.
  IOSurfaceSharingNetworkServer* initWithConnectionID(NSNumber* connectionID);
  static IOSurfaceSharingNetworkServer* serverOutputWithConnectionID(NSNumber* connectionID);
  static IOSurfaceSharingNetworkServer* surfaceSharingNetServerWithPortNumber(uint16_t port);

  // Closes the socket, takes the port and opens the socket again.
  void setServerPortNumber(uint16_t port);
  uint16_t serverPortNumber() const { return _loopbackServer.GetServerPortNumber(); }

  // Opens the socket when it has never been open (again at every call until that succeeds), answers
  // the waiting pings, and answers whether the socket has been open.
  BOOL hasServerConnection() override;
  BOOL outputDisconnect() override { return YES; }
  BOOL outputConnect() override { return YES; }
  // The data-cast to every live client; NO only when the socket was never open.
  BOOL broadcastSurface_withSurfaceTime(IOSurfaceRef surface, uint64_t surfaceTime) override;
  BOOL broadcastSurface(IOSurfaceRef surface);

  const UDPLoopbackMessageServer& loopbackServer() const { return _loopbackServer; }

private:
  UDPLoopbackMessageServer _loopbackServer{0};
  BOOL _loopbackServerIsServingPackets = NO;
};

bool import_IOSurfaceSharingNetworkServer();

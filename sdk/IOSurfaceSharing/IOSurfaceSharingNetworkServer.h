// The UDP loopback server as an output: before each announcement it makes sure its socket is open and
// answers the pings waiting, then sends the surface's global id and the frame time to every client
// heard from lately. A port that cannot be bound (another program or another user holds it) is tried
// again at every announcement; the log says once that it is taken, and once that it is free again.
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
  // Whether the socket is bound to the server port now.
  BOOL isServerSocketOpen() const { return _loopbackServer.IsServerSocketOpen(); }

private:
  // Logs a change between a port that can be bound and one that cannot.
  void noteBindResult(bool bound);

  UDPLoopbackMessageServer _loopbackServer{0};
  BOOL _loopbackServerIsServingPackets = NO;
  bool _bindFailureLogged = false;
};

bool import_IOSurfaceSharingNetworkServer();

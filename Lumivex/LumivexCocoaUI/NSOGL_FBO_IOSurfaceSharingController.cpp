/*
 * Supplies the service name, surface size and UDP port as class methods that can be reached by
 * selector, and ties the base controller's set of outputs to the application's life. The outputs
 * are connected after launching and disconnected at termination, while sharingStatusText reports
 * on the UDP server's socket.
 */
#include "NSOGL_FBO_IOSurfaceSharingController.h"

bool import_NSOGL_FBO_IOSurfaceSharingController() {
  return import_IOSurfaceSharingFBONetworkAndMachMessageController();
}

NS_DEFINE_CLASS(NSOGL_FBO_IOSurfaceSharingController, c) {
  c.classMethod("connectionIDDefaultServerPublishedPortName",
                &NSOGL_FBO_IOSurfaceSharingController::connectionIDDefaultServerPublishedPortName);
  c.classMethod("defaultSurfaceSizePixels", &NSOGL_FBO_IOSurfaceSharingController::defaultSurfaceSizePixels);
  c.classMethod("connectionIDDefaultNetworkPortNumber",
                &NSOGL_FBO_IOSurfaceSharingController::connectionIDDefaultNetworkPortNumber);
  c.method("applicationDidFinishLaunching:", &NSOGL_FBO_IOSurfaceSharingController::applicationDidFinishLaunching);
  c.method("applicationWillTerminate:", &NSOGL_FBO_IOSurfaceSharingController::applicationWillTerminate);
}

NSString* NSOGL_FBO_IOSurfaceSharingController::connectionIDDefaultServerPublishedPortName() {
  return "com.q-u-o-r-v-e-l.Lumivex.IOSurfaceSharing"_ns;
}

NSSize NSOGL_FBO_IOSurfaceSharingController::defaultSurfaceSizePixels() { return NSMakeSize(640, 480); }

NSNumber* NSOGL_FBO_IOSurfaceSharingController::connectionIDDefaultNetworkPortNumber() {
  return NSNumber::numberWithUnsignedInt(30200);
}

void NSOGL_FBO_IOSurfaceSharingController::applicationDidFinishLaunching(NSNotification*) {
  // Without an output set there is nothing to publish, and the launch goes on.
  if (IOSurfaceSharingServerOutputSet* set = outputs()) set->outputConnect();
}

void NSOGL_FBO_IOSurfaceSharingController::applicationWillTerminate(NSNotification*) {
  if (IOSurfaceSharingServerOutputSet* set = outputs()) set->outputDisconnect();
}

NSString* NSOGL_FBO_IOSurfaceSharingController::sharingStatusText() const {
  IOSurfaceSharingServerOutputNetworkUDP* udp = serverOutputNetwork();
  IOSurfaceSharingNetworkServer* server = udp ? udp->networkSurfaceServer() : nil;
  // Nil covers three cases: no UDP output, no server in it, or a server whose socket is open. Only
  // a server with a closed socket yields a text.
  if (!server || server->isServerSocketOpen()) return nil;
  // The number is the server's own port, which need not be the default; with the default the text
  // begins "UDP port 30200 is taken".
  return NSString::stringWithFormat("UDP port %u is taken: announcing once it is free"_ns,
                                    unsigned(server->serverPortNumber()));
}

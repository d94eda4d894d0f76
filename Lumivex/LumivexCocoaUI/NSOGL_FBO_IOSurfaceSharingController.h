// The application's frame-sharing controller: three 640 x 480 surfaces announced over UDP loopback
// (port 30200) and Mach messages under the application's service name. The service is published when
// launching has finished and withdrawn when the application terminates.
#pragma once

#include <IOSurfaceSharing/IOSurfaceSharingOutputFBOController.h>

bool import_NSOGL_FBO_IOSurfaceSharingController();

class NSOGL_FBO_IOSurfaceSharingController : public IOSurfaceSharingFBONetworkAndMachMessageController {
  NS_DECLARE_CLASS(NSOGL_FBO_IOSurfaceSharingController, IOSurfaceSharingFBONetworkAndMachMessageController)

public:
  static NSString* connectionIDDefaultServerPublishedPortName();  // "com.q-u-o-r-v-e-l.Lumivex.IOSurfaceSharing"
  static NSSize defaultSurfaceSizePixels();                       // 640 x 480
  static NSNumber* connectionIDDefaultNetworkPortNumber();        // 30200

  void applicationDidFinishLaunching(NSNotification* notification);
  void applicationWillTerminate(NSNotification* notification);

  // What keeps frames from being shared, for the monitor panel; nil while nothing does.
  NSString* sharingStatusText() const;
};

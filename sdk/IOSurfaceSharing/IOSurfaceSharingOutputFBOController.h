// Ties the surface ring to the announcement outputs: once per published frame, broadcastNextSurface:
// renders the next surface and announces it on every enabled output (UDP loopback, Mach messages,
// window) with one frame time. Made on the main thread and called there; a call never waits on a
// client or a reader.
//
// The enabled outputs and their connection ids come from class operations that subclasses override:
// outputsEnabledByDefault (bit 1 UDP, 2 Mach, 4 window), connectionIDDefaultNetworkPortNumber and
// connectionIDDefaultServerPublishedPortName.
#pragma once

#include <IOSurfaceSharing/IOSurfaceSharingServerOutputMachMessage.h>
#include <IOSurfaceSharing/IOSurfaceSharingServerOutputNetworkUDP.h>
#include <IOSurfaceSharing/IOSurfaceSharingServerOutputSet.h>
#include <IOSurfaceSharing/NSOGLGlobalSurfaceTextureFBORenderingQueue.h>

class IOSurfaceSharingOutputFBOController : public NSOGLGlobalSurfaceTextureFBORenderingQueue,
                                            public IOSurfaceSharingServerOutputProtocol {
  NS_DECLARE_CLASS(IOSurfaceSharingOutputFBOController, NSOGLGlobalSurfaceTextureFBORenderingQueue)

public:
  enum : uint32_t {
    kOutputNetworkUDP = 1,
    kOutputMachMessage = 2,
    kOutputWindow = 4,
  };

  ~IOSurfaceSharingOutputFBOController() override;
  id init() override;
  // Loaded: makes the ring and the outputs of the enabled connection ids.
  void awakeFromNib();

  static uint32_t outputsEnabledByDefault();                   // 7
  static NSNumber* connectionIDDefaultNetworkPortNumber();     // nil
  static NSString* connectionIDDefaultServerPublishedPortName();  // nil
  static uint32_t defaultSharingOnNetworkServerPort() { return 0; }
  static NSString* defaultPublishServerName() { return nil; }

  uint32_t outputsEnabled() const;
  BOOL hasOutputEnabled(uint32_t mask) const;
  // The ids of the enabled outputs whose values exist: UDP, Mach, window, in this order.
  NSArray* outputConnectionIDs() const;

  BOOL outputConnect() override;
  BOOL outputDisconnect() override;
  BOOL hasServerConnection() override;
  BOOL broadcastSurface_withSurfaceTime(IOSurfaceRef surface, uint64_t surfaceTime) override;
  // Whether an output has a client that reads the surfaces (serving what clients sent meanwhile): without
  // one a frame need not be rendered.
  BOOL hasClients();
  // One published frame: renders the next surface (when `render`) and announces it (when `announce`
  // too, and the delegate drew).
  void broadcastNextSurface_render(BOOL announce, BOOL render);
  BOOL broadcastSurface(IOSurfaceRef) { return NO; }
  void broadcastThisSurface_surfaceTimeStamp(IOSurfaceRef, uint64_t) {}

  IOSurfaceSharingServerOutputSet* outputs() const { return __outputs; }
  IOSurfaceSharingServerOutputMachMessage* serverOutputMachMessage() const;
  IOSurfaceSharingServerOutputNetworkUDP* serverOutputNetwork() const;
  NSString* serverOutputPortName() const;
  NSNumber* serverOutputPortNumber() const;
  void setServerOutputPortName(NSString* name);
  void setServerOutputPortNumber(NSNumber* portNumber);

  NSNumber* outletNetworkPortNumber() const { return __networkPortNumber; }
  void setOutletNetworkPortNumber(NSNumber* portNumber);
  NSString* outletServerPublishedPortName() const { return __serverPublishedPortName; }
  void setOutletServerPublishedPortName(NSString* name);

private:
  IOSurfaceSharingServerOutputSet* __outputs = nullptr;
  NSNumber* __networkPortNumber = nullptr;
  NSString* __serverPublishedPortName = nullptr;
};

// The UDP and Mach outputs under the service name "com.q-u-o-r-v-e-l.IOSurfaceSharing.v000".
class IOSurfaceSharingFBONetworkAndMachMessageController : public IOSurfaceSharingOutputFBOController {
  NS_DECLARE_CLASS(IOSurfaceSharingFBONetworkAndMachMessageController, IOSurfaceSharingOutputFBOController)

public:
  static uint32_t outputsEnabledByDefault();                      // 3
  static NSString* connectionIDDefaultServerPublishedPortName();  // the name above

  BOOL startBroadcastingMachMessages();
  BOOL stopBroadcastingMachMessages();
};

bool import_IOSurfaceSharingOutputFBOController();
bool import_IOSurfaceSharingFBONetworkAndMachMessageController();

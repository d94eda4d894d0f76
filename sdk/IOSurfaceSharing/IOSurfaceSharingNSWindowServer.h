// The window output: announces each published surface as a checksummed packet written as the pixels of
// the shared window, whose title is derived from the connection id ("P:7.NSWindow"). Other processes find
// the window by its title and read the packet from its image (IOSurfaceSharingNSWindowClientCPP.h).
//
// It derives from the output base, which keeps the connection id, so that the outputs' factory can hand
// it out beside the UDP and Mach outputs.
#pragma once

#include <IOSurfaceSharing/IOSurfaceMessagePacket.h>
#include <IOSurfaceSharing/IOSurfaceSharingNSWindowInfoController.h>
#include <IOSurfaceSharing/IOSurfaceSharingServerOutput.h>
#include <IOSurfaceSharing/NSWindowExactBytes.h>

class IOSurfaceSharingNSWindow : public IOSurfaceSharingServerOutput {
  NS_DECLARE_CLASS(IOSurfaceSharingNSWindow, IOSurfaceSharingServerOutput)

public:
  // Keeps the id only when it is an IOSurfaceSharingConnectionID.
  IOSurfaceSharingServerOutput* initWithConnectionID(id connectionID) override;
  void setConnectionID(id connectionID) override;

  NSString* serverPublishedPortName() const;
  uint32_t serverPublishedPortNumber() const;
  NSString* mangledPublishedPortName() const;
  // "P:7.NSWindow", or "P.NSWindow" for port number 0; nil without a port name.
  static NSString* mangledServerPortNameWithPublishedPortName_publishedPortNumber(NSString* portName,
                                                                                 uint32_t portNumber);
};

class IOSurfaceSharingNSWindowServer : public IOSurfaceSharingNSWindow {
  NS_DECLARE_CLASS(IOSurfaceSharingNSWindowServer, IOSurfaceSharingNSWindow)

public:
  ~IOSurfaceSharingNSWindowServer() override;
  static IOSurfaceSharingServerOutput* serverOutputWithConnectionID(id connectionID);
  IOSurfaceSharingServerOutput* initWithConnectionID(id connectionID) override;

  BOOL hasServerConnection() override { return mWindowExactBytes != nullptr; }
  BOOL outputConnect() override { return YES; }
  BOOL outputDisconnect() override { return YES; }
  BOOL broadcastSurface_withSurfaceTime(IOSurfaceRef surface, uint64_t surfaceTime) override;
  BOOL sendMessageSurface_surfaceTime(IOSurfaceRef surface, uint64_t surfaceTime);

  // Decodes a window image into a packet of its own; releases the image when asked.
  BOOL verifyMessage_andReleaseImage(CGImageRef image, BOOL release);
  BOOL verifyMessageAndReleaseImage(CGImageRef image) { return verifyMessage_andReleaseImage(image, YES); }

  // Looks our own shared window up in the window list once; whether its id is known.
  BOOL findServerPublishedPortName();
  CGImageRef windowImageGlobalCached();
  CGImageRef windowImageGlobal() const;
  void setWindowImageGlobal(CGImageRef image);
  static NSSet* keyPathsForValuesAffectingServerPublishedPortName();

  NSWindowExactBytes* windowExactBytes() const { return mWindowExactBytes; }
  const tagIOSurfaceMessagePacket& packet() const { return mPacket; }
  uint32_t globalWindowID() const { return mGlobalWindowID; }
  IOSurfaceSharingNSWindowViewNibbler* sentImageInfo() const { return mSentImageInfo; }
  void setSentImageInfo(IOSurfaceSharingNSWindowViewNibbler* view);
  IOSurfaceSharingNSWindowViewNibbler* globalImageInfo() const { return mGlobalImageInfo; }
  void setGlobalImageInfo(IOSurfaceSharingNSWindowViewNibbler* view);

private:
  NSWindowExactBytes* mWindowExactBytes = nullptr;  // owned
  tagIOSurfaceMessagePacket mPacket{};
  uint32_t mGlobalWindowID = 0;
  CGImageRef mWindowImageGlobal = nullptr;
  IOSurfaceSharingNSWindowViewNibbler* mSentImageInfo = nullptr;    // retained
  IOSurfaceSharingNSWindowViewNibbler* mGlobalImageInfo = nullptr;  // retained
};

bool import_IOSurfaceSharingNSWindowServer();

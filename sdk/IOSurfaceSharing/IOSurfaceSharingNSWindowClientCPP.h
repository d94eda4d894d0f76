// The reading side of the window-pixel transport, for other programs: finds the shared window by its title
// (and owner), reads the packet from its image on a serial queue of its own and calls back with each newly
// announced surface once. Only a window whose owning process runs as our own user is taken, and with an
// owner name given, only a window of that owner: a look-alike window of anyone else is never read.
#pragma once

#include <CoreGraphics/CoreGraphics.h>
#include <IOSurface/IOSurface.h>
#include <dispatch/dispatch.h>

#include <cstdint>

typedef void (*IOSurfaceSharingNSWindowClientCPP_FrameCallback)(IOSurfaceRef surface, uint64_t surfaceTime,
                                                               void* context);

struct IOSurfaceSharingNSWindowClientReads;

struct IOSurfaceSharingNSWindowClientCPP {
  uint32_t validityTag;  // the record's size while it is valid
  CFStringRef windowName;
  CFStringRef windowOwnerName;
  uint32_t windowID;
  uint32_t lastSurfaceID;
  uint64_t lastSurfaceTime;
  uint32_t lastChecksum;
  dispatch_queue_t queue;
  IOSurfaceSharingNSWindowClientCPP_FrameCallback frameCallback;
  void* frameCallbackContext;
  CGImageRef lastWindowImage;
  IOSurfaceSharingNSWindowClientReads* reads;  // shared with the queued reads
};

bool IOSurfaceSharingNSWindowClientCPP_Construct(IOSurfaceSharingNSWindowClientCPP* client);
// Names the window after the port ("P:7.NSWindow") and looks for it; whether a window id is set.
bool IOSurfaceSharingNSWindowClientCPP_ConnectWindow(IOSurfaceSharingNSWindowClientCPP* client, CFStringRef portName,
                                                    uint32_t portNumber, CFStringRef ownerName);
bool IOSurfaceSharingNSWindowClientCPP_SetFrameCallback(IOSurfaceSharingNSWindowClientCPP* client,
                                                       IOSurfaceSharingNSWindowClientCPP_FrameCallback callback,
                                                       void* context);
// Queues one read of the window. At most one read waits at a time: a request while one waits is the same
// read. False without a window.
bool IOSurfaceSharingNSWindowClientCPP_RequestFrame(IOSurfaceSharingNSWindowClientCPP* client);
bool IOSurfaceSharingNSWindowClientCPP_IsValid(const IOSurfaceSharingNSWindowClientCPP* client);
bool IOSurfaceSharingNSWindowClientCPP_IsConnected(const IOSurfaceSharingNSWindowClientCPP* client);
uint32_t IOSurfaceSharingNSWindowClientCPP_GetWindowID(const IOSurfaceSharingNSWindowClientCPP* client);
bool IOSurfaceSharingNSWindowClientCPP_Disconnect(IOSurfaceSharingNSWindowClientCPP* client);
CGImageRef IOSurfaceSharingNSWindowClientCPP_CopyLastWindowImage(const IOSurfaceSharingNSWindowClientCPP* client);
// Waits for a read in progress, except from the frame callback itself (which may destruct its client:
// the read then touches the record no more).
bool IOSurfaceSharingNSWindowClientCPP_Destruct(IOSurfaceSharingNSWindowClientCPP* client);

bool import_IOSurfaceSharingNSWindowClientCPP();

// Conversion between a surface's global id and a Mach port (a "remoting surface id") that carries it
// to another process.
#pragma once

#include <Foundation/Foundation.h>
#include <IOSurface/IOSurface.h>

class IOSurfaceIPC : public NSObject {
  NS_DECLARE_CLASS(IOSurfaceIPC, NSObject)

public:
  // A new port for the global surface with this id, owned by the caller; 0 when there is none.
  static mach_port_t remotingSurfaceIDFromLocalIOSurfaceID(IOSurfaceID surfaceID);
  // The global id of the surface behind a port, 0 when the port names no surface; the port stays the
  // caller's.
  static IOSurfaceID localIOSurfaceIDFromRemotingSurfaceID(mach_port_t port);
  // Gives up a port made by remotingSurfaceIDFromLocalIOSurfaceID: (0 is nothing to give up).
  static BOOL deallocateRemotingSurfaceID(mach_port_t port);
};

bool import_IOSurfaceIPC();

// Global surfaces, and the conversion between a surface's global id and a Mach port (a "remoting
// surface id") that carries it to another process.
#pragma once

#include <Foundation/Foundation.h>
#include <IOSurface/IOSurface.h>

class IOSurfaceIPC : public NSObject {
  NS_DECLARE_CLASS(IOSurfaceIPC, NSObject)

public:
  // Bytes of one element: 2 for the packed 4:2:2 formats ('2vuy', 'yuvs'), 1 for 'DATA', 4 for the
  // 32-bit formats ('BGRA', 'raw ', '2VUY' with a pixel pair in each element) and for any other.
  static uint32_t surfaceBytesPerElementFromSurfacePixelFormat(OSType pixelFormat);
  // A new global surface owned by the caller (sizes truncated to whole pixels; no pixel-format property
  // for format 0), or null.
  static IOSurfaceRef globalSurfaceWithSizePixels_surfacePixelFormat(NSSize size, OSType pixelFormat);

  // A new port for the global surface with this id, owned by the caller; 0 when there is none.
  static mach_port_t remotingSurfaceIDFromLocalIOSurfaceID(IOSurfaceID surfaceID);
  // The global id of the surface behind a port, 0 when the port names no surface; the port stays the
  // caller's.
  static IOSurfaceID localIOSurfaceIDFromRemotingSurfaceID(mach_port_t port);
  // Gives up a port made by remotingSurfaceIDFromLocalIOSurfaceID: (0 is nothing to give up).
  static BOOL deallocateRemotingSurfaceID(mach_port_t port);
};

bool import_IOSurfaceIPC();

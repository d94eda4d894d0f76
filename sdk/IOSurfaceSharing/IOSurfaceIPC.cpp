#include "IOSurfaceIPC.h"

NS_DEFINE_CLASS(IOSurfaceIPC, c) {}

bool import_IOSurfaceIPC() { return IOSurfaceIPC::class_() != nullptr; }

mach_port_t IOSurfaceIPC::remotingSurfaceIDFromLocalIOSurfaceID(IOSurfaceID surfaceID) {
  IOSurfaceRef surface = surfaceID ? IOSurfaceLookup(surfaceID) : nullptr;
  if (!surface) return MACH_PORT_NULL;
  const mach_port_t port = IOSurfaceCreateMachPort(surface);
  CFRelease(surface);
  return port;
}

IOSurfaceID IOSurfaceIPC::localIOSurfaceIDFromRemotingSurfaceID(mach_port_t port) {
  IOSurfaceRef surface = port ? IOSurfaceLookupFromMachPort(port) : nullptr;
  if (!surface) return 0;
  const IOSurfaceID surfaceID = IOSurfaceGetID(surface);
  CFRelease(surface);
  return surfaceID;
}

BOOL IOSurfaceIPC::deallocateRemotingSurfaceID(mach_port_t port) {
  if (port == MACH_PORT_NULL) return YES;
  return mach_port_deallocate(mach_task_self(), port) == KERN_SUCCESS;
}

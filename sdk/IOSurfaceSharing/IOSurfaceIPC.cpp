/*
 * Creates global surfaces and turns their ids into Mach ports and back, so that a surface can be
 * handed to another process. The sender makes a port from an id, sends it and gives it up; the
 * receiver turns the port it got into an id. No state is kept between calls, so ownership of
 * surfaces and ports rests with the callers.
 */
#include "IOSurfaceIPC.h"

NS_DEFINE_CLASS(IOSurfaceIPC, c) {}

bool import_IOSurfaceIPC() { return IOSurfaceIPC::class_() != nullptr; }

uint32_t IOSurfaceIPC::surfaceBytesPerElementFromSurfacePixelFormat(OSType pixelFormat) {
  switch (pixelFormat) {
    case '2vuy':
    case 'yuvs': return 2;
    case 'DATA': return 1;
    default: return 4;
  }
}

IOSurfaceRef IOSurfaceIPC::globalSurfaceWithSizePixels_surfacePixelFormat(NSSize size, OSType pixelFormat) {
  // Written as a negated whole so that a NaN size, for which every comparison is false, is refused
  // too.
  if (!(size.width >= 1 && size.height >= 1 && size.width <= INT32_MAX && size.height <= INT32_MAX)) return nullptr;
  const int64_t values[] = {int64_t(size.width), int64_t(size.height),
                            int64_t(surfaceBytesPerElementFromSurfacePixelFormat(pixelFormat)), int64_t(pixelFormat)};
  const CFStringRef keys[] = {kIOSurfaceWidth, kIOSurfaceHeight, kIOSurfaceBytesPerElement, kIOSurfacePixelFormat};
  // Room for four numbers and the global flag.
  CFMutableDictionaryRef properties =
      CFDictionaryCreateMutable(nullptr, 5, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  for (size_t i = 0; i < 4; ++i) {
    if (keys[i] == kIOSurfacePixelFormat && pixelFormat == 0) continue;
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt64Type, &values[i]);
    CFDictionarySetValue(properties, keys[i], number);
    CFRelease(number);
  }
  // Lookup by id, on which the port conversion relies, needs the surface to be global.
  CFDictionarySetValue(properties, kIOSurfaceIsGlobal, kCFBooleanTrue);
  IOSurfaceRef surface = IOSurfaceCreate(properties);
  CFRelease(properties);
  return surface;
}

mach_port_t IOSurfaceIPC::remotingSurfaceIDFromLocalIOSurfaceID(IOSurfaceID surfaceID) {
  IOSurfaceRef surface = surfaceID ? IOSurfaceLookup(surfaceID) : nullptr;
  if (!surface) return MACH_PORT_NULL;
  const mach_port_t port = IOSurfaceCreateMachPort(surface);
  // Drops only the reference from the lookup; the port holds its own on the surface.
  CFRelease(surface);
  return port;
}

IOSurfaceID IOSurfaceIPC::localIOSurfaceIDFromRemotingSurfaceID(mach_port_t port) {
  IOSurfaceRef surface = port ? IOSurfaceLookupFromMachPort(port) : nullptr;
  if (!surface) return 0;
  // The id does not keep the surface alive once the reference is released.
  const IOSurfaceID surfaceID = IOSurfaceGetID(surface);
  CFRelease(surface);
  return surfaceID;
}

BOOL IOSurfaceIPC::deallocateRemotingSurfaceID(mach_port_t port) {
  if (port == MACH_PORT_NULL) return YES;
  return mach_port_deallocate(mach_task_self(), port) == KERN_SUCCESS;
}

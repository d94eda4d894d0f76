// Our IOSurface: pixel memory that several processes map at once.
//
// How a surface lives on Linux:
// - Its memory is a shared-memory file (tmpfs) holding a 4096-byte header (size, pixel format, seed,
//   use count) followed by the pixels. Files live in a folder that only their user may write:
//   $XDG_RUNTIME_DIR/lumivex-iosurface, or /dev/shm/lumivex-iosurface-<uid> without a runtime
//   folder, made with mode 0700 on first use; $LUMIVEX_IOSURFACE_DIR names another. A folder (or
//   registry file) that another user owns or may write is refused, with a line on standard error,
//   and surfaces cannot be made then. Files are readable by their owner only.
// - A global surface (kIOSurfaceIsGlobal true) is entered in the per-user registry under its global
//   id, "lumivex-iosurface-<uid>-<id>" in that folder, so that any process of the same user finds it
//   with IOSurfaceLookup. Ids come from one counter per user, start at 1 and are not reused while
//   the counter lives. A surface that is not global is found by id only in the process that made it,
//   while a reference of that process holds it; other processes reach it through its port.
// - Every IOSurfaceRef in any process holds the surface open. The surface, and with it its registry
//   entry, goes away when the last holder anywhere releases it or exits; so a surface outlives its
//   creator only while another process is using it. Entries left by processes that died are swept
//   when a process first uses the registry.
// - A surface's "Mach port" is a file descriptor of its memory (see <Mach/mach_types.h>); the port
//   itself holds the surface open until it is deallocated, also while it travels to another process.
// - Locks bracket CPU access and exclude across processes, so a reader that copies under a read lock
//   never sees half of a write. A write lock never waits: it answers kIOReturnBusy while any other
//   holder of the surface (another process, or another reference) reads it, so a renderer can move on.
//   A read lock waits at most 50 ms for a writer, then answers kIOReturnTimeout. Locks of one reference
//   nest. A process that dies releases its locks. Unlocking a lock taken without
//   kIOSurfaceLockReadOnly advances the seed, so readers can tell that the contents changed.
// - A surface whose file another process of the user cuts short is gone: touching its memory no
//   longer kills the process but reads zeros, IOSurfaceLock refuses it, IOSurfaceUnlock answers
//   kIOReturnError for a lock during which it went (what was copied under it is not the surface's),
//   and its id is no longer found.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Mach/mach_types.h>

#include <cstddef>
#include <cstdint>

namespace IOSurfaceRuntime {
class Surface;
}

typedef IOSurfaceRuntime::Surface* IOSurfaceRef;
typedef uint32_t IOSurfaceID;
typedef uint32_t IOSurfaceLockOptions;
typedef kern_return_t IOReturn;

enum : IOSurfaceLockOptions {
  kIOSurfaceLockReadOnly = 0x00000001,
  kIOSurfaceLockAvoidSync = 0x00000002,
};

enum : IOReturn {
  kIOReturnSuccess = 0,
  kIOReturnError = IOReturn(0xe00002bc),
  kIOReturnNoMemory = IOReturn(0xe00002bd),
  kIOReturnBadArgument = IOReturn(0xe00002c2),
  kIOReturnBusy = IOReturn(0xe00002d5),
  kIOReturnTimeout = IOReturn(0xe00002d6),
  kIOReturnNotPermitted = IOReturn(0xe00002e2),
};

// Creation properties (CFNumber values unless said otherwise).
extern const CFStringRef& kIOSurfaceWidth;            // required, > 0
extern const CFStringRef& kIOSurfaceHeight;           // required, > 0
extern const CFStringRef& kIOSurfaceBytesPerElement;  // default 4
extern const CFStringRef& kIOSurfaceBytesPerRow;      // default width x bytes per element
extern const CFStringRef& kIOSurfaceAllocSize;        // default height x bytes per row
extern const CFStringRef& kIOSurfacePixelFormat;      // four-character code, default 0
extern const CFStringRef& kIOSurfaceIsGlobal;         // CFBoolean, default false

CFTypeID IOSurfaceGetTypeID();

// A new surface with zeroed pixels, owned by the caller; null for missing or inconsistent sizes
// or when the memory cannot be had.
IOSurfaceRef IOSurfaceCreate(CFDictionaryRef properties);
// The surface with this id, owned by the caller: a global one, or one this process made that a reference
// from IOSurfaceCreate or IOSurfaceLookup still holds here. A new reference to the same memory, which locks
// like any other reference; null when there is none.
IOSurfaceRef IOSurfaceLookup(IOSurfaceID surfaceID);

IOSurfaceID IOSurfaceGetID(IOSurfaceRef surface);
uint32_t IOSurfaceGetSeed(IOSurfaceRef surface);
// kIOReturnError for a surface that is gone.
IOReturn IOSurfaceLock(IOSurfaceRef surface, IOSurfaceLockOptions options, uint32_t* seed);
// The options must match those of a lock this reference holds; kIOReturnError (the lock released)
// when the surface is gone.
IOReturn IOSurfaceUnlock(IOSurfaceRef surface, IOSurfaceLockOptions options, uint32_t* seed);

void* IOSurfaceGetBaseAddress(IOSurfaceRef surface);
size_t IOSurfaceGetAllocSize(IOSurfaceRef surface);
size_t IOSurfaceGetWidth(IOSurfaceRef surface);
size_t IOSurfaceGetHeight(IOSurfaceRef surface);
size_t IOSurfaceGetBytesPerElement(IOSurfaceRef surface);
size_t IOSurfaceGetBytesPerRow(IOSurfaceRef surface);
OSType IOSurfaceGetPixelFormat(IOSurfaceRef surface);

// The use count is shared by every process that holds the surface.
void IOSurfaceIncrementUseCount(IOSurfaceRef surface);
void IOSurfaceDecrementUseCount(IOSurfaceRef surface);  // never below 0
int32_t IOSurfaceGetUseCount(IOSurfaceRef surface);
Boolean IOSurfaceIsInUse(IOSurfaceRef surface);

// A new port for the surface (MACH_PORT_NULL on failure); the caller deallocates it.
mach_port_t IOSurfaceCreateMachPort(IOSurfaceRef surface);
// The surface behind a port, owned by the caller; the port stays the caller's.
IOSurfaceRef IOSurfaceLookupFromMachPort(mach_port_t port);

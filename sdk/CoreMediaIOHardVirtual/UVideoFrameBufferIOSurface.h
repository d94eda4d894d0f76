// Frames over an IOSurface's memory, held while the surface is locked read-only.
#pragma once

#include <CoreMediaIOHardVirtual/UVideoFrameBufferBase.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferCFTypeRefBase.h>
#include <IOSurface/IOSurface.h>

namespace UVideoFrameBuffer {

struct T_IOSurfaceRef {
  // Width, height and row bytes of the surface; pixel format 0 reads as 'BGRA' and '2VUY' as
  // '2vuy' at twice the width. A null surface (or one too large to describe) gives the empty
  // format and false.
  static bool GetBufferFormat(IOSurfaceRef surface, Format& format);
  static bool LockBuffer(IOSurfaceRef surface);
  static void UnlockBuffer(IOSurfaceRef surface);
  static void* GetBufferBaseAddress(IOSurfaceRef surface) { return IOSurfaceGetBaseAddress(surface); }
  static uint64_t GetBufferSizeBytes(IOSurfaceRef surface) { return IOSurfaceGetAllocSize(surface); }
};

// The surface stays locked read-only exactly as long as this frame exists.
class LockedIOSurface : public CFTypeRefBaseWithLocking_T<T_IOSurfaceRef, IOSurfaceRef, Base> {
public:
  LockedIOSurface() = default;
  ~LockedIOSurface() override;
};

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferIOSurface();

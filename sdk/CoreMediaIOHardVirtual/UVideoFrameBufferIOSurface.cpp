/*
 * Describes an IOSurface as a frame format, pairs the read-only lock with its unlock, and makes a
 * locked frame give up its surface before its data fields are cleared.
 */
#include "UVideoFrameBufferIOSurface.h"

#include <cstdint>

namespace UVideoFrameBuffer {

bool T_IOSurfaceRef::GetBufferFormat(IOSurfaceRef surface, Format& format) {
  format.SetFrameBufferFormatNone();
  if (!surface) return false;
  size_t width = IOSurfaceGetWidth(surface);
  const size_t height = IOSurfaceGetHeight(surface), rowBytes = IOSurfaceGetBytesPerRow(surface);
  tag_pixel_format_t pixelFormat = IOSurfaceGetPixelFormat(surface);
  if (pixelFormat == 0) {
    pixelFormat = kPixelFormat_BGRA;
  } else if (pixelFormat == kPixelFormat_2VUY) {
    pixelFormat = kPixelFormat_2vuy;
    width *= 2;
  }
  // Tested after the doubling, so a 2VUY width that only becomes too large at twice its value is
  // refused too and the int32_t casts cannot lose bits. The format stays empty then.
  if (width > INT32_MAX || height > INT32_MAX || rowBytes > INT32_MAX) return false;
  format = Format(int32_t(width), int32_t(height), pixelFormat, int32_t(rowBytes));
  return true;
}

bool T_IOSurfaceRef::LockBuffer(IOSurfaceRef surface) {
  return IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr) == kIOReturnSuccess;
}

void T_IOSurfaceRef::UnlockBuffer(IOSurfaceRef surface) { IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr); }

LockedIOSurface::~LockedIOSurface() {
  SetBufferHandleLocked(nullptr);
  DestructData();
}

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferIOSurface() { return import_UVideoFrameBufferBase(); }

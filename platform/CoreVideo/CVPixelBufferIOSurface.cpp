/*
 * Creates pixel buffers that bring their own memory, either an IOSurface or a zeroed heap block.
 * The choice depends on whether the attributes hold an entry for IOSurface properties. Heap blocks
 * go through CVPixelBufferCreateWithBytes with a callback that frees them, while surface buffers
 * are a subclass that owns the surface and passes locks on to it. Callers use both kinds through
 * the same CVPixelBuffer functions.
 */
#include "CVPixelBufferIOSurface.h"

#include "CVPixelBufferObject.h"

#include <cstdlib>
#include <cstring>

const CFStringRef kCVPixelBufferPixelFormatTypeKey = CFSTR("PixelFormatType");
const CFStringRef kCVPixelBufferWidthKey = CFSTR("Width");
const CFStringRef kCVPixelBufferHeightKey = CFSTR("Height");
const CFStringRef kCVPixelBufferOpenGLCompatibilityKey = CFSTR("OpenGLCompatibility");
const CFStringRef kCVPixelBufferIOSurfacePropertiesKey = CFSTR("IOSurfaceProperties");

namespace {

// A buffer on an IOSurface: the surface's memory, locked through the surface.
class SurfacePixelBuffer : public CV::PixelBuffer {
public:
  // Takes over the caller's reference to the surface without retaining it; the destructor gives it
  // up. The row length is read from the surface, not from what was asked for.
  SurfacePixelBuffer(IOSurfaceRef surface, size_t width, size_t height, OSType format)
      : PixelBuffer(width, height, format, IOSurfaceGetBaseAddress(surface), IOSurfaceGetBytesPerRow(surface)),
        mSurface(surface) {}
  ~SurfacePixelBuffer() override { CFRelease(mSurface); }

  CVReturn Lock(CVOptionFlags flags) override {
    // The surface is locked before the count goes up, so a failure leaves the count unchanged.
    if (IOSurfaceLock(mSurface, flags & kCVPixelBufferLock_ReadOnly ? IOSurfaceLockOptions(kIOSurfaceLockReadOnly) : IOSurfaceLockOptions(0), nullptr) != 0)
      return kCVReturnError;
    return PixelBuffer::Lock(flags);
  }
  CVReturn Unlock(CVOptionFlags flags) override {
    // The count is checked first: an unlock without a lock fails here and never reaches the
    // surface. The flags are not remembered from Lock, so the surface gets whatever the caller
    // passes now.
    CVReturn result = PixelBuffer::Unlock(flags);
    if (result == kCVReturnSuccess)
      IOSurfaceUnlock(mSurface, flags & kCVPixelBufferLock_ReadOnly ? IOSurfaceLockOptions(kIOSurfaceLockReadOnly) : IOSurfaceLockOptions(0), nullptr);
    return result;
  }

  const IOSurfaceRef mSurface;
};

void FreeBytes(void*, const void* base) { std::free(const_cast<void*>(base)); }

CFNumberRef Number(long value) { return CFNumberCreate(nullptr, kCFNumberLongType, &value); }

IOSurfaceRef MakeSurface(size_t width, size_t height, OSType format, size_t bytesPerRow) {
  CFMutableDictionaryRef properties =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  const std::pair<CFStringRef, long> values[] = {
      {kIOSurfaceWidth, long(width)},
      {kIOSurfaceHeight, long(height)},
      {kIOSurfaceBytesPerElement, format == kCVPixelFormatType_422YpCbCr8 ? 2 : 4},
      {kIOSurfaceBytesPerRow, long(bytesPerRow)},
      {kIOSurfacePixelFormat, long(format)},
  };
  for (const auto& [key, value] : values) {
    CFNumberRef number = Number(value);
    CFDictionarySetValue(properties, key, number);
    // The dictionary's CF callbacks retain the value, so the local reference can be dropped at
    // once.
    CFRelease(number);
  }
  IOSurfaceRef surface = IOSurfaceCreate(properties);
  CFRelease(properties);
  return surface;
}

}  // namespace

CVReturn CVPixelBufferCreate(CFAllocatorRef, size_t width, size_t height, OSType pixelFormatType,
                             CFDictionaryRef pixelBufferAttributes, CVPixelBufferRef* pixelBufferOut) {
  if (!pixelBufferOut) return kCVReturnInvalidArgument;
  *pixelBufferOut = nullptr;
  if (width == 0 || height == 0 || width > (size_t(1) << 14) || height > (size_t(1) << 14))
    return kCVReturnInvalidSize;
  // Rows are packed without padding: a 32-bit picture 100 wide asks for 400 bytes a row.
  size_t bytesPerRow = CV::PixelBuffer::MinimumBytesPerRow(pixelFormatType, width);
  // Width is not 0 here, so for the 4:2:2 format a result of 0 means an odd width.
  if (bytesPerRow == 0)
    return pixelFormatType == kCVPixelFormatType_422YpCbCr8 ? kCVReturnInvalidSize : kCVReturnInvalidPixelFormat;
  // Only the presence of the key counts; its value is not read, so an empty dictionary is enough
  // to get a surface.
  bool onSurface = pixelBufferAttributes &&
                   CFDictionaryGetValue(pixelBufferAttributes, kCVPixelBufferIOSurfacePropertiesKey) != nullptr;
  if (onSurface) {
    IOSurfaceRef surface = MakeSurface(width, height, pixelFormatType, bytesPerRow);
    if (!surface) return kCVReturnAllocationFailed;
    *pixelBufferOut = new SurfacePixelBuffer(surface, width, height, pixelFormatType);
    return kCVReturnSuccess;
  }
  // Zeroed, so a new heap buffer never shows old memory contents.
  void* bytes = std::calloc(height, bytesPerRow);
  if (!bytes) return kCVReturnAllocationFailed;
  CVReturn result = CVPixelBufferCreateWithBytes(nullptr, width, height, pixelFormatType, bytes, bytesPerRow,
                                                 FreeBytes, nullptr, nullptr, pixelBufferOut);
  // A failed creation does not call the callback, so the block has to be freed here.
  if (result != kCVReturnSuccess) std::free(bytes);
  return result;
}

IOSurfaceRef CVPixelBufferGetIOSurface(CVPixelBufferRef buffer) {
  // Gives null for a buffer that is not on a surface. The surface is returned without an extra
  // reference, so a caller who needs it beyond the buffer's life must retain it.
  auto* surfaceBuffer = dynamic_cast<const SurfacePixelBuffer*>(
      CF::Cast<CV::PixelBuffer>(buffer, CV::PixelBuffer::Type()));
  return surfaceBuffer ? surfaceBuffer->mSurface : nullptr;
}

CVPixelBufferRef CVBufferRetain(CVPixelBufferRef buffer) { return CVPixelBufferRetain(buffer); }

void CVBufferRelease(CVPixelBufferRef buffer) { CVPixelBufferRelease(buffer); }

/*
 * Implements pixel buffers as CF objects laid over memory that someone else supplies. Creation
 * checks size, format and row length before any object exists, so accessors can report the stored
 * values as they are. The C functions turn their argument into an object through Buffer and answer
 * 0, null or an error when that yields nothing. Locking is only a count here; Lock and Unlock are
 * reached through the object, so a derived buffer can add its own work.
 */
#include "CVPixelBufferObject.h"

namespace CV {

CFTypeID PixelBuffer::Type() {
  static const CFTypeID type = CF::RegisterType("CVPixelBuffer");
  return type;
}

PixelBuffer::PixelBuffer(size_t width, size_t height, OSType format, void* base, size_t bytesPerRow)
    : Object(Type()), mWidth(width), mHeight(height), mBytesPerRow(bytesPerRow), mFormat(format), mBase(base) {}

PixelBuffer::~PixelBuffer() {
  // Runs once, when the last reference goes, and hands the memory back to its supplier. Without a
  // callback the memory is left alone.
  if (mRelease) mRelease(mReleaseRefCon, mBase);
}

// Gives 0 both for an unknown format and for an odd width in the 4:2:2 format, so callers must
// tell the two apart. A width of 640 needs 2560 bytes in the 32-bit formats and 1280 in 4:2:2.
size_t PixelBuffer::MinimumBytesPerRow(OSType format, size_t width) {
  switch (format) {
    case kCVPixelFormatType_32ARGB:
    case kCVPixelFormatType_32BGRA:
      return width * 4;
    case kCVPixelFormatType_422YpCbCr8:
      return width % 2 ? 0 : width * 2;  // whole pixel pairs only
  }
  return 0;
}

CVReturn PixelBuffer::Lock(CVOptionFlags) {
  // Locks nest and do not exclude one another: every call adds one and succeeds.
  mLocks.fetch_add(1, std::memory_order_acq_rel);
  return kCVReturnSuccess;
}

CVReturn PixelBuffer::Unlock(CVOptionFlags) {
  int locks = mLocks.load(std::memory_order_acquire);
  // A failed exchange reloads the count, so the check against zero is repeated with the fresh
  // value. A plain decrement could take the count below zero when two threads unlock the last lock
  // together.
  do {
    if (locks <= 0) return kCVReturnError;
  } while (!mLocks.compare_exchange_weak(locks, locks - 1, std::memory_order_acq_rel));
  return kCVReturnSuccess;
}

}  // namespace CV

namespace {

CV::PixelBuffer* Buffer(CVPixelBufferRef buffer) {
  return const_cast<CV::PixelBuffer*>(CF::Cast<CV::PixelBuffer>(buffer, CV::PixelBuffer::Type()));
}

}  // namespace

CFTypeID CVPixelBufferGetTypeID() { return CV::PixelBuffer::Type(); }

CVReturn CVPixelBufferCreateWithBytes(CFAllocatorRef, size_t width, size_t height, OSType pixelFormatType,
                                      void* baseAddress, size_t bytesPerRow,
                                      CVPixelBufferReleaseBytesCallback releaseCallback, void* releaseRefCon,
                                      CFDictionaryRef, CVPixelBufferRef* pixelBufferOut) {
  if (!pixelBufferOut) return kCVReturnInvalidArgument;
  *pixelBufferOut = nullptr;
  if (!baseAddress) return kCVReturnInvalidArgument;
  // Zero sizes are refused before the row length is computed, so a minimum of 0 below can only
  // mean an odd 4:2:2 width or an unknown format.
  if (width == 0 || height == 0 || width > (size_t(1) << 20) || height > (size_t(1) << 20))
    return kCVReturnInvalidSize;
  const size_t minimum = CV::PixelBuffer::MinimumBytesPerRow(pixelFormatType, width);
  if (minimum == 0) {
    const bool known = pixelFormatType == kCVPixelFormatType_32ARGB || pixelFormatType == kCVPixelFormatType_32BGRA ||
                       pixelFormatType == kCVPixelFormatType_422YpCbCr8;
    return known ? kCVReturnInvalidSize : kCVReturnInvalidPixelFormat;
  }
  if (bytesPerRow < minimum) return kCVReturnInvalidSize;
  auto* buffer = new CV::PixelBuffer(width, height, pixelFormatType, baseAddress, bytesPerRow);
  // Set only once every check has passed, so a refused creation leaves the memory with the caller.
  buffer->mRelease = releaseCallback;
  buffer->mReleaseRefCon = releaseRefCon;
  *pixelBufferOut = buffer;
  return kCVReturnSuccess;
}

CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer) {
  if (CV::PixelBuffer* b = Buffer(buffer)) b->Retain();
  return buffer;
}

void CVPixelBufferRelease(CVPixelBufferRef buffer) {
  if (CV::PixelBuffer* b = Buffer(buffer)) b->Release();
}

size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer) {
  const CV::PixelBuffer* b = Buffer(buffer);
  return b ? b->mWidth : 0;
}
size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer) {
  const CV::PixelBuffer* b = Buffer(buffer);
  return b ? b->mHeight : 0;
}
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer) {
  const CV::PixelBuffer* b = Buffer(buffer);
  return b ? b->mBytesPerRow : 0;
}
size_t CVPixelBufferGetDataSize(CVPixelBufferRef buffer) {
  const CV::PixelBuffer* b = Buffer(buffer);
  // Counts whole rows with their padding: 2 rows of 16 bytes give 32, even if the pixels fill only
  // 12 of each.
  return b ? b->mBytesPerRow * b->mHeight : 0;
}
OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef buffer) {
  const CV::PixelBuffer* b = Buffer(buffer);
  return b ? b->mFormat : 0;
}
void* CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer) {
  const CV::PixelBuffer* b = Buffer(buffer);
  return b ? b->mBase : nullptr;
}
CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, CVOptionFlags lockFlags) {
  CV::PixelBuffer* b = Buffer(buffer);
  return b ? b->Lock(lockFlags) : kCVReturnInvalidArgument;
}
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer, CVOptionFlags unlockFlags) {
  CV::PixelBuffer* b = Buffer(buffer);
  return b ? b->Unlock(unlockFlags) : kCVReturnInvalidArgument;
}

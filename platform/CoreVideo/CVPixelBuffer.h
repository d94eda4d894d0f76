// CVPixelBuffer: a picture in memory with its size, row bytes and pixel format. A buffer made with
// CVPixelBufferCreateWithBytes wraps its creator's memory, never copying it, and gives it back through
// the release callback when its last reference goes. Buffers are CF types: CFRetain/CFRelease work too.
#pragma once

#include "CVPixelFormat.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cstddef>
#include <cstdint>

typedef int32_t CVReturn;
enum : CVReturn {
  kCVReturnSuccess = 0,
  kCVReturnError = -6660,
  kCVReturnInvalidArgument = -6661,
  kCVReturnAllocationFailed = -6662,
  kCVReturnInvalidPixelFormat = -6680,
  kCVReturnInvalidSize = -6681,
};

typedef uint64_t CVOptionFlags;
enum : CVOptionFlags { kCVPixelBufferLock_ReadOnly = 1 };

namespace CV {
class PixelBuffer;
}
typedef CV::PixelBuffer* CVPixelBufferRef;
typedef CVPixelBufferRef CVImageBufferRef;

typedef void (*CVPixelBufferReleaseBytesCallback)(void* releaseRefCon, const void* baseAddress);

CFTypeID CVPixelBufferGetTypeID();

// A buffer over `baseAddress`: rows of `bytesPerRow` bytes, at least the width's pixels each, for
// 32-bit ARGB or BGRA and '2vuy' (an even width). The attributes and the allocator play no part.
// kCVReturnInvalidArgument without memory or an out pointer, kCVReturnInvalidSize for an empty size
// or rows too short, kCVReturnInvalidPixelFormat for any other format. The callback is not called
// when the creation fails.
CVReturn CVPixelBufferCreateWithBytes(CFAllocatorRef allocator, size_t width, size_t height, OSType pixelFormatType,
                                      void* baseAddress, size_t bytesPerRow,
                                      CVPixelBufferReleaseBytesCallback releaseCallback, void* releaseRefCon,
                                      CFDictionaryRef pixelBufferAttributes, CVPixelBufferRef* pixelBufferOut);

// Nil is allowed and answered as nil.
CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer);
void CVPixelBufferRelease(CVPixelBufferRef buffer);

size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer);
size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer);
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer);
size_t CVPixelBufferGetDataSize(CVPixelBufferRef buffer);
OSType CVPixelBufferGetPixelFormatType(CVPixelBufferRef buffer);
// The memory; a reader locks the base address around its use.
void* CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer);
CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, CVOptionFlags lockFlags);
// kCVReturnError for an unlock without a lock.
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer, CVOptionFlags unlockFlags);

// Pixel buffers that CoreVideo allocates: CVPixelBufferCreate, in memory of its own or, when the
// attributes carry kCVPixelBufferIOSurfacePropertiesKey, on an IOSurface (CVPixelBufferGetIOSurface),
// which another process or a GL texture can then read. Locking such a buffer locks its surface.
#pragma once

#include "CVPixelBuffer.h"

#include <IOSurface/IOSurface.h>

extern const CFStringRef kCVPixelBufferPixelFormatTypeKey;      // CFNumber
extern const CFStringRef kCVPixelBufferWidthKey;                // CFNumber
extern const CFStringRef kCVPixelBufferHeightKey;               // CFNumber
extern const CFStringRef kCVPixelBufferOpenGLCompatibilityKey;  // CFBoolean; every buffer here is
extern const CFStringRef kCVPixelBufferIOSurfacePropertiesKey;  // CFDictionary (may be empty)

// A width x height buffer of 32-bit ARGB or BGRA or '2vuy'; kCVReturnInvalidSize, kCVReturnInvalidPixelFormat
// or kCVReturnAllocationFailed otherwise.
CVReturn CVPixelBufferCreate(CFAllocatorRef allocator, size_t width, size_t height, OSType pixelFormatType,
                             CFDictionaryRef pixelBufferAttributes, CVPixelBufferRef* pixelBufferOut);

// The buffer's surface, not retained; null for a buffer in plain memory.
IOSurfaceRef CVPixelBufferGetIOSurface(CVPixelBufferRef buffer);

// CVBufferRetain/CVBufferRelease: any CoreVideo buffer (nil answered as nil).
CVPixelBufferRef CVBufferRetain(CVPixelBufferRef buffer);
void CVBufferRelease(CVPixelBufferRef buffer);

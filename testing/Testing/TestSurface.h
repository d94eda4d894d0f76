// A surface made from the four properties the tests vary, optionally global (found by id from other
// processes). Needs IOSurface.
#pragma once

#include <IOSurface/IOSurface.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace Testing {

inline IOSurfaceRef CreateSurface(long width, long height, long bytesPerElement, uint32_t pixelFormat, bool global) {
  CFMutableDictionaryRef properties =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  const long format = pixelFormat;
  for (const auto& [key, value] : {std::pair{kIOSurfaceWidth, width}, std::pair{kIOSurfaceHeight, height},
                                   std::pair{kIOSurfaceBytesPerElement, bytesPerElement},
                                   std::pair{kIOSurfacePixelFormat, format}}) {
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberLongType, &value);
    CFDictionarySetValue(properties, key, number);
    CFRelease(number);
  }
  if (global) CFDictionarySetValue(properties, kIOSurfaceIsGlobal, kCFBooleanTrue);
  IOSurfaceRef surface = IOSurfaceCreate(properties);
  CFRelease(properties);
  return surface;
}

// The byte a test and its peer program write at (row, column) of a surface, so that each can check the
// other's.
inline uint8_t FillByte(size_t row, size_t column) { return uint8_t(row * 31 + column * 7); }

}  // namespace Testing

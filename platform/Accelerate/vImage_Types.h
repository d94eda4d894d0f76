// vImage buffers, flags and errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef unsigned long vImagePixelCount;
// Signed, because vImageScale_ARGB8888 returns either a size in bytes or one of the negative
// errors through it.
typedef ssize_t vImage_Error;
typedef uint32_t vImage_Flags;
typedef uint8_t Pixel_8888[4];

// A picture in memory: `height` rows of `width` pixels, `rowBytes` apart.
struct vImage_Buffer {
  void* data;
  vImagePixelCount height;
  vImagePixelCount width;
  // In bytes, not pixels: with four-byte pixels, pixel x of row y lies at data + y * rowBytes + 4
  // * x.
  size_t rowBytes;
};

// One bit each, to be combined with |: edge extension with high quality is 8 | 32 = 40.
enum : vImage_Flags {
  kvImageNoFlags = 0,
  kvImageLeaveAlphaUnchanged = 1,
  kvImageCopyInPlace = 2,
  kvImageBackgroundColorFill = 4,
  kvImageEdgeExtend = 8,
  kvImageDoNotTile = 16,
  kvImageHighQualityResampling = 32,
  kvImageTruncateKernel = 64,
  kvImageGetTempBufferSize = 128,
};

enum : vImage_Error {
  kvImageNoError = 0,
  kvImageRoiLargerThanInputBuffer = -21766,
  kvImageMemoryAllocationError = -21771,
  kvImageNullPointerArgument = -21772,
  kvImageInvalidParameter = -21773,
  kvImageBufferSizeMismatch = -21774,
  kvImageUnknownFlagsBit = -21775,
};

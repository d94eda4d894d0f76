// Images read from CoreVideo pixel buffers.
#include "CIImage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

uint8_t Clamp(int value) { return uint8_t(std::clamp(value, 0, 255)); }

// One row of '2vuy' (Cb Y0 Cr Y1 per pixel pair, video range, BT.601) into opaque A, R, G, B bytes.
void Row2vuyToARGB(const uint8_t* in, uint8_t* out, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    // Two neighbours share one group of four bytes: x = 4 and x = 5 both read bytes 8 to 11, the
    // even one taking its luma from byte 1 and the odd one from byte 3.
    const uint8_t* pair = in + (x / 2) * 4;
    const int c = 298 * (int(pair[x % 2 ? 3 : 1]) - 16), d = int(pair[0]) - 128, e = int(pair[2]) - 128;
    out[0] = 255;
    // The factors are scaled by 256, and 128 rounds before the shift. White, luma 235 with both
    // chroma bytes 128, gives c = 298 * 219 = 65262 and (65262 + 128) >> 8 = 255; luma 255 would
    // give 278, hence the clamp.
    out[1] = Clamp((c + 409 * e + 128) >> 8);
    out[2] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
    out[3] = Clamp((c + 516 * d + 128) >> 8);
    out += 4;
  }
}

}  // namespace

CIImage* CIImage::imageWithCVPixelBuffer(CVPixelBufferRef buffer) {
  CIImage* made = alloc()->initWithCVPixelBuffer(buffer);
  return made ? made->autorelease() : nil;
}

CIImage* CIImage::initWithCVPixelBuffer(CVPixelBufferRef buffer) {
  if (CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly) != kCVReturnSuccess) {
    release();
    return nil;
  }
  const auto* bytes = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
  const size_t width = CVPixelBufferGetWidth(buffer), height = CVPixelBufferGetHeight(buffer);
  const size_t rowBytes = CVPixelBufferGetBytesPerRow(buffer);
  CIImage* image = nil;
  switch (CVPixelBufferGetPixelFormatType(buffer)) {
    case kCVPixelFormatType_32ARGB:
      // The pixels are copied as floats here, while the lock is still held; the base address must
      // not be used after the unlock.
      image = initWithPixels(bytes, rowBytes, long(width), long(height), kCIFormatARGB8);
      break;
    case kCVPixelFormatType_32BGRA:
      image = initWithPixels(bytes, rowBytes, long(width), long(height), kCIFormatBGRA8);
      break;
    case kCVPixelFormatType_422YpCbCr8: {
      std::vector<uint8_t> argb(width * height * 4);
      for (size_t y = 0; y < height; ++y) Row2vuyToARGB(bytes + y * rowBytes, argb.data() + y * width * 4, width);
      image = initWithPixels(argb.data(), width * 4, long(width), long(height), kCIFormatARGB8);
      break;
    }
    default:
      // The other cases leave the release on failure to initWithPixels. Here image stays nil, and
      // the buffer is still unlocked below.
      release();
  }
  CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  return image;
}

/*
 * Paints a run of bytes into a small grey image and reads it back from an image that may have been
 * captured or scaled on the way. The byte count alone fixes the image size, so writer and reader
 * must be built for the same count. An incoming image is normally brought to that size by
 * CreateNormalizedImage and then decoded by ReadBytesFromImage. Encoding and decoding use only the
 * fixed geometry, while normalising draws into one shared bitmap under a lock.
 */
#include "CGImageDataWrapper.h"

#include <CoreMediaIOHardVirtual/ApplicationBuild/UVideoFrameBufferCGImage.h>

#include <cmath>
#include <cstring>
#include <vector>

bool import_CGImageDataWrapper() {
  return CGImageDataWrapper::DeviceRGB() != nullptr && import_UVideoFrameBufferCGImage();
}

// Made on first use, so that static wrappers of other files may be made at load.
CGColorSpaceRef CGImageDataWrapper::DeviceRGB() {
  // One object is kept for the life of the process and lent to callers, who must not release it.
  static CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  return space;
}

CGImageDataWrapper::Geometry CGImageDataWrapper::GetImageSizeForBytes(uint32_t byteCount) {
  // For 100 bytes the width is 4 * 10 = 40 and the height 2 * (100 % 40) = 40, which makes 1600
  // pixels. A count that is a multiple of the width gives height 0: 16 bytes give width 16 and 16
  // % 16 = 0. Such a wrapper has no bitmap, and its conversions return null or false.
  const int width = 4 * int(std::floor(std::sqrt(double(byteCount))));
  const int height = width ? 2 * int(byteCount % uint32_t(width)) : 0;
  return {float(width), float(height), width, height, width * height};
}

CGImageDataWrapper::CGImageDataWrapper(uint32_t byteCount) : mByteCount(byteCount) {
  mGeometry = GetImageSizeForBytes(byteCount);
  mWidth = mGeometry.width;
  mHeight = mGeometry.height;
  mBitmap.Empty();
  if (mGeometry.pixelCount)
    mBitmap.Construct(mGeometry.pixelsWide, mGeometry.pixelsHigh, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst,
                      0, DeviceRGB());
}

CGImageDataWrapper::~CGImageDataWrapper() { mBitmap.Destruct(); }

CGImageRef CGImageDataWrapper::CreateImageWithBytes(const void* bytes, uint32_t count) const {
  if (!bytes || count >= uint32_t(mGeometry.pixelCount) || !DeviceRGB()) return nullptr;
  const int width = mGeometry.pixelsWide, height = mGeometry.pixelsHigh;
  const size_t rowBytes = size_t(width) * 4;
  // Zero beyond the last byte: the window is readable by any local process.
  std::vector<uint8_t> pixels(rowBytes * size_t(height), 0);
  const auto* in = static_cast<const uint8_t*>(bytes);
  for (uint32_t k = 0; k < count; ++k) {
    // With a 40 by 40 image, byte 0 goes to row 39, column 0, and byte 45 to row 38, column 5.
    const int row = height - 1 - int(k) / width;  // from the bottom
    std::memset(pixels.data() + size_t(row) * rowBytes + size_t(int(k) % width) * 4, in[k], 4);
  }
  // CFDataCreate copies the pixels, and data, provider and image each retain what they are built
  // on. The local vector may therefore go, and each release here drops only this function's own
  // reference.
  CFDataRef data = CFDataCreate(nullptr, pixels.data(), CFIndex(pixels.size()));
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
  CFRelease(data);
  CGImageRef image = CGImageCreate(size_t(width), size_t(height), 8, 32, rowBytes, DeviceRGB(),
                                   kCGImageAlphaNoneSkipFirst, provider, nullptr, false, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  return image;
}

bool CGImageDataWrapper::ReadBytesFromImage(CGImageRef image, void* out, uint32_t count) const {
  // Runs before the checks, so `out` needs room for `count` bytes even when the image is refused.
  // A failure further down can leave the bytes read so far in it.
  if (out) std::memset(out, 0, count);
  if (!out || !image || count >= uint32_t(mGeometry.pixelCount)) return false;
  if (CGImageGetBitsPerComponent(image) != 8 || CGImageGetBitsPerPixel(image) != 32) return false;
  if (!CGImageGetColorSpace(image) || !CFEqual(CGImageGetColorSpace(image), DeviceRGB())) return false;

  UVideoFrameBuffer::CGImageBuffer frame;
  if (!frame.Construct(image)) return false;
  frame.LockFrameBuffer();
  const auto* bytes = static_cast<const uint8_t*>(frame.mFrameBufferData);
  const size_t rowBytes = size_t(frame.mFormat.mPixelRowBytes);
  // Columns beyond W are skipped in a wider image. The height is the image's own, so reading
  // starts at its real bottom row.
  const int width = std::min<int>(frame.mFormat.mPixelWidth, mGeometry.pixelsWide);
  const int height = frame.mFormat.mPixelHeight;
  auto* to = static_cast<uint8_t*>(out);
  uint32_t k = 0;
  bool complete = false;
  for (int row = height - 1; row >= 0 && !complete; --row) {
    const size_t rowStart = size_t(row) * rowBytes;
    for (int x = 0; x < width; ++x) {
      const size_t at = rowStart + size_t(x) * 4;
      if (at + 4 > frame.mFrameBufferDataSizeBytes) break;
      const uint8_t* pixel = bytes + at;
      // The first byte is the skipped alpha position and is not compared. A pixel of 255, 7, 7, 7
      // yields 7, while 255, 7, 8, 7 ends the read, since colour means this is not the written
      // pattern.
      if (pixel[1] != pixel[2]) {
        frame.UnlockFrameBuffer();
        return false;
      }
      to[k++] = pixel[1];
      if (k == count) {
        complete = true;
        break;
      }
    }
  }
  frame.UnlockFrameBuffer();
  return complete;
}

bool CGImageDataWrapper::HasWholeScale(CGImageRef image) const {
  if (!image || !mGeometry.pixelCount) return false;
  // Remainders are dropped: for a 40 by 40 geometry, 80x80 and 100x80 both give 2 and 2 and pass,
  // 80x40 gives 2 and 1 and fails, and 30x30 gives 0 and fails.
  const size_t across = CGImageGetWidth(image) / size_t(mGeometry.pixelsWide);
  const size_t down = CGImageGetHeight(image) / size_t(mGeometry.pixelsHigh);
  return across == down && across != 0;
}

CGImageRef CGImageDataWrapper::CreateNormalizedImage(CGImageRef image) const {
  if (!image || !mGeometry.pixelCount) return nullptr;
  const size_t across = CGImageGetWidth(image) / size_t(mGeometry.pixelsWide);
  const size_t down = CGImageGetHeight(image) / size_t(mGeometry.pixelsHigh);
  if (CGImageGetBitsPerComponent(image) == 8 && CGImageGetBitsPerPixel(image) == 32 && across == 1 && down == 1) {
    if (CGImageGetColorSpace(image) && CFEqual(CGImageGetColorSpace(image), DeviceRGB())) return CGImageRetain(image);
    // Replaces the colour space without converting the pixels, so the byte values survive; drawing
    // through colour matching could change them.
    return CGImageCreateCopyWithColorSpace(image, DeviceRGB());
  }
  std::lock_guard<std::mutex> lock(mBitmapLock);
  CGContextRef context = mBitmap.mContext;
  if (!context) return nullptr;
  const CGRect all = CGRectMake(0, 0, mWidth, mHeight);
  CGContextSaveGState(context);
  CGContextClearRect(context, all);
  CGContextSetAlpha(context, 1);
  // Smoothing would mix neighbouring pixels, and each pixel stands for a separate byte.
  CGContextSetInterpolationQuality(context, kCGInterpolationNone);
  CGContextSetBlendMode(context, kCGBlendModeCopy);
  CGContextDrawImage(context, all, image);
  CGContextRestoreGState(context);
  return CGBitmapContextCreateImage(context);  // a copy, not the shared bitmap's memory
}

// Bytes as a small grey image and back: byte k is the pixel in column k mod W of row k div W counted from
// the bottom, all four bytes of it the byte's value. W = 4 x floor(sqrt(n)), H = 2 x (n mod W) for n bytes.
#pragma once

#include <CoreG/namespace_CoreGraphics_BitmapContext.h>

#include <cstdint>
#include <mutex>

class CGImageDataWrapper {
public:
  struct Geometry {
    float width;
    float height;
    int pixelsWide;
    int pixelsHigh;
    int pixelCount;
  };

  explicit CGImageDataWrapper(uint32_t byteCount);
  virtual ~CGImageDataWrapper();
  CGImageDataWrapper(const CGImageDataWrapper&) = delete;
  CGImageDataWrapper& operator=(const CGImageDataWrapper&) = delete;

  static Geometry GetImageSizeForBytes(uint32_t byteCount);
  const Geometry& GetGeometry() const { return mGeometry; }

  // A W x H image (32 bits, no alpha, device RGB) owning its pixels; the pixels after the last byte are 0.
  // Null for no bytes, a count not below W x H or no colour space.
  CGImageRef CreateImageWithBytes(const void* bytes, uint32_t count) const;
  // Reads `count` bytes from the bottom row up; false when a pixel's second and third bytes differ, the
  // image is not 8 bits a component and 32 a pixel in device RGB, or it ends first. `out` is cleared first.
  bool ReadBytesFromImage(CGImageRef image, void* out, uint32_t count) const;
  // Width / W equals height / H (integer division), and is not 0.
  bool HasWholeScale(CGImageRef image) const;
  // The image at W x H in device RGB: itself (retained) at 1:1, or drawn scaled without interpolation.
  // The caller releases it; it owns its pixels, so several threads may normalise at once.
  CGImageRef CreateNormalizedImage(CGImageRef image) const;

  static CGColorSpaceRef DeviceRGB();

private:
  uint32_t mByteCount;
  float mWidth;
  float mHeight;
  Geometry mGeometry;
  mutable std::mutex mBitmapLock;  // the bitmap is drawn by one normalisation at a time
  CoreGraphics::BitmapContext mBitmap;
};

template <class T>
class CGImageDataWrapper_T : public CGImageDataWrapper {
public:
  CGImageDataWrapper_T() : CGImageDataWrapper(uint32_t(sizeof(T))) {}
};

bool import_CGImageDataWrapper();

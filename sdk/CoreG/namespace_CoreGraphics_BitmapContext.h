// The owned Quartz bitmap: pixel memory (row 0 at the top), a bitmap context over it, CGImages that
// share it, bilinear sampling and Perlin noise fills.
#pragma once

#include "namespace_CoreGraphics_Context.h"

#include <CoreGraphics/CoreGraphics.h>

namespace CoreGraphics {

enum BitmapType : SInt32 {
  kBitmapType_None = 0,
  kBitmapType_Grey8 = 1,                  // one grey byte
  kBitmapType_ARGB_PremultipliedFirst = 2,  // A, R, G, B
  kBitmapType_XRGB_SkipFirst = 3,         // x, R, G, B
  kBitmapType_RGBX_SkipLast = 4,          // R, G, B, x
};

class BitmapContext : public Context {
public:
  BitmapContext();
  // Destructs a complete bitmap. Classes that give the memory their own allocator destruct in their
  // own destructor, where their DeleteImageData is still the one called.
  ~BitmapContext() override;
  // The bitmap owns its memory and context: it is not copied.
  BitmapContext(const BitmapContext&) = delete;
  BitmapContext& operator=(const BitmapContext&) = delete;

  // A CGImage over the bitmap's own memory (cs, else the bitmap's space). The image borrows the memory:
  // release it before the bitmap is destructed or constructed again.
  virtual CGImageRef ConstructCGImage(CGColorSpace* cs) const;

  // Memory of width x channels bytes a row (or rowBytes, when larger), not cleared. A complete bitmap
  // is destructed first; a failure releases what it had made.
  bool Construct(int width, int height, BitmapType type, unsigned long rowBytes, CGColorSpace* cs);
  void Destruct();
  // Every field to zero, releasing nothing.
  void Empty();
  bool IsComplete() const { return mImageWidth && mImageHeight && mContext && mImageDataBytes; }

  CGImageRef ConstructCGImageWithManagedColor(CGColorSpace* cs) const;
  // The part of the bitmap inside rect (Quartz coordinates, origin at the bottom left), sharing its
  // memory; null unless rect lies inside the bitmap.
  CGImageRef GetCroppedImageRef(CGRect rect, CGColorSpace* cs) const;
  // Bytes 0, 3, 2, 1 of the bilinear sample at column x, row y (row 0 at the top) of a 32-bit bitmap,
  // packed from the high byte down; coordinates are clamped into the bitmap.
  UInt32 SafeGetPixel_BilinearInterpolatedSample8888(double x, double y) const;
  // Cells of cellSize (1..64) pixels filled with noise x amplitude, as grey or as opaque grey RGB.
  void FillPerlinNoise(int cellSize, float amplitude) const;

  static CGColorSpace* sLinearColorSpace;
  static CGColorSpace* sSRGBColorSpace;
  static CGColorSpace* sDefaultColorSpace;
  static CGColorSpace* sAdobe98ColorSpace;

protected:
  // Called last by Construct.
  virtual bool ConstructSelf();
  virtual unsigned char* CreateImageData(unsigned long size) const;
  virtual void DeleteImageData(unsigned char* data) const;

public:
  // Read and written directly by the frame converters and mask operations.
  CGContextRef mContext;
  SInt32 mImageType;
  unsigned long mImageWidth;
  unsigned long mImageHeight;
  unsigned long mImageBitsPerPixel;
  unsigned long mImageChannels;
  unsigned long mImageRowBytes;
  unsigned long mImageDataSize;
  unsigned long mImageBitmapInfo;
  CGColorSpaceRef mImageColorspace;
  unsigned char* mImageDataBytes;
};

// Releases the class colour spaces; registered to run at exit.
void CoreGraphicsBitmapContextTermFunc();

}  // namespace CoreGraphics

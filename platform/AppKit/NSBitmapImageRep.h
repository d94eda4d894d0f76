// NSBitmapImageRep: pixels in memory, 8 bits a sample, meshed (not planar), rows from the top. Row 0 of
// bitmapData is the top row of the image. Samples are R,G,B,A (or A,R,G,B with
// NSBitmapFormatAlphaFirst), or grey and alpha; alpha is premultiplied unless the format says otherwise.
// TIFF data is read and written with libtiff.
#pragma once

#include "NSImageRep.h"

#include <memory>

class NSColor;
class NSData;

typedef NSUInteger NSBitmapFormat;
enum : NSBitmapFormat {
  NSBitmapFormatAlphaFirst = 1 << 0,
  NSBitmapFormatAlphaNonpremultiplied = 1 << 1,
  NSBitmapFormatFloatingPointSamples = 1 << 2,
  NSAlphaFirstBitmapFormat = NSBitmapFormatAlphaFirst,
  NSAlphaNonpremultipliedBitmapFormat = NSBitmapFormatAlphaNonpremultiplied,
  NSFloatingPointSamplesBitmapFormat = NSBitmapFormatFloatingPointSamples,
};

// The largest TIFF picture read: 8192 x 8192 pixels (256 MiB of pixels).
constexpr NSInteger kMaxTIFFPixels = NSInteger(8192) * 8192;

class NSBitmapImageRep : public NSImageRep {
  NS_DECLARE_CLASS(NSBitmapImageRep, NSImageRep)

public:
  ~NSBitmapImageRep() override;

  // With null planes the rep allocates cleared pixels and owns them; otherwise planes[0] is the caller's
  // memory, which must outlive the rep. bytesPerRow and bitsPerPixel 0 let the rep choose (no padding).
  // Nil (the receiver released) for anything but 8 bits a sample, planar data, 1 to 4 samples with alpha
  // only beside colour, floating-point samples, or rows or pixels too small for the samples.
  NSBitmapImageRep* initWithBitmapDataPlanes_pixelsWide_pixelsHigh_bitsPerSample_samplesPerPixel_hasAlpha_isPlanar_colorSpaceName_bitmapFormat_bytesPerRow_bitsPerPixel(
      unsigned char** planes, NSInteger width, NSInteger height, NSInteger bitsPerSample, NSInteger samplesPerPixel,
      BOOL hasAlpha, BOOL isPlanar, NSString* colorSpaceName, NSBitmapFormat bitmapFormat, NSInteger bytesPerRow,
      NSInteger bitsPerPixel);
  // Without planes or row sizes (the usual call).
  NSBitmapImageRep* initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
      NSInteger width, NSInteger height, NSInteger samplesPerPixel, BOOL hasAlpha, NSString* colorSpaceName,
      NSBitmapFormat bitmapFormat);
  // A copy of a Quartz image's pixels (RGBA premultiplied, or grey).
  NSBitmapImageRep* initWithCGImage(CGImageRef image);
  // A copy of the pixels under `rect` (user space of the current context, which must draw into a bitmap);
  // nil without such a context or when the rectangle covers no pixel of it.
  NSBitmapImageRep* initWithFocusedViewRect(NSRect rect);
  // TIFF data (any layout libtiff reads), as RGBA with premultiplied alpha; nil for anything else, and for
  // pictures of more than kMaxTIFFPixels, which are refused before their pixels are made.
  NSBitmapImageRep* initWithData(NSData* data);
  static NSBitmapImageRep* imageRepWithData(NSData* data);

  unsigned char* bitmapData() const { return mData; }
  NSInteger bytesPerRow() const { return mBytesPerRow; }
  NSInteger bitsPerPixel() const { return mBitsPerPixel; }
  NSInteger samplesPerPixel() const { return mSamplesPerPixel; }
  NSBitmapFormat bitmapFormat() const { return mFormat; }
  BOOL isPlanar() const { return NO; }
  // Uncompressed TIFF of the pixels.
  NSData* TIFFRepresentation() const;

  // The colour of a pixel (x from the left, y from the top), alpha not premultiplied; nil outside.
  NSColor* colorAtX_y(NSInteger x, NSInteger y) const;
  void setColor_atX_y(NSColor* color, NSInteger x, NSInteger y);
  // The samples of a pixel in their stored order and form.
  void getPixel_atX_y(NSUInteger* pixel, NSInteger x, NSInteger y) const;

  // The pixels as an image that reads them live; it keeps owned pixels alive while it is in use.
  CGImageRef CGImage() const override;
  // A Quartz bitmap context over the pixels (the caller releases it); null for a layout Quartz does not
  // draw into. NSGraphicsContext uses this.
  CGContextRef createCGBitmapContext() const;

private:
  bool setUp(NSInteger width, NSInteger height, NSInteger samplesPerPixel, BOOL hasAlpha, NSString* colorSpaceName,
             NSBitmapFormat bitmapFormat, NSInteger bytesPerRow, NSInteger bitsPerPixel, unsigned char** planes);
  bool isGrey() const { return mSamplesPerPixel - (mHasAlpha ? 1 : 0) == 1; }
  size_t colourSampleOffset() const { return mHasAlpha && (mFormat & NSBitmapFormatAlphaFirst) ? 1 : 0; }
  size_t alphaSampleOffset() const;
  CGBitmapInfo bitmapInfo() const;

  std::shared_ptr<unsigned char[]> mOwned;  // the pixels when the rep made them
  unsigned char* mData = nullptr;
  NSInteger mSamplesPerPixel = 0;
  NSInteger mBytesPerRow = 0;
  NSInteger mBitsPerPixel = 0;
  NSBitmapFormat mFormat = 0;
  mutable CGImageRef mImage = nullptr;
};

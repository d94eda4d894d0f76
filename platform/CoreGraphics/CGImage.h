// Images and image masks over the bytes of a data provider. Images are immutable, but an image over
// borrowed memory shows what that memory holds when it is drawn: nothing is cached.
#pragma once

#include "CGColorSpace.h"
#include "CGDataProvider.h"
#include "CGGeometry.h"

struct CGImage;
typedef CGImage* CGImageRef;

enum CGImageAlphaInfo : uint32_t {
  kCGImageAlphaNone = 0,
  kCGImageAlphaPremultipliedLast = 1,
  kCGImageAlphaPremultipliedFirst = 2,
  kCGImageAlphaLast = 3,
  kCGImageAlphaFirst = 4,
  kCGImageAlphaNoneSkipLast = 5,
  kCGImageAlphaNoneSkipFirst = 6,
  kCGImageAlphaOnly = 7,
};

typedef uint32_t CGBitmapInfo;
// Plain constants rather than enumerators, so that alpha info | byte order is an ordinary integer.
constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
constexpr CGBitmapInfo kCGBitmapFloatInfoMask = 0xF00;
constexpr CGBitmapInfo kCGBitmapFloatComponents = 1 << 8;
constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0 << 12;
constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 1 << 12;
constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2 << 12;
constexpr CGBitmapInfo kCGBitmapByteOrder16Big = 3 << 12;
constexpr CGBitmapInfo kCGBitmapByteOrder32Big = 4 << 12;
constexpr CGBitmapInfo kCGBitmapByteOrder16Host = kCGBitmapByteOrder16Little;
constexpr CGBitmapInfo kCGBitmapByteOrder32Host = kCGBitmapByteOrder32Little;

CFTypeID CGImageGetTypeID();
// Null unless the provider holds (height - 1) x bytesPerRow + the bytes of one row of pixels and the
// parameters describe 8-bit components (1, 3 or 4 bytes a pixel, or grey with alpha).
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent);
// A stencil: where a sample is 0 the fill colour paints, where it is at its maximum nothing does
// (a decode array of {1, 0} inverts that). 1 or 8 bits a sample.
CGImageRef CGImageMaskCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                             size_t bytesPerRow, CGDataProviderRef provider, const CGFloat* decode,
                             bool shouldInterpolate);
// The part of the image inside `rect` (pixels, origin at the top left), sharing its bytes.
CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect);
CGImageRef CGImageCreateCopy(CGImageRef image);
// The same bytes read in another colour space of as many components (nothing is converted); null otherwise.
CGImageRef CGImageCreateCopyWithColorSpace(CGImageRef image, CGColorSpaceRef space);
CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image);

bool CGImageIsMask(CGImageRef image);
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
size_t CGImageGetBitsPerComponent(CGImageRef image);
size_t CGImageGetBitsPerPixel(CGImageRef image);
size_t CGImageGetBytesPerRow(CGImageRef image);
CGColorSpaceRef CGImageGetColorSpace(CGImageRef image);
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image);
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image);
CGDataProviderRef CGImageGetDataProvider(CGImageRef image);
const CGFloat* CGImageGetDecode(CGImageRef image);
bool CGImageGetShouldInterpolate(CGImageRef image);
CGColorRenderingIntent CGImageGetRenderingIntent(CGImageRef image);

/*
 * Creates contexts that draw with cairo over pixel memory from the caller or allocated here,
 * reports their parameters and copies their pixels into images. Creation checks the format, then
 * the row size, and only then allocates anything. LayoutFor turns the colour space and bitmap info
 * into a pixel layout, which in turn decides cairo's format and whether cairo may draw straight
 * into the memory. The getters answer zero, null or no alpha for a null context.
 */
#include "CGContextObject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The layout of a bitmap from its parameters, or false when it is not one we draw into.
bool LayoutFor(CGColorSpaceRef space, size_t bitsPerPixel, CGBitmapInfo info, CG::PixelLayout* layout) {
  // The bitmap info packs the place of alpha and the byte order into one number; the masks take
  // them apart.
  const auto alpha = CGImageAlphaInfo(info & kCGBitmapAlphaInfoMask);
  const uint32_t order = info & kCGBitmapByteOrderMask;
  if (info & kCGBitmapFloatComponents) return false;
  if (alpha == kCGImageAlphaOnly) {
    *layout = CG::PixelLayout::Alpha8;
    // The layout is written even when the answer is false, so it means something only after true.
    // The colour space is not consulted here, so an alpha mask needs none.
    return bitsPerPixel == 8 && order == kCGBitmapByteOrderDefault;
  }
  const CGColorSpaceModel model = CGColorSpaceGetModel(space);
  if (model == kCGColorSpaceModelMonochrome) {
    *layout = CG::PixelLayout::Grey8;
    return bitsPerPixel == 8 && alpha == kCGImageAlphaNone && order == kCGBitmapByteOrderDefault;
  }
  if (model != kCGColorSpaceModelRGB || bitsPerPixel != 32) return false;
  // Little order reverses the four bytes of a pixel in memory, so alpha first is stored as BGRA
  // instead of ARGB. The default order counts as big.
  const bool little = order == kCGBitmapByteOrder32Little;
  if (!little && order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Big) return false;
  switch (alpha) {
    case kCGImageAlphaPremultipliedFirst:
      *layout = little ? CG::PixelLayout::BGRA : CG::PixelLayout::ARGB;
      return true;
    case kCGImageAlphaNoneSkipFirst:
      *layout = little ? CG::PixelLayout::BGRX : CG::PixelLayout::XRGB;
      return true;
    case kCGImageAlphaPremultipliedLast:
      *layout = little ? CG::PixelLayout::ABGR : CG::PixelLayout::RGBA;
      return true;
    case kCGImageAlphaNoneSkipLast:
      *layout = little ? CG::PixelLayout::XBGR : CG::PixelLayout::RGBX;
      return true;
    // Alpha that is not premultiplied ends here, and so does a 32-bit format with no alpha byte
    // declared.
    default:
      return false;
  }
}

// An opaque layout keeps four bytes per pixel, as RGB24 in cairo leaves the fourth byte unused.
cairo_format_t CairoFormat(CG::PixelLayout layout) {
  if (layout == CG::PixelLayout::Alpha8) return CAIRO_FORMAT_A8;
  return CG::IsOpaque(layout) ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
}

}  // namespace

CGContextRef CGBitmapContextCreateWithData(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                           size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo,
                                           CGBitmapContextReleaseDataCallback releaseCallback, void* releaseInfo) {
  CG::PixelLayout layout;
  const bool alphaOnly = (bitmapInfo & kCGBitmapAlphaInfoMask) == kCGImageAlphaOnly;
  // The caller gives only the bits per component, so the pixel size is derived: 8 for a mask or
  // grey, 32 for the rest, which LayoutFor then accepts or refuses.
  const size_t bitsPerPixel = alphaOnly || CGColorSpaceGetModel(space) == kCGColorSpaceModelMonochrome ? 8 : 32;
  constexpr size_t kLargest = 32767;  // cairo's limit
  if (bitsPerComponent != 8 || width == 0 || height == 0 || width > kLargest || height > kLargest ||
      !LayoutFor(space, bitsPerPixel, bitmapInfo, &layout)) {
    std::fprintf(stderr, "CGBitmapContextCreate: unsupported parameter combination: %zu bits/component; "
                         "%zu x %zu; bitmap info 0x%x\n", bitsPerComponent, width, height, unsigned(bitmapInfo));
    return nullptr;
  }
  // The width limit above keeps this product small. A row of 100 pixels at 32 bits needs 400
  // bytes, which is also what 0 stands for; more is allowed as padding, up to what fits the int
  // that cairo takes.
  const size_t minimumRowBytes = width * CG::BytesPerPixel(layout);
  if (bytesPerRow == 0) bytesPerRow = minimumRowBytes;
  if (bytesPerRow < minimumRowBytes || bytesPerRow > size_t(std::numeric_limits<int>::max())) {
    std::fprintf(stderr, "CGBitmapContextCreate: invalid data bytes/row: should be at least %zu\n", minimumRowBytes);
    return nullptr;
  }

  auto* c = new CGContext;
  if (!data) {
    // Zeroed memory makes a new bitmap start out clear, or black where there is no alpha.
    c->mOwnedData = std::calloc(height, bytesPerRow);
    if (!c->mOwnedData) {
      delete c;
      return nullptr;
    }
    data = c->mOwnedData;
    // The callback is meant for the caller's memory, and here there is none to give back.
    releaseCallback = nullptr;
  }
  c->mData = static_cast<uint8_t*>(data);
  c->mWidth = width;
  c->mHeight = height;
  c->mBytesPerRow = bytesPerRow;
  c->mBitsPerPixel = bitsPerPixel;
  c->mBitmapInfo = bitmapInfo;
  // The context takes its own reference, so the caller may release the space after creation.
  c->mSpace = CGColorSpaceRetain(space);
  c->mLayout = layout;
  c->mReleaseCallback = releaseCallback;
  c->mReleaseInfo = releaseInfo;

  const cairo_format_t format = CairoFormat(layout);
  const bool native = layout == CG::PixelLayout::BGRA || layout == CG::PixelLayout::BGRX ||
                      layout == CG::PixelLayout::Alpha8;
  // Cairo needs rows that are a multiple of 4 bytes. An alpha mask 10 pixels wide with the default
  // row size has rows of 10 bytes, so it gets a separate surface, as does a layout cairo does not
  // have.
  c->mDirect = native && bytesPerRow % 4 == 0 && reinterpret_cast<uintptr_t>(data) % 4 == 0;
  c->mSurface = c->mDirect ? cairo_image_surface_create_for_data(c->mData, format, int(width), int(height),
                                                                 int(bytesPerRow))
                           : cairo_image_surface_create(format, int(width), int(height));
  if (cairo_surface_status(c->mSurface) != CAIRO_STATUS_SUCCESS) {
    c->mReleaseCallback = nullptr;  // the caller keeps its memory when creation fails
    delete c;
    return nullptr;
  }
  c->mCairo = cairo_create(c->mSurface);
  // Turns the y axis to point up from the bottom edge: y becomes height - y, so in a bitmap 100
  // high the origin lands on cairo's y = 100.
  cairo_matrix_init(&c->mBase, 1, 0, 0, -1, 0, double(height));
  cairo_set_matrix(c->mCairo, &c->mBase);
  // Cairo itself would start with a width of 2.
  cairo_set_line_width(c->mCairo, 1);
  return c;
}

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo) {
  return CGBitmapContextCreateWithData(data, width, height, bitsPerComponent, bytesPerRow, space, bitmapInfo,
                                       nullptr, nullptr);
}

void* CGBitmapContextGetData(CGContextRef c) { return c ? c->mData : nullptr; }
size_t CGBitmapContextGetWidth(CGContextRef c) { return c ? c->mWidth : 0; }
size_t CGBitmapContextGetHeight(CGContextRef c) { return c ? c->mHeight : 0; }
// Creation refuses any depth but 8, so there is no field to read.
size_t CGBitmapContextGetBitsPerComponent(CGContextRef c) { return c ? 8 : 0; }
size_t CGBitmapContextGetBitsPerPixel(CGContextRef c) { return c ? c->mBitsPerPixel : 0; }
size_t CGBitmapContextGetBytesPerRow(CGContextRef c) { return c ? c->mBytesPerRow : 0; }
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c) { return c ? c->mSpace : nullptr; }
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c) {
  return c ? CGImageAlphaInfo(c->mBitmapInfo & kCGBitmapAlphaInfoMask) : kCGImageAlphaNone;
}
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c) { return c ? c->mBitmapInfo : 0; }

CGImageRef CGBitmapContextCreateImage(CGContextRef c) {
  if (!c) return nullptr;
  // Copies whole rows with their padding, so later drawing does not change the image, and the same
  // bytes per row are handed to CGImageCreate below.
  CFDataRef bytes = CFDataCreate(nullptr, c->mData, CFIndex(c->mBytesPerRow * c->mHeight));
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(bytes);
  CFRelease(bytes);
  CGImageRef image = CGImageCreate(c->mWidth, c->mHeight, 8, c->mBitsPerPixel, c->mBytesPerRow, c->mSpace,
                                   c->mBitmapInfo, provider, nullptr, true, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  return image;
}

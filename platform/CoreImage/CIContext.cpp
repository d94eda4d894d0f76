/*
 * Turns image recipes into pixels. Rendering to a bitmap is the core step: it works out the
 * whole-pixel area, renders it as floats and converts these to bytes row by row. Making a CGImage
 * renders into a buffer of its own, and drawing makes such an image and paints it into the
 * CGContext that was given at creation. The options and the colour space arguments have no effect.
 */
#include "CIContext.h"

#include "CIPixelFormat.h"
#include "CIRecipe.h"

#include <cmath>
#include <cstring>

NSString* const kCIContextOutputColorSpace = "output_color_space"_ns;
NSString* const kCIContextWorkingColorSpace = "working_color_space"_ns;

NS_DEFINE_CLASS(CIContext, c) {}

CIContext::~CIContext() {
  if (mCGContext) CGContextRelease(mCGContext);
}

CIContext* CIContext::contextWithOptions(NSDictionary*) {
  CIContext* context = new_();
  return context ? context->autorelease() : nil;
}

CIContext* CIContext::contextWithCGContext_options(CGContextRef cg, NSDictionary* options) {
  CIContext* context = contextWithOptions(options);
  // Retained here and released in the destructor. A context made without one can still render, but
  // its drawing call does nothing.
  if (context && cg) context->mCGContext = CGContextRetain(cg);
  return context;
}

void CIContext::render_toBitmap_rowBytes_bounds_format_colorSpace(CIImage* image, void* data, ptrdiff_t rowBytes,
                                                                  CGRect bounds, CIFormat format,
                                                                  CGColorSpaceRef) {
  int offsets[4];
  CI::PixelRect area = CI::PixelRect::Covering(bounds);
  if (!image || !data || !CI::ChannelOffsets(format, offsets))
    NSException::raise_format(NSInvalidArgumentException, "render: needs an image, a bitmap and a known format"_ns);
  // Comes after the argument checks, so a missing image or unknown format raises even for an empty
  // area.
  if (area.IsEmpty()) return;
  // Dividing the row size avoids an overflow in width * 4: for 10 pixels, 39 bytes give 9 and are
  // refused, 40 give 10 and pass. Negative sizes are caught first because the cast would make them
  // huge.
  if (rowBytes < 0 || size_t(rowBytes) / 4 < size_t(area.width))
    NSException::raise_format(NSInvalidArgumentException, "render: %ld bytes a row for %ld pixels"_ns, long(rowBytes),
                              area.width);
  CI::Raster raster;
  if (!CI::RenderInto(*image->recipe(), area, raster))
    NSException::raise_format(NSMallocException, "render: %ld x %ld pixels do not fit"_ns, area.width, area.height);
  auto* bytes = static_cast<uint8_t*>(data);
  // Core Image counts y upwards while the bitmap starts with its top row, so row 0 takes the
  // highest y, MaxY() - 1, and the last row the lowest.
  for (long row = 0; row < area.height; ++row)
    CI::FloatsToBytes(raster.Row(area.MaxY() - 1 - row), bytes + size_t(row) * size_t(rowBytes), area.width,
                      offsets);
}

CGImageRef CIContext::createCGImage_fromRect(CIImage* image, CGRect fromRect) {
  CI::PixelRect area = CI::PixelRect::Covering(fromRect);
  if (!image || area.IsEmpty()) return nullptr;
  CFMutableDataRef pixels = CFDataCreateMutable(nullptr, 0);
  CFDataSetLength(pixels, CFIndex(area.width * area.height * 4));
  // Passes on the whole-pixel area, not fromRect, so that the rendered size agrees with the buffer
  // just allocated.
  render_toBitmap_rowBytes_bounds_format_colorSpace(image, CFDataGetMutableBytePtr(pixels), area.width * 4,
                                                    CGRectMake(area.x, area.y, area.width, area.height),
                                                    kCIFormatARGB8, nullptr);
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(pixels);
  // The provider keeps its own hold on the data, and later the image on the provider, so the local
  // references can go.
  CFRelease(pixels);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGImageRef made = CGImageCreate(size_t(area.width), size_t(area.height), 8, 32, size_t(area.width) * 4, space,
                                  kCGImageAlphaPremultipliedFirst, provider, nullptr, false,
                                  kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  return made;
}

void CIContext::drawImage_inRect_fromRect(CIImage* image, CGRect inRect, CGRect fromRect) {
  if (!mCGContext || !image) return;
  CGImageRef pixels = createCGImage_fromRect(image, fromRect);
  if (!pixels) return;
  CGContextDrawImage(mCGContext, inRect, pixels);
  CGImageRelease(pixels);
}

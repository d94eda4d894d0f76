/*
 * Decodes a PNG with libpng's simplified API straight into a new bitmap rep, premultiplies the
 * colours in place and returns the rep wrapped in an image.
 */
#include "NSImage_PNG.h"

#include "NSBitmapImageRep.h"

#include <png.h>

#include <cstring>

NSImage* NSImageWithPNGFile(NSString* path) {
  if (!path) return nil;
  png_image png;
  // libpng needs the structure zeroed and its version set before the read begins.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path->fileSystemRepresentation())) return nil;
  // The header alone has been read so far, so oversized files are refused before the bitmap is
  // allocated.
  if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
    png_image_free(&png);
    return nil;
  }
  // Straight-alpha RGBA from libpng; the rep keeps Cocoa's premultiplied order.
  png.format = PNG_FORMAT_RGBA;
  NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
      NSInteger(png.width), NSInteger(png.height), 4, YES, NSDeviceRGBColorSpace, 0);
  if (!rep || !png_image_finish_read(&png, nullptr, rep->bitmapData(), png_int_32(rep->bytesPerRow()), nullptr)) {
    png_image_free(&png);
    if (rep) rep->release();
    return nil;
  }
  for (NSInteger y = 0; y < rep->pixelsHigh(); ++y) {
    unsigned char* p = rep->bitmapData() + y * rep->bytesPerRow();
    // Adding 127 rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha 255
    // leaves a colour unchanged and alpha 0 makes it 0.
    for (NSInteger x = 0; x < rep->pixelsWide(); ++x, p += 4)
      for (int i = 0; i < 3; ++i) p[i] = static_cast<unsigned char>((p[i] * p[3] + 127) / 255);
  }
  NSImage* image = NSImage::alloc()->initWithSize(rep->size());
  image->addRepresentation(rep);
  rep->release();
  return image->autorelease();
}

// NSBitmapImageRep(category_NSGraphicsContext): an image or a bitmap rendered into a new RGBA bitmap (8 bits a
// sample, alpha last, premultiplied) of a given pixel size over a background colour; texture uploads bring
// bitmaps to a texture's size with them.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSBitmapImageRep_NSGraphicsContext();

namespace NSBitmapImageRep_category_NSGraphicsContext {

// A bitmap of the image's TIFF representation; nil for nil.
NSBitmapImageRep* bitmapImageRepFromImageTIFFData(NSImage* image);
// Over black.
NSBitmapImageRep* bitmapImageRepWithImage_withSizePixels(NSImage* image, NSSize sizePixels);
// The bitmap (the integer parts of the size) is erased, filled with the background (when given) and the
// whole image is drawn over it, stretched; without an image it is filled with the background, or black.
// Nil when no bitmap can be made. An exception of the platform is logged and the bitmap made so far answered.
NSBitmapImageRep* bitmapImageRepWithImage_withSizePixels_backgroundColor(NSImage* image, NSSize sizePixels,
                                                                       NSColor* background);
// The bitmap through a temporary image of its pixel size.
NSBitmapImageRep* bitmapImageRepWithBitmap_withSizePixels_backgroundColor(NSBitmapImageRep* bitmap, NSSize sizePixels,
                                                                        NSColor* background);

}  // namespace NSBitmapImageRep_category_NSGraphicsContext

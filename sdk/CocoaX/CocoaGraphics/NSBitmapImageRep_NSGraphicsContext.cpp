/*
 * Renders an image into a new bitmap of a chosen pixel size through a temporary AppKit graphics
 * context. The default-background and bitmap-source variants both end in
 * bitmapImageRepWithImage_withSizePixels_backgroundColor, which allocates and draws; the bitmap
 * variant first wraps its source in an image. The TIFF variant stands apart, as it decodes the
 * image's own TIFF data and takes no size. Drawing switches the current graphics context and puts
 * the remembered one back before returning.
 */
#include "NSBitmapImageRep_NSGraphicsContext.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_NSBitmapImageRep_NSGraphicsContext() { return true; }

namespace category = NSBitmapImageRep_category_NSGraphicsContext;

NS_DEFINE_CATEGORY(NSBitmapImageRep, category_NSGraphicsContext, c) {
  c.classMethod("bitmapImageRepFromImageTIFFData:", &category::bitmapImageRepFromImageTIFFData);
  c.classMethod("bitmapImageRepWithImage:withSizePixels:", &category::bitmapImageRepWithImage_withSizePixels);
  c.classMethod("bitmapImageRepWithImage:withSizePixels:backgroundColor:",
                &category::bitmapImageRepWithImage_withSizePixels_backgroundColor);
  c.classMethod("bitmapImageRepWithBitmap:withSizePixels:backgroundColor:",
                &category::bitmapImageRepWithBitmap_withSizePixels_backgroundColor);
}

NSBitmapImageRep* category::bitmapImageRepFromImageTIFFData(NSImage* image) {
  if (!image) return nil;
  return NSBitmapImageRep::imageRepWithData(image->TIFFRepresentation());
}

NSBitmapImageRep* category::bitmapImageRepWithImage_withSizePixels(NSImage* image, NSSize sizePixels) {
  return bitmapImageRepWithImage_withSizePixels_backgroundColor(image, sizePixels, NSColor::blackColor());
}

NSBitmapImageRep* category::bitmapImageRepWithImage_withSizePixels_backgroundColor(NSImage* image, NSSize sizePixels,
                                                                                 NSColor* background) {
  NSBitmapImageRep* bitmap = nil;
  // The context that was current comes back however drawing ends.
  struct Restore {
    // Set only once saveGraphicsState has returned, so an early return or an exception before that
    // does not pop a state that was never pushed.
    bool active = false;
    NS::Ref<NSGraphicsContext> remembered;
    ~Restore() {
      if (!active) return;
      NSGraphicsContext::restoreGraphicsState();
      NSGraphicsContext::setCurrentContext(remembered);
    }
  } restore;
  try {
    // Null planes make the rep allocate its own pixels, and the zero row and pixel sizes let it
    // work out the layout. The casts drop fractions: a width of 99.7 gives 99 pixels.
    bitmap = NSBitmapImageRep::alloc()->initWithBitmapDataPlanes_pixelsWide_pixelsHigh_bitsPerSample_samplesPerPixel_hasAlpha_isPlanar_colorSpaceName_bitmapFormat_bytesPerRow_bitsPerPixel(
        nullptr, NSInteger(sizePixels.width), NSInteger(sizePixels.height), 8, 4, YES, NO, NSDeviceRGBColorSpace, 0, 0, 0);
    if (!bitmap) return nil;
    // Autoreleased before any drawing, so an exception further down cannot leak it and the caller
    // gets a bitmap it does not own.
    bitmap->autorelease();
    restore.remembered = NSGraphicsContext::currentContext();
    NSGraphicsContext* context = NSGraphicsContext::graphicsContextWithBitmapImageRep(bitmap);
    NSGraphicsContext::saveGraphicsState();
    restore.active = true;
    NSGraphicsContext::setCurrentContext(context);
    const NSRect r = NSMakeRect(0, 0, sizePixels.width, sizePixels.height);
    if (image) {
      NSRectFillUsingOperation(r, NSCompositingOperationClear);
      if (background) {
        // NSRectFill copies the colour instead of blending it, so a translucent background keeps
        // its alpha in the bitmap.
        background->set();
        NSRectFill(r);
      }
      const NSSize s = image->size();
      // The aspect ratio is not kept: a 100 by 50 image in a 64 by 64 bitmap is scaled by 0.64
      // across and 1.28 down.
      image->drawInRect_fromRect_operation_fraction(r, NSMakeRect(0, 0, s.width, s.height),
                                                    NSCompositingOperationSourceOver, 1.0);
    } else {
      (background ? background : NSColor::blackColor())->set();
      NSRectFill(r);
    }
  } catch (const NS::Exception& e) {
    NSLog("[NSBitmapImageRep bitmapImageRepWithImage:exception:%@\n"_ns, e.exception());
  }
  return bitmap;
}

NSBitmapImageRep* category::bitmapImageRepWithBitmap_withSizePixels_backgroundColor(NSBitmapImageRep* bitmap,
                                                                                  NSSize sizePixels,
                                                                                  NSColor* background) {
  // Pixel counts are used, not the rep's size in points: a bitmap 200 pixels wide marked as 144
  // dpi measures 100 points, yet gives an image 200 wide.
  const NSSize pixels = bitmap ? NSMakeSize(CGFloat(bitmap->pixelsWide()), CGFloat(bitmap->pixelsHigh())) : NSZeroSize;
  NSImage* image = NSImage::alloc()->initWithSize(pixels);
  if (!VERIFY(image)) return nil;
  image->autorelease();
  image->addRepresentation(bitmap);
  image->setScalesWhenResized(YES);
  return bitmapImageRepWithImage_withSizePixels_backgroundColor(image, sizePixels, background);
}

// CIContext: where images are rendered, on the CPU, into bitmaps, Quartz images and Quartz contexts.
// The colour space arguments tag the result; no colour matching is done (every space is taken as the
// device's RGB).
#pragma once

#include "CIImage.h"

extern NSString* const kCIContextOutputColorSpace;
extern NSString* const kCIContextWorkingColorSpace;

class CIContext : public NSObject {
  NS_DECLARE_CLASS(CIContext, NSObject)

public:
  ~CIContext() override;

  // Autoreleased. A context for a Quartz context draws into it with drawImage:inRect:fromRect:.
  static CIContext* contextWithOptions(NSDictionary* options);
  static CIContext* contextWithCGContext_options(CGContextRef context, NSDictionary* options);

  // Writes the part of `image` inside `bounds` (pixels, whole numbers) into `data`: row 0 is the top of
  // the bounds, four bytes a pixel in `format`, premultiplied. Raises NSInvalidArgumentException for a
  // null bitmap, rows shorter than the bounds, an unknown format, or a nil image; an image too large to
  // render raises NSMallocException and leaves the bitmap untouched.
  void render_toBitmap_rowBytes_bounds_format_colorSpace(CIImage* image, void* data, ptrdiff_t rowBytes,
                                                         CGRect bounds, CIFormat format, CGColorSpaceRef colorSpace);
  // A new Quartz image (A, R, G, B premultiplied) of that part of the image; null for a nil image or an
  // empty rectangle. The caller releases it.
  CGImageRef createCGImage_fromRect(CIImage* image, CGRect fromRect);
  // Draws the part fromRect of the image into inRect of the context's Quartz context (none: nothing).
  void drawImage_inRect_fromRect(CIImage* image, CGRect inRect, CGRect fromRect);

  CGContextRef CGContext() const { return mCGContext; }

private:
  CGContextRef mCGContext = nullptr;  // retained
};

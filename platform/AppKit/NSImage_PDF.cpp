/*
 * Renders the first page of a PDF file into an RGBA bitmap and wraps that in an NSImage, after
 * which the document is closed. The bundle lookup resolves a name to a path and hands it to the
 * file reader.
 */
#include "NSImage_PDF.h"

#include "NSBitmapImageRep.h"

#include <Foundation/NSBundle.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

NSImage* NSImageWithPDFFile(NSString* path) {
  if (!path) return nil;
  const char* file = path->fileSystemRepresentation();
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(file),
                                                         CFIndex(std::strlen(file)), false);
  CGPDFDocumentRef document = url ? CGPDFDocumentCreateWithURL(url) : nullptr;
  if (url) CFRelease(url);
  // Pages count from 1. The page is borrowed from the document, so the document is released after
  // the drawing and the page is not released.
  CGPDFPageRef page = document ? CGPDFDocumentGetPage(document, 1) : nullptr;
  NSImage* image = nil;
  const CGRect box = page ? CGPDFPageGetBoxRect(page, kCGPDFMediaBox) : CGRectNull;
  // Infinite or NaN sides are turned away before they can reach the integer conversions below.
  if (page && std::isfinite(box.size.width) && std::isfinite(box.size.height)) {
    // A page may claim any size: it is drawn at one pixel a point up to kMaxPDFImageSide on its longer side,
    // smaller beyond that; the image keeps the page's size in points.
    const CGFloat longer = std::max(box.size.width, box.size.height);
    const CGFloat scale = longer > kMaxPDFImageSide ? kMaxPDFImageSide / longer : 1;
    // A page of 4096 by 1024 points gets scale 0.5 and 2048 by 512 pixels. Rounding up keeps a
    // very thin side at one pixel instead of none.
    const NSInteger width = NSInteger(std::ceil(box.size.width * scale)),
                    height = NSInteger(std::ceil(box.size.height * scale));
    NSBitmapImageRep* rep =
        width > 0 && height > 0
            ? NSBitmapImageRep::alloc()->initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
                  width, height, 4, YES, NSDeviceRGBColorSpace, 0)
            : nil;
    if (CGContextRef context = rep ? rep->createCGBitmapContext() : nullptr) {
      CGContextScaleCTM(context, scale, scale);
      // Moves the corner of the media box, which need not be at zero, to the bitmap's origin. It
      // follows the scaling so that the offset counts in page points.
      CGContextTranslateCTM(context, -box.origin.x, -box.origin.y);
      CGContextDrawPDFPage(context, page);
      CGContextRelease(context);
      rep->setSize(NSMakeSize(box.size.width, box.size.height));
      image = NSImage::alloc()->initWithSize(NSMakeSize(box.size.width, box.size.height));
      image->addRepresentation(rep);
      image->autorelease();
    }
    if (rep) rep->release();
  }
  if (document) CGPDFDocumentRelease(document);
  return image;
}

NSImage* NSImagePDFResourceNamed(NSString* name) {
  if (!name) return nil;
  std::string base = name->UTF8String();
  // "Logo.pdf" becomes "Logo", while a bare ".pdf" is left whole. The match is case-sensitive, so
  // "Logo.PDF" keeps its ending.
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".pdf") == 0) base.resize(base.size() - 4);
  NSString* path = NSBundle::mainBundle()->pathForResource_ofType(NSString::stringWithUTF8String(base.c_str()),
                                                                  NSString::stringWithUTF8String("pdf"));
  return path ? NSImageWithPDFFile(path) : nil;
}

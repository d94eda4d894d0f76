#include "NSImage_PDF.h"

#include "NSBitmapImageRep.h"

#include <Foundation/NSBundle.h>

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
  CGPDFPageRef page = document ? CGPDFDocumentGetPage(document, 1) : nullptr;
  NSImage* image = nil;
  if (page) {
    const CGRect box = CGPDFPageGetBoxRect(page, kCGPDFMediaBox);
    const NSInteger width = NSInteger(std::ceil(box.size.width)), height = NSInteger(std::ceil(box.size.height));
    NSBitmapImageRep* rep =
        width > 0 && height > 0 && width <= 16384 && height <= 16384
            ? NSBitmapImageRep::alloc()->initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
                  width, height, 4, YES, NSDeviceRGBColorSpace, 0)
            : nil;
    if (CGContextRef context = rep ? rep->createCGBitmapContext() : nullptr) {
      CGContextTranslateCTM(context, -box.origin.x, -box.origin.y);
      CGContextDrawPDFPage(context, page);
      CGContextRelease(context);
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
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".pdf") == 0) base.resize(base.size() - 4);
  NSString* path = NSBundle::mainBundle()->pathForResource_ofType(NSString::stringWithUTF8String(base.c_str()),
                                                                  NSString::stringWithUTF8String("pdf"));
  return path ? NSImageWithPDFFile(path) : nil;
}

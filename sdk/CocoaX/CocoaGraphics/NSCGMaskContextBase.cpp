/*
 * Keeps an 8-bit grey mask and redraws it from bitmaps, raw pixels or Quartz images. The bitmap
 * and pixel routes meet in maskDrawFromPixelData, which drops alpha, narrows the samples to 8 bits
 * and wraps them in a CGImage; maskDrawCGImage then lets Quartz turn that into grey and scale it
 * to the mask. maskUpdate is the virtual entry: the base version clears the mask, while the image
 * view subclass reads its view's picture. Drawing does not touch the dirty flag, which is left to
 * the callers.
 */
#include "NSCGMaskContextBase.h"

#include <CoreX/CoreMachDebugLog.h>

#include <cstring>
#include <vector>

bool import_NSCGMaskContextBase() { return true; }

NS_DEFINE_CLASS(NSCGMaskContextBase, c) {
  c.method("maskUpdate", &NSCGMaskContextBase::maskUpdate);
  c.method("maskUpdateDefault", &NSCGMaskContextBase::maskUpdateDefault);
  c.method("maskUpdateFromBitmapData:", &NSCGMaskContextBase::maskUpdateFromBitmapData);
  c.property("dirty", &NSCGMaskContextBase::isDirty, &NSCGMaskContextBase::setDirty);
}

namespace {

// One sample as 8 bits: 16-bit samples give their high byte.
inline unsigned Sample(const unsigned char* pixel, NSInteger index, NSInteger bytesPerSample) {
  if (bytesPerSample == 2) {
    uint16_t v;
    // Copied instead of read through a cast pointer, since the row layout may put a sample at an
    // odd address. A sample of 0xABCD gives 0xAB.
    std::memcpy(&v, pixel + 2 * index, 2);
    return v >> 8;
  }
  return pixel[index];
}

}  // namespace

NSCGMaskContextBase::~NSCGMaskContextBase() { mMaskContext.QitmapContext::Destruct(); }

NSCGMaskContextBase* NSCGMaskContextBase::initWithMaskWidth_maskHeight(NSInteger width, NSInteger height) {
  if (!NSObject::init()) return nil;
  // A failed Construct does not fail the initializer: the object is still returned, and
  // maskDrawCGImage answers NO for as long as there is no context.
  if (mMaskContext.Construct(int(width), int(height))) mMaskContext.MakeOpaque();
  return this;
}

NSSize NSCGMaskContextBase::sizePixels() const {
  return NSMakeSize(CGFloat(mMaskContext.mImageWidth), CGFloat(mMaskContext.mImageHeight));
}

BOOL NSCGMaskContextBase::maskUpdateDefault() {
  // A clear picture's pixels are all zero bytes, and alpha is not applied: the mask becomes 0.
  const NSSize maskSize = sizePixels();
  NSBitmapImageRep* bitmap = nil;
  if (!VERIFY(bitmap = NSBitmapImageRep::alloc()->initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(NSInteger(maskSize.width), NSInteger(maskSize.height), 4, YES, NSDeviceRGBColorSpace, 0)))
    return NO;
  BOOL result;
  VERIFY(result=maskUpdateFromBitmapData(bitmap));
  // The samples were copied and drawn during the update, so the temporary bitmap can go at once.
  bitmap->release();
  return result;
}

BOOL NSCGMaskContextBase::maskUpdateFromBitmapData(NSBitmapImageRep* bitmap) {
  if (!VERIFY(bitmap)) return NO;
  // Both branches reach the same drawing code, because maskDrawCGImage stretches an image of any
  // size: a 320 by 240 bitmap is doubled each way in a 640 by 480 mask.
  if (bitmap->pixelsWide() == NSInteger(mMaskContext.mImageWidth) && bitmap->pixelsHigh() == NSInteger(mMaskContext.mImageHeight))
    return maskUpdateFromBitmapDataSameSize(bitmap);
  return maskUpdateFromBitmapDataResize(bitmap);
}

BOOL NSCGMaskContextBase::maskUpdateFromBitmapDataSameSize(NSBitmapImageRep* bitmap) {
  if (!VERIFY(bitmap)) return NO;
  const bool fFloatingPoint = (bitmap->bitmapFormat() & NSBitmapFormatFloatingPointSamples) != 0;
  // Sample reads integers only, so floating-point bitmaps are refused here instead of being
  // misread as 16-bit values.
  if (!VERIFY(fFloatingPoint==false)) return NO;
  BOOL result;
  VERIFY(result = maskDrawFromPixelData(bitmap->bitmapData(), bitmap->pixelsWide(), bitmap->pixelsHigh(), bitmap->bytesPerRow(), bitmap->bitsPerPixel(), bitmap->samplesPerPixel(), bitmap->hasAlpha(), bitmap->bitmapFormat()));
  return result;
}

BOOL NSCGMaskContextBase::maskUpdateFromBitmapDataResize(NSBitmapImageRep* bitmap) {
  // The bitmap is drawn scaled into the mask, which is what reading it back at the mask's size gives.
  return maskUpdateFromBitmapDataSameSize(bitmap);
}

BOOL NSCGMaskContextBase::maskUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(
    const void* pixelData, NSInteger rowBytes, NSInteger bitsPerPixel, NSInteger samplesPerPixel, BOOL hasAlpha) {
  if (!VERIFY(pixelData) || !VERIFY(rowBytes)) return NO;
  return maskDrawFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(pixelData, rowBytes, bitsPerPixel,
                                                                             samplesPerPixel, hasAlpha);
}

BOOL NSCGMaskContextBase::maskDrawFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(
    const void* pixelData, NSInteger rowBytes, NSInteger bitsPerPixel, NSInteger samplesPerPixel, BOOL hasAlpha) {
  // Width and height come from the mask, so the memory must hold that many rows. With 2560 bytes a
  // row, a 640 by 480 mask reads 1,228,800 bytes.
  return maskDrawFromPixelData(pixelData, NSInteger(mMaskContext.mImageWidth), NSInteger(mMaskContext.mImageHeight),
                               rowBytes, bitsPerPixel, samplesPerPixel, hasAlpha, NSBitmapFormatAlphaFirst);
}

BOOL NSCGMaskContextBase::maskDrawFromPixelData(const void* pixelData, NSInteger width, NSInteger height,
                                                NSInteger rowBytes, NSInteger bitsPerPixel, NSInteger samplesPerPixel,
                                                BOOL hasAlpha, NSBitmapFormat format) {
  if (!VERIFY(pixelData) || !VERIFY(rowBytes)) return NO;
  if (width <= 0 || height <= 0 || samplesPerPixel < 1 || samplesPerPixel > 4 || bitsPerPixel <= 0) return NO;
  // Integer division sorts out the layouts: 32 bits in 4 samples gives 1 byte, 64 in 4 gives 2,
  // and 32 in 3 (RGB with a padding byte) gives 10 / 8 = 1. A packed 16-bit pixel of 3 samples
  // gives 0 and is refused below.
  const NSInteger bytesPerSample = bitsPerPixel / samplesPerPixel / 8;
  // A row shorter than its pixels would make the loop read past it: 640 pixels of 32 bits need at
  // least 2560 bytes. Longer rows are fine, since the padding is skipped through rowBytes.
  if ((bytesPerSample != 1 && bytesPerSample != 2) || bitsPerPixel % 8 || rowBytes < width * (bitsPerPixel / 8))
    return NO;
  const bool alpha = hasAlpha && (samplesPerPixel == 2 || samplesPerPixel == 4);
  // Index of the first colour sample: 1 for A,R,G,B, so the colours are samples 1 to 3, and 0 for
  // R,G,B,A. Without alpha the format flag is ignored.
  const NSInteger colourFirst = alpha && (format & NSBitmapFormatAlphaFirst) ? 1 : 0;
  const bool grey = samplesPerPixel - (alpha ? 1 : 0) == 1;
  // The colour samples, alpha left out, as 8-bit grey or R,G,B,x rows for Quartz to turn into grey.
  const size_t channels = grey ? 1 : 4;
  // Rows are packed without padding, which is why the image below is given width times channels as
  // its row size.
  std::vector<unsigned char> pixels(size_t(width) * size_t(height) * channels);
  const auto* source = static_cast<const unsigned char*>(pixelData);
  for (NSInteger y = 0; y < height; ++y) {
    const unsigned char* row = source + y * rowBytes;
    unsigned char* out = pixels.data() + size_t(y) * size_t(width) * channels;
    for (NSInteger x = 0; x < width; ++x) {
      const unsigned char* pixel = row + x * (bitsPerPixel / 8);
      if (grey) {
        out[x] = (unsigned char)Sample(pixel, colourFirst, bytesPerSample);
        continue;
      }
      for (NSInteger s = 0; s < 3; ++s) out[4 * x + s] = (unsigned char)Sample(pixel, colourFirst + s, bytesPerSample);
      // Filler only: kCGImageAlphaNoneSkipLast makes Quartz ignore the fourth byte.
      out[4 * x + 3] = 255;
    }
  }
  CGColorSpaceRef cs;
  if (!VERIFY(cs = grey ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB())) return NO;
  CGDataProviderRef provider;
  // The provider borrows the vector's memory and has no release callback, so the image must be
  // drawn and released before this method returns and the vector goes.
  if (!VERIFY(provider = CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr))) {
    CGColorSpaceRelease(cs);
    return NO;
  }
  CGImageRef image;
  VERIFY(image = CGImageCreate(size_t(width), size_t(height), 8, channels * 8, size_t(width) * channels, cs, grey ? kCGImageAlphaNone : kCGImageAlphaNoneSkipLast, provider, nullptr, false, kCGRenderingIntentDefault));
  // A created image holds its own references to the provider and the colour space, so ours are
  // dropped here whether or not creation succeeded.
  CGDataProviderRelease(provider);
  CGColorSpaceRelease(cs);
  if (!image) return NO;
  const BOOL result = maskDrawCGImage(image);
  CGImageRelease(image);
  return result;
}

BOOL NSCGMaskContextBase::maskDrawCGImage(CGImageRef image) {
  if (!mMaskContext.mContext || !image) return NO;
  // Refilled before each draw, so that transparent parts of the image blend with 255 and not with
  // what the previous mask left behind.
  mMaskContext.MakeOpaque();
  CGContextDrawImage(mMaskContext.mContext,
                     CGRectMake(0, 0, CGFloat(mMaskContext.mImageWidth), CGFloat(mMaskContext.mImageHeight)), image);
  return YES;
}

CGImageRef NSCGMaskContextBase::copyMaskImageRef() {
  CGImageRef borrowed = mMaskContext.ConstructBitmapCGImage();
  CGImageRef maskImageRef = borrowed ? CGImageCreateCopy(borrowed) : nullptr;
  if (borrowed) CGImageRelease(borrowed);
  // Null is reported but still returned, so the caller has to test the result before using or
  // releasing it.
  VERIFY(maskImageRef);
  return maskImageRef;
}

// NSCGMaskContextFromImageView

bool import_NSCGMaskContextFromImageView() { return import_NSCGMaskContextBase(); }

NS_DEFINE_CLASS(NSCGMaskContextFromImageView, c) {
  c.property("imageView", &NSCGMaskContextFromImageView::imageView, &NSCGMaskContextFromImageView::setImageView);
}

NSCGMaskContextFromImageView::~NSCGMaskContextFromImageView() {
  if (mImageView) mImageView->release();
}

NSCGMaskContextFromImageView* NSCGMaskContextFromImageView::initWithImageView_maskWidth_maskHeight(NSImageView* view,
                                                                                                NSInteger width,
                                                                                                NSInteger height) {
  setImageView(view);
  if (!initWithMaskWidth_maskHeight(width, height)) return nil;
  // With the view unchanged this returns early in setImageView, so the view is retained once only.
  setImageView(view);
  // The result is not checked: with no view or no picture the mask simply keeps the 255 fill from
  // the initializer.
  maskUpdate();
  return this;
}

void NSCGMaskContextFromImageView::setImageView(NSImageView* view) {
  if (view == mImageView) return;
  // Retained before the old view is released, in case the old one held the last other reference to
  // the new one.
  if (view) view->retain();
  if (mImageView) mImageView->release();
  mImageView = view;
}

BOOL NSCGMaskContextFromImageView::maskUpdate() {
  NSImage* image = mImageView ? mImageView->image() : nil;
  if (!image) return NO;
  NSArray* repArray = image->representations();
  if (!VERIFY(repArray)) return NO;
  NSBitmapImageRep* bitmapImageRep = nil;
  // The first bitmap in the list wins; sizes are not compared, so with several resolutions the
  // order of the representations decides.
  for (NSUInteger i = 0; i < repArray->count() && !bitmapImageRep; ++i)
    bitmapImageRep = dynamic_cast<NSBitmapImageRep*>(repArray->objectAtIndex(i));
  if (!bitmapImageRep) {
    // Pictures without a bitmap representation, such as a PDF, are rendered to pixels by way of
    // TIFF.
    bitmapImageRep = NSBitmapImageRep::imageRepWithData(image->TIFFRepresentation());
    if (!VERIFY(bitmapImageRep)) return NO;
  }
  BOOL result;
  VERIFY(result = maskUpdateFromBitmapData(bitmapImageRep));
  return result;
}

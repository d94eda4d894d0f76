// NSCGMaskContextBase: owns one 8-bit grey mask and fills it from bitmaps, pixel memory or a Quartz
// image. NSCGMaskContextFromImageView fills it from the picture of an image view.
#pragma once

#include <AppKit/AppKit.h>
#include <AppKit/NSImageView.h>
#include <CoreG/namespace_CoreGraphics_MaskContext.h>

bool import_NSCGMaskContextBase();
bool import_NSCGMaskContextFromImageView();

class NSCGMaskContextBase : public NSObject {
  NS_DECLARE_CLASS(NSCGMaskContextBase, NSObject)
public:
  ~NSCGMaskContextBase() override;
  // The mask at that size, filled with 255.
  NSCGMaskContextBase* initWithMaskWidth_maskHeight(NSInteger width, NSInteger height);
  id init() override { return initWithMaskWidth_maskHeight(640, 480); }

  CoreGraphics::MaskContext* mask() { return &mMaskContext; }
  NSSize sizePixels() const;
  BOOL isDirty() const { return mMaskDirty; }
  void setDirty(BOOL dirty) { mMaskDirty = dirty; }

  virtual BOOL maskUpdate() { return maskUpdateDefault(); }
  // The mask from a clear picture of its size: all 0.
  BOOL maskUpdateDefault();
  BOOL maskUpdateFromBitmapData(NSBitmapImageRep* bitmap);
  BOOL maskUpdateFromBitmapDataSameSize(NSBitmapImageRep* bitmap);
  // A bitmap of another size is drawn scaled into the whole mask.
  BOOL maskUpdateFromBitmapDataResize(NSBitmapImageRep* bitmap);
  // Pixel memory of the mask's size. The grey is read from the pixels' real layout: one sample grey,
  // two grey and alpha, three RGB, four RGB with alpha first (NSBitmapFormatAlphaFirst) or last; 8 or 16
  // bits a sample (16-bit samples in native order). Alpha is not applied: a clear pixel gives the grey
  // of its colour samples. Without a format the pixels are taken as alpha first.
  BOOL maskUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(const void* pixelData, NSInteger rowBytes,
                                                                            NSInteger bitsPerPixel,
                                                                            NSInteger samplesPerPixel, BOOL hasAlpha);
  BOOL maskDrawFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(const void* pixelData, NSInteger rowBytes,
                                                                          NSInteger bitsPerPixel,
                                                                          NSInteger samplesPerPixel, BOOL hasAlpha);
  // The same for pixels of any size (drawn scaled into the mask) in a given format.
  BOOL maskDrawFromPixelData(const void* pixelData, NSInteger width, NSInteger height, NSInteger rowBytes,
                             NSInteger bitsPerPixel, NSInteger samplesPerPixel, BOOL hasAlpha, NSBitmapFormat format);
  // The image scaled into the whole mask over 255; NO without a mask context or an image.
  BOOL maskDrawCGImage(CGImageRef image);
  // A grey image with a copy of the mask's pixels; the caller releases it.
  CGImageRef copyMaskImageRef();

private:
  CoreGraphics::MaskContext mMaskContext;
  BOOL mMaskDirty = NO;
};

class NSCGMaskContextFromImageView : public NSCGMaskContextBase {
  NS_DECLARE_CLASS(NSCGMaskContextFromImageView, NSCGMaskContextBase)
public:
  ~NSCGMaskContextFromImageView() override;
  // Reads the view's picture at once.
  NSCGMaskContextFromImageView* initWithImageView_maskWidth_maskHeight(NSImageView* view, NSInteger width,
                                                                      NSInteger height);
  NSImageView* imageView() const { return mImageView; }
  void setImageView(NSImageView* view);
  // The first bitmap of the view's picture (else one made from its TIFF data) into the mask; NO without a
  // view, a picture or a bitmap.
  BOOL maskUpdate() override;

private:
  NSImageView* mImageView = nullptr;  // retained
};

// CIImageRenderer: renders Core Image images into 8-bit A, R, G, B pixels, either its own bitmap of a
// size fixed at creation or a caller's bitmap, with the caller's Core Image context or that of a hidden
// borderless window of its own.
#pragma once

#include <AppKit/AppKit.h>
#include <CoreG/namespace_CoreGraphics_BitmapContext.h>
#include <CoreImage/CoreImage.h>

class CIImageRenderer : public NSObject {
  NS_DECLARE_CLASS(CIImageRenderer, NSObject)

public:
  ~CIImageRenderer() override;

  static CIImageRenderer* imageRendererWithSizePixels(CGSize size);
  CIImageRenderer* initSizePixels(CGSize size);
  // The own bitmap is width x height truncated to whole pixels; a size that leaves no pixel (or memory
  // that cannot be had) leaves the renderer without a bitmap, and its own renders answer NO.
  CIImageRenderer* initWithSizePixels(CGSize size);

  // The own bitmap: its pixels (null without one), row bytes and row bytes x height (0 without one).
  void* imagePixelData() const;
  size_t imagePixelRowBytes() const;
  size_t imagePixelDataSize() const;

  // The given context, else the hidden window's; nil when there is neither.
  CIContext* renderContextWithGPUContext(CIContext* gpuContext) const;
  // Into the own bitmap: the image's (0, 0, width, height).
  BOOL renderImage_gpuContext(CIImage* image, CIContext* gpuContext);
  BOOL renderImage(CIImage* image);
  // Into the caller's bitmap: the image's (0, 0, bitmap width, bitmap height). A render refused by Core
  // Image (an NSException) answers NO.
  BOOL renderImage_intoBitmapContext_gpuContext(CIImage* image, CoreGraphics::BitmapContext* bitmap,
                                                CIContext* gpuContext);
  BOOL renderImage_intoBitmapContext(CIImage* image, CoreGraphics::BitmapContext* bitmap);

  CGSize sizePixels() const { return _sizePixels; }

private:
  CGSize _sizePixels{};
  NSWindow* _offscreenWindow = nullptr;
  CoreGraphics::BitmapContext* _bitmapContext = nullptr;
  CGColorSpaceRef _bitmapColorSpace = nullptr;
};

bool import_CIImageRenderer();

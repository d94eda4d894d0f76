/*
 * Renders Core Image images into ARGB bitmaps in memory. Initialisation makes the renderer's own
 * bitmap, an sRGB colour space and a borderless window, whose graphics context supplies a Core
 * Image context when the caller gives none. Renders into the own bitmap end in
 * renderImage_gpuContext, and those into a caller's bitmap in
 * renderImage_intoBitmapContext_gpuContext.
 */
#include "CIImageRenderer.h"

#include <climits>
#include <cmath>

bool import_CIImageRenderer() { return true; }

NS_DEFINE_CLASS(CIImageRenderer, c) {
  c.method("renderImage:", &CIImageRenderer::renderImage);
  c.method("renderImage:gpuContext:", &CIImageRenderer::renderImage_gpuContext);
}

namespace {

// A side truncated to whole pixels; 0 for what is not a usable number.
int WholePixels(CGFloat side) {
  // The range test comes before the cast because converting an out-of-range floating-point value
  // to int is undefined. 640.9 gives 640, while 0.5, a negative side, NaN and infinity give 0.
  return std::isfinite(side) && side >= 1 && side < CGFloat(INT_MAX) ? int(side) : 0;
}

}  // namespace

CIImageRenderer* CIImageRenderer::imageRendererWithSizePixels(CGSize size) {
  CIImageRenderer* renderer = alloc()->initSizePixels(size);
  return renderer ? renderer->autorelease() : nil;
}

CIImageRenderer* CIImageRenderer::initSizePixels(CGSize size) { return initWithSizePixels(size); }

CIImageRenderer* CIImageRenderer::initWithSizePixels(CGSize size) {
  if (!init()) return nil;
  // Kept as given, fractions included; imagePixelDataSize truncates it again when it needs whole
  // rows.
  _sizePixels = size;
  _offscreenWindow = static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 0, size.width, size.height), NSWindowStyleMaskBorderless, NSBackingStoreNonretained, NO));
  _bitmapContext = new CoreGraphics::BitmapContext;
  // The outcome is not looked at here: the pixel accessors ask IsComplete() each time, so a
  // renderer without a usable bitmap is still returned.
  _bitmapContext->Construct(WholePixels(size.width), WholePixels(size.height),
                            CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr);
  _bitmapColorSpace = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
  return this;
}

// The tests cover a renderer whose init() failed, which leaves these fields null.
CIImageRenderer::~CIImageRenderer() {
  if (_bitmapColorSpace) CGColorSpaceRelease(_bitmapColorSpace);
  delete _bitmapContext;
  if (_offscreenWindow) _offscreenWindow->release();
}

void* CIImageRenderer::imagePixelData() const {
  return _bitmapContext && _bitmapContext->IsComplete() ? _bitmapContext->mImageDataBytes : nullptr;
}

size_t CIImageRenderer::imagePixelRowBytes() const {
  return _bitmapContext && _bitmapContext->IsComplete() ? _bitmapContext->mImageRowBytes : 0;
}

size_t CIImageRenderer::imagePixelDataSize() const {
  // At 2560 bytes a row, a height of 480.7 counts as 480 rows and gives 1228800 bytes.
  return imagePixelRowBytes() * size_t(WholePixels(_sizePixels.height));
}

CIContext* CIImageRenderer::renderContextWithGPUContext(CIContext* gpuContext) const {
  if (gpuContext) return gpuContext;
  NSGraphicsContext* windowContext = _offscreenWindow ? _offscreenWindow->graphicsContext() : nil;
  return windowContext ? windowContext->CIContext() : nil;
}

BOOL CIImageRenderer::renderImage_gpuContext(CIImage* image, CIContext* gpuContext) {
  // Without its bitmap (a size of no pixels, or no memory) there is nothing to render into.
  if (!gpuContext || !image || !_bitmapColorSpace || !imagePixelData()) return NO;
  // A non-null imagePixelData() has already shown that _bitmapContext exists, so its size can be
  // read here. An NS::Exception raised by the render passes on to the caller.
  gpuContext->render_toBitmap_rowBytes_bounds_format_colorSpace(
      image, imagePixelData(), ptrdiff_t(imagePixelRowBytes()),
      CGRectMake(0, 0, _bitmapContext->mImageWidth, _bitmapContext->mImageHeight), kCIFormatARGB8, _bitmapColorSpace);
  return YES;
}

BOOL CIImageRenderer::renderImage(CIImage* image) {
  if (!image) return NO;
  // When the window supplies no context either, nil is passed on and the answer is NO.
  return renderImage_gpuContext(image, renderContextWithGPUContext(nil));
}

BOOL CIImageRenderer::renderImage_intoBitmapContext_gpuContext(CIImage* image, CoreGraphics::BitmapContext* bitmap,
                                                               CIContext* gpuContext) {
  // Unlike renderImage_gpuContext, a nil context is allowed here and replaced by the window's.
  CIContext* context = renderContextWithGPUContext(gpuContext);
  if (!context || !image || !bitmap || !bitmap->mImageDataBytes) return NO;
  try {
    // The pixel format is fixed, so the caller's bitmap must be laid out as 8-bit ARGB. Its own
    // colour space is used instead of the renderer's sRGB one.
    context->render_toBitmap_rowBytes_bounds_format_colorSpace(
        image, bitmap->mImageDataBytes, ptrdiff_t(bitmap->mImageRowBytes),
        CGRectMake(0, 0, bitmap->mImageWidth, bitmap->mImageHeight), kCIFormatARGB8, bitmap->mImageColorspace);
  } catch (const NS::Exception&) {
    return NO;
  }
  return YES;
}

BOOL CIImageRenderer::renderImage_intoBitmapContext(CIImage* image, CoreGraphics::BitmapContext* bitmap) {
  return renderImage_intoBitmapContext_gpuContext(image, bitmap, nil);
}

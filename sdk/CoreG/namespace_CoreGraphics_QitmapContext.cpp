/*
 * Lays a QuickDraw world over the bitmap's own pixel memory, so drawing in either is seen by both
 * without a copy. ConstructSelf picks the pixel format from the image type, and Destruct drops the
 * alias before the memory it points at.
 */
#include "namespace_CoreGraphics_QitmapContext.h"

#include <CoreQ/QPixMap.h>
#include <CoreX/CoreMachDebugLog.h>

namespace CoreGraphics {

QitmapContext::~QitmapContext() { Destruct(); }

bool QitmapContext::ConstructSelf() {
  OSType format = k8IndexedGrayPixelFormat;
  if (mImageType == kBitmapType_ARGB_PremultipliedFirst || mImageType == kBitmapType_XRGB_SkipFirst)
    format = k32ARGBPixelFormat;
  else if (mImageType == kBitmapType_RGBX_SkipLast)
    format = k32RGBAPixelFormat;
  // A QuickDraw Point holds the vertical value first, hence height before width.
  return mGWorld.ConstructAlias(mImageDataBytes, long(mImageRowBytes),
                                Point{SInt16(mImageHeight), SInt16(mImageWidth)}, format);
}

void QitmapContext::Destruct() {
  if (IsComplete()) {
    mGWorld.Dispose();
    BitmapContext::Destruct();
  }
  Empty();
}

UInt8 QitmapContext::GetInterpolatedGreyLevel(float u, float v, float scale) const {
  PixMapHandle pixMap = mGWorld.GetPixMap();
  if (!VERIFY(pixMap) || !VERIFY(GetPixDepth(pixMap) == 8)) return 0;
  const double value = double(QPixMap_SampleBilinear8(pixMap, float(mImageWidth) * u, float(mImageHeight) * v)) * scale;
  // Not-a-number fails the first comparison and gives 0.
  return value > 0 ? (value < 255 ? UInt8(value) : UInt8(255)) : UInt8(0);
}

}  // namespace CoreGraphics

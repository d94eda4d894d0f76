// A bitmap whose pixels are also a QuickDraw world, so that QuickTime decompresses and draws
// straight into the Quartz pixels.
#pragma once

#include "namespace_CoreGraphics_BitmapContext.h"

#include <CoreQ/QGWorld.h>

namespace CoreGraphics {

class QitmapContext : public BitmapContext {
public:
  QitmapContext() = default;
  ~QitmapContext() override;

  // The world goes first, then the bitmap's memory and context.
  void Destruct();
  // Bilinear grey level at (width x u, height x v) of the 8-bit world, times scale, clamped to a byte.
  UInt8 GetInterpolatedGreyLevel(float u, float v, float scale) const;

  // An alias over mImageDataBytes: k32ARGBPixelFormat for A,R,G,B and x,R,G,B pixels,
  // k32RGBAPixelFormat for R,G,B,x and k8IndexedGrayPixelFormat for grey.
  QGWorld mGWorld;

protected:
  bool ConstructSelf() override;
};

}  // namespace CoreGraphics

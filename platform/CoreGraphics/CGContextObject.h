// Inside of the CoreGraphics stand-in: the bitmap context object. The text framework draws through
// Render so that its glyphs get the same pixel synchronisation, clipping and alpha as other drawing.
//
// Pixels: cairo draws either straight into the caller's memory (when the caller's layout is one of
// cairo's own: B,G,R,A / B,G,R,x words or alpha bytes, with 4-byte aligned rows) or into a shadow
// surface. With a shadow, every drawing call copies the rows it may touch from the caller's memory
// into the shadow, draws, and copies those rows back, so the caller's memory is the only truth
// between calls and the caller may change it freely.
#pragma once

#include "CGBitmapContext.h"
#include "CGObjects.h"

#include <functional>
#include <optional>

struct CGContext final : CF::Object {
  static CFTypeID Type();
  CGContext() : CF::Object(Type()) {}
  ~CGContext() override;

  // A box in device pixels (y down, row 0 at the top of the memory).
  struct DeviceBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };

  struct GState {
    CG::RGBA fill, stroke;
    CGColorSpaceModel fillModel = kCGColorSpaceModelRGB, strokeModel = kCGColorSpaceModelRGB;
    double alpha = 1;
    CGBlendMode blend = kCGBlendModeNormal;
    bool antialias = true, allowsAntialias = true;
    CGInterpolationQuality interpolation = kCGInterpolationDefault;
    CGTextDrawingMode textMode = kCGTextFill;
    // Coverage of the masks clipped to, in device pixels (A8, the size of the bitmap); null for none.
    std::shared_ptr<cairo_surface_t> softClip;
  };

  // Paints through `paint` with the blend mode, clip and alpha of the graphics state, keeping the
  // caller's memory in step. `box` bounds what `paint` touches. When `paintsAlpha`, `paint` applies the
  // alpha it is given itself (to colours, or with cairo_paint_with_alpha); otherwise it is given 1 and
  // the result is composited with the state's alpha. The current path is consumed.
  void Render(DeviceBox box, bool paintsAlpha, const std::function<void(double alpha)>& paint,
              std::optional<cairo_operator_t> op = std::nullopt);

  DeviceBox ClipBox() const;
  DeviceBox UserRectBox(CGRect rect) const;
  DeviceBox FillBox() const;
  DeviceBox StrokeBox() const;

  void SetSource(const CG::RGBA& colour, double alpha) const {
    cairo_set_source_rgba(mCairo, colour.r, colour.g, colour.b, colour.a * alpha);
  }
  cairo_filter_t ImageFilter(bool interpolate) const;

  // The bitmap
  uint8_t* mData = nullptr;
  size_t mWidth = 0, mHeight = 0, mBytesPerRow = 0, mBitsPerPixel = 0;
  CGBitmapInfo mBitmapInfo = 0;
  CGColorSpaceRef mSpace = nullptr;  // retained; null for alpha-only bitmaps
  CG::PixelLayout mLayout = CG::PixelLayout::ARGB;
  bool mDirect = false;
  void* mOwnedData = nullptr;
  CGBitmapContextReleaseDataCallback mReleaseCallback = nullptr;
  void* mReleaseInfo = nullptr;

  cairo_surface_t* mSurface = nullptr;  // over mData when direct, else the shadow
  cairo_t* mCairo = nullptr;
  cairo_matrix_t mBase{};  // user space at the identity CTM: y up, origin at the bottom left

  GState mState;
  std::vector<GState> mStack;
  CGAffineTransform mTextMatrix = CGAffineTransformIdentity;

 private:
  void SyncIn(int firstRow, int endRow);
  void SyncOut(int firstRow, int endRow);
};

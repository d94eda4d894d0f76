// A '2vuy' frame: the buffer record with its operations. Allocation and release, plain copies (with
// 'yuvs' reordered to '2vuy'), fills, the ARGB scanline converters, the compositing operations of the
// mixer's transitions and the camera adjustments (levels and histogram equalisation).
//
// Operations that read or write pixels check every frame they touch: sizes must match where the
// operation says so, and each frame's memory must hold the rows it describes (HoldsItsRows). A frame
// that fails is refused and the destination is left untouched.
#pragma once

#include "Q_2vuy_format.h"
#include "namespace_CoreGraphics_BitmapContext.h"
#include "namespace_RasterGraphics_CLUT_BASE.h"
#include "namespace_RasterGraphics_T_HISTOGRAM.h"

#include <CoreQ/QGWorld.h>
#include <CoreQ/QRect.h>

namespace CoreGraphics {
class MaskContext;
}

class Q_2vuy_data : public Q_2vuy_buffer {
 public:
  typedef RasterGraphics::CLUT_BASE<unsigned short, 255u> LevelsTable;
  typedef RasterGraphics::T_HISTOGRAM<RasterGraphics::config_video_luma_u16_histogram> EqualizationTable;
  typedef RasterGraphics::T_HISTOGRAM<RasterGraphics::config_video_luma_f32_histogram> WorkingHistogram;

  Q_2vuy_data() = default;
  // An alias over foreign memory described by a '2vuy' or 'yuvs' description; empty otherwise.
  Q_2vuy_data(const QImageDescription& description, char* data, unsigned long size);

  // ---- Record and memory ----

  // Copies the four format fields; true when width, height and row bytes are non-zero.
  bool SetFormat(const Q_2vuy_format& format);
  // Allocates height x row bytes and fills it with Y 0, Cb 128, Cr 128. Refused on a complete record
  // (free first) and for a format whose rows do not fit its row bytes.
  bool AllocateBuffer(const Q_2vuy_format& format);
  // Frees the memory of AllocateBuffer and empties the record; false without data.
  bool FreeBuffer();
  // Writes cb, y, cr, y into every pixel pair.
  void CopyPixelsFromColor(unsigned y, unsigned cb, unsigned cr);

  // Same width and height, and a valid pixel format of the other frame.
  bool CanCopyFormat(const Q_2vuy_data& other) const;
  // A complete 32-bit bitmap of A (or x) R G B pixels.
  bool CanCopyFormat(const CoreGraphics::BitmapContext& bitmap) const;
  // A 32-bit ARGB world of this frame's size.
  bool CanCopyFormat(const QGWorld& world) const;
  // Plain copy: bytes unchanged between equal formats, otherwise every pair written in '2vuy' order.
  void CopyPixelsFrom(const Q_2vuy_data& source);

  // Bitmap conversions. Frame rows are top-down, bitmap rows bottom-up: frame row i pairs with bitmap
  // memory row i + (bitmap height - frame height), and a frame row without a bitmap row is skipped.
  // A bitmap narrower than the frame is refused.
  void CopyPixelsTo(CoreGraphics::BitmapContext& bitmap) const;
  void CopyPixelsFrom(const CoreGraphics::BitmapContext& bitmap, bool withAlpha);
  // From a 32-bit ARGB world of this frame's size, row i from row i.
  void CopyPixelsFrom(const QGWorld& world, bool withAlpha);

  // Makes `alias` describe the rectangle {top, left, bottom, right} of this frame (as '2vuy', over the
  // same memory). Fails, leaving the alias empty, on an incomplete frame, an odd left edge (a pair
  // would be split) or a rectangle that does not lie inside the frame.
  bool ConstructAliasOverRect(Q_2vuy_data& alias, const QRect& rect) const;
  // A world over this frame's pixels, with its size, pixel format and row bytes. Fails, leaving the
  // world empty, when the frame does not hold its rows.
  bool ConstructGWorldAlias(QGWorld& world);

  void DebugDump(const char* label) const;

  // ---- Scanline converters (one row of `width` pixels; whole pairs) ----

  static void ConvertScanline_2vuy_to_ARGB(const UInt8* src, UInt8* dst, int width);
  // <false>: plain conversion, opacity ignored. <true>: blended into the existing '2vuy' row by each
  // pixel's alpha times the opacity (clamped to 0..1).
  template <bool kWithAlpha>
  static void ConvertScanline_ARGB_to_2vuy(const UInt8* src, UInt8* dst, int width, float opacity);

  // ---- Compositing: A is the first source, B the second; 0 shows A, 1 shows B ----

  // Cross-fade: every byte trunc(A x (1 - t) + B x t), t clamped to 0..1.
  void CopyPixelsFrom(const Q_2vuy_data& a, const Q_2vuy_data& b, float t);
  // B enters from the left edge: columns 0..band-1 from B, the rest from A.
  void WipeLeftToRightPixelsFrom(const Q_2vuy_data& a, const Q_2vuy_data& b, float t);
  // Region r1 of this frame from region r1 of s1, then r2 from s2 (the second only when this frame's
  // alias over r2 succeeds); true when both were copied.
  bool CopyPixelsFromTwoRegions(const Q_2vuy_data& s1, const QRect& r1, const Q_2vuy_data& s2, const QRect& r2);
  // The side-by-side band over a background bitmap: the band moves from the top (position 0) to the
  // bottom (position 1); the rows above and below come from the background.
  void WipeTwoUpPixelsFrom(const Q_2vuy_data& a, const Q_2vuy_data& b, const CoreGraphics::BitmapContext& background,
                           float position);
  // A and B reduced side by side into rows top..top + H/2 - 1 (top clamped so the band fits).
  void WipeTwoUpPixelsFromCore(int top, const Q_2vuy_data& a, const Q_2vuy_data& b);
  // B reduced to a quarter-size inset over A: opacity 0..1, position 0 (top-right quarter) to 2;
  // both clamped, and the inset kept inside the frame.
  void WipePIPPixelsFrom(const Q_2vuy_data& a, const Q_2vuy_data& b, float opacity, float position);

  // The wipe through a grey mask at least as large as the frame: white parts turn to B first.
  void WipePixelsFrom(const Q_2vuy_data& a, const Q_2vuy_data& b, const CoreGraphics::MaskContext& mask, float t);

  // Row kernels of the blends: <false> the cross-fade (mask ignored), <true> the mask wipe, where each
  // pixel's weight of B grows with its mask byte: g = min(1, 2 x (m / 255 + t) x t).
  template <bool kWithMask>
  static void BlendScanline_2vuy(UInt8* dst, const UInt8* a, const UInt8* b, int width, float t, const UInt8* mask);

  // ---- Camera adjustments: only luma changes; the output is '2vuy' whatever the source order ----

  // Luma through the levels table.
  void CopyPixelsFrom(const Q_2vuy_data& source, const LevelsTable& levels);
  // Histogram equalisation with a one-frame delay: this frame is mapped with `equalization` (computed
  // from the previous frame) and then levels; its own histogram becomes the next `equalization`.
  void CopyPixelsFrom(const Q_2vuy_data& source, const LevelsTable& levels, EqualizationTable& equalization);
  // The row kernel of the equalised copy, one instance per source order ('2vuy', 'yuvs').
  template <UInt32 kSourceFormat>
  static void SwizzleScanline_XXXX_to_2vuy(const UInt8* src, UInt8* dst, int width, const LevelsTable& levels,
                                           WorkingHistogram& working, const EqualizationTable& equalization);

 private:
  // Both sources of this frame's size with valid formats, and all three frames holding their rows.
  bool CanComposeFrom(const Q_2vuy_data& a, const Q_2vuy_data& b) const;
  // A bitmap the converters may use: CanCopyFormat, at least as wide as the frame, and this frame
  // holding its rows.
  bool CanConvertWith(const CoreGraphics::BitmapContext& bitmap) const;
  // The bitmap memory row paired with frame row i, or null.
  UInt8* BitmapRow(const CoreGraphics::BitmapContext& bitmap, int i) const;
};

template <>
void Q_2vuy_data::ConvertScanline_ARGB_to_2vuy<false>(const UInt8* src, UInt8* dst, int width, float opacity);
template <>
void Q_2vuy_data::ConvertScanline_ARGB_to_2vuy<true>(const UInt8* src, UInt8* dst, int width, float opacity);
template <>
void Q_2vuy_data::BlendScanline_2vuy<false>(UInt8* dst, const UInt8* a, const UInt8* b, int width, float t,
                                            const UInt8* mask);
template <>
void Q_2vuy_data::BlendScanline_2vuy<true>(UInt8* dst, const UInt8* a, const UInt8* b, int width, float t,
                                           const UInt8* mask);
template <>
void Q_2vuy_data::SwizzleScanline_XXXX_to_2vuy<Q_2vuy_format::kPixelFormat_2vuy>(
    const UInt8* src, UInt8* dst, int width, const LevelsTable& levels, WorkingHistogram& working,
    const EqualizationTable& equalization);
template <>
void Q_2vuy_data::SwizzleScanline_XXXX_to_2vuy<Q_2vuy_format::kPixelFormat_yuvs>(
    const UInt8* src, UInt8* dst, int width, const LevelsTable& levels, WorkingHistogram& working,
    const EqualizationTable& equalization);

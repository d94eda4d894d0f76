// The compositing operations of Q_2vuy_data: the mixer's transitions between frames A and B.
#include <algorithm>
#include <climits>
#include <cstring>

#include "Q_2vuy_data.h"
#include "Q_2vuy_row.h"
#include "namespace_CoreGraphics_MaskContext.h"

namespace {

// Clamped into low..high; not-a-number gives low.
float Clamped(float value, float low, float high) { return value >= low ? std::min(value, high) : low; }

}  // namespace

// The transitions rely on this one test before their row loops, which index all three frames by
// this frame's _Height and check nothing more. On false they return with the destination
// untouched.
bool Q_2vuy_data::CanComposeFrom(const Q_2vuy_data& a, const Q_2vuy_data& b) const {
  return CanCopyFormat(a) && CanCopyFormat(b) && HoldsItsRows() && a.HoldsItsRows() && b.HoldsItsRows();
}

bool Q_2vuy_data::CopyPixelsFromTwoRegions(const Q_2vuy_data& s1, const QRect& r1, const Q_2vuy_data& s2,
                                           const QRect& r2) {
  Q_2vuy_data to, from;
  bool first = false, second = false;
  // Each region is tried on its own: if the first alias fails, the second copy still runs, so
  // false can mean a partly written frame.
  if (ConstructAliasOverRect(to, r1) && s1.ConstructAliasOverRect(from, r1)) {
    to.CopyPixelsFrom(from);
    first = true;
  }
  if (ConstructAliasOverRect(to, r2) && s2.ConstructAliasOverRect(from, r2)) {
    to.CopyPixelsFrom(from);
    second = true;
  }
  return first && second;
}

template <>
void Q_2vuy_data::BlendScanline_2vuy<false>(UInt8* dst, const UInt8* a, const UInt8* b, int width, float t,
                                            const UInt8*) {
  Q_2vuy_Rows().mBlend(dst, a, b, 4 * (width / 2), t);
}

template <>
void Q_2vuy_data::BlendScanline_2vuy<true>(UInt8* dst, const UInt8* a, const UInt8* b, int width, float t,
                                           const UInt8* mask) {
  Q_2vuy_Rows().mBlendMask(dst, a, b, width, t, mask);
}

void Q_2vuy_data::CopyPixelsFrom(const Q_2vuy_data& a, const Q_2vuy_data& b, float t) {
  if (!CanComposeFrom(a, b)) return;
  t = Clamped(t, 0, 1);
  // An odd width never takes the long-row path: HoldsItsRows wants at least 2 x width bytes per
  // row, and pairBytes is 2 less, as with width 5 (10 against 8).
  const size_t pairBytes = 4 * size_t(_Width / 2);
  const size_t total = pairBytes * size_t(_Height);
  // Unpadded frames blend as one long row.
  if (_RowBytes == pairBytes && a._RowBytes == pairBytes && b._RowBytes == pairBytes && total <= INT_MAX) {
    Q_2vuy_Rows().mBlend(_PixelData, a._PixelData, b._PixelData, int(total), t);
    return;
  }
  for (int r = 0; r < _Height; ++r) BlendScanline_2vuy<false>(Row(r), a.Row(r), b.Row(r), _Width, t, nullptr);
}

void Q_2vuy_data::WipeLeftToRightPixelsFrom(const Q_2vuy_data& a, const Q_2vuy_data& b, float t) {
  if (!CanComposeFrom(a, b)) return;
  t = Clamped(t, 0, 1);
  // The cut is counted in pairs because two pixels share one Cb and Cr. Width 10 at t = 0.5 gives
  // int(2.5) = 2 pairs, so b covers 4 pixels; from a band of 8 pixels on, b is copied whole.
  const int band = 2 * int(float(_Width >> 1) * t);
  if (band <= 0) {
    CopyPixelsFrom(a);
  } else if (band >= _Width - 2) {
    CopyPixelsFrom(b);
  } else {
    CopyPixelsFromTwoRegions(b, QRect(0, 0, _Height, SInt16(band)), a, QRect(0, SInt16(band), _Height, _Width));
  }
}

// Puts a, halved, on the left and b on the right of rows top to top + half - 1; other rows keep
// their bytes. Source rows 2i and 2i + 1 feed row i of the band, so half = _Height / 2 keeps both
// inside the frame.
void Q_2vuy_data::WipeTwoUpPixelsFromCore(int top, const Q_2vuy_data& a, const Q_2vuy_data& b) {
  if (!CanComposeFrom(a, b) || _Width < 4) return;
  const int half = _Height / 2;
  top = std::clamp(top, 0, _Height - half);
  // Width 10 writes pixels 0 to 3 from a and, from byte 8, pixels 4 to 7 from b; pixels 8 and 9
  // stay as they were.
  const int halfWidth = 2 * (_Width / 4);                      // pixels written per half: W/4 pairs
  const size_t rightStart = 2 * size_t((_Width / 2) & ~1);     // byte offset of the right half
  const auto& rows = Q_2vuy_Rows();
  for (int i = 0; i < half; ++i) {
    UInt8* row = Row(top + i);
    rows.mReduceTwoUp(row, a.Row(2 * i), a.Row(2 * i + 1), halfWidth);
    rows.mReduceTwoUp(row + rightStart, b.Row(2 * i), b.Row(2 * i + 1), halfWidth);
  }
}

void Q_2vuy_data::WipeTwoUpPixelsFrom(const Q_2vuy_data& a, const Q_2vuy_data& b,
                                      const CoreGraphics::BitmapContext& background, float position) {
  if (!CanConvertWith(background) || !CanComposeFrom(a, b) || _Width < 4) return;
  const int half = _Height / 2;
  // Height 480 at position 0.5 gives top = 120: the band fills rows 120 to 359, and the background
  // rows 0 to 119 and 360 to 479. No row is written twice.
  const int top = int(float(half) * Clamped(position, 0, 1));
  auto fromBackground = [&](int i) {
    if (const UInt8* row = BitmapRow(background, i)) ConvertScanline_ARGB_to_2vuy<false>(row, Row(i), _Width, 1.0f);
  };
  for (int i = 0; i < top; ++i) fromBackground(i);
  WipeTwoUpPixelsFromCore(top, a, b);
  for (int i = top + half; i < _Height; ++i) fromBackground(i);
}

void Q_2vuy_data::WipePixelsFrom(const Q_2vuy_data& a, const Q_2vuy_data& b, const CoreGraphics::MaskContext& mask,
                                 float t) {
  // The mask must cover the frame: each frame row reads the mask row of the same index.
  if (!CanComposeFrom(a, b) || !mask.IsComplete() || mask.mImageChannels != 1 ||
      mask.mImageWidth < (unsigned long)_Width || mask.mImageHeight < (unsigned long)_Height ||
      mask.mImageDataSize < mask.mImageRowBytes * (unsigned long)_Height)
    return;
  t = Clamped(t, 0, 1);
  for (int i = 0; i < _Height; ++i)
    BlendScanline_2vuy<true>(Row(i), a.Row(i), b.Row(i), _Width, t, mask.mImageDataBytes + size_t(i) * mask.mImageRowBytes);
}

void Q_2vuy_data::WipePIPPixelsFrom(const Q_2vuy_data& a, const Q_2vuy_data& b, float opacity, float position) {
  if (!CanComposeFrom(a, b)) return;
  opacity = Clamped(opacity, 0, 1);
  position = Clamped(position, 0, 2);
  const int width = _Width, height = _Height, quarter = width / 4, half = height / 2;
  // Position runs from 0 (inset at the top right) to 2 (at the left edge). A 640 x 480 frame at
  // position 1 has quarter = 160, shift = 160, halfShift = 80 and top = int(120.03) = 120, so the
  // inset covers pixels 160 to 479 of rows 120 to 359.
  const int shift = int(float(quarter) * position);
  const int halfShift = shift / 2;
  // 1.333 makes the inset travel down a 4:3 frame; on flatter frames it stops at the bottom.
  const int top = std::min(int(shift / 1.333), height - half);
  const int insetLeft = 2 * (quarter - halfShift);  // pixels before the inset
  const int insetWidth = width / 2;
  const int insetRight = insetLeft + insetWidth;
  const auto& rows = Q_2vuy_Rows();
  for (int i = 0; i < height; ++i) {
    UInt8* out = Row(i);
    const UInt8* under = a.Row(i);
    if (i < top || i >= top + half) {
      std::memmove(out, under, 2 * size_t(width));
      continue;
    }
    if (insetLeft > 0) std::memmove(out, under, 2 * size_t(insetLeft));
    // Only the odd rows of b are read, up to 2 x half - 1, which is still inside the frame.
    rows.mReduceBlendPIP(out + 2 * insetLeft, b.Row(2 * (i - top) + 1), under + 2 * insetLeft, insetWidth, opacity);
    if (halfShift > 0) std::memmove(out + 2 * insetRight, under + 2 * insetRight, 4 * size_t(halfShift));
  }
}

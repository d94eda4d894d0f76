// The camera adjustments of Q_2vuy_data: luma through a levels table, or histogram equalisation with a
// one-frame delay. Cb and Cr pass through; the output is in '2vuy' order.
#include <algorithm>

#include "Q_2vuy_data.h"
#include "Q_2vuy_row.h"

namespace {

// T[y]: a table entry above 255 gives 255 (it never wraps to dark).
inline UInt8 Level(const Q_2vuy_data::LevelsTable& levels, int luma) {
  return UInt8(std::min<unsigned>(levels.mTable[luma], 255));
}

// The equalised luma of a bin: T[min(255, E[bin] + 15)].
inline UInt8 EqualizedLevel(const Q_2vuy_data::LevelsTable& levels, const Q_2vuy_data::EqualizationTable& e, int bin) {
  // The cap at 240 comes before the offset, so the index stays inside the 256 entries: a bin value
  // of 300 gives 240 + 15 = 255.
  const unsigned long level = std::min<unsigned long>(e.mSampleBin[bin], 240);
  return Level(levels, int(level) + Q_2vuy_data::EqualizationTable::kLumaOffset);
}

template <UInt32 kSourceFormat>
inline void Swizzle(const UInt8* src, UInt8* dst, int width, const Q_2vuy_data::LevelsTable& levels,
                    Q_2vuy_data::WorkingHistogram& working, const Q_2vuy_data::EqualizationTable& equalization) {
  constexpr bool kYuvs = kSourceFormat == Q_2vuy_format::kPixelFormat_yuvs;
  // Width 5 runs for x = 0 and 2; the fifth pixel is neither written nor counted.
  for (int x = 0; x + 1 < width; x += 2, src += 4, dst += 4) {
    // Both luma values are read before any write. With a 'yuvs' row converted in place, Cb and Cr
    // land on the bytes that held Y0 and Y1.
    const int luma[2] = {kYuvs ? src[0] : src[1], kYuvs ? src[2] : src[3]};
    dst[0] = kYuvs ? src[1] : src[0];  // Cb
    dst[2] = kYuvs ? src[3] : src[2];  // Cr
    for (int k = 0; k < 2; ++k) {
      // The histogram counts the source luma, not the equalised result, so the equalisation does
      // not feed back into itself.
      const int bin = Q_2vuy_data::WorkingHistogram::Bin(luma[k]);
      working.mSampleBin[bin] += 1;
      working.mSampleCount += 1;
      dst[1 + 2 * k] = EqualizedLevel(levels, equalization, bin);
    }
  }
}

}  // namespace

template <>
void Q_2vuy_data::SwizzleScanline_XXXX_to_2vuy<Q_2vuy_format::kPixelFormat_2vuy>(
    const UInt8* src, UInt8* dst, int width, const LevelsTable& levels, WorkingHistogram& working,
    const EqualizationTable& equalization) {
  Swizzle<kPixelFormat_2vuy>(src, dst, width, levels, working, equalization);
}

template <>
void Q_2vuy_data::SwizzleScanline_XXXX_to_2vuy<Q_2vuy_format::kPixelFormat_yuvs>(
    const UInt8* src, UInt8* dst, int width, const LevelsTable& levels, WorkingHistogram& working,
    const EqualizationTable& equalization) {
  Swizzle<kPixelFormat_yuvs>(src, dst, width, levels, working, equalization);
}

void Q_2vuy_data::CopyPixelsFrom(const Q_2vuy_data& source, const LevelsTable& levels) {
  if (!CanCopyFormat(source) || !HoldsItsRows() || !source.HoldsItsRows()) return;
  UInt8 table[256];
  // The cap is applied here once per entry, as the row kernels take a table of bytes.
  for (int i = 0; i < 256; ++i) table[i] = Level(levels, i);
  const Q_2vuy_row::Rows& rows = Q_2vuy_Rows();
  const auto row = source._PixelFormat == kPixelFormat_yuvs ? rows.mLevels_yuvs : rows.mLevels_2vuy;
  for (int r = 0; r < _Height; ++r) row(source.Row(r), Row(r), _Width, table);
}

// Every row is drawn with the table passed in, and only then is that table replaced from this
// frame's histogram. The caller must therefore hand the same table to the next frame; an early
// return leaves it as it was.
void Q_2vuy_data::CopyPixelsFrom(const Q_2vuy_data& source, const LevelsTable& levels,
                                 EqualizationTable& equalization) {
  if (!CanCopyFormat(source) || !HoldsItsRows() || !source.HoldsItsRows()) return;
  WorkingHistogram working;
  const bool yuvs = source._PixelFormat == kPixelFormat_yuvs;
  for (int r = 0; r < _Height; ++r) {
    if (yuvs)
      SwizzleScanline_XXXX_to_2vuy<kPixelFormat_yuvs>(source.Row(r), Row(r), _Width, levels, working, equalization);
    else
      SwizzleScanline_XXXX_to_2vuy<kPixelFormat_2vuy>(source.Row(r), Row(r), _Width, levels, working, equalization);
  }
  // A frame one pixel wide has no pair and so no samples: returning here avoids a division by zero
  // and keeps the previous table.
  if (working.mSampleCount == 0) return;
  for (auto& bin : working.mSampleBin) bin /= working.mSampleCount;
  working.GetEqualized(equalization);
}

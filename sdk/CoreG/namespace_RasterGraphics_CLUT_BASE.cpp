/*
 * Fills a levels table by applying contrast around mid-grey, then brightness, gamma and finally
 * the black and white stretch. SetBlackWhiteLevels only updates the fields, so BuildTable must run
 * after it for the table to change.
 */
#include "namespace_RasterGraphics_CLUT_BASE.h"

#include <algorithm>
#include <cmath>

namespace RasterGraphics {

namespace {

// Truncation toward zero into a range; not-a-number gives the low end (no undefined conversion).
int TruncateClamped(float value, int low, int high) {
  if (!(value > float(low))) return low;
  if (value >= float(high)) return high;
  return int(value);
}

}  // namespace

template <typename Entry, unsigned kLast>
void CLUT_BASE<Entry, kLast>::SetBlackWhiteLevels(Float32 black, Float32 white) {
  mBlackLevel = TruncateClamped(black * 128.0f - 64.0f, -65536, 65536);
  const int w = TruncateClamped(float(mBlackLevel) + float(255 - mBlackLevel) * white, -65536, 65536);
  // White stays at least one above black, which keeps the divisor below from being zero.
  mWhiteLevel = std::clamp(w, mBlackLevel + 1, std::max(mBlackLevel + 1, 255));
  mBlackWhiteStretch = 256.0f / float(mWhiteLevel - mBlackLevel);
}

template <typename Entry, unsigned kLast>
void CLUT_BASE<Entry, kLast>::BuildTable() {
  for (unsigned i = 0; i <= kLast; ++i) {
    float v = float(i);
    if (mContrast != 1.0f) v = ((float(v * (1.0 / 255)) - 0.5f) * mContrast + 0.5f) * 255;
    v = mBrightness * v;
    if (mGamma != 1.0f) v = float(std::pow(double(v) / 255, 1.0 / double(mGamma)) * 255.0);
    // With default fields, 255 x 256/255 = 256 is clamped to 255 and 254 truncates back to 254.
    mTable[i] = Entry(TruncateClamped((v - float(mBlackLevel)) * mBlackWhiteStretch, 0, int(kLast)));
  }
}

template struct CLUT_BASE<unsigned short, 255u>;

}  // namespace RasterGraphics

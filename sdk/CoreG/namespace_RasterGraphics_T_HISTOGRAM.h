// Luma histograms of the equalising camera copy: 241 bins, bin(y) = y - 15 clamped to 0..240, so bin 0
// collects luma 0..15 and bin 240 luma 255. The u16 configuration is the equalisation table kept between
// frames (equalised level 0..240 per bin); the f32 one is the working histogram of one copy.
#pragma once

#include <CoreFoundation/MacTypes.h>

namespace RasterGraphics {

struct config_video_luma_u16_histogram {
  typedef unsigned long value_type;
};

struct config_video_luma_f32_histogram {
  typedef Float32 value_type;
};

template <class Config>
struct T_HISTOGRAM {
  typedef typename Config::value_type value_type;
  static constexpr int kBinCount = 241;
  static constexpr int kLumaOffset = 15;

  value_type mSampleBin[kBinCount] = {};
  value_type mSampleCount = 0;

  static int Bin(int luma) { return luma <= kLumaOffset ? 0 : luma >= 255 ? kBinCount - 1 : luma - kLumaOffset; }

  void Clear() { *this = T_HISTOGRAM(); }

  // Of a working histogram whose bins sum to 1: the equalisation table, each bin's cumulative share
  // scaled to 0..240.
  template <class Table>
  void GetEqualized(T_HISTOGRAM<Table>& equalized) const;
};

template <class Config>
template <class Table>
void T_HISTOGRAM<Config>::GetEqualized(T_HISTOGRAM<Table>& equalized) const {
  equalized.mSampleCount = typename T_HISTOGRAM<Table>::value_type(mSampleCount);
  Float32 cumulative = 0;  // summed from bin 0 upward, in single precision
  for (int i = 0; i < kBinCount; ++i) {
    cumulative += mSampleBin[i];
    equalized.mSampleBin[i] = typename T_HISTOGRAM<Table>::value_type(double(cumulative * 240) + 0.5);
  }
}

}  // namespace RasterGraphics

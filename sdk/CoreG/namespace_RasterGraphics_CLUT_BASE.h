// The levels table of a camera source: output luma for every input luma, built from contrast,
// brightness, gamma and the black and white levels. A plain record; the camera source owns one, the
// mask editor builds its own.
#pragma once

#include <CoreFoundation/MacTypes.h>

namespace RasterGraphics {

template <typename Entry, unsigned kLast>
struct CLUT_BASE {
  Entry mTable[kLast + 1];
  Float32 mContrast = 1.0f;    // 1 = no change
  Float32 mBrightness = 1.0f;  // factor
  Float32 mGamma = 1.0f;       // 1 = no change
  SInt32 mBlackLevel = 0;      // luma that maps to 0
  SInt32 mWhiteLevel = 255;    // luma that maps to full scale
  Float32 mBlackWhiteStretch = 256.0f / 255.0f;

  // Starts as the identity.
  CLUT_BASE() {
    for (unsigned i = 0; i <= kLast; ++i) mTable[i] = Entry(i);
  }

  // Black and white as normal values (0..1): black 0 gives -64, 0.5 gives 0, 1 gives 64; white spans
  // from just above black to 255.
  void SetBlackWhiteLevels(Float32 black, Float32 white);

  // Fills mTable from the other fields (mWhiteLevel is not read: the stretch carries it).
  void BuildTable();
};

extern template struct CLUT_BASE<unsigned short, 255u>;

}  // namespace RasterGraphics

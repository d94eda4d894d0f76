// The two pattern generators of the grey mask: 22 screens (bursts, spiral, bands, cell grids,
// waveform lines, radial waveforms, line grids, Perlin noise) and 18 shapes (gradients, ellipses,
// rectangles, polygons, stars, a heart, a flower, superformula curves and the bundle's PDF pictures).
#pragma once

#include "namespace_CoreGraphics_MaskContext.h"

namespace CoreGraphics {

struct MaskPatternParams {
  float angle;        // rotation or phase, degrees
  float unused[3];    // not read by the generators
  float size;         // 0..1
  float amount;       // 0..1
  float level;        // 0..1
  float detail;       // 0..1, shapes only
};

// Draw into a complete mask; an incomplete one is left alone.
void MakeMaskScreen(MaskContext& mask, int index, const MaskPatternParams& params);
void MakeMaskShape(MaskContext& mask, int index, const MaskPatternParams& params);

namespace MaskPatterns {

// The soft-edged band read modulo 256 by the spiral and band screens.
const UInt8* BandTable();
// theta in radians; see MakeMaskScreen's waveform screens. Not-a-number phases give 0 degrees.
float Waveform(int type, float theta, float frequency, float phase, float amplitude);
// Degrees reduced into 0..360 by one modulo; not-a-number and infinities give 0.
double WrapDegrees(double degrees);
// The positive remainder of a truncated index modulo 256, for any sign.
int BandIndex(double value);

// The grid of square cells of screens 5 to 8 and 19.
struct CellGrid {
  CellGrid(int width, int height, const MaskPatternParams& params, int minimumGap, int minimumCell);
  int cell, gap, pitch, columns, rows, offsetX, offsetY;
  float phase, noiseGain;
};

// The names of the bundle's PDF pictures of shape 15, ending with null.
extern const char* const kMaskPictureNames[];

}  // namespace MaskPatterns

}  // namespace CoreGraphics

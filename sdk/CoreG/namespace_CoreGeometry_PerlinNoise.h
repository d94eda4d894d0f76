// Gradient noise in one, two and three dimensions from a seeded permutation and three gradient
// tables. The shared generator uses seed 4567, so every noise picture repeats from run to run.
#pragma once

#include <CoreFoundation/MacTypes.h>

namespace CoreGeometry {

class PerlinNoise {
public:
  explicit PerlinNoise(unsigned seed);

  // Rebuilds the tables from the C library's srand and rand (which it reseeds).
  void Construct(unsigned seed);

  // Zero at every lattice point and beyond +-2^24, where single-precision coordinates have no
  // fraction left; lattice indices wrap at 256 for negative coordinates too.
  float Noise1(float x) const;
  float Noise2(float x, float y) const;
  float Noise3(float x, float y, float z) const;
  // Noise1(2^(octave + 1) x t), octave at most 8.
  float Noise1FromNormalValue(float t, unsigned octave) const;
  // trunc(log2(frequency)) in 0..8; 0 for frequencies that are not positive.
  static int OctaveFromFrequency(float frequency);

  UInt8 Permutation(int i) const { return mPermutation[i & 255]; }
  float GradientX(int i) const { return mGradientX[i & 255]; }
  float GradientY(int i) const { return mGradientY[i & 255]; }
  float GradientZ(int i) const { return mGradientZ[i & 255]; }

  static PerlinNoise sSingleton;

private:
  UInt8 mPermutation[256];
  float mGradientX[256];
  float mGradientY[256];
  float mGradientZ[256];
};

}  // namespace CoreGeometry

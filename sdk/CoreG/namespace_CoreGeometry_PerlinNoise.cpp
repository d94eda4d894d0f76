/*
 * Builds shuffled tables from a seed and evaluates gradient noise from them. A lookup splits each
 * coordinate into a lattice cell and a fraction, chains the cell indices through the permutation
 * to pick a gradient per corner, and blends the corner values with a smooth curve. Construct must
 * have run before a lookup, which the constructor ensures; lookups then only read the tables.
 */
#include "namespace_CoreGeometry_PerlinNoise.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace CoreGeometry {

// Constructed during static initialisation, which also reseeds the C library's generator.
PerlinNoise PerlinNoise::sSingleton(4567);

namespace {

constexpr float kLargestFraction = 16777216.0f;  // 2^24: from here on every float is an integer

inline float Fade(float t) { return (3 - 2 * t) * t * t; }
inline float Lerp(float a, float b, float s) { return a - (a - b) * s; }

// The lattice cell of a coordinate (wrapped to 0..255 by the caller) and the offset inside it;
// false where there is no fraction left (or no number).
inline bool Cell(float x, int& i, float& f) {
  // Written as a negated comparison so that a NaN is refused too; it also keeps the conversion to
  // int in range.
  if (!(std::fabs(x) < kLargestFraction)) return false;
  // Floor, not truncation, keeps the offset positive: -0.25 gives cell -1 and offset 0.75.
  const float floor = std::floor(x);
  i = int(floor);
  f = x - floor;
  return true;
}

}  // namespace

PerlinNoise::PerlinNoise(unsigned seed) { Construct(seed); }

void PerlinNoise::Construct(unsigned seed) {
  std::srand(seed);
  for (int i = 0; i < 256; ++i) mPermutation[i] = UInt8(i);
  // Swapping keeps each value 0..255 in the table exactly once.
  for (int i = 0; i < 256; ++i) std::swap(mPermutation[i], mPermutation[std::rand() & 255]);
  constexpr float kScale = 1.0f / 1073741824.0f;  // 2^-30
  for (int k = 0; k < 256; ++k) {
    // The order of the rand calls fixes the tables; drawing X, Y and Z in another order would
    // change the noise for the same seed.
    mGradientX[k] = float(std::rand()) * kScale - 1;
    mGradientY[k] = float(std::rand()) * kScale - 1;
    mGradientZ[k] = float(std::rand()) * kScale - 1;
  }
}

float PerlinNoise::Noise1(float x) const {
  int i;
  float f;
  if (!Cell(x, i, f)) return 0;
  const float a = f * mGradientX[i & 255];
  // The right-hand corner sees the point from the other side, hence f - 1.
  const float b = (f - 1) * mGradientX[(i + 1) & 255];
  return Lerp(a, b, Fade(f));
}

float PerlinNoise::Noise2(float x, float y) const {
  int i, j;
  float fx, fy;
  if (!Cell(x, i, fx) || !Cell(y, j, fy)) return 0;
  const auto& P = mPermutation;
  const int A = P[i & 255], B = P[(i + 1) & 255];
  // The mask follows the addition because the sum may be negative or above 255: 10 - 20 = -10
  // wraps to 246.
  const int AA = P[(A + j) & 255], AB = P[(A + j + 1) & 255];
  const int BA = P[(B + j) & 255], BB = P[(B + j + 1) & 255];
  auto g = [this](int h, float dx, float dy) { return mGradientX[h] * dx + mGradientY[h] * dy; };
  const float sx = Fade(fx);
  const float x0 = Lerp(g(AA, fx, fy), g(BA, fx - 1, fy), sx);
  const float x1 = Lerp(g(AB, fx, fy - 1), g(BB, fx - 1, fy - 1), sx);
  return Lerp(x0, x1, Fade(fy));
}

float PerlinNoise::Noise3(float x, float y, float z) const {
  int i, j, k;
  float fx, fy, fz;
  if (!Cell(x, i, fx) || !Cell(y, j, fy) || !Cell(z, k, fz)) return 0;
  const auto& P = mPermutation;
  const int A = P[i & 255], B = P[(i + 1) & 255];
  const int AA = P[(A + j) & 255], AB = P[(A + j + 1) & 255];
  const int BA = P[(B + j) & 255], BB = P[(B + j + 1) & 255];
  const int AAA = P[(AA + k) & 255], AAB = P[(AA + k + 1) & 255];
  const int ABA = P[(AB + k) & 255], ABB = P[(AB + k + 1) & 255];
  const int BAA = P[(BA + k) & 255], BAB = P[(BA + k + 1) & 255];
  const int BBA = P[(BB + k) & 255], BBB = P[(BB + k + 1) & 255];
  auto g = [this](int h, float dx, float dy, float dz) {
    return mGradientX[h] * dx + mGradientY[h] * dy + mGradientZ[h] * dz;
  };
  const float sx = Fade(fx), sy = Fade(fy), sz = Fade(fz);
  // Blends along x, then y, on the z face at k; the far face does the same at k + 1, and z joins
  // the two.
  const float near = Lerp(Lerp(g(AAA, fx, fy, fz), g(BAA, fx - 1, fy, fz), sx),
                          Lerp(g(ABA, fx, fy - 1, fz), g(BBA, fx - 1, fy - 1, fz), sx), sy);
  const float far = Lerp(Lerp(g(AAB, fx, fy, fz - 1), g(BAB, fx - 1, fy, fz - 1), sx),
                         Lerp(g(ABB, fx, fy - 1, fz - 1), g(BBB, fx - 1, fy - 1, fz - 1), sx), sy);
  return Lerp(near, far, sz);
}

float PerlinNoise::Noise1FromNormalValue(float t, unsigned octave) const {
  // Octave 0 scales t by 2, octave 8 by 512; the cap also keeps the shift within range.
  const unsigned o = std::min(octave, 8u);
  return Noise1(float(1u << (o + 1)) * t);
}

int PerlinNoise::OctaveFromFrequency(float frequency) {
  if (!(frequency > 0)) return 0;  // log2 would give -inf or nan
  const float octave = std::log2(frequency);
  // A frequency of 8 gives 3, anything below 2 gives 0, and the test for 8 comes first so that an
  // infinite value is never converted to int.
  return octave >= 8 ? 8 : octave < 1 ? 0 : int(octave);
}

}  // namespace CoreGeometry

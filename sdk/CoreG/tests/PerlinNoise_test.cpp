/*
 * Checks gradient noise against fixed table values, then against properties that hold whatever the
 * tables contain. The tests read one shared generator through const calls, so they need no set
 * order. The table test also builds two generators of its own, to show that the seed alone decides
 * the output.
 */
#include <CoreG/namespace_CoreGeometry_PerlinNoise.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using CoreGeometry::PerlinNoise;

// The shared generator's tables come from the C library's generator seeded with 4567; these values
// were taken from the system's C library by a separate program.
TEST(PerlinNoise, TablesFromSeed4567) {
  const PerlinNoise& noise = PerlinNoise::sSingleton;
  const int firstEntries[8] = {117, 93, 234, 153, 70, 241, 46, 190};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(noise.Permutation(i), firstEntries[i]) << i;
  EXPECT_EQ(noise.Permutation(128), 114);
  EXPECT_EQ(noise.Permutation(255), 179);
  EXPECT_FLOAT_EQ(noise.GradientX(0), -0.300088942f);
  EXPECT_FLOAT_EQ(noise.GradientY(0), 0.768779159f);
  EXPECT_FLOAT_EQ(noise.GradientZ(0), -0.647889495f);
  EXPECT_FLOAT_EQ(noise.GradientX(255), 0.0290955305f);

  // 256 entries can mark all 256 flags only if no value repeats.
  bool seen[256] = {};
  for (int i = 0; i < 256; ++i) seen[noise.Permutation(i)] = true;
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(seen[i]) << i;  // a permutation
  for (int i = 0; i < 256; ++i) {
    EXPECT_GE(noise.GradientX(i), -1.0f);
    EXPECT_LT(noise.GradientZ(i), 1.0f);
  }
  const PerlinNoise again(4567);
  for (float x : {0.25f, 3.7f, 100.1f}) EXPECT_EQ(again.Noise2(x, x / 3), noise.Noise2(x, x / 3));
  const PerlinNoise other(1);
  // Fails if the constructor ignores its seed.
  EXPECT_NE(other.Noise2(0.5f, 0.5f), noise.Noise2(0.5f, 0.5f));
}

TEST(PerlinNoise, ZeroOnTheLatticeAndWrappingEverywhere) {
  const PerlinNoise& noise = PerlinNoise::sSingleton;
  for (int i = -300; i <= 300; i += 37) {
    const float x = float(i);
    EXPECT_EQ(noise.Noise1(x), 0.0f) << i;
    EXPECT_EQ(noise.Noise2(x, float(-i)), 0.0f) << i;
    // The integer division i / 2 keeps z whole, so all three coordinates stay on the lattice.
    EXPECT_EQ(noise.Noise3(x, 7, float(i / 2)), 0.0f) << i;
  }
  // Indices wrap at 256 on both sides of zero.
  for (float x : {0.5f, 17.25f, 200.75f}) {
    // Exact equality works because these fractions survive the subtraction: 200.75 - 256 is
    // exactly -55.25.
    EXPECT_EQ(noise.Noise1(x - 256), noise.Noise1(x)) << x;
    EXPECT_EQ(noise.Noise2(x - 256, 3.5f), noise.Noise2(x, 3.5f)) << x;
    EXPECT_EQ(noise.Noise3(1.5f, x - 512, 2.5f), noise.Noise3(1.5f, x, 2.5f)) << x;
  }
  // Continuous across zero, and quiet where floats have no fraction left.
  EXPECT_NEAR(noise.Noise2(-0.001f, 0.5f), noise.Noise2(0.001f, 0.5f), 0.01f);
  EXPECT_EQ(noise.Noise1(3e9f), 0.0f);
  EXPECT_EQ(noise.Noise2(NAN, 1.5f), 0.0f);
  // Without this, noise that always returned zero would pass every check above.
  EXPECT_NE(noise.Noise1(0.5f), 0.0f);
}

TEST(PerlinNoise, OctavesAndNormalValues) {
  struct Case {
    float frequency;
    int octave;
  };
  // The octave is the whole part of log2, held to 0..8: 5 gives 2, while 1000 would give 9 and is
  // cut to 8.
  const Case cases[] = {{0.5f, 0}, {1, 0}, {2, 1}, {5, 2}, {256, 8}, {1000, 8}, {0, 0}, {-4, 0}, {INFINITY, 8}, {NAN, 0}};
  for (const Case& k : cases) EXPECT_EQ(PerlinNoise::OctaveFromFrequency(k.frequency), k.octave) << k.frequency;
  const PerlinNoise& noise = PerlinNoise::sSingleton;
  for (float t : {0.1f, 0.37f, 0.9f}) {
    // Octave 20 is cut to 8, and the scale is 2 to the power octave + 1, hence 512.
    EXPECT_EQ(noise.Noise1FromNormalValue(t, 20), noise.Noise1(512 * t));
    EXPECT_EQ(noise.Noise1FromNormalValue(t, 0), noise.Noise1(2 * t));
  }
}

}  // namespace

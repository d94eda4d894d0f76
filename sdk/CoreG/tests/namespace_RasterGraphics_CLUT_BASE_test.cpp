// The levels table: black and white levels from normal values, and the table built from contrast,
// brightness, gamma and the levels, against the formula written out in double precision.
#include <CoreG/namespace_RasterGraphics_CLUT_BASE.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Levels = RasterGraphics::CLUT_BASE<unsigned short, 255u>;

TEST(RasterGraphicsCLUT, StartsAsTheIdentity) {
  Levels levels;
  EXPECT_EQ(levels.mBlackLevel, 0);
  EXPECT_EQ(levels.mWhiteLevel, 255);
  // The neutral stretch is 256 / 255, not 1. Entries are truncated, so it still gives the
  // identity: 128 becomes 128.5 and then 128, while 255 becomes 256 and is clamped to 255.
  EXPECT_FLOAT_EQ(levels.mBlackWhiteStretch, 1.0039216f);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(levels.mTable[i], i);
  levels.BuildTable();  // neutral values build the identity too
  for (int i = 0; i < 256; ++i) ASSERT_EQ(levels.mTable[i], i);
}

TEST(RasterGraphicsCLUT, BlackAndWhiteLevelsFromNormalValues) {
  struct Case {
    float black, white;
    int blackLevel, whiteLevel;
  } cases[] = {{0.0f, 1.0f, -64, 255}, {0.5f, 1.0f, 0, 255}, {1.0f, 1.0f, 64, 255},
               {0.0f, 0.0f, -64, -63}, {1.0f, 0.0f, 64, 65},  {0.5f, 0.5f, 0, 127}};
  // The expected black levels follow 128 x black - 64. White lies between the black level and 255
  // but stays at least one above black: 0.0 and 0.0 give -64 and -63, so the stretch is 256 / 1
  // instead of a division by zero.
  for (const Case& c : cases) {
    Levels levels;
    levels.SetBlackWhiteLevels(c.black, c.white);
    EXPECT_EQ(levels.mBlackLevel, c.blackLevel) << c.black << ", " << c.white;
    EXPECT_EQ(levels.mWhiteLevel, c.whiteLevel) << c.black << ", " << c.white;
    EXPECT_EQ(levels.mBlackWhiteStretch, 256.0f / float(c.whiteLevel - c.blackLevel));
  }
}

TEST(RasterGraphicsCLUT, BuildsTheTableFromContrastBrightnessGammaAndLevels) {
  struct Case {
    float contrast, brightness, gamma, black, white;
  } cases[] = {{1.0f, 2.0f, 1.0f, 0.5f, 1.0f}, {1.6f, 1.0f, 1.0f, 0.5f, 1.0f}, {0.4f, 1.2f, 0.7f, 0.3f, 0.9f},
               {1.0f, 0.8f, 2.2f, 0.6f, 0.8f}, {2.5f, 1.0f, 1.8f, 0.5f, 1.0f}};
  for (const Case& c : cases) {
    Levels levels;
    levels.mContrast = c.contrast;
    levels.mBrightness = c.brightness;
    levels.mGamma = c.gamma;
    levels.SetBlackWhiteLevels(c.black, c.white);
    levels.BuildTable();
    for (int i = 0; i < 256; ++i) {
      float v = float(i);
      // Contrast turns about the middle of the range: with 1.6, entry 0 becomes (0 - 0.5) x 1.6 +
      // 0.5 = -0.3, then -76.5, and ends clamped at 0.
      if (c.contrast != 1.0f) v = ((float(double(v) * (1.0 / 255)) - 0.5f) * c.contrast + 0.5f) * 255.0f;
      v = c.brightness * v;
      if (c.gamma != 1.0f) v = float(std::pow(double(v) / 255.0, 1.0 / double(c.gamma)) * 255.0);
      const float e = (v - float(levels.mBlackLevel)) * levels.mBlackWhiteStretch;
      // NaN is tested first: it fails both comparisons and would reach the int conversion, which
      // is undefined for it.
      const int expected = std::isnan(e) || e <= 0 ? 0 : e >= 255 ? 255 : int(e);
      ASSERT_EQ(levels.mTable[i], expected) << "entry " << i << " contrast " << c.contrast << " gamma " << c.gamma;
    }
  }
  Levels bright;
  bright.mBrightness = 2.0f;
  bright.BuildTable();
  // Twice 200 stretches to about 401.6 and is clamped; twice 100 gives about 200.8, truncated to
  // 200.
  EXPECT_EQ(bright.mTable[200], 255);
  EXPECT_EQ(bright.mTable[100], 200);
}

TEST(RasterGraphicsCLUT, ValuesWithoutANumberOrOutOfRangeStillGiveEntriesIn0To255) {
  // Gamma 0 divides by zero; high contrast with gamma takes powers of negative values (not a number).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float contrast, brightness, gamma;
  } cases[] = {{1.0f, 1.0f, 0.0f}, {3.0f, 1.0f, 1.5f}, {1.0f, nan, 1.0f}, {1.0f, 1e30f, 1.0f}, {1.0f, -1e30f, 1.0f}};
  // Contrast 3 takes entry 0 to (0 - 0.5) x 3 + 0.5 = -1, whose power 1 / 1.5 is NaN. Brightness
  // 1e30 gives values no int can hold, so clamping must come before conversion.
  for (const Case& c : cases) {
    Levels levels;
    levels.mContrast = c.contrast;
    levels.mBrightness = c.brightness;
    levels.mGamma = c.gamma;
    levels.BuildTable();
    for (int i = 0; i < 256; ++i) ASSERT_LE(levels.mTable[i], 255) << "entry " << i;
  }
  Levels notANumber;
  notANumber.mBrightness = nan;
  notANumber.BuildTable();
  EXPECT_EQ(notANumber.mTable[128], 0);
}

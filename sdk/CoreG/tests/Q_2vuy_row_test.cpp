// Every row variant (C, SSE2, AVX2) against a plain reference of the formulas: exhaustively where the
// inputs are few enough ('2vuy' to ARGB, ARGB to '2vuy', the byte blend), over large random tables
// elsewhere, and at every width around the vector steps.
#include <CoreG/Q_2vuy_row.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Q_2vuy_row;

namespace {

// ---- The reference: the formulas written out once more, pixel by pixel. ----

int Round49(float x) { return int(std::trunc(double(x) + 0.49999999)); }
// Clamping has to come before the narrowing to a byte. Y 255 with neutral chroma gives 1.1643828 *
// 239 = 278.3, rounded to 278, which a bare cast would wrap to 22 instead of holding at 255.
uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Returns the bytes in memory order A, R, G, B with alpha fixed at 255. Y 16 with both chromas at
// 128 gives black, and Y 235 gives 1.1643828 * 219 = 254.9998, which rounds to 255. The tests
// compare bytes exactly, so the float type and the order of the sums are part of the formula.
std::array<uint8_t, 4> RefToARGB(int Y, int Cb, int Cr) {
  const float y = float(Y - 16), u = float(Cb - 128), v = float(Cr - 128);
  const float R = 1.1643828f * y + 1.7927421f * v;
  const float G = 1.1643828f * y + -0.21325f * u + -0.53291017f * v;
  const float B = 1.1643828f * y + 2.1124024f * u;
  return {255, Clamp255(Round49(R)), Clamp255(Round49(G)), Clamp255(Round49(B))};
}

struct RefYCC {
  int y, cb, cr;
};

// Luma is scaled by 219/256 and chroma by 224/256, so no clamp is needed: white gives 255 * 219 /
// 256 + 16 = 234.1, hence 234, and pure blue gives a Cb of 239.56, hence 240. The mix of float and
// double steps decides results that lie near a rounding edge, so keep each cast where it is.
RefYCC RefFromRGB(int R, int G, int B) {
  const float cr = 0.2125f, cg = 0.7154f, cb = 0.0721f;
  const float cu = float(0.5 / (1 - 0.0721)), cv = float(0.5 / (1 - 0.2125));
  const float yp = (cr * float(R) + cg * float(G)) + cb * float(B);
  const float Y = float(double(yp) * 219.0 * 0.00390625 + 16.0);
  const float Cb = float(double((float(B) - yp) * cu) * 0.875 + 128.0);
  const float Cr = float(double((float(R) - yp) * cv) * 0.875 + 128.0);
  return {Round49(Y), Round49(Cb), Round49(Cr)};
}

// Takes 8 bytes of ARGB, skips the alphas at 0 and 4, and returns Cb, Y0, Cr, Y1. Each pixel's
// chroma is rounded first and the average then truncates, so Cb values of 100 and 101 give 100.
std::array<uint8_t, 4> RefPairTo2vuy(const uint8_t* argb) {
  const RefYCC p0 = RefFromRGB(argb[1], argb[2], argb[3]);
  const RefYCC p1 = RefFromRGB(argb[5], argb[6], argb[7]);
  return {uint8_t((p0.cb + p1.cb) / 2), uint8_t(p0.y), uint8_t((p0.cr + p1.cr) / 2), uint8_t(p1.y)};
}

// Each luma is mixed by its own pixel's alpha times the opacity, while the shared chroma uses the
// mean of the two weights. With opacity 1 and alphas 255 and 0, Y0 is all new, Y1 all old, and Cb
// and Cr are half of each.
std::array<uint8_t, 4> RefPairBlendAlpha(const uint8_t* argb, const uint8_t* old, float opacity) {
  const auto fresh = RefPairTo2vuy(argb);
  const float a0 = float(double(argb[0]) / 255.0 * double(opacity));
  const float a1 = float(double(argb[4]) / 255.0 * double(opacity));
  const float c = ((1.0f - a1) + (1.0f - a0)) * 0.5f;
  auto mix = [](int o, int n, float wo, float wn) { return uint8_t(std::trunc(float(o) * wo + float(n) * wn)); };
  return {mix(old[0], fresh[0], c, 1.0f - c), mix(old[1], fresh[1], 1.0f - a0, a0), mix(old[2], fresh[2], c, 1.0f - c),
          mix(old[3], fresh[3], 1.0f - a1, a1)};
}

// The mix is truncated, not rounded: a 10, b 20 and t 0.25 give 7.5 + 5 = 12.5, hence 12. A weight
// of 0 returns a and a weight of 1 returns b exactly.
uint8_t RefBlend(int a, int b, float t) { return uint8_t(std::trunc(float(a) * (1.0f - t) + float(b) * t)); }

// The weight of b grows with both the mask and t, and is capped at 1. At t 0 it is 0 for any mask
// byte, and at t 1 it is 1 for any mask byte; at t 0.5 it runs from 0.5 for mask 0 up to 1 for
// mask 255.
float RefMaskWeight(int m, float t) {
  const float level = float(double(m) * (1.0 / 255.0));
  const float g = 2.0f * (level + t) * t;
  return g < 1.0f ? g : 1.0f;
}

// There is one mask byte per pixel, so each luma has its own weight, and the chroma shared by the
// pair takes the mean of both.
std::array<uint8_t, 4> RefMaskPair(const uint8_t* a, const uint8_t* b, const uint8_t* m, float t) {
  const float g0 = RefMaskWeight(m[0], t), g1 = RefMaskWeight(m[1], t);
  const float gc = (g0 + g1) * 0.5f, ac = ((1.0f - g0) + (1.0f - g1)) * 0.5f;
  auto mix = [](int x, int y, float wx, float wy) { return uint8_t(std::trunc(float(x) * wx + float(y) * wy)); };
  return {mix(a[0], b[0], ac, gc), mix(a[1], b[1], 1.0f - g0, g0), mix(a[2], b[2], ac, gc),
          mix(a[3], b[3], 1.0f - g1, g1)};
}

// ---- Row sets under test. ----

std::vector<RowSet> RunnableSets() {
  std::vector<RowSet> sets = {kRowSetC};
#ifdef Q_2VUY_ROW_X86
  sets.push_back(kRowSetSSE2);
  // AVX2 code on a processor without it would stop the whole test program with an illegal
  // instruction, so that set joins only when BestRowSet reports it. SSE2 needs no such question in
  // an x86 build.
  if (BestRowSet() == kRowSetAVX2) sets.push_back(kRowSetAVX2);
#endif
  return sets;
}

// The name becomes the suffix of each test's name, where gtest accepts only letters, digits and
// underscores and wants no duplicates.
std::string SetName(const testing::TestParamInfo<RowSet>& info) {
  return info.param == kRowSetC ? "C" : info.param == kRowSetSSE2 ? "SSE2" : "AVX2";
}

class Q_2vuy_rows : public testing::TestWithParam<RowSet> {
 protected:
  // Goes straight to the set named by the parameter, past the run-time choice, so that each
  // variant is tested even where another one would be picked.
  const Rows& rows() const { return RowsOf(GetParam()); }
};

// mt19937 gives the same sequence for a seed on every platform, so a failure can be repeated.
// Callers use different seeds to keep their tables unrelated.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = uint8_t(random());
  return bytes;
}

}  // namespace

TEST_P(Q_2vuy_rows, EveryYCbCrTripleConvertsToARGBAsTheFormula) {
  // One row per (Cb, Cr): pair k holds luma 2k and 2k + 1, so every (Y, Cb, Cr) appears once.
  std::vector<uint8_t> src(512), dst(1024);
  long mismatches = 0;
  for (int cb = 0; cb < 256; ++cb) {
    for (int cr = 0; cr < 256; ++cr) {
      for (int k = 0; k < 128; ++k) {
        src[4 * k + 0] = uint8_t(cb);
        src[4 * k + 1] = uint8_t(2 * k);
        src[4 * k + 2] = uint8_t(cr);
        src[4 * k + 3] = uint8_t(2 * k + 1);
      }
      rows().m2vuy_to_ARGB(src.data(), dst.data(), 256);
      for (int y = 0; y < 256; ++y) {
        const auto expected = RefToARGB(y, cb, cr);
        // The count goes up only when the bytes differ, since && stops at the first false operand.
        // All mismatches are therefore counted, but only the first five are printed.
        if (std::memcmp(expected.data(), &dst[4 * y], 4) != 0 && ++mismatches <= 5)
          ADD_FAILURE() << "Y " << y << " Cb " << cb << " Cr " << cr << ": got " << int(dst[4 * y + 1]) << ","
                        << int(dst[4 * y + 2]) << "," << int(dst[4 * y + 3]) << " want " << int(expected[1]) << ","
                        << int(expected[2]) << "," << int(expected[3]);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_P(Q_2vuy_rows, EveryRGBColourConvertsTo2vuyAsTheFormula) {
  // Each colour as both pixels of a pair, so its own Cb and Cr are the pair's and nothing averages
  // an error away. Alpha varies and must not matter.
  std::vector<uint8_t> src(8 * 128), dst(4 * 128);
  long mismatches = 0;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      // A row has room for 128 pairs, so the 256 blues are taken in two halves: 0 to 127, then 128
      // to 255.
      for (int half = 0; half < 2; ++half) {
        for (int k = 0; k < 128; ++k) {
          const uint8_t pixel[4] = {uint8_t(k * 37), uint8_t(r), uint8_t(g), uint8_t(128 * half + k)};
          std::memcpy(&src[8 * k], pixel, 4);
          std::memcpy(&src[8 * k + 4], pixel, 4);
        }
        // The width is in pixels: 128 pairs make 256.
        rows().mARGB_to_2vuy(src.data(), dst.data(), 256);
        for (int k = 0; k < 128; ++k) {
          const auto expected = RefPairTo2vuy(&src[8 * k]);
          if (std::memcmp(expected.data(), &dst[4 * k], 4) != 0 && ++mismatches <= 5)
            ADD_FAILURE() << "R " << r << " G " << g << " B " << 128 * half + k;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_P(Q_2vuy_rows, RandomARGBPairsConvertWithAndWithoutAlpha) {
  constexpr int kWidth = 1024, kRows = 1024;  // a million pairs in all
  const std::vector<uint8_t> argb = RandomBytes(size_t(kWidth) * 4 * kRows, 7);
  const std::vector<uint8_t> before = RandomBytes(size_t(kWidth) * 2 * kRows, 8);
  const float opacities[] = {1.0f, 0.0f, 0.5f, 0.3f, 0.999f, 0.0001f, 0.77f, 0.25f};
  std::vector<uint8_t> out(size_t(kWidth) * 2);
  long mismatches = 0;
  for (int row = 0; row < kRows; ++row) {
    const uint8_t* src = &argb[size_t(row) * kWidth * 4];
    rows().mARGB_to_2vuy(src, out.data(), kWidth);
    for (int k = 0; k < kWidth / 2; ++k)
      if (RefPairTo2vuy(src + 8 * k) != std::array<uint8_t, 4>{out[4 * k], out[4 * k + 1], out[4 * k + 2], out[4 * k + 3]})
        ++mismatches;

    // Each opacity serves every eighth row, 128 rows in all, and includes both ends of the range.
    const float opacity = opacities[row % 8];
    const uint8_t* old = &before[size_t(row) * kWidth * 2];
    // The alpha row reads its destination as the old picture, and the plain conversion above has
    // just overwritten it. The old bytes are copied in afresh, while `before` stays intact for the
    // reference.
    std::memcpy(out.data(), old, out.size());
    rows().mARGB_to_2vuy_Alpha(src, out.data(), kWidth, opacity);
    for (int k = 0; k < kWidth / 2; ++k)
      if (RefPairBlendAlpha(src + 8 * k, old + 4 * k, opacity) !=
          std::array<uint8_t, 4>{out[4 * k], out[4 * k + 1], out[4 * k + 2], out[4 * k + 3]})
        ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_P(Q_2vuy_rows, BlendOfEveryBytePairIsTheFormula) {
  // Row a counts 0..255 across; row b holds one value; every (a, b) at each weight.
  std::vector<float> weights = {0.0f, 1.0f, 0.5f, 0.25f, 0.3f, 1.0f / 3, 0.7f, 0.001f, 0.999f, 0.1f};
  std::mt19937 random(3);
  // These bring the list to 50 weights, so each variant is checked on 50 * 256 * 256 = 3,276,800
  // blends.
  for (int i = 0; i < 40; ++i) weights.push_back(std::uniform_real_distribution<float>(0, 1)(random));
  std::vector<uint8_t> a(256), b(256), out(256);
  for (int i = 0; i < 256; ++i) a[i] = uint8_t(i);
  long mismatches = 0;
  for (float t : weights) {
    for (int bv = 0; bv < 256; ++bv) {
      std::fill(b.begin(), b.end(), uint8_t(bv));
      // The length here counts bytes, not pixels, because this blend treats luma and chroma alike.
      rows().mBlend(out.data(), a.data(), b.data(), 256, t);
      for (int i = 0; i < 256; ++i)
        if (out[i] != RefBlend(i, bv, t) && ++mismatches <= 5)
          ADD_FAILURE() << "a " << i << " b " << bv << " t " << t << ": " << int(out[i]);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_P(Q_2vuy_rows, MaskBlendUsesEachPixelsWeightAsTheFormula) {
  constexpr int kWidth = 512;
  const std::vector<uint8_t> a = RandomBytes(2 * kWidth, 11), b = RandomBytes(2 * kWidth, 12);
  std::vector<uint8_t> mask(kWidth), out(2 * kWidth);
  // As 7 is odd, any 256 steps in a row reach every byte value, but even values then fall only on
  // even positions. Adding 1 in the second half swaps that: value 0 comes at i = 0 and again at i
  // = 329, where 2303 + 1 = 9 * 256.
  for (int i = 0; i < kWidth; ++i) mask[i] = uint8_t(i * 7 + i / 256);  // every mask value, both positions
  long mismatches = 0;
  for (float t : {0.0f, 0.25f, 0.5f, 0.6f, 1.0f, 0.123f, 0.9999f}) {
    rows().mBlendMask(out.data(), a.data(), b.data(), kWidth, t, mask.data());
    for (int k = 0; k < kWidth / 2; ++k) {
      const auto expected = RefMaskPair(&a[4 * k], &b[4 * k], &mask[2 * k], t);
      if (std::memcmp(expected.data(), &out[4 * k], 4) != 0) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_P(Q_2vuy_rows, ReductionsAverageAsStated) {
  // Two-up: each byte averaged over the two rows, then over source pairs 2j and 2j + 1.
  // Inset: Cb, Cr over the pairs; Y0 from pixels 4k, 4k + 1; Y1 from 4k + 2, 4k + 3; then blended.
  constexpr int kOut = 160;  // output pixels
  // The sources hold twice as many pixels as the output, at two bytes each, hence 4 * kOut bytes
  // against 2 * kOut.
  const std::vector<uint8_t> row0 = RandomBytes(4 * kOut, 21), row1 = RandomBytes(4 * kOut, 22);
  const std::vector<uint8_t> under = RandomBytes(2 * kOut, 23);
  std::vector<uint8_t> out(2 * kOut);
  rows().mReduceTwoUp(out.data(), row0.data(), row1.data(), kOut);
  for (int j = 0; j < kOut / 2; ++j)
    for (int k = 0; k < 4; ++k) {
      // Both averages truncate, so their order shows in the result. Bytes 1 and 0 in the first
      // pair and 1 and 2 in the second give 0 and 1, then 0, whereas one division of the sum by
      // four would give 1.
      const int first = (row0[8 * j + k] + row1[8 * j + k]) / 2, second = (row0[8 * j + 4 + k] + row1[8 * j + 4 + k]) / 2;
      ASSERT_EQ(out[4 * j + k], (first + second) / 2) << "pair " << j << " byte " << k;
    }
  for (float opacity : {0.0f, 1.0f, 0.5f, 0.35f}) {
    rows().mReduceBlendPIP(out.data(), row0.data(), under.data(), kOut, opacity);
    for (int j = 0; j < kOut / 2; ++j) {
      const uint8_t* s = &row0[8 * j];
      // Chroma bytes are averaged across the two source pairs, but each output luma comes from the
      // two lumas inside one pair, so the offsets do not follow a single pattern.
      const int reduced[4] = {(s[0] + s[4]) / 2, (s[1] + s[3]) / 2, (s[2] + s[6]) / 2, (s[5] + s[7]) / 2};
      for (int k = 0; k < 4; ++k)
        ASSERT_EQ(out[4 * j + k], RefBlend(under[4 * j + k], reduced[k], opacity)) << "pair " << j << " byte " << k;
    }
  }
}

TEST_P(Q_2vuy_rows, AnyWidthMatchesTheCRowAndStaysInsideTheRow) {
  // Widths around every vector step, odd ones included (the odd last pixel is left alone), with guard
  // bytes after each destination.
  const Rows& c = RowsOf(kRowSetC);
  // Tables are made for 80 pixels, more than the widest row of 70, so the sources do not end
  // exactly where the row does.
  const std::vector<uint8_t> argb = RandomBytes(4 * 80, 31), yuv = RandomBytes(2 * 80, 32), yuv2 = RandomBytes(2 * 80, 33);
  const std::vector<uint8_t> wide = RandomBytes(4 * 80, 34), mask = RandomBytes(80, 35), table = RandomBytes(256, 36);
  constexpr int kGuard = 40;
  for (int width = 0; width <= 70; ++width) {
    SCOPED_TRACE("width " + std::to_string(width));
    // Both buffers begin with the same contents, and what `start` does not cover is filled with
    // 0xA5. A pixel that both rows leave alone therefore compares equal.
    auto check = [&](size_t bytes, const std::vector<uint8_t>& start, auto&& run) {
      std::vector<uint8_t> expected(start), actual(start);
      expected.resize(bytes + kGuard, 0xA5);
      actual.resize(bytes + kGuard, 0xA5);
      run(c, expected.data());
      run(rows(), actual.data());
      EXPECT_EQ(actual, expected);
      // Comparing with the C row would not reveal an overrun that both rows make alike, so the
      // guard bytes are also checked by themselves.
      EXPECT_TRUE(std::all_of(actual.begin() + bytes, actual.end(), [](uint8_t v) { return v == 0xA5; }));
    };
    const size_t argbBytes = 4 * size_t(width), yuvBytes = 2 * size_t(width);
    check(argbBytes, {}, [&](const Rows& r, uint8_t* d) { r.m2vuy_to_ARGB(yuv.data(), d, width); });
    check(yuvBytes, {}, [&](const Rows& r, uint8_t* d) { r.mARGB_to_2vuy(argb.data(), d, width); });
    // This row blends into its destination, so it needs a real old picture there and not just the
    // fill value.
    check(yuvBytes, std::vector<uint8_t>(yuv2.begin(), yuv2.begin() + yuvBytes),
          [&](const Rows& r, uint8_t* d) { r.mARGB_to_2vuy_Alpha(argb.data(), d, width, 0.6f); });
    check(yuvBytes, {}, [&](const Rows& r, uint8_t* d) { r.mBlend(d, yuv.data(), yuv2.data(), int(yuvBytes), 0.3f); });
    check(yuvBytes, {}, [&](const Rows& r, uint8_t* d) { r.mBlendMask(d, yuv.data(), yuv2.data(), width, 0.4f, mask.data()); });
    // The ARGB table serves here merely as a second source row of bytes; two-up reads 4 * width
    // bytes from each.
    check(yuvBytes, {}, [&](const Rows& r, uint8_t* d) { r.mReduceTwoUp(d, wide.data(), argb.data(), width); });
    check(yuvBytes, {}, [&](const Rows& r, uint8_t* d) { r.mReduceBlendPIP(d, wide.data(), yuv2.data(), width, 0.8f); });
    check(yuvBytes, {}, [&](const Rows& r, uint8_t* d) { r.mLevels_2vuy(yuv.data(), d, width, table.data()); });
    check(yuvBytes, {}, [&](const Rows& r, uint8_t* d) { r.mLevels_yuvs(yuv.data(), d, width, table.data()); });
  }
}

TEST_P(Q_2vuy_rows, LevelsTakeEveryLumaThroughTheTableAndKeepTheChroma) {
  // Every luma value in both places of a pair, beside every chroma value, through a scrambled table.
  const std::vector<uint8_t> table = RandomBytes(256, 41);
  constexpr int kWidth = 512;
  std::vector<uint8_t> twoVuy(2 * kWidth), yuvs(2 * kWidth);
  for (int p = 0; p < kWidth; ++p) {
    const uint8_t luma = uint8_t(p), chroma = uint8_t(255 - p);
    twoVuy[2 * p] = chroma, twoVuy[2 * p + 1] = luma;
    yuvs[2 * p] = luma, yuvs[2 * p + 1] = chroma;
  }
  // Pairing each source with its row function lets one loop check both byte orders.
  for (const auto& [source, row] : {std::pair{&twoVuy, rows().mLevels_2vuy}, std::pair{&yuvs, rows().mLevels_yuvs}}) {
    std::vector<uint8_t> out(2 * kWidth);
    row(source->data(), out.data(), kWidth, table.data());
    for (int p = 0; p < kWidth; ++p) {
      // Chroma is expected first for both sources, so the yuvs row also swaps the bytes. At p = 10
      // its input is 10, 245 and its output 245, table[10].
      ASSERT_EQ(out[2 * p], 255 - (p & 255)) << p;
      ASSERT_EQ(out[2 * p + 1], table[p & 255]) << p;
    }
  }
}

// The list is built at run time, so the number of tests depends on the processor.
INSTANTIATE_TEST_SUITE_P(EveryVariant, Q_2vuy_rows, testing::ValuesIn(RunnableSets()), SetName);

// CTest runs this once more under each switch, naming the set it must lead to in
// LUMIVEX_TEST_EXPECTED_ROW_SET (C, SSE2 or AVX2: at most that, as far as the CPU goes).
TEST(Q_2vuy_rowDispatch, UsesTheBestSetTheProcessorRunsAndTheEnvironmentAllows) {
  RowSet expected = BestRowSet();
  if (const char* named = std::getenv("LUMIVEX_TEST_EXPECTED_ROW_SET")) {
    const std::string name = named;
    // Any name other than C or SSE2 counts as AVX2, which sets no limit.
    const RowSet limit = name == "C" ? kRowSetC : name == "SSE2" ? kRowSetSSE2 : kRowSetAVX2;
    // The smaller value is the lesser set, so this relies on the enumerators being ordered C,
    // SSE2, AVX2.
    expected = std::min(expected, limit);
  }
  EXPECT_EQ(ChosenRowSet(), expected);
  // Addresses are compared, so RowsOf has to return the same object for a set each time.
  EXPECT_EQ(&Q_2vuy_Rows(), &RowsOf(expected));
#ifdef Q_2VUY_ROW_X86
  EXPECT_NE(BestRowSet(), kRowSetC);
#endif

  // The forced choice holds for later calls in the process as well, so it must be reset before the
  // test ends. The last check shows that the reset leads back to the same set as before.
  ForceRowSetForTesting(kRowSetC);
  EXPECT_EQ(&Q_2vuy_Rows(), &RowsOf(kRowSetC));
  ResetRowSetForTesting();
  EXPECT_EQ(&Q_2vuy_Rows(), &RowsOf(expected));
}

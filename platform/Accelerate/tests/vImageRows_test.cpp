// Every vector row set against the C rows on the same input, byte for byte and float for float, at the
// widths around the vector steps; the scaler's whole pictures in every set; and the fixed-point scaler
// against the float one.
#include <Accelerate/Accelerate.h>
#include <Accelerate/vImageRows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace vImageRows;

namespace {

// Widths of 1 pixel, either side of the 4- and 8-pixel steps, and a long row with a ragged end.
constexpr size_t kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 1029};

std::vector<RowSet> VectorSets() {
  std::vector<RowSet> sets;
  for (RowSet set : {kRowSetSSE2, kRowSetAVX2})
    if (set <= BestRowSet() && &RowsOf(set) != &RowsOf(kRowSetC)) sets.push_back(set);
  return sets;
}

std::string NameOf(RowSet set) { return set == kRowSetAVX2 ? "AVX2" : set == kRowSetSSE2 ? "SSE2" : "C"; }

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) b = uint8_t(random());
  return bytes;
}

class vImageRows_Sets : public testing::TestWithParam<RowSet> {};

TEST_P(vImageRows_Sets, PermuteAndReverseMatchTheCRowInPlaceOrNot) {
  const Rows& rows = RowsOf(GetParam());
  const uint8_t maps[][4] = {{3, 2, 1, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}, {2, 2, 2, 2}, {3, 0, 0, 1}};
  for (size_t width : kWidths)
    for (const auto& map : maps) {
      const std::vector<uint8_t> source = RandomBytes(4 * width + 8, unsigned(width));
      std::vector<uint8_t> expected(source.size(), 0xEE), out(source.size(), 0xEE);
      PermuteChannelsRow_C(source.data(), expected.data(), width, map);
      rows.permute(source.data(), out.data(), width, map);
      EXPECT_EQ(out, expected) << "width " << width << ", map " << int(map[0]) << int(map[1]) << int(map[2]) << int(map[3]);
      std::vector<uint8_t> inPlace = source;
      rows.permute(inPlace.data(), inPlace.data(), width, map);
      std::copy(source.end() - 8, source.end(), expected.end() - 8);  // beyond the row: untouched
      EXPECT_EQ(inPlace, expected) << "in place, width " << width;
    }
  for (size_t width : kWidths) {
    const std::vector<uint8_t> source = RandomBytes(4 * width + 8, unsigned(width) + 7);
    std::vector<uint8_t> expected = source, out = source;
    ReverseChannelsRow_C(source.data(), expected.data(), width);
    rows.reverse(out.data(), out.data(), width);
    EXPECT_EQ(out, expected) << "reverse in place, width " << width;
  }
}

TEST_P(vImageRows_Sets, ScalerRowsMatchTheCRows) {
  const Rows& rows = RowsOf(GetParam());
  std::mt19937 random(5);
  for (size_t width : kWidths)
    for (int taps : {2, 4, 6, 14}) {
      // Widening, with edges of `taps` pixels.
      const size_t pad = size_t(taps);
      const std::vector<uint8_t> pixels = RandomBytes(4 * width, unsigned(width * 31 + size_t(taps)));
      std::vector<float> widened((width + 2 * pad) * 4, -1), expectedWidened = widened;
      WidenRowWithEdges_C(pixels.data(), width, pad, expectedWidened.data());
      rows.widen(pixels.data(), width, pad, widened.data());
      ASSERT_EQ(widened, expectedWidened) << "widen, width " << width << ", pad " << pad;

      // The horizontal pass: windows anywhere in the widened row, weights of either sign, some 0.
      const size_t out = width + 3;
      std::vector<int32_t> start(out);
      std::vector<float> weight(out * size_t(taps) * 4);
      for (auto& s : start) s = int32_t(random() % (width + pad + 1)) - int32_t(pad);
      for (size_t i = 0; i < weight.size(); i += 4)  // each weight once per channel
        std::fill_n(&weight[i], 4, random() % 5 == 0 ? 0.0f : float(int(random() % 2001) - 600) / 1000.0f);
      std::vector<float> horizontal(4 * out + 4, -7), expectedHorizontal = horizontal;
      FilterRowHorizontal_C(expectedWidened.data() + 4 * pad, expectedHorizontal.data(), out, taps, start.data(),
                            weight.data());
      rows.horizontal(expectedWidened.data() + 4 * pad, horizontal.data(), out, taps, start.data(), weight.data());
      ASSERT_EQ(horizontal, expectedHorizontal) << "horizontal, width " << width << ", taps " << taps;

      // The vertical pass: sums below 0, above 255 and on the halves between bytes.
      std::vector<std::vector<float>> sourceRows(size_t(taps), std::vector<float>(4 * width));
      std::vector<const float*> rowPointers;
      for (auto& row : sourceRows) {
        for (auto& v : row) v = float(int(random() % 1400) - 400) / 4.0f;
        rowPointers.push_back(row.data());
      }
      std::vector<float> taps1(static_cast<size_t>(taps)), scratch(4 * width);
      for (int t = 0; t < taps; ++t) taps1[size_t(t)] = weight[4 * size_t(t)];
      std::vector<uint8_t> vertical(4 * width + 5, 0xEE), expectedVertical = vertical;
      FilterRowVertical_C(rowPointers.data(), taps1.data(), taps, scratch.data(), expectedVertical.data(), 4 * width);
      rows.vertical(rowPointers.data(), taps1.data(), taps, scratch.data(), vertical.data(), 4 * width);
      ASSERT_EQ(vertical, expectedVertical) << "vertical, width " << width << ", taps " << taps;
    }
}

// The fixed-point rows at the extremes of their ranges: full-scale pixels under weights of either sign, as
// large as the horizontal row's sums allow (2^24; sums that saturate 16 bits and sums far below 0), and sums
// on the halves where rounding decides.
TEST_P(vImageRows_Sets, FixedPointScalerRowsMatchTheCRows) {
  const Rows& rows = RowsOf(GetParam());
  std::mt19937 random(11);
  for (size_t width : kWidths)
    for (int taps : {2, 4, 6, 8, 16}) {
      const size_t pad = size_t(taps) + 1;
      std::vector<uint8_t> padded((width + 2 * pad) * 4);
      for (auto& b : padded) b = random() % 3 == 0 ? 255 : random() % 3 == 0 ? 0 : uint8_t(random());
      const size_t out = width + 3;
      std::vector<int32_t> start(out);
      for (auto& s : start) s = int32_t(random() % (width + 2)) - int32_t(pad) + 1;
      // A weight for every output, and weights that repeat every 6 outputs (more or fewer than there are).
      const int largest = std::min(32767, (1 << 24) / 255 / taps);
      for (size_t period : {(out + 1) / 2 * 2, size_t(6)}) {
        std::vector<int16_t> weight(HorizontalFixedWeightCount(period, taps));
        for (size_t i = 0; i < weight.size(); i += 8)  // each pair of weights once per channel
          for (int odd = 0; odd < 2; ++odd) {
            const int pick = int(random() % 8);
            const int16_t w = int16_t(pick == 0   ? 0
                                      : pick == 1 ? largest
                                      : pick == 2 ? -largest
                                                  : int(random() % unsigned(2 * largest + 1)) - largest);
            for (size_t c = 0; c < 4; ++c) weight[i + 2 * c + size_t(odd)] = w;
          }
        std::vector<int16_t> horizontal(4 * out + 4, -7), expectedHorizontal = horizontal;
        FilterRowHorizontalFixed_C(padded.data() + 4 * pad, expectedHorizontal.data(), out, taps, start.data(),
                                   weight.data(), period);
        rows.horizontalFixed(padded.data() + 4 * pad, horizontal.data(), out, taps, start.data(), weight.data(),
                             period);
        ASSERT_EQ(horizontal, expectedHorizontal)
            << "horizontal, width " << width << ", taps " << taps << ", period " << period;
      }

      // Rows and weights over all of 16 bits, the extremes often: every rounding of a product (on the halves,
      // of -32768 x -32768) and sums that wrap around.
      auto extreme = [&](int spread) {
        const int pick = int(random() % 8);
        return int16_t(pick == 0 ? -32768 : pick == 1 ? 32767 : int(random() % unsigned(2 * spread)) - spread);
      };
      std::vector<std::vector<int16_t>> sourceRows(size_t(taps), std::vector<int16_t>(4 * width));
      std::vector<const int16_t*> rowPointers;
      for (auto& row : sourceRows) {
        for (auto& v : row) v = extreme(random() % 2 ? 32768 : 20000);
        rowPointers.push_back(row.data());
      }
      std::vector<int16_t> vertical16(static_cast<size_t>(taps));
      for (auto& w : vertical16) w = random() % 4 == 0 ? 0 : extreme(random() % 2 ? 32768 : 8000);
      std::vector<uint8_t> vertical(4 * width + 5, 0xEE), expectedVertical = vertical;
      FilterRowVerticalFixed_C(rowPointers.data(), vertical16.data(), taps, expectedVertical.data(), 4 * width);
      rows.verticalFixed(rowPointers.data(), vertical16.data(), taps, vertical.data(), 4 * width);
      ASSERT_EQ(vertical, expectedVertical) << "vertical, width " << width << ", taps " << taps;
    }
}

struct ScaleSizes {
  vImagePixelCount fromWidth, fromHeight, toWidth, toHeight;
};

// Whole pictures through the frame-level operation: the same bytes whichever set runs.
TEST_P(vImageRows_Sets, ScaledPicturesAreTheSameBytesAsTheCRows) {
  // 6 to 21 across: weights that repeat every 14 outputs, the last repeat cut short.
  const ScaleSizes sizes[] = {{1, 1, 1, 1},     {1, 1, 9, 5},     {3, 2, 1, 1},         {7, 5, 13, 9},
                              {33, 17, 31, 15}, {6, 5, 21, 9},    {640, 480, 1024, 768}};
  for (const auto& s : sizes)
    for (vImage_Flags flags : {kvImageNoFlags, kvImageHighQualityResampling}) {
      std::vector<uint8_t> source = RandomBytes(s.fromWidth * s.fromHeight * 4, unsigned(s.toWidth));
      const vImage_Buffer from{source.data(), s.fromHeight, s.fromWidth, s.fromWidth * 4};
      std::vector<uint8_t> expected(s.toWidth * s.toHeight * 4), out(expected.size());
      vImage_Buffer to{expected.data(), s.toHeight, s.toWidth, s.toWidth * 4};
      ForceRowSetForTesting(kRowSetC);
      ASSERT_EQ(vImageScale_ARGB8888(&from, &to, nullptr, flags), kvImageNoError);
      ForceRowSetForTesting(GetParam());
      to.data = out.data();
      ASSERT_EQ(vImageScale_ARGB8888(&from, &to, nullptr, flags), kvImageNoError);
      ResetRowSetForTesting();
      EXPECT_EQ(out, expected) << s.fromWidth << "x" << s.fromHeight << " to " << s.toWidth << "x" << s.toHeight
                               << ", flags " << flags;
    }
}

// The fixed-point scaler against the float one on whole pictures: every byte within 1, for smooth ramps,
// noise and hard edges (where the Lanczos lobes overshoot and clamp), growing, shrinking (up to the widest
// windows the fixed-point rows take, and far past them) and at odd sizes; and a flat picture stays exactly
// flat.
TEST(vImageScaleFixedPoint, EveryByteWithinOneOfTheFloatRows) {
  enum Content { kGradient, kNoise, kEdges, kFlat };
  const ScaleSizes sizes[] = {{640, 480, 1024, 768}, {1, 1, 1, 1}, {1, 1, 7, 3}, {1, 9, 1, 17}, {5, 3, 1, 1},
                              {17, 13, 33, 29},     {37, 11, 19, 5}, {333, 97, 101, 211}, {64, 48, 64, 48},
                              {640, 48, 64, 5},     {9000, 2, 1, 1}, {6, 5, 21, 9}};
  std::mt19937 random(3);
  for (const auto& s : sizes)
    for (Content content : {kGradient, kNoise, kEdges, kFlat})
      for (vImage_Flags flags : {kvImageHighQualityResampling, kvImageNoFlags}) {
        std::vector<uint8_t> source(s.fromWidth * s.fromHeight * 4);
        for (size_t y = 0; y < s.fromHeight; ++y)
          for (size_t x = 0; x < s.fromWidth; ++x)
            for (size_t c = 0; c < 4; ++c) {
              uint8_t& v = source[(y * s.fromWidth + x) * 4 + c];
              switch (content) {
                case kGradient: v = uint8_t((x * 255 / s.fromWidth + y * 3 + c * 40) % 256); break;
                case kNoise: v = uint8_t(random()); break;
                case kEdges: v = ((x / 3 + y / 2 + c) % 2) ? 255 : 0; break;
                case kFlat: v = uint8_t(37 + 60 * c); break;
              }
            }
        const vImage_Buffer from{source.data(), s.fromHeight, s.fromWidth, s.fromWidth * 4};
        std::vector<uint8_t> expected(s.toWidth * s.toHeight * 4), out(expected.size());
        vImage_Buffer to{expected.data(), s.toHeight, s.toWidth, s.toWidth * 4};
        UseFloatScalingForTesting(true);
        ASSERT_EQ(vImageScale_ARGB8888(&from, &to, nullptr, flags), kvImageNoError);
        UseFloatScalingForTesting(false);
        to.data = out.data();
        ASSERT_EQ(vImageScale_ARGB8888(&from, &to, nullptr, flags), kvImageNoError);
        size_t off = 0, first = 0;
        for (size_t i = 0; i < out.size(); ++i)
          if (std::abs(int(out[i]) - int(expected[i])) > (content == kFlat ? 0 : 1) && off++ == 0) first = i;
        EXPECT_EQ(off, 0u) << s.fromWidth << "x" << s.fromHeight << " to " << s.toWidth << "x" << s.toHeight
                           << ", content " << content << ", flags " << flags << ": first at byte " << first << ", "
                           << int(out[first]) << " against " << int(expected[first]);
      }
}

// Whole pictures through the channel map, contiguous (one long row) or with padded rows, in place or not.
TEST_P(vImageRows_Sets, PermutedPicturesAreTheSameBytesAsTheCRows) {
  const vImagePixelCount sizes[][2] = {{1, 1}, {3, 1}, {9, 2}, {17, 5}};
  const uint8_t maps[][4] = {{3, 2, 1, 0}, {1, 2, 3, 0}};
  for (const auto& size : sizes)
    for (size_t padding : {size_t(0), size_t(12)})
      for (const auto& map : maps)
        for (const bool inPlace : {false, true}) {
          const size_t rowBytes = size[0] * 4 + padding;
          const std::vector<uint8_t> source = RandomBytes(rowBytes * size[1], unsigned(size[0] + padding));
          std::vector<uint8_t> results[2];
          for (int set = 0; set < 2; ++set) {
            std::vector<uint8_t> in = source, out(source.size(), 0xEE);
            std::vector<uint8_t>& target = inPlace ? in : out;
            const vImage_Buffer from{in.data(), size[1], size[0], rowBytes}, to{target.data(), size[1], size[0], rowBytes};
            ForceRowSetForTesting(set ? GetParam() : kRowSetC);
            EXPECT_EQ(vImagePermuteChannels_ARGB8888(&from, &to, map, kvImageNoFlags), kvImageNoError);
            results[set] = target;
          }
          ResetRowSetForTesting();
          EXPECT_EQ(results[1], results[0]) << size[0] << "x" << size[1] << ", padding " << padding
                                            << (inPlace ? ", in place" : "");
        }
}

INSTANTIATE_TEST_SUITE_P(Vector, vImageRows_Sets, testing::ValuesIn(VectorSets()),
                         [](const auto& info) { return NameOf(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(vImageRows_Sets);

TEST(vImageRowsDispatch, UsesTheBestSetTheProcessorRunsAndTheEnvironmentAllows) {
  RowSet expected = BestRowSet();
  if (const char* named = std::getenv("LUMIVEX_TEST_EXPECTED_ROW_SET")) {
    const std::string name = named;
    const RowSet limit = name == "C" ? kRowSetC : name == "SSE2" ? kRowSetSSE2 : kRowSetAVX2;
    expected = std::min(expected, limit);
  }
  EXPECT_EQ(ChosenRowSet(), expected);
  EXPECT_EQ(&Chosen(), &RowsOf(expected));
  ForceRowSetForTesting(kRowSetC);
  EXPECT_EQ(&Chosen(), &RowsOf(kRowSetC));
  ResetRowSetForTesting();
  EXPECT_EQ(&Chosen(), &RowsOf(expected));
}

}  // namespace

/*
 * Calls the channel permutation and the scaler on small pictures whose bytes start as 0xEE, so a
 * wrong stride or a write into padding changes what is compared. Table-driven suites run one test
 * body over named cases; single tests pin down exact interpolated values, equal-size copies and
 * the error codes for bad arguments. The scaling cases first ask for the temporary buffer size,
 * then scale with the caller's buffer and again without one, and expect identical bytes.
 */
#include <Accelerate/Accelerate.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// A picture with rows padded beyond its pixels, so row addressing mistakes show.
struct Picture {
  Picture(vImagePixelCount width, vImagePixelCount height, size_t padding = 12)
      : bytes((width * 4 + padding) * height, 0xEE), buffer{bytes.data(), height, width, width * 4 + padding} {}
  // Steps by rowBytes, not by width. There is no bounds check: an x at or past the width lands in
  // the padding or the next row.
  uint8_t* At(vImagePixelCount x, vImagePixelCount y) { return bytes.data() + y * buffer.rowBytes + x * 4; }
  void Set(vImagePixelCount x, vImagePixelCount y, std::array<uint8_t, 4> pixel) {
    std::memcpy(At(x, y), pixel.data(), 4);
  }
  std::array<uint8_t, 4> Get(vImagePixelCount x, vImagePixelCount y) {
    std::array<uint8_t, 4> pixel;
    std::memcpy(pixel.data(), At(x, y), 4);
    return pixel;
  }
  void FillAll(std::array<uint8_t, 4> pixel) {
    for (vImagePixelCount y = 0; y < buffer.height; ++y)
      for (vImagePixelCount x = 0; x < buffer.width; ++x) Set(x, y, pixel);
  }
  // Must stay declared before buffer: members initialise in declaration order, and buffer takes
  // bytes.data(). Copying a Picture would leave the copy's buffer pointing at the original's
  // bytes.
  std::vector<uint8_t> bytes;
  vImage_Buffer buffer;
};

using Pixel = std::array<uint8_t, 4>;

}  // namespace

// Entry i of the map names the source channel that goes to output channel i, so {1, 2, 3, 0} turns
// {10, 20, 30, 40} into {20, 30, 40, 10}.
struct PermuteCase {
  const char* name;
  std::array<uint8_t, 4> map;
  Pixel expected;  // for the source pixel {10, 20, 30, 40}
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of raw
// bytes.
void PrintTo(const PermuteCase& c, std::ostream* os) { *os << c.name; }

class vImagePermute_Maps : public testing::TestWithParam<PermuteCase> {};

TEST_P(vImagePermute_Maps, EveryPixelOfThePictureAndNoPadding) {
  const PermuteCase& c = GetParam();
  for (const bool inPlace : {false, true}) {
    // The strides differ on purpose, 5 * 4 + 12 = 32 bytes against 5 * 4 + 4 = 24, so using one
    // picture's stride for the other misplaces rows.
    Picture source(5, 3), copy(5, 3, 4);
    source.FillAll({10, 20, 30, 40});
    Picture& destination = inPlace ? source : copy;
    ASSERT_EQ(vImagePermuteChannels_ARGB8888(&source.buffer, &destination.buffer, c.map.data(), kvImageDoNotTile),
              kvImageNoError);
    for (vImagePixelCount y = 0; y < 3; ++y)
      for (vImagePixelCount x = 0; x < 5; ++x) EXPECT_EQ(destination.Get(x, y), c.expected) << x << "," << y;
    // Byte 20 is the first one after row 0's five pixels, under either stride.
    EXPECT_EQ(destination.bytes[5 * 4], 0xEE) << "padding was written";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, vImagePermute_Maps,
                         testing::Values(PermuteCase{"Reverse", {3, 2, 1, 0}, {40, 30, 20, 10}},
                                         PermuteCase{"Identity", {0, 1, 2, 3}, {10, 20, 30, 40}},
                                         PermuteCase{"Rotate", {1, 2, 3, 0}, {20, 30, 40, 10}},
                                         PermuteCase{"Broadcast", {2, 2, 2, 2}, {30, 30, 30, 30}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(vImagePermute, ProcessesTheDestinationRegionOfALargerSource) {
  Picture source(4, 4), destination(2, 2);
  // Pixel (1, 1) sits at byte 32 of the source (stride 28) but at byte 24 of the destination
  // (stride 20), so it arrives only if each side uses its own stride.
  source.Set(1, 1, {1, 2, 3, 4});
  const uint8_t reverse[4] = {3, 2, 1, 0};
  ASSERT_EQ(vImagePermuteChannels_ARGB8888(&source.buffer, &destination.buffer, reverse, 0), kvImageNoError);
  EXPECT_EQ(destination.Get(1, 1), (Pixel{4, 3, 2, 1}));
}

TEST(vImagePermute, RefusesBadArguments) {
  Picture small(2, 2), large(3, 2);
  const uint8_t reverse[4] = {3, 2, 1, 0}, outOfRange[4] = {0, 1, 2, 4};
  EXPECT_EQ(vImagePermuteChannels_ARGB8888(&small.buffer, &large.buffer, reverse, 0), kvImageRoiLargerThanInputBuffer);
  EXPECT_EQ(vImagePermuteChannels_ARGB8888(&small.buffer, &small.buffer, outOfRange, 0), kvImageInvalidParameter);
  EXPECT_EQ(vImagePermuteChannels_ARGB8888(&small.buffer, &small.buffer, reverse, 0x8000), kvImageUnknownFlagsBit);
  EXPECT_EQ(vImagePermuteChannels_ARGB8888(nullptr, &small.buffer, reverse, 0), kvImageNullPointerArgument);
  // The copied struct still points at the same pixels; only its stride is wrong, one byte short of
  // the 8 that two pixels need.
  vImage_Buffer shortRows = small.buffer;
  shortRows.rowBytes = 7;
  EXPECT_EQ(vImagePermuteChannels_ARGB8888(&shortRows, &small.buffer, reverse, 0), kvImageInvalidParameter);
}

// A tent over two pixels 0 and 200 stretched to four: the outer pixels keep their values
// (extended edges), the inner ones lie a quarter and three quarters of the way.
TEST(vImageScale, TentInterpolatesBetweenPixels) {
  Picture source(2, 1), destination(4, 1);
  source.Set(0, 0, {0, 0, 0, 0});
  source.Set(1, 0, {200, 100, 40, 255});
  ASSERT_EQ(vImageScale_ARGB8888(&source.buffer, &destination.buffer, nullptr, kvImageNoFlags), kvImageNoError);
  EXPECT_EQ(destination.Get(0, 0), (Pixel{0, 0, 0, 0}));
  // Output 1 is centred at 1.5 * 0.5 - 0.5 = 0.25 in the source, so the weights are 0.75 and 0.25:
  // 200 gives 50, and 255 gives 63.75, which rounds to 64.
  EXPECT_EQ(destination.Get(1, 0), (Pixel{50, 25, 10, 64}));
  EXPECT_EQ(destination.Get(2, 0), (Pixel{150, 75, 30, 191}));
  EXPECT_EQ(destination.Get(3, 0), (Pixel{200, 100, 40, 255}));
}

struct ScaleCase {
  const char* name;
  vImagePixelCount fromWidth, fromHeight, toWidth, toHeight;
  vImage_Flags flags;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class vImageScale_Sizes : public testing::TestWithParam<ScaleCase> {};

// Four quadrants of flat colour: away from the seams each keeps its colour exactly and its place.
TEST_P(vImageScale_Sizes, QuadrantsKeepColourAndPlace) {
  const ScaleCase& c = GetParam();
  // The last colour has a different first channel, so that channel's scaling is checked as well.
  const Pixel colours[4] = {{255, 200, 0, 0}, {255, 0, 200, 0}, {255, 0, 0, 200}, {128, 90, 90, 90}};
  Picture source(c.fromWidth, c.fromHeight), destination(c.toWidth, c.toHeight);
  for (vImagePixelCount y = 0; y < c.fromHeight; ++y)
    for (vImagePixelCount x = 0; x < c.fromWidth; ++x)
      source.Set(x, y, colours[(y * 2 / c.fromHeight) * 2 + x * 2 / c.fromWidth]);

  // The size query needs the same flags as the real call, because the filter they choose decides
  // how large the tables and row ring are. The byte count comes back in the error type.
  const vImage_Error tempSize =
      vImageScale_ARGB8888(&source.buffer, &destination.buffer, nullptr, c.flags | kvImageGetTempBufferSize);
  ASSERT_GT(tempSize, 0);
  std::vector<uint8_t> temp(size_t(tempSize) + 64);
  // Skips to the next multiple of 64, at most 63 bytes on, which the 64 spare bytes cover. The
  // scaler rounds its regions' sizes to 64, so they are aligned only if the start is.
  void* aligned = temp.data() + (64 - reinterpret_cast<uintptr_t>(temp.data()) % 64) % 64;
  ASSERT_EQ(vImageScale_ARGB8888(&source.buffer, &destination.buffer, aligned, c.flags), kvImageNoError);

  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    // Samples the middle of each quadrant, out of the filter's reach from the seams: for 1024x768,
    // quadrant 3 is read at (768, 576).
    const vImagePixelCount x = (quadrant % 2) * c.toWidth / 2 + c.toWidth / 4;
    const vImagePixelCount y = (quadrant / 2) * c.toHeight / 2 + c.toHeight / 4;
    EXPECT_EQ(destination.Get(x, y), colours[quadrant]) << "quadrant " << quadrant;
  }
  // The same call with a buffer of its own gives the same picture.
  Picture again(c.toWidth, c.toHeight);
  ASSERT_EQ(vImageScale_ARGB8888(&source.buffer, &again.buffer, nullptr, c.flags), kvImageNoError);
  EXPECT_EQ(again.bytes, destination.bytes);
}

// ShrinkALotHighQuality shrinks by 10, which needs 2 * 3 * 10 = 60 taps per axis, close to the 64
// beyond which the scaler switches to its float rows.
INSTANTIATE_TEST_SUITE_P(
    Table, vImageScale_Sizes,
    testing::Values(ScaleCase{"CameraToStreamHighQuality", 640, 480, 1024, 768, kvImageHighQualityResampling},
                    ScaleCase{"CameraToStreamTent", 640, 480, 1024, 768, kvImageDoNotTile},
                    ScaleCase{"ShrinkHighQuality", 256, 192, 40, 24, kvImageHighQualityResampling},
                    ScaleCase{"ShrinkTent", 256, 192, 40, 24, 0},
                    ScaleCase{"ShrinkALotHighQuality", 400, 400, 40, 40, kvImageHighQualityResampling},
                    ScaleCase{"StretchOneAxis", 16, 16, 16, 40, kvImageHighQualityResampling}),
    [](const auto& info) { return std::string(info.param.name); });

// At scale 1 each window is centred on a source pixel, and the Lanczos kernel is zero at every
// other whole distance, so one pixel carries the full weight.
TEST(vImageScale, HighQualityAtEqualSizeCopiesExactly) {
  Picture source(33, 17), destination(33, 17, 0);
  for (size_t i = 0; i < source.bytes.size(); ++i) source.bytes[i] = uint8_t(i * 37 + i / 7);
  ASSERT_EQ(vImageScale_ARGB8888(&source.buffer, &destination.buffer, nullptr, kvImageHighQualityResampling),
            kvImageNoError);
  // Compared pixel by pixel, since the two pictures have different padding and their byte vectors
  // differ in length.
  for (vImagePixelCount y = 0; y < 17; ++y)
    for (vImagePixelCount x = 0; x < 33; ++x) ASSERT_EQ(destination.Get(x, y), source.Get(x, y)) << x << "," << y;
}

TEST(vImageScale, RefusesBadArguments) {
  Picture picture(4, 4);
  vImage_Buffer empty = picture.buffer;
  empty.width = 0;
  EXPECT_EQ(vImageScale_ARGB8888(&picture.buffer, &empty, nullptr, 0), kvImageInvalidParameter);
  EXPECT_EQ(vImageScale_ARGB8888(&picture.buffer, &picture.buffer, nullptr, kvImageLeaveAlphaUnchanged),
            kvImageUnknownFlagsBit);
  vImage_Buffer noPixels = picture.buffer;
  noPixels.data = nullptr;
  EXPECT_EQ(vImageScale_ARGB8888(&noPixels, &picture.buffer, nullptr, 0), kvImageNullPointerArgument);
  // A size query succeeds without pixels because it depends only on the dimensions and flags.
  EXPECT_GT(vImageScale_ARGB8888(&noPixels, &picture.buffer, nullptr, kvImageGetTempBufferSize), 0);
}

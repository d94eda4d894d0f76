// Copies, swizzles, flips and scaling between frames.
#include <CoreMediaIOHardVirtual/UVideoFrameBuffer.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace UVideoFrameBuffer;

namespace {

using Pixel = std::array<uint8_t, 4>;

// Tests copies by painting frames with known pixels, running a copy and reading single pixels
// back. A Picture owns its memory and starts out filled with 0xEE, so a destination that was
// refused or never written can be recognised. PaintBands gives each quarter of the height its own
// colour with a darker left half, and Reversed states the byte order expected after a swizzle. The
// surface copy also takes two working frames from its caller: a flipped frame, constructed like
// the source beforehand, and a scratch frame that may start empty.
struct Picture : Memory {
  Picture(int32_t width, int32_t height, tag_pixel_format_t format, int32_t rowBytes = 0) {
    EXPECT_TRUE(Construct(Format(width, height, format, rowBytes)));
    ErasePixelDataWithValue(0xEE);
  }
  Pixel Get(int32_t x, int32_t y) const {
    Pixel pixel;
    // Takes four bytes whatever the format, so in a '2vuy' frame it spans two pixels. The point
    // must lie inside the frame, because GetPixelAtPoint returns null outside it.
    std::memcpy(pixel.data(), GetPixelAtPoint(x, y), 4);
    return pixel;
  }
  void Set(int32_t x, int32_t y, Pixel pixel) { std::memcpy(GetPixelAtPoint(x, y), pixel.data(), 4); }
};

// B G R A bytes of a flat colour per horizontal band of the picture; each band's top half is
// darker on the left half, so any mirroring or flipping shows.
Pixel BandColour(int band, bool left) {
  // The last band's alpha of 128 shows whether alpha moves with its pixel. Halving spares alpha:
  // band 0 is 200, 0, 0, 255 on the right and 100, 0, 0, 255 on the left.
  const Pixel colours[4] = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}, {90, 90, 90, 128}};
  Pixel pixel = colours[band];
  if (left)
    for (int c = 0; c < 3; ++c) pixel[c] = uint8_t(pixel[c] / 2);
  return pixel;
}

void PaintBands(Picture& picture) {
  // The band is y * 4 / height: with 480 rows, row 119 is in band 0 and row 120 in band 1; with 4
  // rows, each row is a band.
  for (int32_t y = 0; y < picture.mPixelHeight; ++y)
    for (int32_t x = 0; x < picture.mPixelWidth; ++x)
      picture.Set(x, y, BandColour(y * 4 / picture.mPixelHeight, x < picture.mPixelWidth / 2));
}

// Turning B G R A into A R G B is a full reversal of the four bytes: 200, 0, 0, 255 becomes 255,
// 0, 0, 200.
Pixel Reversed(Pixel pixel) { return {pixel[3], pixel[2], pixel[1], pixel[0]}; }

}  // namespace

TEST(UVideoFrameBufferCopy, ByteCopiesNeedEnoughSourceBytes) {
  // 64 bytes against 128.
  Picture small(4, 4, kPixelFormat_ARGB), large(8, 4, kPixelFormat_ARGB);
  small.ErasePixelDataWithValue(0x11);
  EXPECT_FALSE(XXXX_CopySameBufferSizeBytes_XXXX(large, small));
  EXPECT_EQ(large.Get(0, 0), (Pixel{0xEE, 0xEE, 0xEE, 0xEE})) << "nothing written";
  EXPECT_TRUE(XXXX_CopySameBufferSizeBytes_XXXX(small, large)) << "a larger source is enough";
  EXPECT_FALSE(XXXX_ExactCopySameSizeTo_XXXX(small, large));

  Picture same(8, 4, kPixelFormat_BGRA);
  same.ErasePixelDataWithValue(0x22);
  // Both frames hold 128 bytes; the differing format codes do not matter to a byte copy.
  EXPECT_TRUE(XXXX_ExactCopySameSizeTo_XXXX(large, same));
  EXPECT_EQ(large.Get(7, 3), (Pixel{0x22, 0x22, 0x22, 0x22}));
}

TEST(UVideoFrameBufferCopy, SwizzleAndFlip) {
  // Six pixels take 24 bytes of each 32-byte row, so code that took rows as tightly packed would
  // read shifted pixels from row 1 on.
  Picture source(6, 4, kPixelFormat_BGRA, 32);  // padded rows
  PaintBands(source);
  Picture swizzled(6, 4, kPixelFormat_BGRA, 32), flipped(6, 4, kPixelFormat_BGRA, 32);
  ASSERT_TRUE(BGRA_CopySwizzleSameSizeTo_ARGB_vImage(swizzled, source));
  ASSERT_TRUE(BGRA_InvertedCopySwizzleSameSizeTo_ARGB_vImage(flipped, source));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) {
      EXPECT_EQ(swizzled.Get(x, y), Reversed(source.Get(x, y))) << x << "," << y;
      EXPECT_EQ(flipped.Get(x, y), Reversed(source.Get(x, 3 - y))) << x << "," << y;
    }
  EXPECT_EQ(flipped.Get(0, 0), Reversed(BandColour(3, true))) << "the last row comes first";

  // One frame has the same layout but another format code, the other has a fifth row that the
  // source lacks.
  Picture otherFormat(6, 4, kPixelFormat_raw, 32), taller(6, 5, kPixelFormat_BGRA, 32);
  EXPECT_FALSE(BGRA_InvertedCopySwizzleSameSizeTo_ARGB_vImage(otherFormat, source));
  EXPECT_FALSE(XXXX_InvertedCopySwizzleSameSizeTo_ARGB_vImage(taller, source)) << "would read past the source";
}

// Row bytes of 0 ask for tightly packed rows. Where copied is false, the call must refuse and
// leave the destination untouched.
struct SurfaceCopyCase {
  const char* name;
  Format source, destination;
  bool copied;
};
// GoogleTest finds this overload by argument type and prints the name instead of the raw bytes of
// the case.
void PrintTo(const SurfaceCopyCase& c, std::ostream* os) { *os << c.name; }

class UVideoFrameBufferCopy_Surface : public testing::TestWithParam<SurfaceCopyCase> {};

// The frame cache's rule: a 'BGRA' surface comes out flipped (its last row on top), reversed to
// A R G B and at the destination's size; other surfaces only as exact byte copies.
TEST_P(UVideoFrameBufferCopy_Surface, FlippedReversedAndScaled) {
  const SurfaceCopyCase& c = GetParam();
  Picture source(c.source.mPixelWidth, c.source.mPixelHeight, c.source.mPixelFormat, c.source.mPixelRowBytes);
  Picture destination(c.destination.mPixelWidth, c.destination.mPixelHeight, c.destination.mPixelFormat,
                      c.destination.mPixelRowBytes);
  // The scratch frame is left unconstructed on purpose; the copy has to size it itself.
  Memory scratch, flipped;
  ASSERT_TRUE(flipped.Construct(source));
  if (c.source.mPixelFormat == kPixelFormat_BGRA)
    PaintBands(source);
  else
    source.ErasePixelDataWithValue(0x5C);

  ASSERT_EQ(BGRA_CopyOrResizeFrameSurface(destination, scratch, source, flipped), c.copied);
  if (!c.copied) {
    EXPECT_EQ(destination.Get(0, 0), (Pixel{0xEE, 0xEE, 0xEE, 0xEE}));
    return;
  }
  if (c.source.mPixelFormat != kPixelFormat_BGRA) {
    // A byte copy has no geometry to check, so the last byte is enough to show that it reached the
    // end.
    const auto* last = static_cast<const uint8_t*>(destination.mFrameBufferData) + destination.mFrameBufferDataSizeBytes - 1;
    EXPECT_EQ(*last, 0x5C);
    return;
  }
  // Sample the middle of each band's halves, away from the seams the filter blends.
  for (int band = 0; band < 4; ++band)
    for (const bool left : {true, false}) {
      // The middle of a band is an odd eighth of the height: 768 rows give 96, 288, 480 and 672.
      // The columns are a quarter and three quarters of the width, 256 and 768 of 1024.
      const int32_t y = (2 * band + 1) * c.destination.mPixelHeight / 8;
      const int32_t x = left ? c.destination.mPixelWidth / 4 : 3 * c.destination.mPixelWidth / 4;
      // The flip puts source band 3 at the top, hence 3 - band; left stays left, because the
      // picture is not mirrored.
      EXPECT_EQ(destination.Get(x, y), Reversed(BandColour(3 - band, left))) << "band " << band << " left " << left;
    }
}

// The last two cases are refusals: a '2vuy' source would need scaling, and a 'BGRA' source meets a
// destination with two bytes per pixel. Case names become part of the test names, so they may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, UVideoFrameBufferCopy_Surface,
    testing::Values(
        SurfaceCopyCase{"ApplicationSurfaceToStream", {640, 480, kPixelFormat_BGRA, 0}, {1024, 768, kPixelFormat_raw, 0}, true},
        SurfaceCopyCase{"SameSizeOtherCode", {64, 48, kPixelFormat_BGRA, 0}, {64, 48, kPixelFormat_raw, 0}, true},
        SurfaceCopyCase{"SameFormat", {64, 48, kPixelFormat_BGRA, 0}, {64, 48, kPixelFormat_BGRA, 0}, true},
        SurfaceCopyCase{"PaddedSourceRows", {60, 40, kPixelFormat_BGRA, 256}, {96, 64, kPixelFormat_raw, 0}, true},
        SurfaceCopyCase{"Shrinking", {256, 192, kPixelFormat_BGRA, 0}, {64, 48, kPixelFormat_raw, 0}, true},
        SurfaceCopyCase{"OtherFormatSameSize", {32, 16, kPixelFormat_2vuy, 0}, {32, 16, kPixelFormat_2vuy, 0}, true},
        SurfaceCopyCase{"OtherFormatOtherSize", {32, 16, kPixelFormat_2vuy, 0}, {64, 16, kPixelFormat_raw, 0}, false},
        SurfaceCopyCase{"DestinationOfOtherPixelSize", {32, 16, kPixelFormat_BGRA, 0}, {32, 16, kPixelFormat_2vuy, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UVideoFrameBufferCopy, ScratchGrowsOnceForASteadyStream) {
  Picture source(320, 240, kPixelFormat_BGRA), flippedSource(320, 240, kPixelFormat_BGRA);
  Picture destination(512, 384, kPixelFormat_raw);
  PaintBands(source);
  Memory scratch, flipped;
  ASSERT_TRUE(flipped.Construct(source));
  ASSERT_TRUE(BGRA_CopyOrResizeFrameSurface(destination, scratch, source, flipped));
  // The first copy has grown the scratch memory. The same address and size after three more frames
  // show that a steady stream does not allocate again.
  const void* memory = scratch.mFrameBufferData;
  const uint64_t size = scratch.mFrameBufferDataSizeBytes;
  ASSERT_NE(memory, nullptr);
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(BGRA_CopyOrResizeFrameSurface(destination, scratch, source, flipped));
  EXPECT_EQ(scratch.mFrameBufferData, memory);
  EXPECT_EQ(scratch.mFrameBufferDataSizeBytes, size);

  // The plain resample keeps the orientation and the channels.
  Picture resampled(640, 480, kPixelFormat_BGRA);
  Memory ownScratch;
  ASSERT_TRUE(XXXX_CopyOrBilinearResample_XXXX(resampled, ownScratch, source));
  // Row 60 of 480 is the middle of band 0 and column 160 of 640 is in the left half; row 420 is in
  // band 3 and column 480 on the right. Neither the rows nor the bytes are reversed here.
  EXPECT_EQ(resampled.Get(160, 60), BandColour(0, true));
  EXPECT_EQ(resampled.Get(480, 420), BandColour(3, false));
}

TEST(UVideoFrameBufferCopy, RefusesFramesThatDoNotHoldTheirRows) {
  Picture destination(64, 48, kPixelFormat_raw), flippedFrame(64, 48, kPixelFormat_BGRA);
  // 12032 bytes, where 48 rows of 256 need 12288. The view can still be made, so the copy itself
  // has to compare memory with format.
  std::vector<uint8_t> bytes(64 * 4 * 47);  // one row short
  Data shortSource;
  shortSource.ConstructData(Format(64, 48, kPixelFormat_BGRA, 0), bytes.data(), bytes.size());
  Memory scratch;
  EXPECT_FALSE(BGRA_CopyOrResizeFrameSurface(destination, scratch, shortSource, flippedFrame));

  Data zeroWidth;
  zeroWidth.ConstructData(Format(0, 48, kPixelFormat_BGRA, 256), bytes.data(), bytes.size());
  EXPECT_FALSE(BGRA_CopyOrResizeFrameSurface(destination, scratch, zeroWidth, flippedFrame));
  EXPECT_FALSE(BGRA_FrameHasCorrectFormatForCopyingOrResizing(zeroWidth, destination));
}

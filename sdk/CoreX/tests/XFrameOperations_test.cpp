// Frame operations on small frames of every pixel type, against expected bytes.
#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <CoreX/XFrameBufferMemory.h>
#include <CoreX/XFrameOperations.h>

#include <string>
#include <vector>

namespace {

using Grid = std::vector<std::vector<int>>;  // one value per pixel, in all four of its bytes

const UInt32 kPixelTypes[] = {kXFramePixelType_RYUV, kXFramePixelType_VYUV, kXFramePixelType_8RGB};

// A frame over its own bytes, with `padding` bytes after each row that must stay untouched.
struct Frame {
  std::vector<UInt8> bytes;
  XFrameBuffer buffer;

  // The grid must be rectangular, since the width comes from its first row alone. Each value is
  // written to all four bytes of its pixel, so one small grid serves every pixel type. With a
  // width of 3 and a padding of 4, a row is 3 * 4 + 4 = 16 bytes, and its last 4 keep the 0xEE
  // filler that PaddingUntouched looks for.
  Frame(UInt32 pixelType, const Grid& grid, UInt32 padding = 0) {
    buffer.Height = UInt32(grid.size());
    buffer.Width = UInt32(grid.empty() ? 0 : grid[0].size());
    buffer.PixelType = pixelType;
    buffer.BytesPerPixel = 4;
    buffer.RowBytes = buffer.Width * 4 + padding;
    bytes.assign(size_t(buffer.RowBytes) * buffer.Height, 0xEE);
    for (size_t r = 0; r < grid.size(); ++r)
      for (size_t c = 0; c < grid[r].size(); ++c)
        for (int b = 0; b < 4; ++b) bytes[r * buffer.RowBytes + c * 4 + size_t(b)] = UInt8(grid[r][c]);
    // Set only after the vector has its final size, because resizing it later would leave this
    // pointer dangling. A copied Frame would still point at the bytes of the one it was copied
    // from.
    buffer.Pixels = bytes.data();
  }
  std::vector<UInt8> Pixel(size_t row, size_t column) const {
    const UInt8* p = bytes.data() + row * buffer.RowBytes + column * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  // The frame as values, or -1 where a pixel's four bytes differ.
  Grid Values() const {
    Grid grid(buffer.Height, std::vector<int>(buffer.Width));
    for (size_t r = 0; r < buffer.Height; ++r)
      for (size_t c = 0; c < buffer.Width; ++c) {
        const auto p = Pixel(r, c);
        // No byte can equal -1, so a pixel with unequal bytes never passes for an expected value.
        // A black of 255, 0, 128, 128 reads as -1 here, so tests that expect it compare Pixel()
        // instead.
        grid[r][c] = (p[0] == p[1] && p[1] == p[2] && p[2] == p[3]) ? p[0] : -1;
      }
    return grid;
  }
  bool PaddingUntouched() const {
    for (size_t r = 0; r < buffer.Height; ++r)
      for (size_t i = buffer.Width * 4; i < buffer.RowBytes; ++i)
        if (bytes[r * buffer.RowBytes + i] != 0xEE) return false;
    return true;
  }
};

// Turns a four-character code into text for failure messages, highest byte first: 0x61626364
// becomes "abcd".
std::string Name(UInt32 type) { return std::string{char(type >> 24), char(type >> 16), char(type >> 8), char(type)}; }

// The table fixes how Fields and size decide together. With 1 field 1920x1080 is not interlaced
// and with 2 fields 352x288 is, whatever they give with 0. With 0 the size decides: 720x576 counts
// as interlaced, 352x288 does not, and 640x481, which has no standard code, does not either.
TEST(XFrameBuffer, StandardSizesAndTheInterlaceRule) {
  const struct {
    UInt32 width, height, fields, code;
    bool interlaced;
  } cases[] = {
      {720, 576, 0, 9, true},   {640, 481, 0, 0, false}, {1920, 1080, 0, 15, true}, {1280, 720, 0, 14, true},
      {352, 288, 0, 2, false},  {352, 288, 2, 2, true},  {1920, 1080, 1, 15, false}, {640, 486, 0, 3, true},
      {352, 240, 0, 1, false},  {1920, 1152, 0, 16, true},
  };
  for (const auto& c : cases) {
    XFrameBuffer frame;
    frame.Width = c.width;
    frame.Height = c.height;
    frame.Fields = c.fields;
    EXPECT_EQ(frame.GetStandardFormatCode(), c.code) << c.width << "x" << c.height;
    EXPECT_EQ(frame.IsInterlaced(), c.interlaced) << c.width << "x" << c.height << " fields " << c.fields;
  }
}

TEST(XFrameBuffer, CropAndFieldViewsBorrowTheSourcesPixels) {
  UInt8 pixels[1];
  XFrameBuffer frame;
  frame.Width = 640;
  frame.Height = 480;
  frame.RowBytes = 2560;
  frame.BytesPerPixel = 4;
  frame.PixelType = kXFramePixelType_VYUV;
  frame.Pixels = pixels;
  XFrameBuffer even, odd, crop;
  // Each field view takes every second row by doubling the stride: 2 * 2560 = 5120 bytes. The odd
  // view starts one source row further on, so its 240 rows are the frame's rows 1, 3, 5 and so on.
  frame.SplitFields(even, odd);
  EXPECT_EQ(odd.Height, 240u);
  EXPECT_EQ(odd.RowBytes, 5120u);
  EXPECT_EQ(odd.Pixels, pixels + 2560);
  EXPECT_EQ(odd.Fields, 1u);
  EXPECT_EQ(even.Pixels, pixels);
  // The four numbers are cut from the left, top, right and bottom: 640 - 10 - 30 = 600 columns and
  // 480 - 20 - 40 = 420 rows remain. The stride stays that of the source, so the first pixel lies
  // 20 whole rows and 10 pixels in.
  crop.ConstructCrop(frame, 10, 20, 30, 40);
  EXPECT_EQ(crop.Width, 600u);
  EXPECT_EQ(crop.Height, 420u);
  EXPECT_EQ(crop.Pixels, pixels + 20 * 2560 + 10 * 4);
  EXPECT_EQ(crop.PixelType, kXFramePixelType_VYUV);
}

TEST(XFrameOperations, CropOfARealFrameReadsTheRightPixels) {
  for (UInt32 type : kPixelTypes) {
    Frame frame(type, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    XFrameBuffer crop;
    crop.ConstructCrop(frame.buffer, 1, 1, 1, 0);
    // This has the crop's 2 by 2 size, but its rows are 8 bytes while the crop keeps the 16 of its
    // four-column source.
    Frame out(type, {{0, 0}, {0, 0}});
    ASSERT_TRUE(XFrame_CopyBufferMemory(crop, out.buffer) == false);  // row bytes differ: refused
    Frame sameShape(type, {{0, 0, 0, 0}, {0, 0, 0, 0}});
    XFrameBuffer target;
    // A crop of a four-column frame gives the target the same 16-byte stride as the source crop.
    // Columns 0 and 3 lie outside it and must stay 0: a copy of whole strides would bring the 8
    // into column 3 and the 9 into column 0 of the next row.
    target.ConstructCrop(sameShape.buffer, 1, 0, 1, 0);
    ASSERT_TRUE(XFrame_CopyBufferMemory(crop, target)) << Name(type);
    EXPECT_EQ(sameShape.Values(), (Grid{{0, 6, 7, 0}, {0, 10, 11, 0}})) << Name(type);
  }
}

TEST(XFrameOperations, DeinterlaceEachWayAgainstExpectedRows) {
  const Grid rows = {{0, 0}, {100, 100}, {200, 200}, {40, 40}};
  // The blend weighs the rows 1-2-1 and repeats the edge row: row 2 is (100 + 2 * 200 + 40) / 4 =
  // 135 and row 0 is (0 + 2 * 0 + 100) / 4 = 25. Keeping the even field fills row 1 with (0 + 200)
  // / 2 = 100 and repeats 200 at the end. Keeping the odd field puts its rows at 0 and 2, with
  // (100 + 40) / 2 = 70 between them. The blend wins over a keep flag, and a refused flag wins
  // over both the blend and the average.
  const struct {
    UInt32 flags;
    bool ok;
    std::vector<int> expected;
  } cases[] = {
      {kXFrameDeinterlace_VerticalBlend, true, {25, 100, 135, 80}},
      {kXFrameDeinterlace_LinePairAverage, true, {50, 50, 120, 120}},
      {kXFrameDeinterlace_KeepEvenField, true, {0, 100, 200, 200}},
      {kXFrameDeinterlace_KeepOddField, true, {100, 70, 40, 40}},
      {kXFrameDeinterlace_VerticalBlend | kXFrameDeinterlace_KeepOddField, true, {25, 100, 135, 80}},
      {kXFrameDeinterlace_Refused1 | kXFrameDeinterlace_VerticalBlend, false, {0, 100, 200, 40}},
      {kXFrameDeinterlace_Refused4 | kXFrameDeinterlace_LinePairAverage, false, {0, 100, 200, 40}},
      {0, false, {0, 100, 200, 40}},
  };
  for (UInt32 type : kPixelTypes) {
    for (const auto& c : cases) {
      // The destination starts with the source's rows, so after a refused call those same rows are
      // expected in it.
      Frame source(type, rows, 4), destination(type, rows, 4);
      EXPECT_EQ(XFrame_Deinterlace(source.buffer, destination.buffer, c.flags), c.ok) << c.flags;
      Grid expected;
      for (int v : c.expected) expected.push_back({v, v});
      EXPECT_EQ(destination.Values(), expected) << Name(type) << " flags " << c.flags;
      EXPECT_TRUE(destination.PaddingUntouched());
      // In place gives the same.
      Frame inPlace(type, rows, 4);
      // The blend needs the original of a row that it has already replaced. Reading the new 25
      // instead of the old 0 would make row 1 (25 + 200 + 200) / 4 = 106 instead of 100.
      XFrame_Deinterlace(inPlace.buffer, inPlace.buffer, c.flags);
      EXPECT_EQ(inPlace.Values(), expected) << Name(type) << " in place, flags " << c.flags;
    }
    // Three rows cannot be split into two equal fields, and an odd height is expected to be
    // refused.
    Frame odd(type, {{1}, {2}, {3}}), oddOut(type, {{0}, {0}, {0}});
    EXPECT_FALSE(XFrame_Deinterlace(odd.buffer, oddOut.buffer, kXFrameDeinterlace_VerticalBlend));
  }
}

TEST(XFrameOperations, ScaleBilinearAndNearest) {
  for (UInt32 type : kPixelTypes) {
    Frame small(type, {{0, 100}, {200, 40}});
    // Output pixel x samples the source at x * 2 / 4, that is at 0, 0.5, 1 and 1.5, and the last
    // is held at the edge pixel. The top row is therefore 0, 50, 100, 100. Row 1 lies halfway
    // between the source rows, so its second value is (50 + 120) / 2 = 85.
    Frame large(type, Grid(4, std::vector<int>(4, 0)), 8);
    ASSERT_TRUE(XFrame_ResizeBilinear(small.buffer, large.buffer));
    EXPECT_EQ(large.Values(), (Grid{{0, 50, 100, 100}, {100, 85, 70, 70}, {200, 120, 40, 40}, {200, 120, 40, 40}}))
        << Name(type);
    EXPECT_TRUE(large.PaddingUntouched());

    Frame source(type, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    // Nearest takes the source pixel at the truncated position without averaging: columns and rows
    // 0 and 2, hence 1, 3, 9 and 11.
    Frame half(type, {{0, 0}, {0, 0}});
    ASSERT_TRUE(XFrame_ResizeNearest(source.buffer, half.buffer));
    EXPECT_EQ(half.Values(), (Grid{{1, 3}, {9, 11}})) << Name(type);

    // Per field: the even rows make the even field, the odd rows the odd one.
    Frame fields(type, {{10, 10}, {90, 90}, {30, 30}, {70, 70}});
    Frame wide(type, Grid(4, std::vector<int>(4, 0)));
    ASSERT_TRUE(XFrame_Resize(fields.buffer, wide.buffer, false));
    EXPECT_EQ(wide.Values(), (Grid{{10, 10, 10, 10}, {90, 90, 90, 90}, {30, 30, 30, 30}, {70, 70, 70, 70}}));

    // Empty frames are refused rather than read.
    Frame empty(type, {});
    EXPECT_FALSE(XFrame_ResizeBilinear(empty.buffer, large.buffer));
    EXPECT_FALSE(XFrame_ResizeNearest(empty.buffer, large.buffer));
    EXPECT_FALSE(XFrame_ResizeNearest(large.buffer, empty.buffer));
  }
}

TEST(XFrameOperations, BlankWritesEachTypesBlackAndKeepsPadding) {
  for (UInt32 type : kPixelTypes) {
    Frame frame(type, {{9, 9, 9}, {9, 9, 9}}, 4);
    ASSERT_TRUE(XFrame_Blank(frame.buffer));
    const std::vector<UInt8> black =
        type == kXFramePixelType_8RGB ? std::vector<UInt8>{0, 0, 0, 0} : std::vector<UInt8>{255, 0, 128, 128};
    for (size_t r = 0; r < 2; ++r)
      for (size_t c = 0; c < 3; ++c) EXPECT_EQ(frame.Pixel(r, c), black) << Name(type);
    EXPECT_TRUE(frame.PaddingUntouched());
    // BlankField is expected to write zero bytes in every pixel type, unlike XFrame_Blank above:
    // the YUV black would read as -1 in Values(). Field 1 means rows 1 and 3.
    Frame field(type, {{9}, {9}, {9}, {9}});
    ASSERT_TRUE(XFrame_BlankField(field.buffer, 1));
    EXPECT_EQ(field.Values(), (Grid{{9}, {0}, {9}, {0}}));
  }
}

TEST(XFrameOperations, BlankBordersWithInsetsAtAndPastTheEdges) {
  const Grid picture(6, std::vector<int>(6, 90));
  // Lies outside the byte range and differs from the -1 of Values(), so it cannot be mistaken for
  // a picture value.
  const int B = -2;  // a blanked pixel: the type's black
  // Insets are left, top, right, bottom. Beside a blanked edge the next two pixels are scaled to
  // one and two thirds, so 90 gives 30 and 60, while an edge with inset 0 does not fade. Where two
  // edges meet the factors multiply: 90 * 1/3 * 1/3 = 10 in the corner, 90 * 1/3 * 2/3 = 20 beside
  // it and 90 * 2/3 * 2/3 = 40 inside. Insets that meet, cross or pass the far edge blank the
  // whole frame.
  const struct {
    const char* what;
    XFrameInsets insets;
    Grid expected;
  } cases[] = {
      {"one all round",
       {1, 1, 1, 1},
       {{B, B, B, B, B, B},
        {B, 10, 20, 20, 10, B},
        {B, 20, 40, 40, 20, B},
        {B, 20, 40, 40, 20, B},
        {B, 10, 20, 20, 10, B},
        {B, B, B, B, B, B}}},
      {"none", {0, 0, 0, 0}, picture},
      {"right only",
       {0, 0, 1, 0},
       Grid(6, std::vector<int>{90, 90, 90, 60, 30, B})},
      {"left three",
       {3, 0, 0, 0},
       Grid(6, std::vector<int>{B, B, B, 30, 60, 90})},
      {"top past the bottom", {0, 10, 0, 0}, Grid(6, std::vector<int>(6, B))},
      {"sides past each other", {4, 0, 5, 0}, Grid(6, std::vector<int>(6, B))},
      {"top and bottom meet",
       {0, 3, 0, 3},
       Grid(6, std::vector<int>(6, B))},
      {"at the edges exactly", {6, 6, 6, 6}, Grid(6, std::vector<int>(6, B))},
  };
  for (UInt32 type : kPixelTypes) {
    const std::vector<UInt8> black =
        type == kXFramePixelType_8RGB ? std::vector<UInt8>{0, 0, 0, 0} : std::vector<UInt8>{255, 0, 128, 128};
    for (const auto& c : cases) {
      Frame frame(type, picture, 8);
      ASSERT_TRUE(XFrame_BlankBorders(frame.buffer, c.insets)) << c.what;
      for (size_t r = 0; r < 6; ++r)
        for (size_t col = 0; col < 6; ++col) {
          const int want = c.expected[r][col];
          const auto got = frame.Pixel(r, col);
          if (want == B)
            EXPECT_EQ(got, black) << Name(type) << " " << c.what << " at " << r << "," << col;
          else
            EXPECT_EQ(got, std::vector<UInt8>(4, UInt8(want))) << Name(type) << " " << c.what << " at " << r << "," << col;
        }
      EXPECT_TRUE(frame.PaddingUntouched()) << c.what;
    }
  }
}

TEST(XFrameBufferMemory, OwnedMemoryIsUnpaddedAndZeroSizesAreReported) {
  // Five pixels of 4 bytes give the stride of 20 expected below, with nothing added for alignment.
  XFrameBufferMemory memory(5, 3);
  ASSERT_NE(memory.GetPixels(), nullptr);
  EXPECT_EQ(memory.GetStride(), 20u);
  Testing::ReportCapture observed;
  // A zero dimension gives up the earlier pixels as well as failing, so a caller must not go on
  // using the old pointer. The object stays usable, as the 2 by 2 request after it shows.
  EXPECT_FALSE(memory.SetFrameDimensions(0, 3));
  EXPECT_EQ(memory.GetPixels(), nullptr);
  EXPECT_EQ(observed.Conditions(), std::vector<std::string>{"frame_malloc_size!=0"});
  EXPECT_TRUE(memory.SetFrameDimensions(2, 2));

  // Only the heights differ, and neither buffer has been given pixels, so the refusal has to come
  // from comparing the descriptions. The capture keeps its earlier entry, which is why the last
  // expectation lists both conditions.
  XFrameBuffer a, b;
  a.Width = b.Width = 2;
  a.Height = 2;
  b.Height = 3;
  EXPECT_FALSE(XFrame_CopyBufferMemory(a, b));
  EXPECT_EQ(observed.Conditions(), (std::vector<std::string>{"frame_malloc_size!=0", "Source==Destination"}));
}

}  // namespace

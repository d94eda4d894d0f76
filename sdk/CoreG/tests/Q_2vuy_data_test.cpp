// The '2vuy' frame record and its operations: memory, plain copies, the converters' listed values, the
// transitions and the camera adjustments; frames that do not fit are refused without a stray byte.
#include <CoreG/Q_2vuy_data.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

using Pair = std::array<UInt8, 4>;
constexpr UInt32 k2vuy = Q_2vuy_format::kPixelFormat_2vuy;
constexpr UInt32 kYuvs = Q_2vuy_format::kPixelFormat_yuvs;

// A frame over test-owned memory, with guard bytes after it that no operation may touch.
struct Frame {
  static constexpr size_t kGuard = 64;
  // The data record points into this vector. Moving a Frame keeps the vector's buffer, so the
  // pointer stays good; copying makes a new buffer that the copy's record does not point at.
  // Compare copies through memory, not through At or Byte.
  std::vector<UInt8> memory;
  Q_2vuy_data data;

  // A rowBytes of 0 means unpadded rows. All memory starts as 0xEE, so an untouched byte can be
  // told from a written one, and the recorded size leaves out the guard.
  Frame(int width, int height, size_t rowBytes = 0, UInt32 format = k2vuy) {
    if (!rowBytes) rowBytes = 2 * size_t(width);
    memory.assign(rowBytes * size_t(height) + kGuard, 0xEE);
    Q_2vuy_format f;
    f._Width = SInt16(width);
    f._Height = SInt16(height);
    f._RowBytes = rowBytes;
    f._PixelFormat = format;
    data.SetFormat(f);
    data._PixelData = memory.data();
    data._PixelDataSize = rowBytes * size_t(height);
  }
  // Every pair of every row from a function of (row, pair).
  Frame& Fill(const std::function<Pair(int, int)>& pair) {
    // Only the pixel bytes are written. Row padding keeps its 0xEE, which the copy tests rely on.
    for (int r = 0; r < data._Height; ++r)
      for (int p = 0; p < data._Width / 2; ++p) std::memcpy(data.Row(r) + 4 * p, pair(r, p).data(), 4);
    return *this;
  }
  Frame& Fill(Pair pair) {
    return Fill([pair](int, int) { return pair; });
  }
  Pair At(int row, int pair) const {
    Pair p;
    std::memcpy(p.data(), data.Row(row) + 4 * pair, 4);
    return p;
  }
  // x counts bytes, not pixels: in a row of 6 pixels, byte 12 is the first byte of padding.
  UInt8 Byte(int row, int x) const { return data.Row(row)[x]; }
  // Looks at the last 64 bytes only. A stray write into row padding has to be checked separately.
  bool GuardIntact() const {
    for (size_t i = memory.size() - kGuard; i < memory.size(); ++i)
      if (memory[i] != 0xEE) return false;
    return true;
  }
};

// Fills the frame's recorded size and so leaves the guard at 0xEE. Each caller passes a seed of
// its own, so that two frames do not hold the same bytes.
Frame RandomFrame(int width, int height, unsigned seed) {
  Frame f(width, height);
  std::mt19937 random(seed);
  for (size_t i = 0; i < f.data._PixelDataSize; ++i) f.data._PixelData[i] = UInt8(random());
  return f;
}

// Compares all the memory, padding and guard included, so it fails on a stray byte anywhere in the
// buffer.
bool SamePixels(const Frame& x, const Frame& y) { return x.memory == y.memory; }

}  // namespace

// ---------------------------------------------------------------- record and memory

TEST(Q_2vuy_dataRecord, AllocatesABlackFrameAndFreesBackToTheEmptyRecord) {
  Q_2vuy_data frame;
  Q_2vuy_format format;
  format._Width = 640;
  format._Height = 480;
  format._RowBytes = 1280;
  ASSERT_TRUE(frame.AllocateBuffer(format));
  EXPECT_EQ(frame._PixelDataSize, 614400u);
  // One flag gathers the result of the whole loop, so a wrong fill gives a single failure and not
  // one for each of 153600 pairs.
  bool allBlack = true;
  for (size_t i = 0; i < frame._PixelDataSize; i += 4)
    allBlack &= frame._PixelData[i] == 128 && frame._PixelData[i + 1] == 0 && frame._PixelData[i + 2] == 128 &&
                frame._PixelData[i + 3] == 0;
  EXPECT_TRUE(allBlack);
  UInt8* const memory = frame._PixelData;
  // Refusing keeps the first buffer reachable; a second allocation over it would lose the pointer
  // needed to free it.
  EXPECT_FALSE(frame.AllocateBuffer(format)) << "a complete record must be freed first";
  EXPECT_EQ(frame._PixelData, memory);

  ASSERT_TRUE(frame.FreeBuffer());
  // A freshly built record is the reference, so the test follows the defaults if they change.
  const Q_2vuy_data empty;
  EXPECT_EQ(frame._Width, empty._Width);
  EXPECT_EQ(frame._Height, empty._Height);
  EXPECT_EQ(frame._RowBytes, empty._RowBytes);
  EXPECT_EQ(frame._PixelFormat, k2vuy);
  EXPECT_EQ(frame._PixelData, nullptr);
  EXPECT_EQ(frame._PixelDataSize, 0u);
  // A second call finds no buffer and reports false instead of freeing again.
  EXPECT_FALSE(frame.FreeBuffer());
}

TEST(Q_2vuy_dataRecord, RefusesFormatsWhoseRowsDoNotFit) {
  // In order: rows shorter than the 1280 bytes that 640 pixels need, a negative height, a negative
  // width, no rows, and no row bytes. The sizes are signed, so a negative one has to be caught
  // before it is multiplied into a byte count.
  struct Case {
    int width, height;
    size_t rowBytes;
  } cases[] = {{640, 480, 1000}, {640, -2, 1280}, {-4, 10, 16}, {640, 0, 1280}, {4, 4, 0}};
  for (const Case& c : cases) {
    Q_2vuy_format format;
    format._Width = SInt16(c.width);
    format._Height = SInt16(c.height);
    format._RowBytes = c.rowBytes;
    Q_2vuy_data frame;
    EXPECT_FALSE(frame.AllocateBuffer(format)) << c.width << " x " << c.height << ", " << c.rowBytes;
    EXPECT_EQ(frame._PixelData, nullptr);
  }
}

TEST(Q_2vuy_dataRecord, HoldsItsRowsOnlyWhenTheMemoryCoversTheLastRow) {
  // A row holds 16 bytes of pixels and 4 of padding, 80 bytes in all for the 4 rows.
  Frame f(8, 4, 20);  // padded rows
  EXPECT_TRUE(f.data.HoldsItsRows());
  f.data._PixelDataSize = 3 * 20 + 16;  // the last row needs only its 16 bytes
  EXPECT_TRUE(f.data.HoldsItsRows());
  // Row 3 starts at byte 60 and ends at 76, so 75 bytes cut off its last byte.
  f.data._PixelDataSize = 3 * 20 + 15;
  EXPECT_FALSE(f.data.HoldsItsRows());
  f.data._PixelDataSize = 80;
  // The memory would cover 3 x 14 + 16 = 58 bytes, so the refusal comes from the row bytes alone:
  // 14 is less than the 16 that 8 pixels need, and rows would overlap.
  f.data._RowBytes = 14;  // shorter than a row of pixels
  EXPECT_FALSE(f.data.HoldsItsRows());
}

// ---------------------------------------------------------------- plain copies

TEST(Q_2vuy_dataCopy, ReordersYuvsAndCopies2vuyByteForByte) {
  Frame yuvs(4, 2, 0, kYuvs), out(4, 2);
  // 'yuvs' stores Y0 Cb Y1 Cr and '2vuy' stores Cb Y0 Cr Y1, so the copy swaps the two bytes of
  // each half pair.
  yuvs.Fill({0x10, 0x80, 0x20, 0x90});
  out.data.CopyPixelsFrom(yuvs.data);
  EXPECT_EQ(out.At(1, 1), (Pair{0x80, 0x10, 0x90, 0x20}));

  // Between padded '2vuy' frames of different row bytes: pixels equal, padding left alone.
  Frame source = RandomFrame(6, 5, 1);
  // The source rows are 12 bytes apart and these are 16 apart. A single block copy would shift
  // each row 4 bytes further than the one before, so every row needs its own start.
  Frame padded(6, 5, 16);
  padded.data.CopyPixelsFrom(source.data);
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(std::memcmp(padded.data.Row(r), source.data.Row(r), 12), 0) << "row " << r;
    if (r < 4) {
      EXPECT_EQ(padded.Byte(r, 12), 0xEE);
    }
  }
  EXPECT_TRUE(padded.GuardIntact());
}

TEST(Q_2vuy_dataCopy, RefusesSourcesOfAnotherSizeOrWithTooLittleMemory) {
  Frame out(8, 4);
  // A snapshot of the memory. Each refused source below is followed by a comparison with it.
  const Frame before = out;
  Frame wider = RandomFrame(10, 4, 2), shorter = RandomFrame(8, 3, 3), shortMemory = RandomFrame(8, 4, 4);
  // One byte less than 4 rows of 16, so the end of the last row would be read from outside the
  // recorded memory.
  shortMemory.data._PixelDataSize -= 1;
  Frame invalid = RandomFrame(8, 4, 5);
  // The size and the memory are right here; only the pixel format is neither '2vuy' nor 'yuvs'.
  invalid.data._PixelFormat = 0x41524742;  // 'ARGB'
  for (const Frame* source : {&wider, &shorter, &shortMemory, &invalid}) {
    out.data.CopyPixelsFrom(source->data);
    EXPECT_TRUE(SamePixels(out, before));
  }
}

// ---------------------------------------------------------------- converters: the listed values

TEST(Q_2vuy_dataConvert, YCbCrToARGBGivesTheListedColours) {
  struct Case {
    UInt8 y, cb, cr;
    std::array<UInt8, 4> argb;
  } cases[] = {{235, 128, 128, {255, 255, 255, 255}},
               {16, 128, 128, {255, 0, 0, 0}},
               {63, 102, 240, {255, 255, 1, 0}},
               {0, 128, 255, {255, 209, 0, 0}}};  // the luma difference is signed
  for (const Case& c : cases) {
    // Both pixels get the same luma and share the chroma, so both halves of the converted pair
    // must be the same colour.
    const UInt8 pair[4] = {c.cb, c.y, c.cr, c.y};
    UInt8 argb[8];
    Q_2vuy_data::ConvertScanline_2vuy_to_ARGB(pair, argb, 2);
    EXPECT_EQ(std::memcmp(argb, c.argb.data(), 4), 0) << int(c.y) << "," << int(c.cb) << "," << int(c.cr);
    EXPECT_EQ(std::memcmp(argb + 4, c.argb.data(), 4), 0);
  }
}

TEST(Q_2vuy_dataConvert, ARGBTo2vuyGivesTheListedPairs) {
  // White gives 16 + 255 x 219 / 256 = 234 after truncation, one less than the 235 that converts
  // back to full white. The three grey-free cases reach the chroma limits 16 to 240 only at the
  // top end.
  struct Case {
    UInt8 r, g, b;
    Pair yuv;  // Cb Y0 Cr Y1
  } cases[] = {{255, 255, 255, {128, 234, 128, 234}},  // luma scales by 219/256
               {0, 0, 0, {128, 16, 128, 16}},
               {255, 0, 0, {102, 62, 240, 62}},
               {0, 255, 0, {42, 172, 27, 172}},
               {0, 0, 255, {240, 32, 118, 32}}};
  for (const Case& c : cases) {
    const UInt8 argb[8] = {255, c.r, c.g, c.b, 255, c.r, c.g, c.b};
    Pair out{};
    // The opacity is 0 and the colour is still converted in full: without the alpha flag the
    // opacity plays no part.
    Q_2vuy_data::ConvertScanline_ARGB_to_2vuy<false>(argb, out.data(), 2, 0.0f);
    EXPECT_EQ(out, c.yuv) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(Q_2vuy_dataConvert, AlphaBlendsIntoTheRowAndOpacityIsClamped) {
  const Pair old = {90, 40, 170, 200};
  const UInt8 red[8] = {255, 255, 0, 0, 255, 255, 0, 0};
  const UInt8 clear[8] = {0, 255, 0, 0, 0, 255, 0, 0};
  // The two pixels differ in alpha and colour, so the clamping cases compare a real blend and not
  // one of the two extremes.
  const UInt8 half[8] = {128, 255, 0, 0, 64, 10, 20, 30};
  // The conversion blends into the row it is given, so each call starts from a new copy of the old
  // pair; otherwise one case would feed the next.
  auto convert = [&](const UInt8* argb, float opacity) {
    Pair out = old;
    Q_2vuy_data::ConvertScanline_ARGB_to_2vuy<true>(argb, out.data(), 2, opacity);
    return out;
  };
  Pair plain{};
  Q_2vuy_data::ConvertScanline_ARGB_to_2vuy<false>(red, plain.data(), 2, 0.0f);
  EXPECT_EQ(convert(clear, 1.0f), old) << "alpha 0 leaves the row";
  EXPECT_EQ(convert(red, 1.0f), plain) << "alpha 255 is the plain conversion";
  EXPECT_EQ(convert(red, 0.0f), old);
  EXPECT_EQ(convert(half, 7.5f), convert(half, 1.0f)) << "opacity above 1 acts as 1";
  EXPECT_EQ(convert(half, -3.0f), old) << "opacity below 0 acts as 0";
  // Comparisons with NaN are false, so a clamp that only tests for below 0 and above 1 would let
  // it through. It has to count as 0 and leave the row alone.
  EXPECT_EQ(convert(half, std::numeric_limits<float>::quiet_NaN()), old);
}

// ---------------------------------------------------------------- transitions

TEST(Q_2vuy_dataTransitions, CrossFadeWeightsAndClamps) {
  // Results are truncated: t 0.5 gives 150.5 and so 150, and t 0.3 gives 70 + 60.3 = 130.3 and so
  // 130. NaN counts as 0 and shows A.
  struct Case {
    float t;
    UInt8 expected;  // of A byte 100 and B byte 201
  } cases[] = {{-1.0f, 100}, {0.0f, 100}, {0.5f, 150}, {1.0f, 201}, {2.0f, 201},
               {std::numeric_limits<float>::quiet_NaN(), 100}, {0.3f, 130}};
  Frame a(6, 3), b(6, 3);
  a.Fill({100, 100, 100, 100});
  b.Fill({201, 201, 201, 201});
  for (const Case& c : cases) {
    Frame out(6, 3);
    out.data.CopyPixelsFrom(a.data, b.data, c.t);
    EXPECT_EQ(out.At(2, 2), (Pair{c.expected, c.expected, c.expected, c.expected})) << "t " << c.t;
  }
}

TEST(Q_2vuy_dataTransitions, CrossFadeOfPaddedFramesEqualsUnpadded) {
  const Frame a = RandomFrame(22, 5, 7), b = RandomFrame(22, 5, 8);
  // 22 pixels take 44 bytes. The three padded frames have rows of 48, 52 and 60 bytes, so each row
  // pointer must move by its own frame's row bytes; one shared stride would mix up the rows after
  // the first.
  Frame paddedA(22, 5, 48), paddedB(22, 5, 52), flat(22, 5), padded(22, 5, 60);
  paddedA.data.CopyPixelsFrom(a.data);
  paddedB.data.CopyPixelsFrom(b.data);
  flat.data.CopyPixelsFrom(a.data, b.data, 0.37f);
  padded.data.CopyPixelsFrom(paddedA.data, paddedB.data, 0.37f);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(std::memcmp(flat.data.Row(r), padded.data.Row(r), 44), 0);
  EXPECT_TRUE(padded.GuardIntact());
}

TEST(Q_2vuy_dataTransitions, LeftToRightWipeTakesABandOfColumnsFromB) {
  // The band edge is not simply t x width rounded to a pair: 0.997 x 640 is 638.08 but the band is
  // the full 640, and 0.001 x 640 is 0.64 but the band is empty. Values of t outside 0 to 1 are
  // clamped.
  struct Case {
    float t;
    int band;  // columns 0..band-1 from B
  } cases[] = {{0.5f, 320}, {0.997f, 640}, {0.001f, 0}, {0.25f, 160}, {-4.0f, 0}, {9.0f, 640}};
  Frame a(640, 4), b(640, 4);
  a.Fill({1, 2, 3, 4});
  b.Fill({5, 6, 7, 8});
  for (const Case& c : cases) {
    Frame out(640, 4);
    out.data.WipeLeftToRightPixelsFrom(a.data, b.data, c.t);
    // p counts pairs, hence band / 2, and p % 4 spreads the checks over the four rows.
    for (int p = 0; p < 320; ++p)
      ASSERT_EQ(out.At(p % 4, p), p < c.band / 2 ? b.At(0, 0) : a.At(0, 0)) << "t " << c.t << " pixel " << 2 * p;
  }
}

TEST(Q_2vuy_dataTransitions, TwoUpBandReducesBothFramesSideBySide) {
  // 8 x 4 frames; band rows take source rows 2i, 2i + 1; output pair j averages source pairs 2j, 2j + 1.
  Frame a(8, 4), b(8, 4);
  // The bytes vary with row and pair in a different way for each position, so a wrong source row,
  // pair or byte changes the expected average.
  a.Fill([](int r, int p) { return Pair{UInt8(10 * r + p), UInt8(100 + r), UInt8(50 + p), UInt8(7 * p + r)}; });
  b.Fill([](int r, int p) { return Pair{UInt8(200 - r), UInt8(3 * p), UInt8(9 * r + 1), UInt8(255 - p)}; });
  Frame out(8, 4);
  out.data.WipeTwoUpPixelsFromCore(1, a.data, b.data);
  // The rows are averaged first, then the pairs, truncating each time. The order matters: columns
  // 1, 2 and 1, 0 give 1 and 0 and then 0, while their sum 4 divided by 4 would be 1. Each byte is
  // averaged with the same byte of the next pair, so Y0 goes with Y0.
  auto reduced = [](const Frame& f, int i, int j) {
    Pair p;
    for (int k = 0; k < 4; ++k) {
      const int first = (f.At(2 * i, 2 * j)[k] + f.At(2 * i + 1, 2 * j)[k]) >> 1;
      const int second = (f.At(2 * i, 2 * j + 1)[k] + f.At(2 * i + 1, 2 * j + 1)[k]) >> 1;
      p[k] = UInt8((first + second) >> 1);
    }
    return p;
  };
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      // For byte 0 of the first pair of a: (0 + 10) >> 1 = 5 and (1 + 11) >> 1 = 6, then (5 + 6)
      // >> 1 = 5. The band starts at row 1, so band row i is output row 1 + i.
      EXPECT_EQ(out.At(1 + i, j), reduced(a, i, j)) << "left, band row " << i << " pair " << j;
      EXPECT_EQ(out.At(1 + i, 2 + j), reduced(b, i, j)) << "right, band row " << i << " pair " << j;
    }
  EXPECT_EQ(out.At(0, 0), (Pair{0xEE, 0xEE, 0xEE, 0xEE})) << "rows outside the band are the background's";
  EXPECT_EQ(out.At(3, 0), (Pair{0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(Q_2vuy_dataTransitions, TwoUpBandStaysInsideTheFrame) {
  // The band is 240 rows high in a frame of 480, so its top is held between 0 and 240: 1000
  // becomes 240 and -50 becomes 0.
  struct Case {
    int top, firstRow;
  } cases[] = {{120, 120}, {0, 0}, {240, 240}, {1000, 240}, {-50, 0}};
  Frame a(640, 480), b(640, 480);  // no byte of the band can look like the untouched 0xEE
  a.Fill({1, 2, 3, 4});
  b.Fill({5, 6, 7, 8});
  for (const Case& c : cases) {
    Frame out(640, 480);
    out.data.WipeTwoUpPixelsFromCore(c.top, a.data, b.data);
    // Finds the first written row by its first byte, which the fills of 1 and 5 keep apart from
    // 0xEE.
    int first = 0;
    while (first < 480 && out.Byte(first, 0) == 0xEE) ++first;
    EXPECT_EQ(first, c.firstRow) << "top " << c.top;
    EXPECT_NE(out.Byte(c.firstRow + 239, 0), 0xEE);
    // A band that starts at row 240 ends with the frame, so there is no row below it to look at;
    // the guard check covers that end.
    if (c.firstRow + 240 < 480) {
      EXPECT_EQ(out.Byte(c.firstRow + 240, 0), 0xEE);
    }
    EXPECT_TRUE(out.GuardIntact());
  }
}

TEST(Q_2vuy_dataTransitions, PictureInPictureInsetRectangle) {
  // At 640 x 480 the top is 120 x position and the left edge 320 - 160 x position, with the
  // position held between 0 and 2. Position 0.5 gives row 60 and column 240: the inset moves from
  // the top right to the bottom left.
  struct Case {
    int width, height;
    float position;
    int top, left;  // inset rows top..top + H/2 - 1, columns left..left + W/2 - 1
  } cases[] = {{640, 480, 0.0f, 0, 320},    {640, 480, 0.5f, 60, 240}, {640, 480, 1.0f, 120, 160},
               {640, 480, 2.0f, 240, 0},    {640, 480, 5.0f, 240, 0},  {640, 480, -1.0f, 0, 320},
               {640, 240, 2.0f, 120, 0}};  // a flat frame: the inset stops at the bottom
  for (const Case& c : cases) {
    Frame a(c.width, c.height), b(c.width, c.height), out(c.width, c.height);
    a.Fill({10, 20, 30, 40});
    b.Fill({110, 120, 130, 120});  // equal lumas: the reduced inset shows the same pair
    // At opacity 1 the inset shows B alone, so it can be found in the output by comparing with the
    // two uniform frames.
    out.data.WipePIPPixelsFrom(a.data, b.data, 1.0f, c.position);
    std::vector<int> insetRows, insetColumns;
    // A row that differs from A in any byte belongs to the inset. Count, first and last row
    // together show that the rows form one block.
    for (int r = 0; r < c.height; ++r)
      if (std::memcmp(out.data.Row(r), a.data.Row(r), 2 * size_t(c.width)) != 0) insetRows.push_back(r);
    ASSERT_EQ(insetRows.size(), size_t(c.height / 2)) << "position " << c.position;
    EXPECT_EQ(insetRows.front(), c.top) << "position " << c.position;
    EXPECT_EQ(insetRows.back(), c.top + c.height / 2 - 1) << "position " << c.position;
    for (int p = 0; p < c.width / 2; ++p)
      if (out.At(c.top, p) == b.At(0, 0)) insetColumns.push_back(2 * p);
    // The inset is W / 2 pixels wide, which is W / 4 pairs.
    ASSERT_EQ(insetColumns.size(), size_t(c.width / 4)) << "position " << c.position;
    EXPECT_EQ(insetColumns.front(), c.left) << "position " << c.position;
    // Each entry is the first column of its pair, so the last one is two columns before the
    // inset's right edge.
    EXPECT_EQ(insetColumns.back(), c.left + c.width / 2 - 2) << "position " << c.position;
    EXPECT_TRUE(out.GuardIntact());
  }
}

TEST(Q_2vuy_dataTransitions, PictureInPictureReducesBAndBlendsItOverA) {
  // Inset pair k of inset row r: from B's row 2r + 1, pixels 4k..4k + 3: Cb and Cr over the two pairs,
  // Y0 over pixels 4k and 4k + 1, Y1 over 4k + 2 and 4k + 3; then trunc(v x a + A x (1 - a)).
  const Frame a = RandomFrame(16, 8, 11), b = RandomFrame(16, 8, 12);
  for (float opacity : {0.0f, 0.4f, 1.0f}) {
    Frame out(16, 8);
    out.data.WipePIPPixelsFrom(a.data, b.data, opacity, 0.0f);  // inset rows 0..3, pixels 8..15
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) {
        // Only the odd rows of B are read: inset row r takes row 2r + 1. The inset starts at pixel
        // 8, so the A pair beneath inset pair k is 4 + k.
        const Pair p0 = b.At(2 * r + 1, 2 * k), p1 = b.At(2 * r + 1, 2 * k + 1), under = a.At(r, 4 + k);
        // Luma is averaged inside one pair, Y0 with Y1, while chroma is averaged across the two
        // pairs. The two-up reduction differs: it averages byte k of one pair with byte k of the
        // next.
        const int v[4] = {(p0[0] + p1[0]) >> 1, (p0[1] + p0[3]) >> 1, (p0[2] + p1[2]) >> 1, (p1[1] + p1[3]) >> 1};
        for (int i = 0; i < 4; ++i)
          ASSERT_EQ(out.At(r, 4 + k)[i], UInt8(std::trunc(float(v[i]) * opacity + float(under[i]) * (1.0f - opacity))))
              << "opacity " << opacity << " row " << r << " pair " << k << " byte " << i;
      }
    // At opacity 0 the blend is v x 0 + A x 1, so the inset area must hold A's exact bytes too.
    // The comparison covers 16 x 2 x 8 = 256 bytes, the whole frame.
    if (opacity == 0.0f) {
      EXPECT_TRUE(std::memcmp(out.memory.data(), a.memory.data(), 16 * 2 * 8) == 0);
    }
  }
}

TEST(Q_2vuy_dataTransitions, MaskWipeWeightsFollowTheMaskAndTheFader) {
  // A bytes 0, B bytes 200: each output byte is trunc(200 x weight of B).
  struct Case {
    // g0 and g1 are the expected weights of B for the first and second pixel; each pixel has its
    // own mask byte.
    float t;
    UInt8 mask0, mask1;
    float g0, g1;
  } cases[] = {{0.25f, 0, 255, 0.125f, 0.625f},
               {0.5f, 128, 255, 1.0f, 1.0f},  // at t = 0.5 a mask byte from 128 up shows B fully
               {0.5f, 0, 200, 0.5f, 1.0f},    // and black shows B at half weight
               {1.0f, 0, 0, 1.0f, 1.0f},
               {0.0f, 255, 255, 0.0f, 0.0f}};
  const Pair a = {0, 0, 0, 0}, b = {200, 200, 200, 200};
  for (const Case& c : cases) {
    const UInt8 mask[2] = {c.mask0, c.mask1};
    Pair out{};
    Q_2vuy_data::BlendScanline_2vuy<true>(out.data(), a.data(), b.data(), 2, c.t, mask);
    // The two pixels share one Cb and one Cr, so chroma uses the mean of their weights. In the
    // first case (0.125 + 0.625) / 2 = 0.375 gives 75, between the lumas 25 and 125.
    const float gc = (c.g0 + c.g1) * 0.5f;
    EXPECT_EQ(out[1], UInt8(200 * c.g0)) << "t " << c.t;
    EXPECT_EQ(out[3], UInt8(200 * c.g1)) << "t " << c.t;
    EXPECT_EQ(out[0], UInt8(200 * gc)) << "t " << c.t;
  }
}

TEST(Q_2vuy_dataTransitions, EveryTransitionRefusesMismatchedFrames) {
  const Frame a = RandomFrame(64, 8, 13), b = RandomFrame(64, 8, 14), small = RandomFrame(62, 8, 15);
  Frame shortMemory = RandomFrame(64, 8, 16);
  // Seven of the eight rows, in a frame whose width, height and format all match: only the memory
  // size can give it away.
  shortMemory.data._PixelDataSize = 64 * 2 * 7;
  // The wrappers give the four transitions one signature, so the same refusals are checked on
  // each.
  const std::function<void(Q_2vuy_data&, const Q_2vuy_data&, const Q_2vuy_data&)> operations[] = {
      [](Q_2vuy_data& o, const Q_2vuy_data& x, const Q_2vuy_data& y) { o.CopyPixelsFrom(x, y, 0.5f); },
      [](Q_2vuy_data& o, const Q_2vuy_data& x, const Q_2vuy_data& y) { o.WipeLeftToRightPixelsFrom(x, y, 0.5f); },
      [](Q_2vuy_data& o, const Q_2vuy_data& x, const Q_2vuy_data& y) { o.WipeTwoUpPixelsFromCore(2, x, y); },
      [](Q_2vuy_data& o, const Q_2vuy_data& x, const Q_2vuy_data& y) { o.WipePIPPixelsFrom(x, y, 0.5f, 0.5f); }};
  for (size_t i = 0; i < std::size(operations); ++i) {
    for (const Frame* bad : {&small, const_cast<const Frame*>(&shortMemory)}) {
      Frame out(64, 8);
      const Frame before = out;
      // The bad frame is tried as B here and as A in the next call, since each source needs its
      // own check.
      operations[i](out.data, a.data, bad->data);
      operations[i](out.data, bad->data, b.data);
      EXPECT_TRUE(SamePixels(out, before)) << "operation " << i;
    }
    Frame tooSmallOut(64, 8);
    // Here the sources are good and the destination is two bytes short, so its last pair would be
    // written past the recorded size.
    tooSmallOut.data._PixelDataSize -= 2;
    const Frame before = tooSmallOut;
    operations[i](tooSmallOut.data, a.data, b.data);
    EXPECT_TRUE(SamePixels(tooSmallOut, before)) << "operation " << i << " into a short destination";
  }
}

// ---------------------------------------------------------------- camera adjustments

TEST(Q_2vuy_dataLevels, LumaGoesThroughTheTableAndChromaPasses) {
  Q_2vuy_data::LevelsTable identity, inverse;
  for (int i = 0; i < 256; ++i) inverse.mTable[i] = UInt16(255 - i);
  const Frame source = RandomFrame(10, 3, 17);
  Frame out(10, 3);
  out.data.CopyPixelsFrom(source.data, identity);
  // A default table maps each luma to itself, so the output equals the source. 60 bytes are 3 rows
  // of 20, which leaves out the guard.
  EXPECT_TRUE(std::memcmp(out.memory.data(), source.memory.data(), 60) == 0);

  out.data.CopyPixelsFrom(source.data, inverse);
  EXPECT_EQ(out.At(2, 4), (Pair{source.At(2, 4)[0], UInt8(255 - source.At(2, 4)[1]), source.At(2, 4)[2],
                                UInt8(255 - source.At(2, 4)[3])}));

  Frame yuvs(4, 1, 0, kYuvs);
  yuvs.Fill({0x10, 0x80, 0x20, 0x90});
  Frame reordered(4, 1);
  // 'yuvs' has its lumas at bytes 0 and 2, so the table must be applied to those bytes and the
  // result stored in '2vuy' order.
  reordered.data.CopyPixelsFrom(yuvs.data, identity);
  EXPECT_EQ(reordered.At(0, 0), (Pair{0x80, 0x10, 0x90, 0x20}));
}

TEST(Q_2vuy_dataLevels, EntriesAbove255ClampInsteadOfWrapping) {
  Q_2vuy_data::LevelsTable bright;
  bright.mTable[100] = 300;  // low byte 44 would turn a bright pixel dark
  Frame source(2, 1), out(2, 1);
  source.Fill({128, 100, 128, 100});
  out.data.CopyPixelsFrom(source.data, bright);
  EXPECT_EQ(out.At(0, 0), (Pair{128, 255, 128, 255}));
  Q_2vuy_data::EqualizationTable equalization;
  // Luma 100 falls in bin 100 - 15 = 85. The bin holds level 85, which selects table entry 85 + 15
  // = 100, the one set to 300. This path must clamp as well.
  equalization.mSampleBin[85] = 85;  // luma 100 -> level 85 -> entry 100
  out.data.CopyPixelsFrom(source.data, bright, equalization);
  EXPECT_EQ(out.At(0, 0), (Pair{128, 255, 128, 255}));
}

TEST(Q_2vuy_dataEqualization, UniformFrameEqualisesToTheTopAfterOneFrame) {
  Q_2vuy_data::LevelsTable levels;
  for (int i = 0; i < 256; ++i) levels.mTable[i] = UInt16(i / 2);  // tells T[255] from other entries
  Q_2vuy_data::EqualizationTable equalization;  // a new camera source's: zeroed
  EXPECT_EQ(equalization.mSampleCount, 0u);
  EXPECT_EQ(equalization.mSampleBin[200], 0u);

  Frame grey(640, 480), out(640, 480);
  grey.Fill({90, 100, 160, 100});
  // The frame is mapped with the table as it stands on entry, and only then does the table learn
  // from it. With zeroed levels each luma selects entry 0 + 15, and 15 / 2 is 7.
  out.data.CopyPixelsFrom(grey.data, levels, equalization);
  EXPECT_EQ(out.At(7, 9), (Pair{90, UInt8(15 / 2), 160, UInt8(15 / 2)})) << "mapped with the zeroed table";
  EXPECT_EQ(equalization.mSampleCount, 640u * 480u);
  // The bins hold the running share of samples scaled to 240. All lumas are 100, bin 85, so the
  // share is 0 below that bin and the full 240 from it on.
  for (int bin = 0; bin < 241; ++bin) ASSERT_EQ(equalization.mSampleBin[bin], bin < 85 ? 0u : 240u) << bin;

  // Bin 85 now holds 240, which selects entry 240 + 15 = 255, and 255 / 2 is 127.
  out.data.CopyPixelsFrom(grey.data, levels, equalization);
  EXPECT_EQ(out.At(479, 319), (Pair{90, 127, 160, 127})) << "luma 100 now comes out as T[255]";
}

TEST(Q_2vuy_dataEqualization, LevelsRiseMonotonicallyAndBinsCollectTheEnds) {
  // Half the samples at luma 0..15 (bin 0), a quarter at 255 (bin 240), a quarter at 128.
  Frame source(4, 2, 0, kYuvs), out(4, 2);
  // In 'yuvs' order, row 0 has the lumas 0, 0, 15, 0 and row 1 has 255, 128, 128, 128 only by
  // position: bytes 0 and 2 of each pair are luma, bytes 1 and 3 chroma. Row 1 thus has two
  // samples at 255 and two at 128.
  source.Fill([](int r, int p) { return r == 0 ? Pair{UInt8(p * 15), 128, 0, 128} : Pair{255, 128, 128, 128}; });
  Q_2vuy_data::EqualizationTable equalization;
  // The equalization table is still zeroed, so this frame comes out with luma 15 everywhere, while
  // the table learns the shares checked below.
  out.data.CopyPixelsFrom(source.data, Q_2vuy_data::LevelsTable(), equalization);
  EXPECT_EQ(out.At(1, 0), (Pair{128, 15, 128, 15})) << "'yuvs' written in '2vuy' order";
  EXPECT_EQ(equalization.mSampleCount, 8u);
  EXPECT_EQ(equalization.mSampleBin[0], 120u);    // 4 of 8 samples: 0.5 x 240
  EXPECT_EQ(equalization.mSampleBin[112], 120u);  // luma 128 lies in bin 113
  EXPECT_EQ(equalization.mSampleBin[113], 180u);  // 6 of 8
  EXPECT_EQ(equalization.mSampleBin[239], 180u);
  EXPECT_EQ(equalization.mSampleBin[240], 240u);
  // Lumas 0 to 15 share bin 0 and each higher luma has its own bin, which is how 256 values fit
  // into 241 bins.
  for (int luma : {0, 15, 16, 254, 255})
    EXPECT_EQ(Q_2vuy_data::WorkingHistogram::Bin(luma), luma <= 15 ? 0 : luma - 15) << luma;
}

TEST(Q_2vuy_dataEqualization, RefusedFramesLeaveTheTableAlone) {
  Q_2vuy_data::EqualizationTable equalization;
  // Distinct values in each bin and an odd sample count make even a partial update visible.
  for (int i = 0; i < 241; ++i) equalization.mSampleBin[i] = unsigned(i);
  equalization.mSampleCount = 1234;
  const Q_2vuy_data::EqualizationTable before = equalization;
  Frame out(8, 4);
  const Frame other = RandomFrame(8, 6, 18);
  // A frame without rows has no samples. The levels learnt earlier must stay, since there is
  // nothing to build new ones from.
  Frame empty(8, 0);
  out.data.CopyPixelsFrom(other.data, Q_2vuy_data::LevelsTable(), equalization);
  Frame emptyOut(8, 0);
  emptyOut.data.CopyPixelsFrom(empty.data, Q_2vuy_data::LevelsTable(), equalization);
  EXPECT_EQ(std::memcmp(&equalization, &before, sizeof before), 0);
}

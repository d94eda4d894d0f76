// The '2vuy' frame operations that meet Quartz bitmaps, grey masks, QuickDraw worlds, rectangles and
// image descriptions.
#include <Testing/ReportCapture.h>

#include <CoreG/Q_2vuy_data.h>
#include <CoreG/namespace_CoreGraphics_MaskContext.h>
#include <QuickTime/MacMemory.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Pair = std::array<UInt8, 4>;
using CoreGraphics::BitmapContext;
using CoreGraphics::MaskContext;

// An allocated frame, freed at the end of the test.
struct OwnedFrame : Q_2vuy_data {
  // A rowBytes of 0 means unpadded rows of 2 x width bytes. The fill writes width / 2 pairs of
  // four bytes per row, so in a padded frame the bytes after the pixels are not set by it.
  OwnedFrame(int width, int height, Pair fill = {128, 0, 128, 0}, size_t rowBytes = 0) {
    Q_2vuy_format format;
    format._Width = SInt16(width);
    format._Height = SInt16(height);
    format._RowBytes = rowBytes ? rowBytes : 2 * size_t(width);
    AllocateBuffer(format);
    for (int r = 0; r < height; ++r)
      for (int p = 0; p < width / 2; ++p) std::memcpy(Row(r) + 4 * p, fill.data(), 4);
  }
  ~OwnedFrame() { FreeBuffer(); }
  // Pair p holds pixels 2p and 2p + 1, so a pixel column turns into a pair index by halving it:
  // column 330 is pair 165.
  Pair At(int row, int pair) const {
    Pair p;
    std::memcpy(p.data(), Row(row) + 4 * pair, 4);
    return p;
  }
  // Covers the whole buffer, padding included. The fixed seed makes a failure repeatable.
  void Randomise(unsigned seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < _PixelDataSize; ++i) _PixelData[i] = UInt8(random());
  }
};

// A 32-bit ARGB bitmap whose memory row r holds (255, r, column, 7) in every pixel.
void FillRows(BitmapContext& bitmap) {
  // The row number sits in the red byte, so a frame row converted from the wrong bitmap row gets
  // other values. It is kept in 8 bits: rows 0 and 256 look alike.
  for (unsigned long r = 0; r < bitmap.mImageHeight; ++r)
    for (unsigned long c = 0; c < bitmap.mImageWidth; ++c) {
      const UInt8 pixel[4] = {255, UInt8(r), UInt8(c), 7};
      std::memcpy(bitmap.mImageDataBytes + r * bitmap.mImageRowBytes + 4 * c, pixel, 4);
    }
}

// The expected values come from the scanline converter itself. Tests built on this helper
// therefore check which pixels were picked, not the colour arithmetic, which has its own listed
// values elsewhere.
Pair Converted(const UInt8* argbPair) {
  Pair out{};
  Q_2vuy_data::ConvertScanline_ARGB_to_2vuy<false>(argbPair, out.data(), 2, 1.0f);
  return out;
}

}  // namespace

// ---------------------------------------------------------------- image descriptions

TEST(Q_2vuy_formatDescription, DescribesTheFrameAndReadsItBack) {
  Q_2vuy_format format;
  format._Width = 640;
  format._Height = 480;
  format._RowBytes = 1280;
  QImageDescription description;
  ASSERT_TRUE(format.GetImageDescription(description));
  // The description does not own its handle, so the DisposeHandle at the end of the test is what
  // releases it. The handle has to stay valid until the last read through the description.
  EXPECT_FALSE(description.OwnsHandle()) << "the caller disposes the handle";
  const ImageDescription& d = **description.GetHandle();
  EXPECT_EQ(d.cType, Q_2vuy_format::kPixelFormat_2vuy);
  EXPECT_EQ(d.version, 2);
  EXPECT_EQ(d.vendor, SInt32(kAppleCodecVendor));
  EXPECT_EQ(d.spatialQuality, 1024u);
  // A 16.16 fixed-point number: 0x48 is 72, so 72 dots per inch.
  EXPECT_EQ(d.hRes, 0x00480000);
  EXPECT_EQ(d.dataSize, 640 * 480 * 2);
  EXPECT_EQ(d.frameCount, 1);
  EXPECT_EQ(d.depth, 24);
  EXPECT_EQ(d.clutID, -1);
  // The structures start zeroed and each read below is an ASSERT, so a property that could not be
  // read stops the test instead of being compared as zeros.
  FieldInfoImageDescriptionExtension2 field{};
  CleanApertureImageDescriptionExtension clap{};
  PixelAspectRatioImageDescriptionExtension pasp{};
  const ImageDescriptionHandle h = description.GetHandle();
  ASSERT_EQ(ICMImageDescriptionGetProperty(h, kQTPropertyClass_ImageDescription, kICMImageDescriptionPropertyID_FieldInfo,
                                           sizeof field, &field, nullptr), noErr);
  ASSERT_EQ(ICMImageDescriptionGetProperty(h, kQTPropertyClass_ImageDescription,
                                           kICMImageDescriptionPropertyID_CleanAperture, sizeof clap, &clap, nullptr),
            noErr);
  ASSERT_EQ(ICMImageDescriptionGetProperty(h, kQTPropertyClass_ImageDescription,
                                           kICMImageDescriptionPropertyID_PixelAspectRatio, sizeof pasp, &pasp, nullptr),
            noErr);
  EXPECT_EQ(field.fields, 1);
  // The clean aperture is stored as fractions, here 640/1 by 480/1, which is the full frame.
  EXPECT_EQ(clap.cleanApertureWidthN, 640u);
  EXPECT_EQ(clap.cleanApertureHeightN, 480u);
  EXPECT_EQ(clap.cleanApertureWidthD, 1u);
  EXPECT_EQ(pasp.hSpacing, 1u);
  EXPECT_EQ(pasp.vSpacing, 1u);

  Q_2vuy_format back;
  ASSERT_TRUE(back.ConstructFromImageDescription(description));
  EXPECT_EQ(back._Width, 640);
  EXPECT_EQ(back._Height, 480);
  EXPECT_EQ(back._RowBytes, 1280u);
  EXPECT_EQ(back._PixelFormat, Q_2vuy_format::kPixelFormat_2vuy);

  // A 'rowb' extension gives the row bytes; a description of another codec gives nothing.
  ASSERT_TRUE(description.AddImageDescriptionExtension_S32(1536, kRowBytesImageDescriptionExtension) == noErr);
  // 1536 is more than the 1280 bytes that 640 pixels need, so this value can only have come from
  // the extension and not from the width.
  ASSERT_TRUE(back.ConstructFromImageDescription(description));
  EXPECT_EQ(back._RowBytes, 1536u);
  (**description.GetHandle()).cType = kJPEGCodecType;
  // The record still holds 640 and 1536 from the call before. A refused description must clear
  // them, or a caller would go on with a stale format.
  EXPECT_FALSE(back.ConstructFromImageDescription(description));
  EXPECT_EQ(back._Width, 0);
  EXPECT_EQ(back._RowBytes, 0u);
  DisposeHandle(reinterpret_cast<Handle>(description.GetHandle()));
}

TEST(Q_2vuy_formatDescription, FrameOverForeignMemoryAndAWorldOverTheFrame) {
  Q_2vuy_format format;
  format._Width = 8;
  format._Height = 4;
  format._RowBytes = 16;
  format._PixelFormat = Q_2vuy_format::kPixelFormat_yuvs;
  QImageDescription description;
  ASSERT_TRUE(format.GetImageDescription(description));
  // 64 bytes are exactly 4 rows of 16, the least that HoldsItsRows accepts for this unpadded
  // format.
  std::vector<char> memory(64, 1);
  // The frame points straight at the vector's bytes, so the vector has to outlive it.
  const Q_2vuy_data alias(description, memory.data(), memory.size());
  EXPECT_EQ(alias._PixelData, reinterpret_cast<UInt8*>(memory.data()));
  EXPECT_EQ(alias._PixelFormat, Q_2vuy_format::kPixelFormat_yuvs);
  EXPECT_TRUE(alias.HoldsItsRows());
  DisposeHandle(reinterpret_cast<Handle>(description.GetHandle()));

  OwnedFrame frame(8, 4);
  QGWorld world;
  // The world shares the frame's pixels, as the equal base address shows. It is declared after the
  // frame and so is destroyed first, before the memory under it is freed.
  ASSERT_TRUE(frame.ConstructGWorldAlias(world));
  EXPECT_EQ(GetPixBaseAddr(world.GetPixMap()), reinterpret_cast<Ptr>(frame._PixelData));
  EXPECT_EQ(world.GetPixelFormat(), Q_2vuy_format::kPixelFormat_2vuy);
  EXPECT_EQ(world.Dimensions().h, 8);
}

TEST(Q_2vuy_formatDescription, AWorldOverAFrameKeepsItsRowBytes) {
  // Rows longer than 2 x width: padded memory, and a rectangle of a wider frame.
  OwnedFrame padded(8, 4, {1, 2, 3, 4}, 40), wide(640, 20);
  // Random bytes make the rows differ, so a world with the wrong row stride fails the comparison
  // of the last row. With a stride of 16 instead of 40, row 3 would be looked for at byte 48 and
  // not at byte 120.
  padded.Randomise(5);
  wide.Randomise(6);
  Q_2vuy_data rectangle;
  // QRect takes top, left, bottom, right: this is 8 rows of 100 pixels, whose rows stay 1280 bytes
  // apart as in the wide frame.
  ASSERT_TRUE(wide.ConstructAliasOverRect(rectangle, QRect(2, 100, 10, 200)));
  for (Q_2vuy_data* frame : {static_cast<Q_2vuy_data*>(&padded), &rectangle}) {
    SCOPED_TRACE("row bytes " + std::to_string(frame->_RowBytes));
    QGWorld world;
    ASSERT_TRUE(frame->ConstructGWorldAlias(world));
    PixMapHandle pixMap = world.GetPixMap();
    EXPECT_EQ(GetPixRowBytes(pixMap), long(frame->_RowBytes));
    EXPECT_EQ(world.Dimensions().h, frame->_Width);
    EXPECT_EQ(world.Dimensions().v, frame->_Height);
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixMap));
    const int last = frame->_Height - 1;
    EXPECT_EQ(std::memcmp(base + size_t(last) * size_t(GetPixRowBytes(pixMap)), frame->Row(last), 2 * size_t(frame->_Width)), 0);
  }
  // Memory that ends before the last row gets no world that would reach past it.
  Q_2vuy_data truncated = padded;
  // The last row starts at byte 120 and needs 16 bytes, up to 136. A size of 135 is one byte
  // short.
  truncated._PixelDataSize = 3 * 40 + 15;
  QGWorld world;
  EXPECT_FALSE(truncated.ConstructGWorldAlias(world));
  EXPECT_FALSE(world.IsConstructed());
}

// ---------------------------------------------------------------- rectangles

TEST(Q_2vuy_dataRegions, AliasOverARectangleInsideTheFrame) {
  OwnedFrame frame(640, 20);
  // The offset is top x 1280 + 2 x left. In the last case, top 10 and left 100 give 12800 + 200 =
  // 13000 bytes into a frame of 25600.
  struct Case {
    QRect rect;
    bool ok;
    int width, height;
    size_t offset, size;
  } cases[] = {{QRect(0, 2, 10, 6), true, 4, 10, 4, 10 * 1280},
               {QRect(0, 3, 10, 6), false},             // an odd left edge splits a pair
               {QRect(5, 0, 25, 640), false},           // past the bottom
               {QRect(0, 600, 10, 700), false},         // past the right edge
               {QRect(-1, 0, 4, 8), false},
               {QRect(10, 8, 5, 16), false},            // upside down
               {QRect(10, 100, 20, 200), true, 100, 10, 10 * 1280 + 200, 10 * 1280 - 200}};  // up to the end
  for (const auto& c : cases) {
    Q_2vuy_data alias;
    // A leftover width shows that a refused rectangle clears the alias instead of leaving the old
    // record in place.
    alias._Width = 99;
    EXPECT_EQ(frame.ConstructAliasOverRect(alias, c.rect), c.ok) << c.rect.top << "," << c.rect.left;
    if (!c.ok) {
      EXPECT_EQ(alias._Width, 0);
      EXPECT_EQ(alias._PixelData, nullptr);
      continue;
    }
    EXPECT_EQ(alias._Width, c.width);
    EXPECT_EQ(alias._Height, c.height);
    EXPECT_EQ(alias._RowBytes, 1280u);
    EXPECT_EQ(alias._PixelData, frame._PixelData + c.offset);
    // The size is height x row bytes, but no more than what is left of the parent's memory. For
    // the last case 25600 - 13000 = 12600, not 12800, so the alias never claims bytes past the end
    // of the frame.
    EXPECT_EQ(alias._PixelDataSize, c.size);
    EXPECT_TRUE(alias.HoldsItsRows());
  }
}

TEST(Q_2vuy_dataRegions, TwoRegionsCopyEachFromItsSource) {
  OwnedFrame a(16, 4, {1, 2, 3, 4}), b(16, 4, {5, 6, 7, 8}), out(16, 4);
  // The rectangles meet at column 6, which is pair 3: pairs 0 to 2 come from b and pairs 3 to 7
  // from a. Both sources are uniform, so this checks the source of each column, not the position
  // read within it.
  EXPECT_TRUE(out.CopyPixelsFromTwoRegions(b, QRect(0, 0, 4, 6), a, QRect(0, 6, 4, 16)));
  EXPECT_EQ(out.At(2, 2), b.At(0, 0));
  EXPECT_EQ(out.At(2, 3), a.At(0, 0));
  // A left edge at column 7 would split a pair, so the call reports failure.
  EXPECT_FALSE(out.CopyPixelsFromTwoRegions(b, QRect(0, 0, 4, 6), a, QRect(0, 7, 4, 16)));
}

// ---------------------------------------------------------------- bitmaps and worlds

TEST(Q_2vuy_dataBitmaps, RowsPairBottomUpAndMissingRowsAreSkipped) {
  // Frame row i pairs with bitmap memory row i + bitmapHeight - 6, which lines up the bottom rows.
  // At height 9, frame row 0 takes bitmap row 3; at height 4, frame rows 0 and 1 would need rows
  // -2 and -1 and are skipped, and frame row 2 takes bitmap row 0.
  struct Case {
    int bitmapHeight;
    int firstFrameRow;  // the first frame row with a bitmap row
  } cases[] = {{6, 0}, {9, 0}, {4, 2}};
  for (const Case& c : cases) {
    BitmapContext bitmap;
    ASSERT_TRUE(bitmap.Construct(8, c.bitmapHeight, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr));
    FillRows(bitmap);
    OwnedFrame frame(8, 6, {1, 2, 3, 4});
    frame.CopyPixelsFrom(bitmap, false);
    for (int i = 0; i < 6; ++i) {
      const int row = i + c.bitmapHeight - 6;
      if (i < c.firstFrameRow) {
        EXPECT_EQ(frame.At(i, 1), (Pair{1, 2, 3, 4})) << "frame row " << i << " has no bitmap row";
      } else {
        // Pair 1 starts at pixel 2, which is byte 8 in the ARGB row but byte 4 in the frame row.
        EXPECT_EQ(frame.At(i, 1), Converted(bitmap.mImageDataBytes + size_t(row) * bitmap.mImageRowBytes + 8))
            << "bitmap height " << c.bitmapHeight << ", frame row " << i;
      }
    }

    // And back: frame rows into the paired bitmap rows, A = 255.
    frame.Randomise(c.bitmapHeight);
    FillRows(bitmap);
    frame.CopyPixelsTo(bitmap);
    for (int i = c.firstFrameRow; i < 6; ++i) {
      UInt8 expected[8];
      // Starts 4 bytes into the frame row, at pair 1, to match the bitmap pixels compared below
      // from byte 8 on.
      Q_2vuy_data::ConvertScanline_2vuy_to_ARGB(frame.Row(i) + 4, expected, 2);
      const int row = i + c.bitmapHeight - 6;
      EXPECT_EQ(std::memcmp(bitmap.mImageDataBytes + size_t(row) * bitmap.mImageRowBytes + 8, expected, 8), 0);
    }
  }
}

TEST(Q_2vuy_dataBitmaps, NarrowOrWronglyOrderedBitmapsAreRefused) {
  // One bitmap is two pixels narrower than the frame, one has its colour bytes first and the spare
  // byte last, and one has a single byte per pixel. Reading or writing any of them as 8 ARGB
  // pixels per row would be wrong.
  BitmapContext narrow, rgbx, grey;
  ASSERT_TRUE(narrow.Construct(6, 6, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr));
  ASSERT_TRUE(rgbx.Construct(8, 6, CoreGraphics::kBitmapType_RGBX_SkipLast, 0, nullptr));
  ASSERT_TRUE(grey.Construct(8, 6, CoreGraphics::kBitmapType_Grey8, 0, nullptr));
  OwnedFrame frame(8, 6, {1, 2, 3, 4});
  for (BitmapContext* bitmap : {&narrow, &rgbx, &grey}) {
    // The marker bytes and the frame's fill show that neither direction of the copy wrote
    // anything.
    std::memset(bitmap->mImageDataBytes, 0x5A, bitmap->mImageDataSize);
    frame.CopyPixelsFrom(*bitmap, true);
    frame.CopyPixelsTo(*bitmap);
    EXPECT_EQ(frame.At(5, 3), (Pair{1, 2, 3, 4}));
    EXPECT_EQ(bitmap->mImageDataBytes[bitmap->mImageDataSize - 1], 0x5A);
  }
  BitmapContext xrgb;
  ASSERT_TRUE(xrgb.Construct(8, 6, CoreGraphics::kBitmapType_XRGB_SkipFirst, 0, nullptr));
  // The skipped byte stands where alpha would, so the colour bytes lie as in ARGB and the format
  // is accepted.
  EXPECT_TRUE(frame.CanCopyFormat(xrgb));
}

TEST(Q_2vuy_dataBitmaps, WorldsOfTheFrameSizeConvertRowByRow) {
  // A world must match the frame's height as well: 8 x 5 is refused here, while a bitmap taller or
  // shorter than the frame is accepted with its bottom rows aligned.
  QGWorld world(8, 4, k32ARGBPixelFormat), wrongSize(8, 5, k32ARGBPixelFormat), grey(8, 4, k8IndexedGrayPixelFormat);
  PixMapHandle pixMap = world.GetPixMap();
  UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pixMap));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) {
      // Alpha is 0 for columns 0 to 3, which are pairs 0 and 1, and 255 for the rest. Red changes
      // with the row and blue with the column, so a misplaced read is seen.
      const UInt8 pixel[4] = {UInt8(c < 4 ? 0 : 255), UInt8(40 * r), 200, UInt8(10 * c)};
      std::memcpy(base + r * GetPixRowBytes(pixMap) + 4 * c, pixel, 4);
    }
  OwnedFrame frame(8, 4, {1, 2, 3, 4});
  EXPECT_TRUE(frame.CanCopyFormat(world));
  EXPECT_FALSE(frame.CanCopyFormat(wrongSize));
  EXPECT_FALSE(frame.CanCopyFormat(grey));
  frame.CopyPixelsFrom(wrongSize, false);
  EXPECT_EQ(frame.At(0, 0), (Pair{1, 2, 3, 4}));
  frame.CopyPixelsFrom(world, true);  // alpha 0 on the left half keeps the frame
  EXPECT_EQ(frame.At(3, 1), (Pair{1, 2, 3, 4}));
  // Byte 24 is pixel 6, the first pixel of pair 3, where alpha is 255 and blending equals the
  // plain conversion.
  EXPECT_EQ(frame.At(3, 3), Converted(base + 3 * GetPixRowBytes(pixMap) + 24));
  frame.CopyPixelsFrom(world, false);
  // Pair 0 has alpha 0, yet with the flag false it is converted all the same.
  EXPECT_EQ(frame.At(2, 0), Converted(base + 2 * GetPixRowBytes(pixMap)));
}

// ---------------------------------------------------------------- transitions over bitmaps and masks

TEST(Q_2vuy_dataBitmaps, TwoUpTakesTheRowsAboveAndBelowTheBandFromTheBackground) {
  // The band is half the frame high, so its top runs from 0 to 240 as position x 240: 0.5 gives
  // 120. Positions outside 0 to 1 are clamped.
  struct Case {
    float position;
    int top;
  } cases[] = {{0.5f, 120}, {0.0f, 0}, {1.0f, 240}, {3.0f, 240}, {-1.0f, 0}};
  BitmapContext background;
  ASSERT_TRUE(background.Construct(640, 480, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr));
  FillRows(background);
  // Both lumas of a pair are equal, so averaging neighbouring pixels for the half-size pictures
  // gives back the same pair and the band can be compared with the source directly.
  OwnedFrame a(640, 480, {10, 20, 30, 20}), b(640, 480, {40, 50, 60, 50});
  for (const Case& c : cases) {
    OwnedFrame out(640, 480, {0, 0, 0, 0});
    out.WipeTwoUpPixelsFrom(a, b, background, c.position);
    // These are the rows on either side of both band edges, plus the first and last row. A band at
    // the very top or bottom yields -1 or 480, which the loop skips.
    for (int i : {0, c.top - 1, c.top, c.top + 239, c.top + 240, 479}) {
      if (i < 0 || i >= 480) continue;
      const bool band = i >= c.top && i < c.top + 240;
      // Pair 5 starts at pixel 10, which is byte 40, and 2560 is 640 pixels of four bytes. Frame
      // and bitmap have equal heights, so row i pairs with memory row i.
      const Pair expected = band ? a.At(0, 0) : Converted(background.mImageDataBytes + size_t(i) * 2560 + 40);
      EXPECT_EQ(out.At(i, 5), expected) << "position " << c.position << " row " << i;
      if (band) {
        // The right half starts at pixel 320, pair 160, so pair 165 lies inside b's picture.
        EXPECT_EQ(out.At(i, 165), b.At(0, 0)) << "right half, row " << i;
      }
    }
  }
  // A background narrower than the frame changes nothing at all.
  BitmapContext narrow;
  ASSERT_TRUE(narrow.Construct(320, 480, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr));
  OwnedFrame out(640, 480, {0, 0, 0, 0});
  out.WipeTwoUpPixelsFrom(a, b, narrow, 0.5f);
  // Row 200 lies inside the band of rows 120 to 359. Zeros here show that the whole wipe was
  // refused, not just its background rows.
  EXPECT_EQ(out.At(200, 10), (Pair{0, 0, 0, 0}));
}

TEST(Q_2vuy_dataBitmaps, MaskWipeReadsMaskRowIAndRefusesSmallMasks) {
  // With A at 0 and B at 200, each output byte is 200 x the weight of B: 0.625 gives 125 and 0.125
  // gives 25.
  OwnedFrame a(16, 4, {0, 0, 0, 0}), b(16, 4, {200, 200, 200, 200});
  MaskContext mask;
  ASSERT_TRUE(mask.Construct(16, 4));
  mask.MakeTransparent();
  // Only one row is white, and it is off centre: if mask rows were read bottom up, frame row 2
  // would turn bright instead of row 1.
  std::memset(mask.mImageDataBytes + mask.mImageRowBytes, 255, mask.mImageRowBytes);  // memory row 1 white
  OwnedFrame out(16, 4);
  out.WipePixelsFrom(a, b, mask, 0.25f);
  EXPECT_EQ(out.At(1, 3), (Pair{125, 125, 125, 125})) << "white: weight 0.625";
  EXPECT_EQ(out.At(2, 3), (Pair{25, 25, 25, 25})) << "black: weight 0.125";
  out.WipePixelsFrom(a, b, mask, 7.0f);
  EXPECT_EQ(out.At(0, 0), (Pair{200, 200, 200, 200})) << "t above 1 acts as 1";

  MaskContext small;
  // One row fewer than the frame, so frame row 3 would have no mask row to read.
  ASSERT_TRUE(small.Construct(16, 3));
  small.MakeOpaque();
  OwnedFrame untouched(16, 4, {9, 9, 9, 9});
  untouched.WipePixelsFrom(a, b, small, 0.5f);
  EXPECT_EQ(untouched.At(3, 7), (Pair{9, 9, 9, 9}));
}

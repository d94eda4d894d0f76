// The grey mask: fills, merge operators, remapping, sampling and its Quartz image mask.
#include <Testing/ReportCapture.h>

#include <CoreG/namespace_CoreGraphics_MaskContext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using CoreGraphics::MaskContext;
using CoreGraphics::MergeOperator;

namespace {

// Walks the whole of mImageDataSize, not width times height, so any bytes the size counts beyond
// the visible pixels must hold the value too. A mask of size 0 passes with any value.
bool AllBytes(const MaskContext& mask, UInt8 value) {
  for (unsigned long i = 0; i < mask.mImageDataSize; ++i)
    if (mask.mImageDataBytes[i] != value) return false;
  return true;
}

}  // namespace

TEST(MaskContext, FillsAndOpacityClamp) {
  MaskContext mask;
  ASSERT_TRUE(mask.Construct(9, 5));
  EXPECT_EQ(mask.mImageChannels, 1u);
  // The byte is the opacity times 255, truncated: 0.5 gives 127.5, hence 127. Values outside 0 to
  // 1 are held to the ends, and NaN counts as 0.
  struct Case {
    float opacity;
    UInt8 byte;
  } cases[] = {{0.5f, 127}, {1.0f, 255}, {0.0f, 0}, {1.01f, 255}, {-2.0f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}};  // 1.01 used to wrap to 1
  for (const Case& c : cases) {
    ASSERT_TRUE(mask.MakeOpaque(c.opacity));
    EXPECT_TRUE(AllBytes(mask, c.byte)) << "opacity " << c.opacity;
  }
  ASSERT_TRUE(mask.MakeTransparent());
  EXPECT_TRUE(AllBytes(mask, 0));
  ASSERT_TRUE(mask.MakeOpacity(0.0f));  // opaque white painted over
  EXPECT_TRUE(AllBytes(mask, 255));
  // A mid grey is set first so that an unchanged mask can be told from one painted white or
  // cleared.
  mask.MakeOpaque(0.5f);
  ASSERT_TRUE(mask.MakeOpacity(1.0f));  // alpha 0: unchanged
  EXPECT_TRUE(AllBytes(mask, 127));

  // The capture has to exist before the failing calls, as it is asked afterwards for the condition
  // they reported.
  Testing::ReportCapture reports;
  MaskContext empty;
  EXPECT_FALSE(empty.MakeOpaque());
  EXPECT_FALSE(empty.MakeTransparent());
  EXPECT_FALSE(empty.MakeOpacity(0.5f));
  EXPECT_TRUE(reports.Quoted("IsConstructed()"));
}

TEST(MaskContext, MergeOperatorsOfTwoMasks) {
  // Weights apply before the operator: operator 1 with 0.5 and 0.25 gives 100 + 25 = 125. Results
  // are held to 0 and 255, as with operator 0 at weight 2, where 400 becomes 255. Inverting
  // subtracts from 255, so 200 turns into 55. The numbers 12 and -3 are expected to act like
  // operator 0.
  struct Case {
    int op;
    bool invert;
    float w1, w2;
    UInt8 expected;  // of mask bytes 200 and 100
  } cases[] = {{0, false, 1, 1, 200},  {0, true, 1, 1, 55},    {1, false, 1, 1, 255}, {2, false, 1, 1, 0},
               {3, false, 1, 1, 100},  {4, false, 1, 1, 45},   {5, false, 1, 1, 45},  {6, false, 1, 1, 255},
               {7, false, 1, 1, 155},  {7, true, 1, 1, 100},   {8, false, 1, 1, 200}, {8, true, 1, 1, 55},
               {9, false, 1, 1, 55},   {9, true, 1, 1, 200},   {10, false, 1, 1, 100}, {11, false, 1, 1, 155},
               {11, true, 1, 1, 100},  {12, false, 1, 1, 200}, {-3, true, 1, 1, 55},  {1, false, 0.5f, 0.25f, 125},
               {2, false, 0.25f, 1, 50}, {0, false, 2, 1, 255}, {0, true, 2, 1, 0},   {3, false, 0.999f, 1, 99}};
  MaskContext m1, m2, out;
  ASSERT_TRUE(m1.Construct(4, 3));
  ASSERT_TRUE(m2.Construct(4, 3));
  ASSERT_TRUE(out.Construct(4, 3));
  // MakeOpaque truncates, so 200 / 255 alone could land just under 200 and give 199. The extra
  // 0.001 adds about a quarter of a level: 200.255 becomes 200.
  m1.MakeOpaque(200.0f / 255 + 0.001f);
  m2.MakeOpaque(100.0f / 255 + 0.001f);
  ASSERT_EQ(m1.mImageDataBytes[0], 200);
  ASSERT_EQ(m2.mImageDataBytes[0], 100);
  for (const Case& c : cases) {
    ASSERT_TRUE(out.MergeMasks(m1, c.w1, m2, c.w2, MergeOperator(c.op), c.invert));
    EXPECT_TRUE(AllBytes(out, c.expected)) << "operator " << c.op << (c.invert ? " inverted" : "") << ": "
                                           << int(out.mImageDataBytes[0]);
  }
  // The masks are swapped and the remaining arguments left to their defaults. Mask 1 now holds
  // 100, so a result of 200 rules out operator 0 at weight 1 as the default.
  ASSERT_TRUE(out.MergeMasks(m2, m1));
  EXPECT_TRUE(AllBytes(out, 200));
}

TEST(MaskContext, MergesOfMasksOfAnotherSizeWriteNothing) {
  MaskContext m1, smaller, out, other;
  ASSERT_TRUE(m1.Construct(4, 3));
  ASSERT_TRUE(smaller.Construct(4, 2));
  ASSERT_TRUE(out.Construct(4, 3));
  ASSERT_TRUE(other.Construct(5, 3));
  m1.MakeOpaque();
  smaller.MakeOpaque();
  out.MakeTransparent();
  {
    // The inner block ends this capture before the next one starts, so the count of 0 below covers
    // the second merge alone.
    Testing::ReportCapture reports;
    EXPECT_FALSE(out.MergeMasks(m1, smaller));
    EXPECT_TRUE(reports.Quoted("SameDimensions(inMask2)"));
  }
  Testing::ReportCapture reports;
  EXPECT_FALSE(out.MergeMasks(other, m1)) << "mask 1 of another size fails silently";
  EXPECT_EQ(reports.Count(), 0u);
  EXPECT_TRUE(AllBytes(out, 0));
}

TEST(MaskContext, SetMaskDimensionsKeepsTheSameSizeAndRebuildsAnother) {
  MaskContext mask;
  // Fractions are dropped, so 6.9 gives a width of 6.
  ASSERT_TRUE(mask.SetMaskDimensions(CGSizeMake(6.9, 4)));
  EXPECT_EQ(mask.mImageWidth, 6u);
  mask.MakeOpaque(0.2f);
  // 6 by 4.5 truncates to the present 6 by 4. False here means that nothing was rebuilt, not that
  // something failed, and the pixels keep their 0.2 * 255 = 51.
  EXPECT_FALSE(mask.SetMaskDimensions(CGSizeMake(6, 4.5)));
  EXPECT_TRUE(AllBytes(mask, 51));
  EXPECT_TRUE(mask.SetMaskDimensions(CGSizeMake(3, 2)));
  EXPECT_EQ(mask.mImageWidth, 3u);
  EXPECT_EQ(mask.mImageHeight, 2u);
  EXPECT_TRUE(mask.mGWorld.IsConstructed());
}

TEST(MaskContext, SamplesBilinearlyFromTheBottomAndHoldsToTheEdges) {
  MaskContext mask;
  ASSERT_TRUE(mask.Construct(4, 2));
  const UInt8 rows[2][4] = {{0, 10, 20, 30}, {100, 140, 180, 220}};  // memory rows, top first
  // Rows are copied one at a time because the distance between them is mImageRowBytes, which need
  // not equal the width of 4.
  for (int r = 0; r < 2; ++r) std::memcpy(mask.mImageDataBytes + r * mask.mImageRowBytes, rows[r], 4);
  // u and v run from 0 to 1 over the mask, with v starting at the bottom row. u 0.125 is 0.125 * 4
  // = 0.5 of a column, hence (100 + 140) / 2 = 120; v 0.25 is half a row, hence (100 + 0) / 2 =
  // 50. At 0.99 the column is 3.96, past the last one, so the edge value 30 is held.
  struct Case {
    float u, v;
    UInt8 expected;
  } cases[] = {{0, 0, 100},          // first byte of the last memory row
               {0.125f, 0, 120},     // halfway between columns 0 and 1
               {0, 0.25f, 50},       // halfway up between the two rows
               {0.99f, 0.99f, 30},   // top right
               {-5, -5, 100},        // outside: the nearest edge, never a wrapped extrapolation
               {5, 5, 30},
               {2, 0, 220},
               {std::numeric_limits<float>::quiet_NaN(), 0, 100}};
  for (const Case& c : cases) EXPECT_EQ(mask.SampleGreyLevelAt(c.u, c.v), c.expected) << c.u << ", " << c.v;
  // A mask that was not constructed has no pixels to sample and answers 0.
  EXPECT_EQ(MaskContext().SampleGreyLevelAt(0.5f, 0.5f), 0);
}

TEST(MaskContext, RemapsGreyLevelsThroughATableClampingLargeEntries) {
  MaskContext mask;
  ASSERT_TRUE(mask.Construct(3, 1));
  const UInt8 bytes[3] = {0, 100, 255};
  std::memcpy(mask.mImageDataBytes, bytes, 3);
  // The table needs all 256 entries, one for each possible byte. Its entries are wider than a
  // byte, which is why one can exceed 255.
  unsigned short table[256];
  for (int i = 0; i < 256; ++i) table[i] = (unsigned short)(255 - i);
  table[100] = 300;  // above 255: white, not the wrapped 44
  mask.RemapGreyLevels(table);
  EXPECT_EQ(mask.mImageDataBytes[0], 255);
  EXPECT_EQ(mask.mImageDataBytes[1], 255);
  EXPECT_EQ(mask.mImageDataBytes[2], 0);
}

TEST(MaskContext, ImageMaskAndPictureBorrowTheMaskPixels) {
  MaskContext mask;
  ASSERT_TRUE(mask.Construct(7, 5));
  // The caller owns the returned image and has to release it. Both images are released while the
  // mask is still alive, since they use its pixels.
  CGImageRef imageMask = mask.ConstructCGImage(nullptr);
  ASSERT_NE(imageMask, nullptr);
  EXPECT_TRUE(CGImageIsMask(imageMask));
  EXPECT_EQ(CGImageGetWidth(imageMask), 7u);
  CGImageRelease(imageMask);
  // The same pixels are wrapped here as an ordinary picture, which Quartz tells apart from an
  // image mask.
  CGImageRef picture = mask.ConstructBitmapCGImage();
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(CGImageIsMask(picture));
  CGImageRelease(picture);
}

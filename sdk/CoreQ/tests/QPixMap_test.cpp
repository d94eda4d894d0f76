/*
 * Checks the QPixMap pixel routines against small worlds whose bytes are set by hand, so that each
 * expected value can be worked out on paper. Set and Pixel write and read single pixels, while the
 * routines under test work on the PixMapHandle of the same world. The tests cover bilinear
 * sampling and resizing, alpha blending with clipping, '2vuy' conversion, tone changes and drawing
 * into a Quartz context. Several also pass a wrong format or size: some routines throw, others
 * return an error or leave the destination as it was.
 */
#include <CoreGraphics/CoreGraphics.h>
#include <CoreQ/QGWorld.h>
#include <CoreQ/QPixMap.h>
#include <CoreX/CoreException.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The column is scaled by the depth in bits: column 1 starts at byte 4 in a 32-bit world, 3 in a
// 24-bit one and 1 in an 8-bit one. Neither index is checked against the bounds.
UInt8* Pixel(const QGWorld& world, long row, long column) {
  PixMapHandle pm = world.GetPixMap();
  return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + row * GetPixRowBytes(pm) + column * GetPixDepth(pm) / 8;
}

// The list may run on over several pixels, as with three grey values from column 0. It is copied
// without a length check, so it has to end within the row.
void Set(const QGWorld& world, long row, long column, std::initializer_list<UInt8> bytes) {
  std::copy(bytes.begin(), bytes.end(), Pixel(world, row, column));
}

TEST(QPixMap, BilinearSamplesStayInsideTheBounds) {
  QGWorld grey(3, 2, k8IndexedGrayPixelFormat);
  Set(grey, 0, 0, {0, 200, 100});
  Set(grey, 1, 0, {50, 250, 150});
  struct Case {
    float x, y, value;
  };
  // Between pixels the value is weighted by distance: (0.5, 0.5) is the mean of 0, 200, 50 and
  // 250, which is 125. Coordinates outside are moved to the nearest edge, so (9, 9) reads the last
  // pixel, 150, and x = 2.5 reads column 2, 100.
  const Case cases[] = {{0, 0, 0},    {0.5f, 0, 100}, {1, 0, 200},   {2, 1, 150},    {0, 0.5f, 25},
                        {-5, -5, 0},  {9, 9, 150},    {2.5f, 0, 100}, {0.5f, 0.5f, 125}};
  for (const Case& k : cases)
    EXPECT_FLOAT_EQ(QPixMap_SampleBilinear8(grey.GetPixMap(), k.x, k.y), k.value) << k.x << "," << k.y;

  QGWorld argb(2, 1, k32ARGBPixelFormat);
  Set(argb, 0, 0, {255, 10, 20, 30});
  Set(argb, 0, 1, {255, 30, 40, 50});
  // Halfway between the two pixels the channels are 20, 30 and 40, or 0x14, 0x1E and 0x28; red
  // ends up in the lowest byte.
  EXPECT_EQ(QPixMap_SampleBilinearARGB32(argb.GetPixMap(), 0.5f, 0), 0xFF281E14u);  // A, B, G, R
  EXPECT_THROW(QPixMap_SampleBilinearARGB32(grey.GetPixMap(), 0, 0), CoreException);
}

TEST(QPixMap, ResizeBilinear) {
  QGWorld source(2, 2, k32ARGBPixelFormat), destination(4, 4, k32ARGBPixelFormat);
  Set(source, 0, 0, {255, 0, 0, 0});
  Set(source, 0, 1, {255, 200, 0, 0});
  Set(source, 1, 0, {255, 0, 100, 0});
  Set(source, 1, 1, {255, 200, 100, 40});
  QPixMap_Resize_ARGB32_Bilinear(destination.GetPixMap(), source.GetPixMap());
  const UInt8 row0[4] = {0, 100, 200, 200};  // red along the first row: steps of half a source pixel
  for (int c = 0; c < 4; ++c) EXPECT_EQ(Pixel(destination, 0, c)[1], row0[c]) << c;
  // Destination row 1 samples at y = 0.5, midway between green 0 and 100. Row and column 3 would
  // sample at 1.5 and are held at the last source pixel, hence blue 40 in the corner.
  EXPECT_EQ(Pixel(destination, 1, 0)[2], 50);
  EXPECT_EQ(Pixel(destination, 3, 3)[3], 40);
  EXPECT_EQ(Pixel(destination, 2, 2)[0], 255);
}

TEST(QPixMap, AlphaBlendsAreClippedToTheDestination) {
  QGWorld destination(3, 3, k32ARGBPixelFormat), overlay(2, 2, k32ARGBPixelFormat);
  destination.FillOpaqueBlack();
  QPixMap_FillARGB32(overlay.GetPixMap(), 0xFFFFFFFF);
  Set(overlay, 1, 1, {0, 255, 255, 255});  // transparent corner
  struct Case {
    SInt16 v, h;
    int painted;  // pixels of the destination turned white
  };
  // The point places the overlay's top left corner and may be negative. At (-1, -1) just the
  // transparent corner falls inside, so nothing is painted; at (2, 2) just the opaque first pixel
  // does. At (-1, 0) the lower row lands on row 0, one pixel opaque and one transparent.
  const Case cases[] = {{0, 0, 3}, {-1, -1, 0}, {2, 2, 1}, {-1, 0, 1}, {0, -1, 1}, {5, 5, 0}};
  for (const Case& k : cases) {
    // Blending changes the destination in place, so each case needs a black start for its count to
    // be its own.
    destination.FillOpaqueBlack();
    QPM_44(destination.GetPixMap(), Point{k.v, k.h}, overlay.GetPixMap(), 1.0f);
    int painted = 0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) painted += Pixel(destination, r, c)[1] == 255;
    EXPECT_EQ(painted, k.painted) << k.v << "," << k.h;
  }
  destination.FillOpaqueBlack();
  QPM_44(destination.GetPixMap(), Point{0, 0}, overlay.GetPixMap(), 0.5f);
  // White at half strength over black is 127.5, and the fraction is dropped.
  EXPECT_EQ(Pixel(destination, 0, 0)[1], 127);

  QGWorld rgb(2, 1, k24RGBPixelFormat);
  // The low byte of the value comes first in memory, so 0x030201 is stored as 1, 2, 3.
  QPixMap_FillPixelRGB24(rgb.GetPixMap(), 0x030201);
  EXPECT_EQ(Pixel(rgb, 0, 1)[0], 1);
  EXPECT_EQ(Pixel(rgb, 0, 1)[2], 3);
  QPM_4(rgb.GetPixMap(), Point{0, 0}, overlay.GetPixMap(), 1.0f);
  EXPECT_EQ(Pixel(rgb, 0, 0)[0], 255);
  EXPECT_TRUE(QPixMap_HasTransparency(overlay.GetPixMap()));
  EXPECT_FALSE(QPixMap_HasTransparency(destination.GetPixMap()));
}

TEST(QPixMap, YUVToR408) {
  QGWorld source(4, 1, k2vuyPixelFormat), destination(4, 1, k4444YpCbCrA8RPixelFormat);
  Set(source, 0, 0, {128, 10, 130, 235});
  Set(source, 0, 2, {90, 16, 240, 100});
  ASSERT_EQ(QPixMap_Copy_2vuy_to_r408(destination.GetPixMap(), source.GetPixMap()), noErr);
  // The output order is A, Y, Cb, Cr, with alpha set to 255 and the shared chroma repeated for
  // both pixels of a pair. Luma is shifted down by 16: 235 becomes 219, 100 becomes 84, and 10
  // stops at 0 instead of wrapping.
  const UInt8 expected[16] = {255, 0, 128, 130, 255, 219, 128, 130, 255, 0, 90, 240, 255, 84, 90, 240};
  EXPECT_EQ(std::memcmp(Pixel(destination, 0, 0), expected, 16), 0);

  Testing::ReportCapture reports;
  QGWorld wrong(4, 1, k32ARGBPixelFormat);
  // The sevens serve as a marker: a refused conversion must leave them in place.
  std::memset(Pixel(wrong, 0, 0), 7, 16);
  EXPECT_EQ(QPixMap_Copy_2vuy_to_r408(wrong.GetPixMap(), source.GetPixMap()), paramErr);
  EXPECT_EQ(Pixel(wrong, 0, 0)[0], 7);
  QGWorld narrow(2, 1, k4444YpCbCrA8RPixelFormat);
  EXPECT_EQ(QPixMap_Copy_2vuy_to_r408(narrow.GetPixMap(), source.GetPixMap()), paramErr);
  EXPECT_GE(reports.Count(), 2u);
}

TEST(QPixMap, ToneOperationsClamp) {
  QGWorld world(2, 1, k32ARGBPixelFormat);
  Set(world, 0, 0, {200, 100, 200, 250});
  Set(world, 0, 1, {50, 0, 10, 255});
  QPixMap_ScaleRGB(world.GetPixMap(), 1.5f);
  // Alpha is not scaled: it stays 200 while 100 becomes 150, and 200 and 250 would become 300 and
  // 375 and stop at 255. A negative factor stops at 0 in the same way.
  const UInt8 scaled[8] = {200, 150, 255, 255, 50, 0, 15, 255};
  EXPECT_EQ(std::memcmp(Pixel(world, 0, 0), scaled, 8), 0);
  QPixMap_ScaleRGB(world.GetPixMap(), -1);
  EXPECT_EQ(Pixel(world, 0, 0)[1], 0);

  QGWorld a(2, 1, k32ARGBPixelFormat), b(2, 1, k32ARGBPixelFormat), out(2, 1, k32ARGBPixelFormat);
  QPixMap_FillARGB32(a.GetPixMap(), 0xC8C8C8C8);
  QPixMap_FillARGB32(b.GetPixMap(), 0x64646464);
  QPixMap_MixARGB32(a.GetPixMap(), 0.5f, b.GetPixMap(), 0.5f, out.GetPixMap());
  // 0xC8 is 200 and 0x64 is 100, so equal halves give 100 + 50 = 150. At full weights the sum is
  // 300, which would read 44 if it wrapped.
  EXPECT_EQ(Pixel(out, 0, 1)[2], 150);
  QPixMap_MixARGB32(a.GetPixMap(), 1.0f, b.GetPixMap(), 1.0f, out.GetPixMap());
  EXPECT_EQ(Pixel(out, 0, 1)[2], 255);  // clamped, not wrapped
  Testing::ReportCapture reports;
  QGWorld small(1, 1, k32ARGBPixelFormat), big(3, 1, k32ARGBPixelFormat);
  QPixMap_FillARGB32(big.GetPixMap(), 0x01010101);
  QPixMap_MixARGB32(small.GetPixMap(), 1.0f, a.GetPixMap(), 1.0f, big.GetPixMap());
  EXPECT_EQ(Pixel(big, 0, 2)[0], 1);  // a smaller source is refused, nothing written
  EXPECT_EQ(reports.Count(), 1u);

  Set(world, 0, 0, {255, 255, 0, 0});
  QPixMap_Grey(world.GetPixMap());
  // Pure red turns into 54, close to 255 * 0.2126, the Rec. 709 weight; the BT.601 weight of 0.299
  // would give 76.
  EXPECT_EQ(Pixel(world, 0, 0)[1], 54);
  EXPECT_EQ(Pixel(world, 0, 0)[3], 54);
  QGWorld yuv(2, 1, k2vuyPixelFormat);
  EXPECT_THROW(QPixMap_Grey(yuv.GetPixMap()), CoreException);
  EXPECT_EQ(QPixMap_RowBytesForFormat('2vuy', 640), 1280);
  EXPECT_EQ(QPixMap_RowBytesForFormat('b64a', 10), 80);
  EXPECT_EQ(QPixMap_RowBytesForFormat(k32ARGBPixelFormat, 10), 40);
}

TEST(QPixMap, DrawsIntoAQuartzContext) {
  QGWorld world(2, 1, k32ARGBPixelFormat);
  Set(world, 0, 0, {255, 255, 0, 0});
  Set(world, 0, 1, {0, 0, 0, 255});  // transparent blue, straight alpha
  std::vector<UInt8> memory(2 * 4, 0);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // With the alpha first and the default byte order, each pixel lies in memory as A, R, G, B, so
  // index 1 is the first pixel's red and index 7 the second pixel's blue. The context keeps its
  // own reference to the colour space, which can therefore be released at once.
  CGContextRef c = CGBitmapContextCreate(memory.data(), 2, 1, 8, 8, space, kCGImageAlphaPremultipliedFirst);
  CGColorSpaceRelease(space);
  ASSERT_TRUE(QPixMap_DrawCGContext(world.GetPixMap(), c, CGRectMake(0, 0, 2, 1), true));
  EXPECT_EQ(memory[1], 255);
  EXPECT_EQ(memory[4], 0);  // alpha honoured: nothing drawn
  // The first draw left the second pixel clear, so the blue found there afterwards comes from this
  // call.
  ASSERT_TRUE(QPixMap_DrawCGContext(world.GetPixMap(), c, CGRectMake(0, 0, 2, 1), false));
  EXPECT_EQ(memory[7], 255);  // alpha ignored: opaque blue
  CGContextRelease(c);
}

}  // namespace

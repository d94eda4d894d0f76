/*
 * Checks bitmap contexts by comparing their memory byte by byte with what Quartz draws or a
 * formula predicts. It goes through construction and release for each pixel layout, then images
 * cut from the memory, interpolated samples, noise fills and the graphics world laid over the same
 * pixels. Memory rows run from the top of the picture while Quartz counts y from the bottom, so
 * drawing and cropping tests convert between the two. A bitmap has to be constructed before its
 * fields mean anything, and what is made from its memory is let go before the bitmap is.
 */
#include <CoreG/namespace_CoreGeometry_PerlinNoise.h>
#include <CoreG/namespace_CoreGraphics_QitmapContext.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <cstring>

namespace {

using namespace CoreGraphics;

// They own memory, a context and (the second) a world aliasing that memory: never copied.
static_assert(!std::is_copy_constructible_v<BitmapContext> && !std::is_copy_assignable_v<BitmapContext>);
static_assert(!std::is_copy_constructible_v<QitmapContext> && !std::is_copy_assignable_v<QitmapContext>);
static_assert(!std::is_copy_assignable_v<QGWorld>);

TEST(BitmapContext, ConstructionByType) {
  struct Case {
    int width, height;
    BitmapType type;
    // Zero asks for unpadded rows. A request too short for a row is ignored: 1000 is below 640 x 4
    // = 2560, so 2560 is used, while 3072 is kept as padding.
    unsigned long rowBytesAsked;
    bool ok;
    unsigned long channels, rowBytes, info;
    CGColorSpaceModel model;
  };
  const Case cases[] = {
      {640, 480, BitmapType(2), 0, true, 4, 2560, kCGImageAlphaPremultipliedFirst, kCGColorSpaceModelRGB},
      {640, 480, BitmapType(2), 3072, true, 4, 3072, kCGImageAlphaPremultipliedFirst, kCGColorSpaceModelRGB},
      {640, 480, BitmapType(2), 1000, true, 4, 2560, kCGImageAlphaPremultipliedFirst, kCGColorSpaceModelRGB},
      {100, 50, BitmapType(1), 0, true, 1, 100, kCGImageAlphaNone, kCGColorSpaceModelMonochrome},
      {101, 3, BitmapType(1), 0, true, 1, 101, kCGImageAlphaNone, kCGColorSpaceModelMonochrome},
      {8, 8, BitmapType(3), 0, true, 4, 32, kCGImageAlphaNoneSkipFirst, kCGColorSpaceModelRGB},
      {8, 8, BitmapType(4), 0, true, 4, 32, kCGImageAlphaNoneSkipLast, kCGColorSpaceModelRGB},
      {8, 8, BitmapType(5), 0, false, 0, 0, 0, kCGColorSpaceModelUnknown},
      {0, 8, BitmapType(2), 0, false, 0, 0, 0, kCGColorSpaceModelUnknown},
      {-8, 8, BitmapType(2), 0, false, 0, 0, 0, kCGColorSpaceModelUnknown},
  };
  CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
  for (const Case& k : cases) {
    BitmapContext bitmap;
    // The space is ignored for grey bitmaps and taken by the RGB ones only when given.
    EXPECT_EQ(bitmap.Construct(k.width, k.height, k.type, k.rowBytesAsked, k.type == 1 ? srgb : nullptr), k.ok)
        << k.width << " type " << k.type;
    EXPECT_EQ(bitmap.IsComplete(), k.ok);
    // The zeroes in the table's refused rows are fillers, so nothing further is compared for them.
    if (!k.ok) continue;
    EXPECT_EQ(bitmap.mImageChannels, k.channels);
    EXPECT_EQ(bitmap.mImageBitsPerPixel, 8 * k.channels);
    EXPECT_EQ(bitmap.mImageRowBytes, k.rowBytes);
    EXPECT_EQ(bitmap.mImageDataSize, k.rowBytes * (unsigned long)k.height);
    EXPECT_EQ(bitmap.mImageBitmapInfo, k.info);
    EXPECT_EQ(CGColorSpaceGetModel(bitmap.mImageColorspace), k.model);
    CFStringRef name = CGColorSpaceCopyName(bitmap.mImageColorspace);
    // Null also means there is no copied name to release here.
    EXPECT_EQ(name, nullptr);  // a device space
    EXPECT_EQ(CGBitmapContextGetData(bitmap.mContext), bitmap.mImageDataBytes);
    EXPECT_EQ(CGBitmapContextGetBitmapInfo(bitmap.mContext), k.info);
    bitmap.Destruct();
    EXPECT_FALSE(bitmap.IsComplete());
    // Destruct puts the type back to 0, so no layout outlives the memory it described.
    EXPECT_EQ(bitmap.mImageType, 0);
  }
  BitmapContext withSpace;
  // The count already includes the reference this test owns. Comparing with it later avoids any
  // assumption about how many holders a named space has elsewhere.
  const CFIndex before = CFGetRetainCount(srgb);
  ASSERT_TRUE(withSpace.Construct(4, 4, kBitmapType_ARGB_PremultipliedFirst, 0, srgb));
  EXPECT_EQ(withSpace.mImageColorspace, srgb);
  // The context may hold references of its own, so only a rise is asserted and not an exact
  // number.
  EXPECT_GT(CFGetRetainCount(srgb), before);
  // No Destruct comes before this call. The final count can match only if the replaced bitmap gave
  // up its references to the space.
  ASSERT_TRUE(withSpace.Construct(8, 8, kBitmapType_Grey8, 0, nullptr));  // a complete bitmap is replaced
  withSpace.Destruct();
  EXPECT_EQ(CFGetRetainCount(srgb), before);
  CGColorSpaceRelease(srgb);
}

// A bitmap whose allocator can be told to fail, counting what it hands out.
class CountingBitmap : public BitmapContext {
public:
  // Destruct has to run here: once the base destructor is entered, virtual calls no longer reach
  // this class and the release would go uncounted.
  ~CountingBitmap() override { Destruct(); }
  bool mFail = false;
  // Mutable because both allocation hooks are const.
  mutable int mLive = 0;

protected:
  unsigned char* CreateImageData(unsigned long size) const override {
    // A refused allocation returns before the count, so mLive holds successful ones only.
    if (mFail) return nullptr;
    ++mLive;
    return BitmapContext::CreateImageData(size);
  }
  void DeleteImageData(unsigned char* data) const override {
    // Null is not counted, which keeps mLive from dropping below zero when there was nothing to
    // free.
    if (data) --mLive;
    BitmapContext::DeleteImageData(data);
  }
};

TEST(BitmapContext, FailedConstructionsKeepNothing) {
  CountingBitmap bitmap;
  bitmap.mFail = true;
  EXPECT_FALSE(bitmap.Construct(8, 8, kBitmapType_Grey8, 0, nullptr));
  EXPECT_EQ(bitmap.mImageColorspace, nullptr);
  bitmap.mFail = false;
  // Quartz may complain on stderr about the size. The text is captured to keep the test output
  // readable and is then dropped. The bitmap needs just 80000 bytes, so it is the context that
  // fails and not the memory.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(bitmap.Construct(40000, 2, kBitmapType_Grey8, 0, nullptr));  // too wide for a context
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(bitmap.mLive, 0);  // the memory went back when the context could not be made
  EXPECT_FALSE(bitmap.IsComplete());
  ASSERT_TRUE(bitmap.Construct(8, 8, kBitmapType_Grey8, 0, nullptr));
  ASSERT_TRUE(bitmap.Construct(9, 9, kBitmapType_Grey8, 0, nullptr));
  // Two allocations less the one released on replacement leave 1.
  EXPECT_EQ(bitmap.mLive, 1);  // the first bitmap was destructed, not lost
}

TEST(BitmapContext, PixelsDrawnThroughTheContextLandInTheMemory) {
  struct Case {
    BitmapType type;
    // The bytes of one red pixel in memory order; the length is also the number of channels
    // compared.
    std::vector<UInt8> red;
  };
  const Case cases[] = {{kBitmapType_ARGB_PremultipliedFirst, {255, 255, 0, 0}},
                        {kBitmapType_XRGB_SkipFirst, {255, 255, 0, 0}},
                        {kBitmapType_RGBX_SkipLast, {255, 0, 0, 255}},
                        {kBitmapType_Grey8, {54}}};  // red's Rec. 709 luma
  for (const Case& k : cases) {
    BitmapContext bitmap;
    ASSERT_TRUE(bitmap.Construct(4, 3, k.type, 0, nullptr));
    // Cleared first so that the expected bytes can come from the fill alone, including the 255 in
    // the skipped byte of the XRGB and RGBX layouts.
    std::memset(bitmap.mImageDataBytes, 0, bitmap.mImageDataSize);
    CGContextSetRGBFillColor(bitmap.mContext, 1, 0, 0, 1);
    CGContextFillRect(bitmap.mContext, CGRectMake(1, 0, 1, 1));  // bottom row: memory row 2
    // Two rows down and one pixel in: 2 x 16 + 4 = 36 for the four-channel layouts, 2 x 4 + 1 = 9
    // for grey.
    const UInt8* p = bitmap.mImageDataBytes + 2 * bitmap.mImageRowBytes + bitmap.mImageChannels;
    EXPECT_EQ(std::vector<UInt8>(p, p + k.red.size()), k.red) << k.type;
  }
}

TEST(BitmapContext, ImagesShareTheMemory) {
  BitmapContext bitmap;
  ASSERT_TRUE(bitmap.Construct(4, 2, kBitmapType_ARGB_PremultipliedFirst, 0, nullptr));
  // Each byte holds its own offset, 0..31, so a byte read through an image tells where in the
  // memory it came from.
  for (unsigned long i = 0; i < bitmap.mImageDataSize; ++i) bitmap.mImageDataBytes[i] = UInt8(i);
  CGImageRef whole = bitmap.ConstructCGImage(nullptr);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(CGImageGetColorSpace(whole), bitmap.mImageColorspace);
  CFDataRef bytes = CGDataProviderCopyData(CGImageGetDataProvider(whole));
  EXPECT_EQ(std::memcmp(CFDataGetBytePtr(bytes), bitmap.mImageDataBytes, bitmap.mImageDataSize), 0);
  CFRelease(bytes);

  CGImageRef full = bitmap.GetCroppedImageRef(CGRectMake(0, 0, 4, 2), nullptr);
  EXPECT_EQ(CGImageGetWidth(full), 4u);
  EXPECT_EQ(CGImageGetBytesPerRow(full), CGImageGetBytesPerRow(whole));
  // The bottom-left 2 x 1 in Quartz terms is memory row 1, from its first pixel.
  CGImageRef corner = bitmap.GetCroppedImageRef(CGRectMake(1, 0, 2, 1), nullptr);
  ASSERT_NE(corner, nullptr);
  CFDataRef cornerBytes = CGDataProviderCopyData(CGImageGetDataProvider(corner));
  // Two pixels of four bytes without row padding. The first is at row 1 (byte 16) and column 1 (4
  // more), hence the value 20.
  EXPECT_EQ(CFDataGetLength(cornerBytes), 8);
  EXPECT_EQ(CFDataGetBytePtr(cornerBytes)[0], 16 + 4);
  CFRelease(cornerBytes);
  // A rectangle that leaves the bitmap is refused, not clipped: x = 3 with width 2 ends at 5 of 4,
  // and y = 1 with height 2 ends at 3 of 2. An empty width is refused too.
  for (const CGRect& outside : {CGRectMake(3, 0, 2, 1), CGRectMake(0, -1, 1, 2), CGRectMake(-1, 0, 1, 1),
                                CGRectMake(0, 1, 1, 2), CGRectMake(0, 0, 0, 1)})
    EXPECT_EQ(bitmap.GetCroppedImageRef(outside, nullptr), nullptr) << outside.origin.x << "," << outside.origin.y;

  CGImageRef managed = bitmap.ConstructCGImageWithManagedColor(nullptr);
  EXPECT_EQ(CGImageGetColorSpace(managed), BitmapContext::sSRGBColorSpace);
  // Released while the bitmap, whose memory the images share, is still alive.
  for (CGImageRef image : {whole, full, corner, managed}) CGImageRelease(image);
}

TEST(BitmapContext, ClassColourSpaces) {
  struct Case {
    CGColorSpace* space;
    CFStringRef name;
  };
  const Case cases[] = {{BitmapContext::sLinearColorSpace, kCGColorSpaceGenericRGBLinear},
                        {BitmapContext::sSRGBColorSpace, kCGColorSpaceSRGB},
                        {BitmapContext::sDefaultColorSpace, kCGColorSpaceSRGB},
                        {BitmapContext::sAdobe98ColorSpace, kCGColorSpaceAdobeRGB1998}};
  for (const Case& k : cases) {
    ASSERT_NE(k.space, nullptr);
    CFStringRef name = CGColorSpaceCopyName(k.space);
    EXPECT_TRUE(CFEqual(name, k.name));
    CFRelease(name);
    EXPECT_EQ(CGColorSpaceGetModel(k.space), kCGColorSpaceModelRGB);
  }
}

TEST(BitmapContext, BilinearSamplesStayInsideTheBitmap) {
  BitmapContext bitmap;
  ASSERT_TRUE(bitmap.Construct(640, 480, kBitmapType_ARGB_PremultipliedFirst, 0, nullptr));
  // 2560 is the unpadded row length, 640 x 4.
  auto pixel = [&](long row, long column) { return bitmap.mImageDataBytes + row * 2560 + column * 4; };
  for (long r = 0; r < 480; ++r)
    for (long c = 0; c < 640; ++c) {
      UInt8* p = pixel(r, c);
      p[0] = 255;
      // Column and row are written into the colour bytes so that a sample names its pixel: column
      // 600 is stored as 88 with high byte 2.
      p[1] = UInt8(c);       // column, low bits
      p[2] = UInt8(r);       // row, low bits
      p[3] = UInt8(c >> 8);  // column, high bits
    }
  pixel(0, 0)[1] = 0;
  // Halfway between red 0 and red 200 is 100, or 0x64, which is the expected value at x = 0.5; the
  // other bytes of both pixels are equal.
  pixel(0, 1)[1] = 200;
  // The sampler returns alpha in the top byte, then memory bytes 3, 2 and 1, so the colours come
  // out in reverse memory order.
  auto pack = [](const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[3]) << 16 | UInt32(p[2]) << 8 | p[1]; };
  struct Case {
    double x, y;
    UInt32 expected;
  };
  // Coordinates beyond an edge take the edge pixel. At 639.5, 479.5 there is no neighbour to the
  // right or below, so the last pixel stands in for it.
  const Case cases[] = {
      {600, 10, pack(pixel(10, 600))},  {10, 470, pack(pixel(470, 10))},  {0.5, 0, 0xFF000064u},
      {-5, 0, pack(pixel(0, 0))},        {0, -0.5, pack(pixel(0, 0))},     {700, 900, pack(pixel(479, 639))},
      {639.5, 479.5, pack(pixel(479, 639))},
  };
  for (const Case& k : cases)
    EXPECT_EQ(bitmap.SafeGetPixel_BilinearInterpolatedSample8888(k.x, k.y), k.expected) << k.x << "," << k.y;
  BitmapContext grey;
  grey.Construct(4, 4, kBitmapType_Grey8, 0, nullptr);
  EXPECT_EQ(grey.SafeGetPixel_BilinearInterpolatedSample8888(1, 1), 0u);  // 32-bit bitmaps only
}

TEST(BitmapContext, PerlinNoiseFills) {
  auto fill = [](BitmapType type, int cell, float amplitude) {
    auto* bitmap = new BitmapContext;
    bitmap->Construct(100, 60, type, 0, nullptr);  // cells that fall between lattice points
    bitmap->FillPerlinNoise(cell, amplitude);
    return std::unique_ptr<BitmapContext>(bitmap);
  };
  auto same = [](const BitmapContext& a, const BitmapContext& b) {
    return std::memcmp(a.mImageDataBytes, b.mImageDataBytes, a.mImageDataSize) == 0;
  };
  // The cell size is limited to 1..64: 0 acts as 1 and 1000 as 64. The unequal pair that follows
  // shows that the size does change the picture.
  EXPECT_TRUE(same(*fill(kBitmapType_Grey8, 0, 1), *fill(kBitmapType_Grey8, 1, 1)));
  EXPECT_TRUE(same(*fill(kBitmapType_Grey8, 1000, 1), *fill(kBitmapType_Grey8, 64, 1)));
  EXPECT_FALSE(same(*fill(kBitmapType_Grey8, 1, 1), *fill(kBitmapType_Grey8, 8, 1)));

  const auto grey = fill(kBitmapType_Grey8, 4, 2.0f);
  const auto& noise = CoreGeometry::PerlinNoise::sSingleton;
  int positive = 0, negative = 0;
  for (int i = 0; i < 60; ++i)
    for (int j = 0; j < 100; ++j) {
      // The cell's top-left pixel decides the value, with the whole bitmap spanning 256 noise
      // units. Column 7 falls in the cell at 4, which gives 4 / 100 x 256 = 10.24.
      const float n = noise.Noise2(float((j / 4) * 4) / 100 * 256, float((i / 4) * 4) / 60 * 256);
      // Amplitude 2 pushes strong noise past the range: 0.6 gives 306, stored as 255, and negative
      // noise is stored as 0.
      const double v = std::trunc(double(n) * 2.0 * 255);
      const UInt8 got = grey->mImageDataBytes[i * 100 + j];
      EXPECT_EQ(got, v < 0 ? 0 : v > 255 ? 255 : UInt8(v)) << i << "," << j;  // clamped, never wrapped
      EXPECT_EQ(got, grey->mImageDataBytes[(i / 4 * 4) * 100 + j / 4 * 4]);  // one value a cell
      (n > 0 ? positive : negative) += 1;
    }
  // Both signs must occur, or the clamp at zero would never have been put to use.
  EXPECT_GT(positive, 0);
  EXPECT_GT(negative, 0);

  const auto argb = fill(kBitmapType_ARGB_PremultipliedFirst, 4, 2.0f);
  const auto rgbx = fill(kBitmapType_RGBX_SkipLast, 4, 2.0f);
  // One index serves all three bitmaps because none has row padding.
  for (int p = 0; p < 100 * 60; ++p) {
    const UInt8 v = grey->mImageDataBytes[p];
    const UInt8 expectedArgb[4] = {255, v, v, v}, expectedRgbx[4] = {v, v, v, 255};
    ASSERT_EQ(std::memcmp(argb->mImageDataBytes + 4 * p, expectedArgb, 4), 0) << p;
    ASSERT_EQ(std::memcmp(rgbx->mImageDataBytes + 4 * p, expectedRgbx, 4), 0) << p;
  }

  // Filling a bitmap that was never constructed is reported and touches no memory.
  Testing::ReportCapture reports;
  BitmapContext empty;
  empty.FillPerlinNoise(4, 1);
  EXPECT_TRUE(reports.Quoted("false"));
}

TEST(QitmapContext, ItsWorldAliasesThePixels) {
  struct Case {
    BitmapType type;
    OSType format;
  };
  const Case cases[] = {{kBitmapType_ARGB_PremultipliedFirst, k32ARGBPixelFormat},
                        {kBitmapType_XRGB_SkipFirst, k32ARGBPixelFormat},
                        {kBitmapType_RGBX_SkipLast, k32RGBAPixelFormat},
                        {kBitmapType_Grey8, k8IndexedGrayPixelFormat}};
  for (const Case& k : cases) {
    QitmapContext bitmap;
    ASSERT_TRUE(bitmap.Construct(640, 480, k.type, 0, nullptr));
    PixMapHandle pm = bitmap.mGWorld.GetPixMap();
    ASSERT_NE(pm, nullptr);
    // Equal base address and row length mean QuickDraw and Quartz address the very same pixels.
    EXPECT_EQ(GetPixBaseAddr(pm), reinterpret_cast<Ptr>(bitmap.mImageDataBytes));
    EXPECT_EQ(GetPixRowBytes(pm), long(bitmap.mImageRowBytes));
    EXPECT_EQ(bitmap.mGWorld.GetPixelFormat(), k.format);
    // The rectangle is given as top, left, bottom, right, so the height comes before the width.
    EXPECT_EQ(bitmap.mGWorld.GetBounds(), QRect(0, 0, 480, 640));
    bitmap.Destruct();
    // The world has to go with the memory, since it would otherwise still point at released
    // pixels.
    EXPECT_FALSE(bitmap.mGWorld.IsConstructed());
  }
  QitmapContext grey;
  ASSERT_TRUE(grey.Construct(2, 2, kBitmapType_Grey8, 0, nullptr));
  // A 2 x 2 bitmap, top row 0 and 100. Positions are fractions of its size: 0.25 is half a pixel,
  // midway between 0 and 100, hence 50. The last argument multiplies the level.
  const UInt8 levels[4] = {0, 100, 200, 255};
  std::memcpy(grey.mImageDataBytes, levels, 4);
  EXPECT_EQ(grey.GetInterpolatedGreyLevel(0, 0, 1), 0);
  EXPECT_EQ(grey.GetInterpolatedGreyLevel(0.25f, 0, 1), 50);
  EXPECT_EQ(grey.GetInterpolatedGreyLevel(0.5f, 0.5f, 1), 255);
  EXPECT_EQ(grey.GetInterpolatedGreyLevel(1, 1, 1), 255);  // the far edge is the last pixel, not past it
  EXPECT_EQ(grey.GetInterpolatedGreyLevel(0, 0.5f, 2), 255);  // 200 x 2, clamped
}

}  // namespace

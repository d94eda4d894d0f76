/*
 * Checks how a CIImageRenderer draws Core Image pictures, either into a bitmap it makes from the
 * requested size or into one the caller passes. Solid builds small one-colour ARGB images, so the
 * tests can compare single bytes at offsets worked out by hand. The fixture opens an autorelease
 * pool before a test and releases it afterwards, so the unreleased objects a test makes live until
 * its end. A refused request has to answer false, and where the target has pixels they must keep
 * their old values.
 */
#include <CocoaGL/CocoaOpenGL/CIImageRenderer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

class CIImageRendererTest : public ::testing::Test {
protected:
  void SetUp() override { mPool = NSAutoreleasePool::new_(); }
  void TearDown() override { mPool->release(); }
  NSAutoreleasePool* mPool = nullptr;
};

// A w x h image of one opaque colour (A, R, G, B bytes).
CIImage* Solid(long w, long h, uint8_t r, uint8_t g, uint8_t b) {
  // Four bytes a pixel and no row padding, which is why w * 4 serves as the row length below: a 4
  // x 4 image takes 64 bytes in rows of 16.
  std::vector<uint8_t> px(size_t(w * h * 4));
  for (size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 1] = r, px[i + 2] = g, px[i + 3] = b;
  // NSData takes its own copy of the bytes, so px may go out of scope while the image lives on.
  return CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(
      NSData::dataWithBytes_length(px.data(), px.size()), size_t(w * 4), CGSizeMake(w, h), kCIFormatARGB8, nullptr);
}

}  // namespace

TEST_F(CIImageRendererTest, OwnBitmapIsTheSizeTruncatedToWholePixels) {
  // Both fractions are dropped: 320 * 4 = 1280 bytes a row and 1280 * 240 = 307200 in all.
  // Rounding to the nearest would give 321 pixels and rows of 1284 bytes.
  CIImageRenderer* renderer = CIImageRenderer::imageRendererWithSizePixels(CGSizeMake(320.9, 240.5));
  ASSERT_NE(renderer, nil);
  EXPECT_NE(renderer->imagePixelData(), nullptr);
  EXPECT_EQ(renderer->imagePixelRowBytes(), 1280u);
  EXPECT_EQ(renderer->imagePixelDataSize(), 307200u);
}

TEST_F(CIImageRendererTest, RendersIntoItsOwnBitmapWithTheHiddenWindowsContext) {
  CIImageRenderer* renderer = CIImageRenderer::imageRendererWithSizePixels(CGSizeMake(8, 4));
  CIContext* fallback = renderer->renderContextWithGPUContext(nil);
  ASSERT_NE(fallback, nil) << "the hidden window gives a context";
  CIContext* given = CIContext::contextWithOptions(nil);
  // A context passed in comes back as the same object; the fallback is for nil.
  EXPECT_EQ(renderer->renderContextWithGPUContext(given), given);

  auto* px = static_cast<uint8_t*>(renderer->imagePixelData());
  // 0x5A occurs neither in the images below nor in cleared memory, so untouched pixels can be told
  // from transparent ones.
  std::fill(px, px + renderer->imagePixelDataSize(), 0x5A);
  EXPECT_FALSE(renderer->renderImage(nil));
  EXPECT_EQ(px[0], 0x5A) << "nil leaves the pixels";

  // The image's (0, 0, 8, 4): a 4-wide red image fills the left half, the right half turns transparent.
  EXPECT_TRUE(renderer->renderImage(Solid(4, 4, 200, 10, 20)));
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 200);
  EXPECT_EQ(px[3], 20);
  // Byte 16 is the alpha of the fifth pixel, the first one right of the 4-wide image. Zero shows
  // that the old 0x5A was cleared and not left standing.
  EXPECT_EQ(px[4 * 4 + 0], 0);
  EXPECT_TRUE(renderer->renderImage_gpuContext(Solid(8, 4, 1, 2, 3), given));
  EXPECT_EQ(px[4 * 4 + 1], 1);
}

TEST_F(CIImageRendererTest, ARendererWithoutABitmapRefusesToRender) {
  const CGFloat nan = std::numeric_limits<CGFloat>::quiet_NaN();
  // 0.9 and 0.4 truncate to zero pixels, and 1e12 x 10 pixels would need 4e13 bytes.
  const CGSize sizes[] = {{0.9, 100}, {100, 0.4}, {0, 0}, {-5, 10}, {nan, 10}, {1e12, 10}};
  for (CGSize size : sizes) {
    SCOPED_TRACE(size.width);
    CIImageRenderer* renderer = CIImageRenderer::imageRendererWithSizePixels(size);
    // The object is made all the same. A caller learns of the missing bitmap from imagePixelData
    // or from a render call's answer, not from a nil renderer.
    ASSERT_NE(renderer, nil);
    EXPECT_EQ(renderer->imagePixelData(), nullptr);
    EXPECT_EQ(renderer->imagePixelDataSize(), 0u);
    EXPECT_FALSE(renderer->renderImage(Solid(2, 2, 9, 9, 9)));
    EXPECT_FALSE(renderer->renderImage_gpuContext(Solid(2, 2, 9, 9, 9), CIContext::contextWithOptions(nil)));
  }
}

TEST_F(CIImageRendererTest, RendersIntoACallersBitmapOrAnswersNo) {
  CIImageRenderer* renderer = CIImageRenderer::imageRendererWithSizePixels(CGSizeMake(4, 4));
  CIImage* image = Solid(16, 8, 30, 60, 90);
  EXPECT_FALSE(renderer->renderImage_intoBitmapContext(image, nullptr));
  EXPECT_FALSE(renderer->renderImage_intoBitmapContext(nil, nullptr));

  CoreGraphics::BitmapContext unbuilt;
  unbuilt.Empty();
  EXPECT_FALSE(renderer->renderImage_intoBitmapContext(image, &unbuilt)) << "no pixel memory";

  // A grey bitmap has too few bytes a row for A, R, G, B: Core Image refuses, the renderer answers NO.
  CoreGraphics::BitmapContext grey;
  // A row of 16 pixels needs 16 * 4 = 64 bytes as A, R, G, B, but 16 at one grey byte a pixel.
  ASSERT_TRUE(grey.Construct(16, 8, CoreGraphics::kBitmapType_Grey8, 0, nullptr));
  std::fill(grey.mImageDataBytes, grey.mImageDataBytes + grey.mImageDataSize, 7);
  EXPECT_FALSE(renderer->renderImage_intoBitmapContext(image, &grey));
  EXPECT_EQ(grey.mImageDataBytes[0], 7);

  // The title band: blurred and rendered back into the same bitmap, whatever the renderer's own size.
  CoreGraphics::BitmapContext band;
  ASSERT_TRUE(band.Construct(16, 8, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr));
  CIFilter* blur = CIFilter::filterWithName("CIGaussianBlur"_ns);
  // Defaults go in before the values: set afterwards, they would replace the radius of 3.
  blur->setDefaults();
  blur->setValue_forKey(image, kCIInputImageKey);
  blur->setValue_forKey(NSNumber::numberWithDouble(3.0), kCIInputRadiusKey);
  EXPECT_TRUE(renderer->renderImage_intoBitmapContext(blur->outputImage(), &band));
  // Goes pixel by pixel, checking alpha and green. A blur that mixed in transparent surroundings
  // would lower both near the border.
  for (size_t i = 0; i < band.mImageDataSize; i += 4) {
    ASSERT_EQ(band.mImageDataBytes[i], 255) << i;  // a uniform band blurs to itself, edges included
    ASSERT_EQ(band.mImageDataBytes[i + 2], 60) << i;
  }
}

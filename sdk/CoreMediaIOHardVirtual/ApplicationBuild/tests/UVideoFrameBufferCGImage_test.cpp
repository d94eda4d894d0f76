/*
 * Runs the CGImage frame buffer against real Quartz images. The format tests compare the label
 * read from an image's bitmap info with the bytes a bitmap context draws. The ownership tests
 * load, replace and drop images, and follow the retain counts and the frame data. Construct loads
 * an image and shows its copied bytes as frame data, while SetBufferHandleLocked changes the held
 * image and leaves the frame data empty.
 */
#include <CoreMediaIOHardVirtual/ApplicationBuild/UVideoFrameBufferCGImage.h>

#include <CoreGraphics/CGBitmapContext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace UVideoFrameBuffer;

namespace {

// Four-character codes with the first letter in the high byte: 0x41 is 'A', so 0x41524742 reads
// 'ARGB'.
constexpr uint32_t kARGB = 0x41524742, kBGRA = 0x42475241, kNone = 0x6E6F6E65;

// A w x h image over a copy of `bytes`.
CGImageRef MakeImage(size_t width, size_t height, size_t bitsPerPixel, size_t rowBytes, CGBitmapInfo info,
                     std::vector<uint8_t> bytes) {
  // CFDataCreate copies the bytes, so the vector may go when this function returns. The image
  // keeps what it needs of the provider and colour space, so the local references are released
  // below and the caller owns just the image.
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGImageRef image = CGImageCreate(width, height, 8, bitsPerPixel, rowBytes, space, info, provider, nullptr, false,
                                   kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  CFRelease(data);
  return image;
}

}  // namespace

TEST(UVideoFrameBufferCGImage, FormatFromAlphaInfoAndByteOrder) {
  struct Case {
    const char* name;
    size_t bitsPerPixel;
    CGBitmapInfo info;
    uint32_t pixelFormat;
  } cases[] = {
      {"first, default order", 32, kCGImageAlphaPremultipliedFirst, kARGB},
      {"first, 32 big", 32, kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Big, kARGB},
      {"first, 32 little", 32, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, kBGRA},
      {"skip first, 32 little", 32, kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little, kBGRA},
      {"alpha first, 32 little", 32, kCGImageAlphaFirst | kCGBitmapByteOrder32Little, kBGRA},
      // R,G,B,A and A,B,G,R in memory: neither code fits.
      {"last, default order", 32, kCGImageAlphaPremultipliedLast, kNone},
      {"last, 32 little", 32, kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder32Little, kNone},
      {"no alpha", 24, kCGImageAlphaNone, kNone},
  };
  for (const auto& c : cases) {
    // Four bytes of padding follow the three pixels of a row: 12 + 4 = 16 at 32 bits, 9 + 4 = 13
    // at 24 bits. A row size worked out from the width alone would fail the check below.
    const size_t rowBytes = 3 * c.bitsPerPixel / 8 + 4;
    CGImageRef image = MakeImage(3, 2, c.bitsPerPixel, rowBytes, c.info, std::vector<uint8_t>(rowBytes * 2));
    ASSERT_NE(image, nullptr) << c.name;
    Format format;
    EXPECT_TRUE(T_CGImageRef::GetBufferFormat(image, format)) << c.name;
    EXPECT_EQ(format.mPixelFormat, c.pixelFormat) << c.name;
    EXPECT_EQ(format.mPixelWidth, 3) << c.name;
    EXPECT_EQ(format.mPixelHeight, 2) << c.name;
    EXPECT_EQ(format.mPixelRowBytes, int32_t(rowBytes)) << c.name;
    CGImageRelease(image);
  }
  Format format;
  // A stale width, to show that a null image empties the format as well as returning false.
  format.mPixelWidth = 9;
  EXPECT_FALSE(T_CGImageRef::GetBufferFormat(nullptr, format));
  EXPECT_EQ(format.mPixelWidth, 0);
  EXPECT_EQ(format.mPixelFormat, kNone);
}

// What a bitmap context of either byte order draws: the label must name the bytes as they lie.
TEST(UVideoFrameBufferCGImage, DrawnPixelsMatchTheirLabel) {
  struct Case {
    CGBitmapInfo info;
    uint32_t pixelFormat;
    uint8_t bytes[4];  // opaque pure red
  } cases[] = {
      {kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big, kARGB, {255, 255, 0, 0}},
      {kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, kBGRA, {0, 0, 255, 255}},
  };
  for (const auto& c : cases) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // Two pixels of 4 bytes make a row of 8, and two rows give the 16 bytes expected of the frame
    // data below.
    CGContextRef context = CGBitmapContextCreate(nullptr, 2, 2, 8, 8, space, c.info);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 2, 2));
    CGImageRef image = CGBitmapContextCreateImage(context);
    CGContextRelease(context);

    CGImageBuffer buffer;
    ASSERT_TRUE(buffer.Construct(image));
    EXPECT_EQ(buffer.mFormat.mPixelFormat, c.pixelFormat);
    ASSERT_EQ(buffer.mFrameBufferDataSizeBytes, 16u);
    // The fill covers the whole bitmap, so the first pixel stands for all four. Red shows the
    // order: alpha and red lead in ARGB and trail in BGRA.
    EXPECT_EQ(std::memcmp(buffer.mFrameBufferData, c.bytes, 4), 0);
    CGImageRelease(image);
  }
}

TEST(UVideoFrameBufferCGImage, HoldsACopyAndLetsGoOfTheOldImage) {
  CGImageRef first = MakeImage(2, 1, 32, 8, kCGImageAlphaNoneSkipFirst, {1, 2, 3, 4, 5, 6, 7, 8});
  CGImageRef second = MakeImage(1, 1, 32, 4, kCGImageAlphaNoneSkipFirst, {9, 9, 9, 9});
  {
    CGImageBuffer buffer;
    EXPECT_FALSE(buffer.Construct(static_cast<CGImageRef>(nullptr)));
    EXPECT_EQ(buffer.mFrameBufferData, nullptr);

    ASSERT_TRUE(buffer.Construct(first));
    // One reference belongs to this test, from MakeImage, and one to the buffer.
    EXPECT_EQ(CFGetRetainCount(first), 2);
    // A copy: the image's own bytes are not the frame's.
    CFDataRef bytes = CGDataProviderCopyData(CGImageGetDataProvider(first));
    EXPECT_NE(buffer.mFrameBufferData, CFDataGetBytePtr(bytes));
    EXPECT_EQ(std::memcmp(buffer.mFrameBufferData, CFDataGetBytePtr(bytes), 8), 0);
    CFRelease(bytes);

    // The same image again keeps one reference.
    ASSERT_TRUE(buffer.Construct(first));
    EXPECT_EQ(CFGetRetainCount(first), 2);

    // Loading another image drops the buffer's reference to the first and shows the second's
    // pixels.
    ASSERT_TRUE(buffer.Construct(second));
    EXPECT_EQ(CFGetRetainCount(first), 1);
    EXPECT_EQ(CFGetRetainCount(second), 2);
    EXPECT_EQ(buffer.mFormat.mPixelWidth, 1);
    EXPECT_EQ(static_cast<uint8_t*>(buffer.mFrameBufferData)[0], 9);

    // The answer tells whether an image is held afterwards, so clearing the handle returns false
    // although it succeeds.
    EXPECT_FALSE(buffer.SetBufferHandleLocked(nullptr));
    EXPECT_EQ(CFGetRetainCount(second), 1);
    // The first image is loaded again so that the buffer's destructor has a reference to give up;
    // the count after the scope shows that it did.
    EXPECT_TRUE(buffer.SetBufferHandleLocked(first));
  }
  EXPECT_EQ(CFGetRetainCount(first), 1);
  CGImageRelease(first);
  CGImageRelease(second);

  // Never loaded: nothing to release, and no lock left taken.
  CGImageBuffer empty;
  EXPECT_TRUE(empty.TryLockFrameBuffer());
  empty.UnlockFrameBuffer();
}

// The frame data shows the copy of the image's bytes, so it goes whenever the copy does: after each of these
// the frame shows nothing, where it would otherwise point into freed memory.
TEST(UVideoFrameBufferCGImage, TheFrameDataGoesWithTheCopy) {
  CGImageRef image = MakeImage(2, 1, 32, 8, kCGImageAlphaNoneSkipFirst, {1, 2, 3, 4, 5, 6, 7, 8});
  CGImageRef other = MakeImage(1, 1, 32, 4, kCGImageAlphaNoneSkipFirst, {9, 9, 9, 9});
  const struct {
    const char* name;
    CGImageRef image;
    bool held;
  } cases[] = {{"the same image again", image, true}, {"another image", other, true}, {"no image", nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CGImageBuffer buffer;
    ASSERT_TRUE(buffer.Construct(image));
    // Even the same image gets a fresh copy here and the old one is released, so the pointer that
    // Construct set up can't stay.
    EXPECT_EQ(buffer.SetBufferHandleLocked(c.image), c.held);
    buffer.LockFrameBuffer();
    const auto* bytes = static_cast<const uint8_t*>(buffer.mFrameBufferData);
    uint32_t sum = 0;
    // Adds up whatever bytes are still shown, so a stale pointer would really be read. With a null
    // pointer the loop doesn't run.
    for (uint64_t i = 0; bytes && i < buffer.mFrameBufferDataSizeBytes; ++i) sum += bytes[i];
    buffer.UnlockFrameBuffer();
    EXPECT_EQ(bytes, nullptr) << "still shows " << buffer.mFrameBufferDataSizeBytes << " bytes summing to " << sum;
    EXPECT_EQ(buffer.mFrameBufferDataSizeBytes, 0u);
    EXPECT_EQ(buffer.mFormat.mPixelFormat, kNone);
  }
  CGImageRelease(image);
  CGImageRelease(other);
}

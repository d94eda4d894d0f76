// Frames over IOSurfaces.
#include <CoreMediaIOHardVirtual/UVideoFrameBuffer.h>

#include <Testing/TestSurface.h>

#include <gtest/gtest.h>

using namespace UVideoFrameBuffer;

// The expected row bytes are elements across times bytes per element: 640 * 4 = 2560. A surface
// format of 0 is read as BGRA. A 2VUY element of 4 bytes holds two pixels, so 320 elements read as
// 640 pixels while the row stays 320 * 4 = 1280 bytes.
TEST(UVideoFrameBufferIOSurface, FormatsReadFromSurfaces) {
  struct Case {
    long width, height, bytesPerElement;
    uint32_t surfaceFormat;
    Format expected;
  } cases[] = {
      {640, 480, 4, kPixelFormat_BGRA, {640, 480, kPixelFormat_BGRA, 2560}},
      {64, 8, 4, 0, {64, 8, kPixelFormat_BGRA, 256}},
      {320, 240, 4, kPixelFormat_2VUY, {640, 240, kPixelFormat_2vuy, 1280}},
      {16, 16, 1, kPixelFormat_DATA, {16, 16, kPixelFormat_DATA, 16}},
  };
  for (const auto& c : cases) {
    IOSurfaceRef surface = Testing::CreateSurface(c.width, c.height, c.bytesPerElement, c.surfaceFormat, false);
    ASSERT_TRUE(surface);
    Format format;
    EXPECT_TRUE(T_IOSurfaceRef::GetBufferFormat(surface, format));
    EXPECT_TRUE(format.HasSameFormat(c.expected)) << Format::stringFromPixelFormat(c.surfaceFormat) << " read as "
                                                   << format.mPixelWidth << " " << Format::stringFromPixelFormat(format.mPixelFormat);
    CFRelease(surface);
  }
  // The format starts out filled in, so the checks below show that a null surface resets the pixel
  // format and does not just leave it alone.
  Format format(4, 4, kPixelFormat_ARGB, 0);
  EXPECT_FALSE(T_IOSurfaceRef::GetBufferFormat(nullptr, format));
  EXPECT_EQ(format.mPixelFormat, kPixelFormat_none);
}

TEST(UVideoFrameBufferIOSurface, LockedSurfaceIsHeldForTheFramesLifetime) {
  IOSurfaceRef surface = Testing::CreateSurface(32, 16, 4, kPixelFormat_BGRA, false);
  ASSERT_TRUE(surface);
  // Both baselines are taken before the frame exists, so the later checks measure the frame's
  // effect and not absolute counts.
  const CFIndex references = CFGetRetainCount(surface);
  const uint32_t seed = IOSurfaceGetSeed(surface);
  {
    LockedIOSurface frame;
    ASSERT_TRUE(frame.Construct(surface));
    EXPECT_EQ(CFGetRetainCount(surface), references + 1);
    EXPECT_EQ(frame.mFrameBufferData, IOSurfaceGetBaseAddress(surface));
    EXPECT_EQ(frame.mFrameBufferDataSizeBytes, IOSurfaceGetAllocSize(surface));
    // 32 pixels of 4 bytes each give 128 bytes, with no padding at this width.
    EXPECT_EQ(frame.mPixelRowBytes, 128);
    EXPECT_TRUE(frame.CoversFormat());
    // Holding the same surface again keeps one reference; the read-only lock moves no seed.
    EXPECT_TRUE(frame.SetBufferHandleLocked(surface));
    EXPECT_EQ(CFGetRetainCount(surface), references + 1);
  }
  // The inner block has ended, so the frame's destructor has already given back its reference and
  // lock.
  EXPECT_EQ(CFGetRetainCount(surface), references);
  EXPECT_EQ(IOSurfaceGetSeed(surface), seed);
  // Only the frame's own read-only locks were taken, and all were given back.
  EXPECT_EQ(IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr), kIOReturnNotPermitted);

  LockedIOSurface empty;
  // The cast gives the null a surface type, which a bare nullptr does not carry.
  EXPECT_FALSE(empty.Construct(static_cast<IOSurfaceRef>(nullptr)));
  EXPECT_FALSE(empty.SetBufferHandleLocked(nullptr));
  CFRelease(surface);
}

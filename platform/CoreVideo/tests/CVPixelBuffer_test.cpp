/*
 * Exercises pixel buffers made over the caller's memory: which sizes, formats and row lengths
 * creation takes, and when the release callback hands the memory back. Both tests pass a Released
 * record as the callback's context, so its count and base show how often the callback ran and with
 * which address.
 */
#include <CoreVideo/CVPixelBuffer.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Released {
  int count = 0;
  const void* base = nullptr;
};

void Release(void* refCon, const void* base) {
  auto* released = static_cast<Released*>(refCon);
  ++released->count;
  released->base = base;
}

TEST(CVPixelBufferCreateWithBytes, AcceptsRowsThatHoldTheirPixelsOnly) {
  std::vector<uint8_t> memory(4096);
  // The least row length follows from the width: 16 pixels of 4 bytes need 64, so 64 passes, 80
  // passes with padding and 63 fails; 16 pixels of '2vuy' at 2 bytes each need 32.
  const struct {
    size_t width, height;
    OSType format;
    bool memory;
    size_t rowBytes;
    CVReturn result;
  } cases[] = {
      {16, 4, kCVPixelFormatType_32ARGB, true, 64, kCVReturnSuccess},
      {16, 4, kCVPixelFormatType_32BGRA, true, 80, kCVReturnSuccess},
      {16, 4, kCVPixelFormatType_422YpCbCr8, true, 32, kCVReturnSuccess},
      {16, 4, kCVPixelFormatType_32ARGB, true, 63, kCVReturnInvalidSize},
      {15, 4, kCVPixelFormatType_422YpCbCr8, true, 32, kCVReturnInvalidSize},  // half a pixel pair
      {0, 4, kCVPixelFormatType_32ARGB, true, 64, kCVReturnInvalidSize},
      {16, 0, kCVPixelFormatType_32ARGB, true, 64, kCVReturnInvalidSize},
      {16, 4, 'v210', true, 64, kCVReturnInvalidPixelFormat},
      {16, 4, kCVPixelFormatType_32ARGB, false, 64, kCVReturnInvalidArgument},
  };
  for (const auto& c : cases) {
    Released released;
    // Starts non-null so that the null check below proves a failed creation writes to the out
    // pointer.
    CVPixelBufferRef buffer = reinterpret_cast<CVPixelBufferRef>(1);
    EXPECT_EQ(CVPixelBufferCreateWithBytes(nullptr, c.width, c.height, c.format, c.memory ? memory.data() : nullptr,
                                           c.rowBytes, Release, &released, nullptr, &buffer),
              c.result)
        << c.width << "x" << c.height << " rows " << c.rowBytes;
    if (c.result != kCVReturnSuccess) {
      EXPECT_EQ(buffer, nullptr);
      EXPECT_EQ(released.count, 0) << "a failed creation gives nothing back";
      continue;
    }
    EXPECT_EQ(CVPixelBufferGetWidth(buffer), c.width);
    EXPECT_EQ(CVPixelBufferGetHeight(buffer), c.height);
    EXPECT_EQ(CVPixelBufferGetBytesPerRow(buffer), c.rowBytes);
    EXPECT_EQ(CVPixelBufferGetDataSize(buffer), c.rowBytes * c.height);
    EXPECT_EQ(CVPixelBufferGetPixelFormatType(buffer), c.format);
    EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer), memory.data());
    CVPixelBufferRelease(buffer);
    EXPECT_EQ(released.count, 1);
    EXPECT_EQ(released.base, memory.data());
  }
  // Size, format, memory and row length are valid here, so the error can come from the null out
  // pointer alone.
  EXPECT_EQ(CVPixelBufferCreateWithBytes(nullptr, 4, 4, kCVPixelFormatType_32ARGB, memory.data(), 16, nullptr, nullptr,
                                         nullptr, nullptr),
            kCVReturnInvalidArgument);
}

TEST(CVPixelBuffer, GivesItsMemoryBackWhenTheLastReferenceGoesAndBalancesLocks) {
  std::vector<uint8_t> memory(64);
  Released released;
  CVPixelBufferRef buffer = nullptr;
  ASSERT_EQ(CVPixelBufferCreateWithBytes(nullptr, 4, 4, kCVPixelFormatType_32ARGB, memory.data(), 16, Release,
                                         &released, nullptr, &buffer),
            kCVReturnSuccess);
  EXPECT_EQ(CFGetTypeID(buffer), CVPixelBufferGetTypeID());
  EXPECT_EQ(CVPixelBufferRetain(buffer), buffer);
  // CFRetain and CVPixelBufferRetain must raise the same count. With the creating reference there
  // are three; one release of each kind leaves one, so the callback must not have run yet.
  CFRetain(buffer);
  CVPixelBufferRelease(buffer);
  CFRelease(buffer);
  EXPECT_EQ(released.count, 0);

  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnError) << "no lock to undo";
  EXPECT_EQ(CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  CVPixelBufferRelease(buffer);
  EXPECT_EQ(released.count, 1);

  // Null is accepted by these calls: release does nothing, retain returns null, the width reads 0
  // and locking reports an invalid argument.
  CVPixelBufferRelease(nullptr);
  EXPECT_EQ(CVPixelBufferRetain(nullptr), nullptr);
  EXPECT_EQ(CVPixelBufferGetWidth(nullptr), 0u);
  EXPECT_EQ(CVPixelBufferLockBaseAddress(nullptr, 0), kCVReturnInvalidArgument);
}

}  // namespace

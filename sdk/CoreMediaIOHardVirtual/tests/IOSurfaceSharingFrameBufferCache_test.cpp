// The frame cache against surfaces of this process.
#include <CoreMediaIOHardVirtual/IOSurfaceSharingFrameBufferCache.h>

#include <Testing/TestSurface.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace UVideoFrameBuffer;

namespace {

// Paints the whole surface one B G R A colour, under a write lock unless told otherwise.
void Paint(IOSurfaceRef surface, std::array<uint8_t, 4> colour, bool locked = true) {
  if (locked) IOSurfaceLock(surface, 0, nullptr);
  auto* base = static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surface));
  // Runs over the allocation rather than the rows, so any row padding is painted too; a tail
  // shorter than four bytes is left alone.
  for (size_t i = 0; i + 4 <= IOSurfaceGetAllocSize(surface); i += 4) std::memcpy(base + i, colour.data(), 4);
  if (locked) IOSurfaceUnlock(surface, 0, nullptr);
}

// Copies the four bytes in memory order, so expected values are written in the frame's own channel
// order, not the surface's.
std::array<uint8_t, 4> PixelOf(const Data& frame, int32_t x, int32_t y) {
  std::array<uint8_t, 4> pixel;
  std::memcpy(pixel.data(), frame.GetPixelAtPoint(x, y), 4);
  return pixel;
}

}  // namespace

TEST(IOSurfaceSharingFrameBufferCache, ConnectionsShareOneFormat) {
  IOSurfaceSharingFrameBufferCache cache;
  EXPECT_TRUE(cache.ConnnectWithWidthHeight(1024, 768, kPixelFormat_raw));
  EXPECT_TRUE(cache.ConnnectWithWidthHeight(1024, 768, kPixelFormat_raw));
  EXPECT_EQ(cache.GetConnectionCount(), 2);
  // A different size is refused while connections are open; the same request succeeds below once
  // the count is back to 0.
  EXPECT_FALSE(cache.ConnnectWithWidthHeight(640, 480, kPixelFormat_raw));

  // The test keeps its reference until the end, so a vanished surface cannot explain the count of
  // 0 checked later.
  IOSurfaceRef surface = Testing::CreateSurface(64, 48, 4, kPixelFormat_BGRA, true);
  ASSERT_TRUE(surface);
  ASSERT_TRUE(cache.CacheFrameWithSurfaceID(IOSurfaceGetID(surface)));
  cache.Disconnect();
  EXPECT_EQ(cache.GetCachedSurfaceCount(), 1u) << "entries stay while a connection is left";
  cache.Disconnect();
  // One call more than there were connections: the count must stop at 0 instead of going to -1, or
  // the next connection would not count as a first one.
  cache.Disconnect();
  EXPECT_EQ(cache.GetConnectionCount(), 0);

  EXPECT_TRUE(cache.ConnnectWithWidthHeight(640, 480, kPixelFormat_raw));
  EXPECT_EQ(cache.GetCachedSurfaceCount(), 0u) << "a first connection starts empty";
  // 640 pixels of 4 bytes each make 2560.
  EXPECT_EQ(cache.GetFormat().mPixelRowBytes, 2560);
  CFRelease(surface);
}

TEST(IOSurfaceSharingFrameBufferCache, CopiesOnlyWhenTheSeedChanges) {
  IOSurfaceSharingFrameBufferCache cache;
  // Larger than the 64 x 48 surface by 1.5 each way, so the copy has to scale. The surface has a
  // single colour, which makes the sampled point independent of how the scaling filters.
  ASSERT_TRUE(cache.ConnnectWithWidthHeight(96, 72, kPixelFormat_raw));
  IOSurfaceRef surface = Testing::CreateSurface(64, 48, 4, kPixelFormat_BGRA, true);
  ASSERT_TRUE(surface);
  const uint32_t id = IOSurfaceGetID(surface);
  Paint(surface, {10, 20, 30, 255});

  UVideoFrameBufferCachedSurface* frame = cache.GetCachedFrameWithSurfaceID(id);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->mPixelWidth, 96);
  EXPECT_EQ(frame->mPixelFormat, kPixelFormat_raw);
  // The entry remembers the seed its pixels were copied at; the next lookups depend on comparing
  // it with the surface's current one.
  EXPECT_EQ(frame->mSeed, IOSurfaceGetSeed(surface));
  EXPECT_EQ(PixelOf(*frame, 50, 40), (std::array<uint8_t, 4>{255, 30, 20, 10})) << "A R G B";

  Paint(surface, {99, 99, 99, 99}, false);  // written without a lock: the seed stays
  frame = cache.GetCachedFrameWithSurfaceID(id);
  ASSERT_TRUE(frame);
  EXPECT_EQ(PixelOf(*frame, 50, 40), (std::array<uint8_t, 4>{255, 30, 20, 10})) << "not copied again";

  // A write lock changes the seed when it is released, so this paint is noticed where the unlocked
  // one was not.
  Paint(surface, {1, 2, 3, 4});
  frame = cache.GetCachedFrameWithSurfaceID(id);
  ASSERT_TRUE(frame);
  EXPECT_EQ(PixelOf(*frame, 50, 40), (std::array<uint8_t, 4>{4, 3, 2, 1}));
  CFRelease(surface);
}

TEST(IOSurfaceSharingFrameBufferCache, SurfacesThatCannotFillTheFormatGiveNoFrame) {
  IOSurfaceSharingFrameBufferCache cache;
  ASSERT_TRUE(cache.ConnnectWithWidthHeight(1024, 768, kPixelFormat_raw));
  // Being smaller than the format is not enough to be refused: the test above gets a 96 x 72 frame
  // from a 64 x 48 surface.
  IOSurfaceRef yuv = Testing::CreateSurface(640, 480, 2, kPixelFormat_2vuy, true);  // 614,400 bytes
  IOSurfaceRef data = Testing::CreateSurface(100, 10, 1, kPixelFormat_DATA, true);
  ASSERT_TRUE(yuv && data);
  EXPECT_EQ(cache.GetCachedFrameWithSurfaceID(IOSurfaceGetID(yuv)), nullptr);
  EXPECT_EQ(cache.GetCachedFrameWithSurfaceID(IOSurfaceGetID(data)), nullptr);
  EXPECT_EQ(cache.GetCachedFrameWithSurfaceID(0), nullptr);
  CFRelease(yuv);
  CFRelease(data);
}

TEST(IOSurfaceSharingFrameBufferCache, KeepsOnlyLiveSurfaces) {
  IOSurfaceSharingFrameBufferCache cache;
  ASSERT_TRUE(cache.ConnnectWithWidthHeight(32, 24, kPixelFormat_raw));
  std::vector<IOSurfaceRef> surfaces;
  // The vector holds on to the surfaces during the loop, so entries can only leave because of the
  // limit, which is checked after each insertion.
  for (int i = 0; i < 7; ++i) {
    surfaces.push_back(Testing::CreateSurface(32, 24, 4, kPixelFormat_BGRA, true));
    ASSERT_TRUE(cache.CacheFrameWithSurfaceID(IOSurfaceGetID(surfaces.back())));
    EXPECT_LE(cache.GetCachedSurfaceCount(), IOSurfaceSharingFrameBufferCache::kMaxCachedSurfaces);
  }
  // A surface that no process holds any more loses its entry when it is asked for.
  const uint32_t gone = IOSurfaceGetID(surfaces.back());
  // The id was read first because the surface may not be used after this. The most recent surface
  // is chosen since its entry was just confirmed, and it leaves the vector so that the last loop
  // does not release it twice.
  CFRelease(surfaces.back());
  surfaces.pop_back();
  const size_t before = cache.GetCachedSurfaceCount();
  EXPECT_EQ(cache.GetCachedFrameWithSurfaceID(gone), nullptr);
  // Exactly one entry goes: the failed lookup must not disturb those of surfaces still held.
  EXPECT_EQ(cache.GetCachedSurfaceCount(), before - 1);
  for (IOSurfaceRef surface : surfaces) CFRelease(surface);
}

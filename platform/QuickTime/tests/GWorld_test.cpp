/*
 * Creates offscreen pixel worlds, reads their pixel maps back and disposes of them. Worlds that
 * own their pixels are checked for layout and cleared memory, worlds laid over a caller's buffer
 * for writing through to it, and a resized world for keeping its old pixels. The resize test also
 * sets the current port, which is state outside the world itself, and disposes of the world while
 * it is still current.
 */
#include <QuickTime/QuickTime.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(GWorld, OwnedWorldsDescribeTheirPixels) {
  struct Case {
    OSType format;
    short width;
    short pixelSize;
    long rowBytes;
  };
  // Expected row lengths are the packed size rounded up to a multiple of 16: 101 x 1 = 101 becomes
  // 112, 5 x 3 = 15 becomes 16 and 3 x 8 = 24 becomes 32, while 2560 and 1280 already fit.
  const Case cases[] = {
      {k32ARGBPixelFormat, 640, 32, 2560}, {k2vuyPixelFormat, 640, 16, 1280}, {k8IndexedGrayPixelFormat, 101, 8, 112},
      {k24RGBPixelFormat, 5, 24, 16},      {k64ARGBPixelFormat, 3, 64, 32},
  };
  for (const auto& c : cases) {
    Rect bounds{0, 0, 10, c.width};
    GWorldPtr world = nullptr;
    ASSERT_EQ(QTNewGWorld(&world, c.format, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    EXPECT_EQ((**pm).pixelFormat, c.format);
    EXPECT_EQ(GetPixDepth(pm), c.pixelSize);
    EXPECT_EQ(GetPixRowBytes(pm), c.rowBytes) << c.format;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPixBaseAddr(pm)) % 16, 0u);
    Rect r;
    EXPECT_EQ(GetPixBounds(pm, &r)->right, c.width);
    EXPECT_EQ(GetPortBounds(world, &r)->bottom, 10);
    // Runs over whole rows, so the padding after the last pixel must be zero too.
    for (long i = 0; i < c.rowBytes * 10; ++i) ASSERT_EQ(GetPixBaseAddr(pm)[i], 0);
    DisposeGWorld(world);
  }
  GWorldPtr world = nullptr;
  // Top and bottom are both 0, so there is no height to allocate.
  Rect empty{0, 0, 0, 10};
  EXPECT_EQ(QTNewGWorld(&world, k32ARGBPixelFormat, &empty, nullptr, nullptr, 0), paramErr);
  Rect bounds{0, 0, 4, 4};
  EXPECT_EQ(QTNewGWorld(&world, 'zzzz', &bounds, nullptr, nullptr, 0), cDepthErr);
  EXPECT_EQ(world, nullptr);
  // A plain depth of 32 works in place of a format code and selects k32ARGBPixelFormat.
  EXPECT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
  EXPECT_EQ((**GetGWorldPixMap(world)).pixelFormat, k32ARGBPixelFormat);
  DisposeGWorld(world);
}

TEST(GWorld, AliasesShareForeignMemoryAndLeaveItAlive) {
  // The buffer holds the alias with room to spare: its last pixel ends at 8 + 3 x 3000 + 600 x 4 =
  // 11408 of 12000 bytes.
  std::vector<UInt8> memory(3000 * 4, 0xEE);
  Rect bounds{0, 0, 4, 600};
  GWorldPtr alias = nullptr;
  ASSERT_EQ(QTNewGWorldFromPtr(&alias, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0, memory.data() + 8, 3000),
            noErr);
  PixMapHandle pm = GetGWorldPixMap(alias);
  EXPECT_EQ(GetPixBaseAddr(pm), reinterpret_cast<Ptr>(memory.data() + 8));
  EXPECT_EQ(GetPixRowBytes(pm), 3000);
  GetPixBaseAddr(pm)[3000] = 0x11;  // row 1, first byte
  EXPECT_EQ(memory[3008], 0x11);
  EXPECT_TRUE(LockPixels(pm));
  EXPECT_TRUE(GetPixelsState(pm) & pixelsLocked);
  UnlockPixels(pm);
  EXPECT_FALSE(GetPixelsState(pm) & pixelsLocked);
  DisposeGWorld(alias);
  EXPECT_EQ(memory[3008], 0x11);  // still ours, never freed by the world

  // Row bytes larger than 14 bits are kept whole.
  std::vector<UInt8> wide(2 * 20000);
  Rect wideBounds{0, 0, 2, 4000};
  ASSERT_EQ(NewGWorldFromPtr(&alias, k32ARGBPixelFormat, &wideBounds, nullptr, nullptr, 0,
                             reinterpret_cast<Ptr>(wide.data()), 20000),
            noErr);
  // Cut to 14 bits, 20000 would come back as 3616.
  EXPECT_EQ(GetPixRowBytes(GetGWorldPixMap(alias)), 20000);
  DisposeGWorld(alias);

  struct Bad {
    void* base;
    long rowBytes;
  };
  // A row needs 600 x 4 = 2400 bytes, so 2399 is the largest length that must be refused.
  const Bad bad[] = {{nullptr, 2400}, {memory.data(), 2399}, {memory.data(), 0}};
  for (const auto& b : bad) {
    // Starts from a non-null value so that the null check below proves the failing call cleared
    // it.
    alias = reinterpret_cast<GWorldPtr>(1);
    EXPECT_EQ(QTNewGWorldFromPtr(&alias, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0, b.base, b.rowBytes),
              paramErr);
    EXPECT_EQ(alias, nullptr);
  }
}

TEST(GWorld, UpdateKeepsClippedPixelsAndTheCurrentPort) {
  Rect bounds{0, 0, 2, 2};
  GWorldPtr world = nullptr;
  ASSERT_EQ(QTNewGWorld(&world, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0), noErr);
  // Eight bytes are exactly the top row of two 4-byte pixels.
  std::memset(GetPixBaseAddr(GetGWorldPixMap(world)), 0x7F, 8);
  SetGWorld(world, nullptr);
  Rect bigger{0, 0, 4, 4};
  const GWorldFlags done = UpdateGWorld(&world, 0, &bigger, nullptr, nullptr, clipPix);
  EXPECT_TRUE(done & reallocPix);
  EXPECT_FALSE(done & gwFlagErr);
  PixMapHandle pm = GetGWorldPixMap(world);
  EXPECT_EQ(GetPixBaseAddr(pm)[0], 0x7F);
  // Byte 8 begins the third pixel of row 0, a column the old world did not have, so it must be
  // cleared.
  EXPECT_EQ(GetPixBaseAddr(pm)[8], 0);
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  // The update may replace the world behind the pointer, so the current port has to follow it.
  GetGWorld(&port, &device);
  EXPECT_EQ(port, world);
  EXPECT_EQ(device, GetMainDevice());
  EXPECT_EQ(GetPortPixMap(port), pm);
  EXPECT_EQ(UpdateGWorld(&world, 0, &bigger, nullptr, nullptr, 0), 0u);  // nothing to do
  DisposeGWorld(world);
  GetGWorld(&port, &device);
  EXPECT_EQ(port, nullptr);  // a disposed world is no longer current
}

}  // namespace

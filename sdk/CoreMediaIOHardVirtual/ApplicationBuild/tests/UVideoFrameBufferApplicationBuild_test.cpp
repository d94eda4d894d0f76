/*
 * Checks the application's build of the frame-buffer base on its own and linked beside the fuller
 * build. The two functions declared below are defined in a source file that includes the fuller
 * header, because one source file can't include both.
 */
#include <CoreMediaIOHardVirtual/ApplicationBuild/UVideoFrameBuffer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <typeinfo>

const char* FullBuildBaseTypeName();
bool FullBuildBaseConstructsNothing();

using namespace UVideoFrameBuffer;

TEST(UVideoFrameBufferApplicationBuild, DataBorrowsPixels) {
  uint8_t pixels[64];
  Format format;
  format.mPixelWidth = 4;
  format.mPixelHeight = 4;
  format.mPixelFormat = 0x41524742;  // 'ARGB'
  format.mPixelRowBytes = 16;
  struct Case {
    void* data;
    unsigned long size;
    bool constructed;
  } cases[] = {{pixels, sizeof pixels, true}, {nullptr, sizeof pixels, false}, {pixels, 0, false}};
  for (const auto& c : cases) {
    Base frame;
    EXPECT_EQ(frame.ConstructData(format, c.data, c.size), c.constructed);
    // The format is kept even for the rows whose construction is refused; DestructData is what
    // empties it.
    EXPECT_EQ(frame.mFormat.mPixelRowBytes, 16);
    frame.DestructData();
    EXPECT_EQ(frame.mFrameBufferData, nullptr);
    EXPECT_EQ(frame.mFormat.mPixelFormat, 0x6E6F6E65u);  // 'none'
    EXPECT_EQ(frame.mFormat.mPixelWidth, 0);
  }
}

TEST(UVideoFrameBufferApplicationBuild, BaseConstructsNothingAndLocksRecursively) {
  Base frame;
  EXPECT_FALSE(frame.Construct(CGSize{640, 480}));
  EXPECT_FALSE(frame.Construct(static_cast<IOSurfaceRef>(nullptr)));
  EXPECT_FALSE(frame.Construct(Format()));
  frame.LockFrameBuffer();
  // The lock is recursive: the thread that holds it may take it again, and must then release it
  // twice.
  EXPECT_TRUE(frame.TryLockFrameBuffer());
  // Starts true, so the false expected below can only come from the other thread's failed attempt.
  std::atomic<bool> other = true;
  std::thread([&] { other = frame.TryLockFrameBuffer(); }).join();
  EXPECT_FALSE(other);
  frame.UnlockFrameBuffer();
  frame.UnlockFrameBuffer();
}

// Both builds in one program: each class keeps its own definition, virtual table and all.
TEST(UVideoFrameBufferApplicationBuild, LinksBesideTheFullBuild) {
  EXPECT_STRNE(typeid(Base).name(), FullBuildBaseTypeName());
  EXPECT_TRUE(FullBuildBaseConstructsNothing());
  Base frame;
  uint8_t pixels[16];
  // The format isn't checked against the size: an empty one is accepted as long as pointer and
  // size are non-zero.
  EXPECT_TRUE(frame.ConstructData(Format(), pixels, sizeof pixels));
  EXPECT_EQ(frame.mFrameBufferDataSizeBytes, sizeof pixels);
}

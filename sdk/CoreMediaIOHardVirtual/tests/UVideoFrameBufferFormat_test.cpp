// Formats, views and owned memory.
#include <CoreMediaIOHardVirtual/UVideoFrameBuffer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace UVideoFrameBuffer;

namespace {

// Tests pixel formats, views over borrowed bytes, the frame lock and frames that own their memory,
// largely through tables of cases. A Format works out the bytes per row when given 0, a Data view
// ties such a format to a pointer and a size, and Memory allocates the bytes itself. Pixel
// addresses, regions and sizes are compared with offsets worked out by hand. This constant stands
// for a code that has no known pixel size.
constexpr tag_pixel_format_t kUnknown = PixelFormatCode("abcd");

// A frame over bytes of the test.
struct Frame {
  // A size other than 0 replaces height times row bytes, which lets a test make memory too short
  // for its format.
  Frame(int32_t width, int32_t height, tag_pixel_format_t format, int32_t rowBytes, size_t size = 0) {
    const Format layout(width, height, format, rowBytes);
    bytes.resize(size ? size : size_t(height) * size_t(layout.mPixelRowBytes));
    // The view keeps the vector's address, so the vector must have its final size before this line
    // and must not be resized afterwards.
    view.ConstructData(layout, bytes.data(), bytes.size());
  }
  uint8_t* At(size_t offset) { return bytes.data() + offset; }
  std::vector<uint8_t> bytes;
  Data view;
};

}  // namespace

TEST(UVideoFrameBufferFormat, ConstructionAndValidity) {
  struct Case {
    int32_t width, height;
    tag_pixel_format_t format;
    int32_t rowBytes, expectedRowBytes;
    bool valid;
  } cases[] = {
      {640, 480, kPixelFormat_2vuy, 0, 1280, true},
      {640, 480, kUnknown, 0, 0, false},
      {0, 480, kPixelFormat_ARGB, 0, 0, false},
      {640, 0, kPixelFormat_ARGB, 0, 0, false},
      {1024, 768, kPixelFormat_raw, 0, 4096, true},
      {10, 3, kPixelFormat_BGRA, 64, 64, true},
      {7, 2, kPixelFormat_DATA, 0, 7, true},
      {640, 480, kPixelFormat_none, 0, 0, false},
      {-4, 2, kPixelFormat_ARGB, 0, 0, false},
  };
  // Row bytes of 0 are derived from the width: 640 * 2 = 1280 for '2vuy', 1024 * 4 = 4096 for
  // 'raw', 7 * 1 for 'DATA'. A given 64 is kept although ten pixels need 40. Without a usable size
  // or format the result stays 0 and the format is invalid.
  for (const auto& c : cases) {
    const Format format(c.width, c.height, c.format, c.rowBytes);
    EXPECT_EQ(format.mPixelRowBytes, c.expectedRowBytes) << Format::stringFromPixelFormat(c.format) << c.width;
    EXPECT_EQ(format.HasValidFormat(), c.valid) << Format::stringFromPixelFormat(c.format) << c.width;
  }
  const Format none;
  EXPECT_EQ(none.mPixelFormat, kPixelFormat_none);
  EXPECT_EQ(none.mPixelWidth, 0);
}

TEST(UVideoFrameBufferFormat, PixelSizesAndNames) {
  const std::pair<tag_pixel_format_t, uint32_t> sizes[] = {
      {kPixelFormat_2VUY, 4}, {kPixelFormat_8888, 4}, {kPixelFormat_ARGB, 4}, {kPixelFormat_BGRA, 4},
      {kPixelFormat_raw, 4},  {kPixelFormat_2vuy, 2}, {kPixelFormat_DATA, 1}, {kPixelFormat_none, 0},
      {kUnknown, 0}};
  for (const auto& [format, size] : sizes)
    EXPECT_EQ(Format::PixelSizeBytesFromPixelFormat(format), size) << Format::stringFromPixelFormat(format);
  // The number is the code in hexadecimal, one ASCII byte per character: 32 is '2', 76 'v', 75 'u'
  // and 79 'y'.
  EXPECT_STREQ(Format::stringFromPixelFormat(kPixelFormat_2vuy), "'2vuy' (32767579)");
  EXPECT_EQ(Format::GetCanonicalPixelFormatRowBytes(kPixelFormat_BGRA, 0), 0);
}

TEST(UVideoFrameBufferFormat, AspectRatios) {
  // 640 by 480 and 1024 by 768 are both 4:3, whatever their formats, while 720 by 480 is 3:2.
  struct Case {
    Format a, b;
    bool same;
  } cases[] = {
      {{640, 480, kPixelFormat_2vuy, 0}, {1024, 768, kPixelFormat_raw, 0}, true},
      {{640, 480, kPixelFormat_2vuy, 0}, {720, 480, kPixelFormat_2vuy, 0}, false},
      {{640, 0, kPixelFormat_2vuy, 0}, {0, 0, kPixelFormat_2vuy, 0}, false},  // no height: refused
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.HasSameFrameAspectRatio(c.b), c.same) << c.a.mPixelWidth << "x" << c.b.mPixelWidth;
}

TEST(UVideoFrameBufferData, ScanlinesAndPoints) {
  Frame padded(10, 3, kPixelFormat_BGRA, 64);  // 40 bytes of pixels in rows of 64
  uint8_t* base = padded.At(0);
  EXPECT_EQ(padded.view.GetPixelScanline(-1), nullptr);
  EXPECT_EQ(padded.view.GetPixelScanline(3), nullptr);
  EXPECT_EQ(padded.view.GetPixelScanline(1), base + 64);
  // Row 0 from the bottom is row 2 from the top, at 2 * 64 = 128.
  EXPECT_EQ(padded.view.CGGetPixelScanline(0), base + 128) << "Quartz counts rows from the bottom";
  EXPECT_EQ(padded.view.CGGetPixelScanline(3), nullptr);

  Frame yuv(640, 480, kPixelFormat_2vuy, 0);
  Frame unknown(4, 4, kUnknown, 16);
  // Points past an edge give null. The last '2vuy' pixel sits at 479 * 1280 + 639 * 2 = 614398,
  // two bytes before the end. The unknown format gives null even inside the frame, as it has no
  // pixel size to multiply by.
  struct Case {
    Data* frame;
    int32_t x, y;
    const uint8_t* expected;
  } cases[] = {
      {&padded.view, 9, 2, base + 2 * 64 + 9 * 4},  // pixel size from the format, not 64 / 10
      {&padded.view, 0, 0, base},
      {&padded.view, 10, 0, nullptr},
      {&padded.view, -1, 0, nullptr},
      {&padded.view, 0, 3, nullptr},
      {&yuv.view, 639, 479, yuv.At(479 * 1280 + 639 * 2)},
      {&unknown.view, 1, 1, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(c.frame->GetPixelAtPoint(c.x, c.y), c.expected) << c.x << "," << c.y;

  // 40 bytes are two rows of 16 and half of the third. Pixel 1 of row 2 takes bytes 36 to 39 and
  // still fits; pixel 2 would start at 40.
  Frame short_(4, 4, kPixelFormat_ARGB, 16, 40);  // memory ends inside row 2
  EXPECT_NE(short_.view.GetPixelAtPoint(1, 2), nullptr);
  EXPECT_EQ(short_.view.GetPixelAtPoint(2, 2), nullptr);
  EXPECT_FALSE(short_.view.CoversFormat());
}

TEST(UVideoFrameBufferData, ViewsAndErasing) {
  Frame frame(4, 2, kPixelFormat_ARGB, 0);
  EXPECT_FALSE(frame.view.IsEmpty());
  Data copy = frame.view;
  EXPECT_EQ(copy.mFrameBufferData, frame.view.mFrameBufferData) << "copying a view copies no pixels";
  // Only the low byte of the value is used, so 0x1AB fills with 0xAB. Byte 31 is the last of 4 * 2
  // * 4.
  copy.ErasePixelDataWithValue(0x1AB);
  EXPECT_EQ(frame.bytes[0], 0xAB);
  EXPECT_EQ(frame.bytes[31], 0xAB);
  // This clears the copy's pointer and format; the pixels belong to the vector and stay.
  copy.DestructData();
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(copy.mPixelFormat, kPixelFormat_none);
  Data empty;
  // A null pointer is refused although the stated 32 bytes would be enough.
  EXPECT_FALSE(empty.ConstructData(Format(4, 2, kPixelFormat_ARGB, 0), nullptr, 32));
}

TEST(UVideoFrameBufferData, RectanglesOfAnAspectRatio) {
  struct Case {
    int32_t width, height;
    double ratio;
    CGRect expected;
  } cases[] = {
      {720, 480, 4.0 / 3.0, CGRectMake(40, 0, 640, 480)},
      {640, 480, 4.0 / 3.0, CGRectMake(0, 0, 640, 480)},
      {641, 480, 4.0 / 3.0, CGRectMake(0, 0, 640, 480)},  // (641 - 640) >> 1
      {640, 0, 4.0 / 3.0, CGRectMake(0, 0, 640, 0)},      // no height: no division
  };
  for (const auto& c : cases) {
    Format format(c.width, c.height, kPixelFormat_ARGB, 0);
    Data view;
    // The view gets a format but no memory: the rectangle depends on the dimensions alone. For 720
    // by 480 at 4:3 the width is 480 * 4 / 3 = 640, and half the remaining 80 gives x = 40.
    view.SetFrameBufferFormat(format);
    const CGRect rect = view.GetFrameBufferRectWithAspectRatio(c.ratio);
    EXPECT_EQ(rect.origin.x, c.expected.origin.x) << c.width << "x" << c.height;
    EXPECT_EQ(rect.origin.y, c.expected.origin.y);
    EXPECT_EQ(rect.size.width, c.expected.size.width) << c.width << "x" << c.height;
    EXPECT_EQ(rect.size.height, c.expected.size.height);
  }
}

TEST(UVideoFrameBufferData, RegionViewsStayInsideTheirSource) {
  Frame source(720, 480, kPixelFormat_2vuy, 0);
  const uint64_t sourceEnd = source.bytes.size();
  // The offset is y * 1440 + x * 2, after dropping fractions: 1.9, 2.7 becomes column 1 of row 2,
  // at 2882. A rectangle reaching outside is refused, not clipped: 100 + 640 = 740 exceeds 720.
  struct Case {
    const char* name;
    CGRect rect;
    bool made;
    uint64_t offset;
  } cases[] = {
      {"CentredFourThirds", CGRectMake(40, 0, 640, 480), true, 80},
      {"WholeFrame", CGRectMake(0, 0, 720, 480), true, 0},
      {"FractionsTruncate", CGRectMake(1.9, 2.7, 10.5, 3.2), true, 2 * 1440 + 2},
      {"PastTheRightEdge", CGRectMake(100, 0, 640, 480), false, 0},
      {"PastTheBottom", CGRectMake(0, 10, 720, 480), false, 0},
      {"NegativeOrigin", CGRectMake(-2, 0, 100, 100), false, 0},
      {"Empty", CGRectMake(10, 10, 0, 5), false, 0},
  };
  for (const auto& c : cases) {
    Data region;
    ASSERT_EQ(region.ConstructWithBufferRegion(source.view, c.rect), c.made) << c.name;
    if (!c.made) continue;
    EXPECT_EQ(region.mFrameBufferData, source.At(c.offset)) << c.name;
    // Rows of a region are still a whole source row apart, however narrow the region is.
    EXPECT_EQ(region.mPixelRowBytes, 1440) << c.name;
    EXPECT_EQ(region.mPixelFormat, kPixelFormat_2vuy) << c.name;
    // Counting 480 full rows from offset 80 would end 80 bytes past the source. The last row needs
    // just its 1280 bytes of pixels, so 479 * 1440 + 1280 = 691040 bytes are enough to cover the
    // format.
    EXPECT_LE(c.offset + region.mFrameBufferDataSizeBytes, sourceEnd) << c.name << " reaches past its source";
    EXPECT_TRUE(region.CoversFormat()) << c.name;
  }
  Data fourThirds;
  ASSERT_TRUE(fourThirds.ConstructWithBufferRegionHavingFrameAspectRatio(source.view, 4.0 / 3.0));
  EXPECT_EQ(fourThirds.mPixelWidth, 640);
  EXPECT_EQ(fourThirds.mFrameBufferData, source.At(80));
}

TEST(UVideoFrameBufferBase, LockIsRecursiveAndExcludesOtherThreads) {
  Base frame;
  // Base supplies the lock but no storage, so both ways of constructing it report failure.
  EXPECT_FALSE(frame.Construct(Format(4, 4, kPixelFormat_ARGB, 0)));
  EXPECT_FALSE(frame.Construct(CGSize{4, 4}));
  frame.LockFrameBuffer();
  EXPECT_TRUE(frame.TryLockFrameBuffer()) << "the same thread takes it again";
  // Starts as true, so the false checked below must have been written by the thread. Joining at
  // once keeps the steps in order.
  std::atomic<bool> otherGotIt = true;
  std::thread([&] { otherGotIt = frame.TryLockFrameBuffer(); }).join();
  EXPECT_FALSE(otherGotIt);
  // One unlock for the lock and one for the successful try; after a single one the other thread
  // would still be shut out.
  frame.UnlockFrameBuffer();
  frame.UnlockFrameBuffer();
  std::thread([&] {
    otherGotIt = frame.TryLockFrameBuffer();
    // A recursive lock belongs to the thread that took it, so this thread has to give it back
    // before it ends.
    if (otherGotIt) frame.UnlockFrameBuffer();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

TEST(UVideoFrameBufferMemory, OwnsMemoryOfItsFormat) {
  // The size is the larger of height times row bytes and the minimum: 3 * 64 = 192 wins over 100
  // but not over 1000. With no format, the minimum alone decides, and 0 bytes are refused.
  // Negative rows are refused even where two negatives would multiply to a plausible 192.
  struct Case {
    Format format;
    uint64_t minimum;
    bool made;
    uint64_t size;
  } cases[] = {
      {{1024, 768, kPixelFormat_raw, 0}, 0, true, 3145728},
      {{10, 3, kPixelFormat_BGRA, 64}, 0, true, 192},
      {{10, 3, kPixelFormat_BGRA, 64}, 1000, true, 1000},
      {{10, 3, kPixelFormat_BGRA, 64}, 100, true, 192},
      {{0, 0, kPixelFormat_none, 0}, 0, false, 0},
      {{0, 0, kPixelFormat_none, 0}, 512, true, 512},
      {{10, 3, kPixelFormat_BGRA, -64}, 0, false, 0},  // would wrap
      {{10, -3, kPixelFormat_BGRA, -64}, 0, false, 0},
  };
  for (const auto& c : cases) {
    Memory memory;
    ASSERT_EQ(memory.ConstructWithFormatAndMinimumDataSize(c.format, c.minimum), c.made) << c.format.mPixelRowBytes;
    EXPECT_EQ(memory.mFrameBufferDataSizeBytes, c.size);
    if (!c.made) continue;
    // Touches the last byte, so that an allocation smaller than the reported size can show up
    // under a memory checker.
    static_cast<uint8_t*>(memory.mFrameBufferData)[c.size - 1] = 1;  // all of it is ours
    memory.Destruct();
    EXPECT_TRUE(memory.IsEmpty());
  }
}

/*
 * Tests the matrix arithmetic that places images and the decompression sequences that draw samples
 * into a GWorld. A sequence is begun with an image description and a port, fed samples by its
 * number, and ended once; the tests check what is refused at the start, what is refused for a
 * single sample, and that a refused sample doesn't spoil the sequence. One test puts samples
 * against an unreadable page, so that reading too far stops the run instead of passing unnoticed.
 */
#include "TestImages.h"

#include <QuickTime/QuickTime.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// The handle is cleared, so fields not set here are zero. The caller disposes of it.
ImageDescriptionHandle Description(OSType codecType, SInt16 width, SInt16 height, SInt16 depth = 24) {
  auto h = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  (**h).idSize = sizeof(ImageDescription);
  (**h).cType = codecType;
  (**h).width = width;
  (**h).height = height;
  (**h).depth = depth;
  return h;
}

TEST(Matrix, MapsRectanglesOntoRectangles) {
  struct Case {
    Rect source, destination, probe, expected;
  };
  // Rect fields run top, left, bottom, right. In the second case a source 2 high and 4 wide
  // doubles onto 4 by 8 at (10, 20), so the probe's top 1 becomes 1 * 2 + 10 = 12 and its right 3
  // becomes 3 * 2 + 20 = 26. In the last case the height is zero, so rows only move by -5 (6
  // becomes 1), while columns scale by 100 / 4 = 25.
  const Case cases[] = {
      {{0, 0, 480, 640}, {0, 0, 240, 320}, {0, 0, 480, 640}, {0, 0, 240, 320}},
      {{0, 0, 2, 4}, {10, 20, 14, 28}, {1, 1, 2, 3}, {12, 22, 14, 26}},
      {{10, 10, 20, 20}, {0, 0, 10, 10}, {10, 10, 20, 20}, {0, 0, 10, 10}},
      // A side without a length is only moved, never divided by.
      {{5, 5, 5, 9}, {0, 0, 100, 100}, {5, 5, 6, 9}, {0, 0, 1, 100}},
  };
  for (const Case& c : cases) {
    MatrixRecord m;
    RectMatrix(&m, &c.source, &c.destination);
    Rect r = c.probe;
    EXPECT_TRUE(TransformRect(&m, &r, nullptr));
    EXPECT_TRUE(EqualRect(&r, &c.expected)) << r.top << "," << r.left << "," << r.bottom << "," << r.right;
  }
  MatrixRecord m;
  SetIdentityMatrix(&m);
  // Scales about the point (10, 10), which stays put: the right edge goes to 10 + 10 * 2 = 30 and
  // the bottom to 10 + 10 * 3 = 40.
  ScaleMatrix(&m, X2Fix(2), X2Fix(3), X2Fix(10), X2Fix(10));
  Rect r{10, 10, 20, 20};
  TransformRect(&m, &r, nullptr);
  const Rect scaled{10, 10, 40, 30};
  EXPECT_TRUE(EqualRect(&r, &scaled));
}

TEST(DecompressionSequence, RefusesWhatItCannotDo) {
  GWorldPtr argb = nullptr, grey = nullptr;
  Rect bounds{0, 0, 4, 4};
  ASSERT_EQ(QTNewGWorld(&argb, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0), noErr);
  ASSERT_EQ(QTNewGWorld(&grey, k8IndexedGrayPixelFormat, &bounds, nullptr, nullptr, 0), noErr);
  Rect part{0, 0, 2, 2};
  MacRegion* region = nullptr;
  // The region is empty-handed, but the handle itself isn't null, and that alone must get the mask
  // refused.
  RgnHandle mask = &region;
  struct Case {
    const char* what;
    ImageDescriptionHandle desc;
    GWorldPtr port;
    const Rect* srcRect;
    short mode;
    RgnHandle mask;
    OSErr err;
  };
  // Each row departs from a drawable request in one respect, so the error can be put down to that.
  // Every row has a description of its own, which the loop disposes of.
  const Case cases[] = {
      {"zero width", Description('2vuy', 0, 4), argb, nullptr, srcCopy, nullptr, badImageDescription},
      {"negative height", Description('2vuy', 4, -4), argb, nullptr, srcCopy, nullptr, badImageDescription},
      {"unknown codec", Description('avc1', 4, 4), argb, nullptr, srcCopy, nullptr, noCodecErr},
      {"'raw ' of 16 bits", Description('raw ', 4, 4, 16), argb, nullptr, srcCopy, nullptr, noCodecErr},
      {"grey port", Description('2vuy', 4, 4), grey, nullptr, srcCopy, nullptr, codecUnimpErr},
      {"blend mode", Description('2vuy', 4, 4), argb, nullptr, 32, nullptr, codecUnimpErr},
      {"mask", Description('2vuy', 4, 4), argb, nullptr, srcCopy, mask, codecUnimpErr},
      {"part of the source", Description('2vuy', 4, 4), argb, &part, srcCopy, nullptr, codecUnimpErr},
      {"no port", Description('2vuy', 4, 4), nullptr, nullptr, srcCopy, nullptr, paramErr},
  };
  for (const Case& c : cases) {
    // Starts at a nonzero value so that the check below proves a failed begin resets it to 0.
    ImageSequence seq = 99;
    EXPECT_EQ(DecompressSequenceBegin(&seq, c.desc, c.port, nullptr, c.srcRect, nullptr, c.mode, c.mask, 0,
                                      codecNormalQuality, bestSpeedCodec),
              c.err)
        << c.what;
    EXPECT_EQ(seq, 0) << c.what;
    DisposeHandle(reinterpret_cast<Handle>(c.desc));
  }
  EXPECT_EQ(DecompressSequenceFrameS(12345, nullptr, 0, 0, nullptr, nullptr), paramErr) << "no such sequence";
  EXPECT_EQ(CDSequenceEnd(12345), paramErr);
  DisposeGWorld(argb);
  DisposeGWorld(grey);
}

// Camera frames sit in mapped buffers that may end where the mapping ends; the scaler reads its
// input in whole blocks, so a frame that ends right before an unmapped page must still draw.
TEST(DecompressionSequence, UncompressedSamplesAreReadOnlyUpToTheirEnd) {
  struct Case {
    OSType codecType;
    SInt16 width, depth;
    int bytesPerPixel;
  };
  // Rows are taken as packed, without padding: the 5-pixel 'raw ' case has 15 bytes a row and 90
  // in all. Narrow and odd widths make the sample end partway through a block.
  const Case cases[] = {
      {kYUVSPixelFormat, 2, 24, 2}, {k2vuyPixelFormat, 18, 24, 2}, {k24RGBPixelFormat, 16, 24, 3},
      {kRawCodecType, 5, 24, 3},    {kRawCodecType, 7, 32, 4},
  };
  const long page = sysconf(_SC_PAGESIZE);
  for (const Case& c : cases) {
    const SInt16 height = 6;
    const size_t size = size_t(c.width) * c.bytesPerPixel * height;
    // Rounds the sample up to whole pages and adds one as a guard. With 4096-byte pages, the
    // 18-pixel '2vuy' sample of 18 * 2 * 6 = 216 bytes gets 1 + 1 = 2 pages.
    const size_t pages = (size + size_t(page) - 1) / size_t(page) + 1;
    auto* mapping = static_cast<UInt8*>(
        mmap(nullptr, pages * size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mapping, MAP_FAILED);
    ASSERT_EQ(mprotect(mapping + (pages - 1) * size_t(page), size_t(page), PROT_NONE), 0);
    // Puts the sample's end, not its start, on the page boundary: in the same example it begins at
    // offset 4096 - 216 = 3880, and the byte after it is unreadable.
    UInt8* sample = mapping + (pages - 1) * size_t(page) - size;
    std::memset(sample, 0x80, size);

    for (const OSType worldFormat : {k32ARGBPixelFormat, k2vuyPixelFormat}) {
      for (const SInt16 scale : {1, 3}) {
        GWorldPtr world = nullptr;
        // The world is two pixels wider than the target, so the picture's right edge lies inside
        // the world and not on its border.
        const Rect bounds{0, 0, SInt16(height * scale), SInt16(c.width * scale + 2)};
        ASSERT_EQ(QTNewGWorld(&world, worldFormat, &bounds, nullptr, nullptr, 0), noErr);
        ImageDescriptionHandle desc = Description(c.codecType, c.width, height, c.depth);
        const Rect source{0, 0, height, c.width}, target{0, 0, SInt16(height * scale), SInt16(c.width * scale)};
        MatrixRecord matrix;
        RectMatrix(&matrix, &source, &target);
        ImageSequence seq = 0;
        ASSERT_EQ(DecompressSequenceBegin(&seq, desc, world, nullptr, nullptr, &matrix, srcCopy, nullptr, 0, 0, anyCodec),
                  noErr);
        EXPECT_EQ(DecompressSequenceFrameS(seq, reinterpret_cast<Ptr>(sample), long(size), 0, nullptr, nullptr), noErr)
            << c.codecType << " " << c.width << " wide into " << worldFormat << " x" << scale;
        CDSequenceEnd(seq);
        DisposeHandle(reinterpret_cast<Handle>(desc));
        DisposeGWorld(world);
      }
    }
    // Comes after all sequences over this sample have ended, since they read straight from the
    // mapping.
    munmap(mapping, pages * size_t(page));
  }
}

TEST(DecompressionSequence, DamagedSamplesFailAndTheNextOneDraws) {
  GWorldPtr world = nullptr;
  Rect bounds{0, 0, 16, 16};
  ASSERT_EQ(QTNewGWorld(&world, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0), noErr);
  PixMapHandle pm = GetGWorldPixMap(world);

  // Uncompressed: every row must be there.
  ImageDescriptionHandle yuv = Description('2vuy', 16, 16);
  ImageSequence seq = 0;
  ASSERT_EQ(DecompressSequenceBegin(&seq, yuv, world, nullptr, nullptr, nullptr, srcCopy, nullptr, 0, 0, anyCodec),
            noErr);
  // 16 pixels of 2 bytes in 16 rows make 512 bytes. One byte less must be refused, and the full
  // frame must then draw through the same sequence.
  std::vector<UInt8> frame(16 * 2 * 16, 128);
  EXPECT_EQ(DecompressSequenceFrameS(seq, reinterpret_cast<Ptr>(frame.data()), long(frame.size()) - 1, 0, nullptr,
                                     nullptr),
            codecBadDataErr);
  EXPECT_EQ(DecompressSequenceFrameS(seq, reinterpret_cast<Ptr>(frame.data()), long(frame.size()), 0, nullptr, nullptr),
            noErr);
  EXPECT_EQ(CDSequenceEnd(seq), noErr);
  EXPECT_EQ(CDSequenceEnd(seq), paramErr) << "ended once";

  ImageDescriptionHandle jpeg = Description(kMotionJPEGOpenDMLCodecType, 16, 16);
  ASSERT_EQ(DecompressSequenceBegin(&seq, jpeg, world, nullptr, nullptr, nullptr, srcCopy, nullptr, 0, 0, anyCodec),
            noErr);
  std::vector<UInt8> sample = TestImages::EncodeJPEGSample(TestImages::Quarters(16, 16));
  // Keeps only the first 20 bytes, too few for a picture. The whole sample then goes to the same
  // sequence, which must have recovered.
  std::vector<UInt8> damaged(sample.begin(), sample.begin() + 20);
  EXPECT_EQ(DecompressSequenceFrameS(seq, reinterpret_cast<Ptr>(damaged.data()), long(damaged.size()), 0, nullptr,
                                     nullptr),
            codecBadDataErr);
  ASSERT_EQ(DecompressSequenceFrameS(seq, reinterpret_cast<Ptr>(sample.data()), long(sample.size()), 0, nullptr,
                                     nullptr),
            noErr);
  // Points at the pixel in row 2, column 2, at 4 bytes a pixel, well inside the top left quarter.
  // In ARGB order p[0] is alpha, p[1] red and p[2] green; the tolerance of 8 allows for JPEG's
  // losses.
  const UInt8* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + 2 * GetPixRowBytes(pm) + 2 * 4;
  EXPECT_NEAR(p[1], 255, 8);  // red quarter
  EXPECT_NEAR(p[2], 0, 8);
  CDSequenceEnd(seq);
  DisposeHandle(reinterpret_cast<Handle>(yuv));
  DisposeHandle(reinterpret_cast<Handle>(jpeg));
  DisposeGWorld(world);
}

}  // namespace

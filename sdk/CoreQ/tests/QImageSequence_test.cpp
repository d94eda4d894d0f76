/*
 * Runs pictures through QImageSequence and checks the colours that come out. Put writes a
 * four-colour test picture into a source world, the sequence is begun and given a frame, and
 * ExpectQuarters reads the destination through Get. ToYCbCr and ToARGB supply the colour
 * conversion on the test's side, so the pixel formats can be compared as ARGB. One test feeds
 * Motion JPEG data with a scaling matrix instead of a source world. The last checks that a wrapper
 * holds one sequence at a time and ends it before beginning another.
 */
#include "TestImages.h"

#include <CoreQ/QImageSequence.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Luma runs from 16 for black to 235 for white, and both chroma values are centred on 128, where a
// colour is grey.
struct YCbCr {
  int y, cb, cr;
};

// ITU-R BT.601, video range: the conversions the '2vuy' frames are written and read with.
YCbCr ToYCbCr(UInt32 argb) {
  // Pure red gives y = 16 + 65.481, rounded to 81, cb = 128 - 37.797, rounded to 90, and cr = 128
  // + 112 = 240.
  const double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return {int(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255)),
          int(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255)),
          int(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255))};
}

UInt32 ToARGB(YCbCr c) {
  // Rounding can carry a channel outside 0 to 255, and without the clamp it would spill into the
  // neighbouring channels when shifted. Red stored as 81, 90, 240 comes back as 254, 0, 0, which
  // is one reason the comparisons need a tolerance.
  auto clamp = [](double v) { return UInt32(std::clamp(std::lround(v), 0L, 255L)); };
  const double y = 1.164 * (c.y - 16), cb = c.cb - 128, cr = c.cr - 128;
  return 0xFF000000 | clamp(y + 1.596 * cr) << 16 | clamp(y - 0.392 * cb - 0.813 * cr) << 8 | clamp(y + 2.017 * cb);
}

// Pixels of a world in and out, whatever its format.
void Put(QGWorld& world, const TestImages::Picture& picture) {
  PixMapHandle pm = world.GetPixMap();
  const OSType format = world.GetPixelFormat();
  for (int y = 0; y < picture.height; ++y) {
    UInt8* row = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm);
    for (int x = 0; x < picture.width; ++x) {
      const UInt32 p = picture.At(x, y);
      if (format == k32ARGBPixelFormat) {
        UInt8* d = row + x * 4;
        // Written byte by byte, so the order in memory is A, R, G, B on any host.
        d[0] = UInt8(p >> 24), d[1] = UInt8(p >> 16), d[2] = UInt8(p >> 8), d[3] = UInt8(p);
        continue;
      }
      const YCbCr c = ToYCbCr(p);  // pairs share one colour in these pictures
      // Two pixels share four bytes, so x is rounded down to its pair: x = 5 uses the group at
      // byte 8. '2vuy' lies as Cb, Y0, Cr, Y1 and 'yuvs' as Y0, Cb, Y1, Cr. The second pixel of a
      // pair overwrites the chroma of the first, which is harmless only while both have the same
      // colour.
      UInt8* d = row + (x & ~1) * 2;
      if (format == k2vuyPixelFormat) d[0] = UInt8(c.cb), d[1 + (x & 1) * 2] = UInt8(c.y), d[2] = UInt8(c.cr);
      else d[(x & 1) * 2] = UInt8(c.y), d[1] = UInt8(c.cb), d[3] = UInt8(c.cr);
    }
  }
}

// The result is 0xAARRGGBB for each format handled. The YUV formats have no alpha, so ToARGB
// supplies 0xFF. A format other than ARGB and '2vuy' is read as 'yuvs'.
UInt32 Get(const QGWorld& world, int x, int y) {
  PixMapHandle pm = world.GetPixMap();
  const UInt8* row = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm);
  const OSType format = world.GetPixelFormat();
  if (format == k32ARGBPixelFormat) {
    const UInt8* p = row + x * 4;
    return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
  }
  const UInt8* d = row + (x & ~1) * 2;
  if (format == k2vuyPixelFormat) return ToARGB({d[1 + (x & 1) * 2], d[0], d[2]});
  return ToARGB({d[(x & 1) * 2], d[1], d[3]});
}

// The colour at the middle of each quarter, as a fraction of the picture.
void ExpectQuarters(const QGWorld& world, int tolerance, const char* what) {
  const QSize size = world.Size();
  const struct {
    double x, y;
    UInt32 argb;
  } probes[] = {{0.25, 0.25, 0xFFFF0000}, {0.75, 0.25, 0xFF00FF00}, {0.25, 0.75, 0xFF0000FF}, {0.75, 0.75, 0xFFFFFFFF}};
  for (const auto& p : probes) {
    // Fractions let one set of probes serve any size: in a 16 by 8 world the first lands on (4,
    // 2), in 64 by 32 on (16, 8). Both lie well inside a quarter, away from edges that scaling may
    // blend.
    const UInt32 got = Get(world, int(p.x * size.width), int(p.y * size.height));
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((p.argb >> shift) & 0xFF), tolerance)
          << what << " at " << p.x << "," << p.y << std::hex << " got " << got;
  }
}

TEST(QImageSequence, DecompressesBetweenWorldsOfEachFormat) {
  struct Case {
    OSType from;
    SInt16 fromWidth, fromHeight;
    OSType to;
    SInt16 toWidth, toHeight;
    int tolerance;
  };
  // The last two cases also change the size, one enlarging four times and one halving, so
  // conversion and scaling happen in the same step.
  const Case cases[] = {
      {'2vuy', 16, 8, k32ARGBPixelFormat, 16, 8, 3},  {'yuvs', 16, 8, k32ARGBPixelFormat, 16, 8, 3},
      {k32ARGBPixelFormat, 16, 8, '2vuy', 16, 8, 3},  {k32ARGBPixelFormat, 16, 8, 'yuvs', 16, 8, 3},
      {'yuvs', 16, 8, '2vuy', 16, 8, 3},             {'2vuy', 16, 8, k32ARGBPixelFormat, 64, 32, 3},
      {k32ARGBPixelFormat, 64, 48, '2vuy', 32, 24, 3},
  };
  for (const Case& c : cases) {
    QGWorld source(c.fromWidth, c.fromHeight, c.from), destination(c.toWidth, c.toHeight, c.to);
    Put(source, TestImages::Quarters(c.fromWidth, c.fromHeight));
    // Declared after the worlds, so it is destroyed first and the sequence ends while its
    // destination still exists.
    QImageSequence sequence;
    ASSERT_EQ(sequence.DecompressSequenceBeginS(source, destination, codecNormalQuality, bestSpeedCodec), noErr);
    ASSERT_EQ(sequence.DecompressSequenceFrameS(source.GetPixMap()), noErr);
    const std::string what = std::to_string(c.from) + " to " + std::to_string(c.to);
    ExpectQuarters(destination, c.tolerance, what.c_str());
  }
}

TEST(QImageSequence, DecompressesMotionJPEGSamples) {
  const std::vector<UInt8> sample = TestImages::EncodeJPEGSample(TestImages::Quarters(32, 16));
  ASSERT_FALSE(sample.empty());
  auto desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  (**desc).idSize = sizeof(ImageDescription);
  (**desc).cType = kMotionJPEGOpenDMLCodecType;
  (**desc).width = 32;
  (**desc).height = 16;
  for (OSType to : {OSType(k32ARGBPixelFormat), OSType(k2vuyPixelFormat), OSType(kYUVSPixelFormat)}) {
    QGWorld destination(64, 32, to);
    MatrixRecord matrix;
    // Rect is top, left, bottom, right: 16 rows by 32 columns are mapped onto 32 by 64, doubling
    // both directions. RectMatrix fills in the whole record, so it needs no initial value.
    const Rect from{0, 0, 16, 32}, onto{0, 0, 32, 64};
    RectMatrix(&matrix, &from, &onto);
    QImageSequence sequence;
    ASSERT_EQ(sequence.DecompressSequenceBegin(desc, destination.GetGWorldPtr(), nullptr, nullptr, &matrix, srcCopy,
                                               nullptr, 0, codecNormalQuality, bestSpeedCodec),
              noErr);
    // The same sample goes in twice, since a sequence must stay usable after its first frame.
    for (int frame = 0; frame < 2; ++frame)
      ASSERT_EQ(sequence.DecompressSequenceFrameS(reinterpret_cast<Ptr>(const_cast<UInt8*>(sample.data())),
                                                  long(sample.size()), 0, nullptr, nullptr),
                noErr);
    // JPEG is lossy, so the tolerance is wider than the 3 used for uncompressed frames.
    ExpectQuarters(destination, 10, "JPEG");
  }
  // The description is shared by the three sequences and released once the last of them is gone.
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST(QImageSequence, EndsItsSequenceOnce) {
  Testing::ReportCapture reports;
  QImageSequence sequence;
  EXPECT_EQ(sequence.DecompressSequenceFrameS(nullptr, 0, 0, nullptr, nullptr), paramErr);
  EXPECT_TRUE(reports.Quoted("mSeqID"));
  EXPECT_EQ(sequence.CDSequenceEnd(), noErr) << "nothing to end";

  QGWorld a(8, 8, k32ARGBPixelFormat), b(8, 8, k2vuyPixelFormat);
  ASSERT_EQ(sequence.DecompressSequenceBeginS(a, b, codecNormalQuality, bestSpeedCodec), noErr);
  // The id is kept aside because the next begin overwrites it, and it is needed to ask QuickTime
  // directly whether that sequence is still alive.
  const ImageSequence first = sequence.mSeqID;
  ASSERT_EQ(sequence.DecompressSequenceBeginS(b, a, codecNormalQuality, bestSpeedCodec), noErr);
  EXPECT_NE(sequence.mSeqID, first);
  EXPECT_EQ(CDSequenceEnd(first), paramErr) << "the first ended when the second began";
  QGWorld none;
  // A world without pixels is refused with paramErr, like a frame sent before any begin.
  EXPECT_EQ(sequence.DecompressSequenceBeginS(none, a, codecNormalQuality, bestSpeedCodec), paramErr);
}

}  // namespace

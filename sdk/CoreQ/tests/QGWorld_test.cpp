/*
 * Checks how a QGWorld describes pixels it did not allocate, and how it behaves when it describes
 * none. Aliases are built over a caller's buffer, over a rectangle of another world, over the
 * centred area of a given aspect ratio, and from an image description. Their base address, row
 * bytes and bounds are then compared with hand-computed values. Since an alias shares its source's
 * memory, that memory must outlive it. The remaining tests cover fills per pixel format, copies,
 * and which calls on an unconstructed world throw and which report.
 */
#include <CoreQ/QGWorld.h>
#include <CoreX/CoreException.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The result is in bytes and has meaning only when both worlds point into the same block. The
// tests compare it with top * row bytes + left * bytes per pixel.
long Offset(const QGWorld& alias, const QGWorld& source) {
  return GetPixBaseAddr(alias.GetPixMap()) - GetPixBaseAddr(source.GetPixMap());
}

TEST(QGWorld, AliasesOverForeignMemory) {
  // A row of 640 ARGB pixels takes 2560 bytes, so a stride of 3072 leaves 512 bytes of padding.
  // The value 0x33 differs from what a black fill writes, so an overrun into the padding would
  // show.
  std::vector<UInt8> memory(3072 * 480, 0x33);
  {
    QGWorld world;
    ASSERT_TRUE(world.ConstructAlias(memory.data(), 3072, Point{480, 640}, k32ARGBPixelFormat));
    PixMapHandle pm = world.GetPixMap();
    EXPECT_EQ(GetPixBaseAddr(pm), reinterpret_cast<Ptr>(memory.data()));
    EXPECT_EQ(GetPixRowBytes(pm), 3072);
    EXPECT_EQ(world.GetPixelFormat(), k32ARGBPixelFormat);
    EXPECT_EQ(world.GetBounds(), QRect(0, 0, 480, 640));
    EXPECT_EQ(world.Size().width, 640);
    // This rectangle does not start at the origin, but 490 - 10 = 480 rows and 650 - 10 = 640
    // columns, so it is the size that has to agree, not the position.
    EXPECT_TRUE(world.Matches(QRect(10, 10, 490, 650), k32ARGBPixelFormat));
    EXPECT_FALSE(world.Matches(QRect(0, 0, 480, 640), k2vuyPixelFormat));
    ASSERT_TRUE(world.FillOpaqueBlack());
    EXPECT_EQ(memory[0], 255);
    EXPECT_EQ(memory[1], 0);
    EXPECT_EQ(memory[2560], 0x33);  // the padding after each row is left alone
    // Byte 3072 + 4 is the alpha of the second pixel in the second row, which shows that the fill
    // advances by the stride and not by the 2560 visible bytes.
    EXPECT_EQ(memory[3072 + 4], 255);
  }
  EXPECT_EQ(memory[0], 255);  // disposing the alias keeps the pixels

  Testing::ReportCapture reports;
  QGWorld world;
  EXPECT_FALSE(world.ConstructAlias(nullptr, 2560, Point{480, 640}, k32ARGBPixelFormat));
  EXPECT_TRUE(reports.Quoted("inBaseAddr"));
  EXPECT_FALSE(world.ConstructAlias(memory.data(), 0, Point{480, 640}, k32ARGBPixelFormat));
  EXPECT_TRUE(reports.Quoted("inRowBytes"));
  // Refused attempts leave the world unconstructed, so the same object can go on to the next
  // check.
  EXPECT_FALSE(world.IsConstructed());
  QGWorld source;
  EXPECT_FALSE(world.ConstructAlias(source));
  EXPECT_TRUE(reports.Quoted("inAliasThisWorld.IsConstructed()"));
}

TEST(QGWorld, AliasesOverRectangles) {
  QGWorld argb(640, 480, k32ARGBPixelFormat);
  QGWorld yuv(640, 480, k2vuyPixelFormat);
  struct Case {
    const char* what;
    const QGWorld* source;
    QRect rect;
    bool ok;
    long offset;
  };
  // The strides are read from the worlds because an allocated row may be longer than width times
  // bytes per pixel.
  const long argbRow = GetPixRowBytes(argb.GetPixMap()), yuvRow = GetPixRowBytes(yuv.GetPixMap());
  // QRect takes top, left, bottom, right. The first offset is 10 rows down plus 20 pixels of 4
  // bytes, hence 80; the third is 3 rows plus 100 pixels of 2 bytes. An odd left edge is refused
  // in '2vuy' because two neighbouring pixels share one Cb and Cr, so an alias cannot begin at the
  // second of them.
  const Case cases[] = {
      {"ARGB", &argb, QRect(10, 20, 110, 220), true, 10 * argbRow + 80},
      {"2vuy: two bytes a pixel", &yuv, QRect(0, 2, 10, 6), true, 4},
      {"2vuy lower down", &yuv, QRect(3, 100, 4, 140), true, 3 * yuvRow + 200},
      {"2vuy splitting a pixel pair", &yuv, QRect(0, 3, 10, 7), false, 0},
      {"whole", &argb, QRect(0, 0, 480, 640), true, 0},
      {"past the right edge", &argb, QRect(0, 600, 10, 641), false, 0},
      {"past the bottom", &argb, QRect(470, 0, 481, 10), false, 0},
      {"negative", &argb, QRect(-1, 0, 10, 10), false, 0},
      {"empty", &argb, QRect(5, 5, 5, 9), false, 0},
  };
  Testing::ReportCapture reports;
  for (const Case& k : cases) {
    // A fresh alias per case keeps an earlier success from hiding a refusal in the IsConstructed
    // check.
    QGWorld alias;
    ASSERT_EQ(alias.ConstructAliasOverRect(*k.source, k.rect), k.ok) << k.what;
    if (!k.ok) {
      EXPECT_FALSE(alias.IsConstructed()) << k.what;
      continue;
    }
    EXPECT_EQ(Offset(alias, *k.source), k.offset) << k.what;
    EXPECT_EQ(alias.GetBounds(), QRect(0, 0, k.rect.Height(), k.rect.Width())) << k.what;
    // The alias keeps the stride of its source, whatever its own width: its next row still lies
    // one full source row further on.
    EXPECT_EQ(GetPixRowBytes(alias.GetPixMap()), GetPixRowBytes(k.source->GetPixMap())) << k.what;
    EXPECT_EQ(alias.GetPixelFormat(), k.source->GetPixelFormat()) << k.what;
  }
}

TEST(QGWorld, AliasesFittedToAnAspectRatio) {
  QGWorld world(640, 480, k32ARGBPixelFormat);
  const long rowBytes = GetPixRowBytes(world.GetPixMap());
  struct Case {
    const char* what;
    QAspectRatio ratio;
    QRect rect;
  };
  // The fitted area is centred. 16:9 across 640 columns needs 360 rows, leaving (480 - 360) / 2 =
  // 60 above and below. 9:16 over 480 rows needs 270 columns, leaving (640 - 270) / 2 = 185 on
  // each side. An exact fit of 1.339 would be about 478 rows high, yet it counts as equal to 4:3
  // and keeps the whole picture.
  const Case cases[] = {
      {"16:9 letterbox", QAspectRatio(16, 9), QRect(60, 0, 420, 640)},
      {"same ratio", QAspectRatio(4, 3), QRect(0, 0, 480, 640)},
      {"equal to two decimals", QAspectRatio(1.339f, 1.0f), QRect(0, 0, 480, 640)},
      {"square pillarbox", QAspectRatio(1, 1), QRect(0, 80, 480, 560)},
      {"portrait", QAspectRatio(9, 16), QRect(0, 185, 480, 455)},
  };
  for (const Case& k : cases) {
    QGWorld alias;
    ASSERT_TRUE(alias.ConstructAliasWithAspectRatio(world, k.ratio)) << k.what;
    EXPECT_EQ(alias.GetBounds(), QRect(0, 0, k.rect.Height(), k.rect.Width())) << k.what;
    EXPECT_EQ(Offset(alias, world), k.rect.top * rowBytes + k.rect.left * 4) << k.what;
  }
}

TEST(QGWorld, AspectFitsKeepYUVPixelPairs) {
  // A ratio that leaves bars of 79 pixels: ARGB keeps them, '2vuy' rounds them to 78.
  struct Case {
    OSType format;
    SInt16 left;
    long bytesPerPixel;
  };
  // At 480 rows the ratio asks for 482 columns, and (640 - 482) / 2 = 79. Starting at 78 keeps the
  // pair whole, and the alias becomes 640 - 156 = 484 columns wide instead of 482.
  const Case cases[] = {{k32ARGBPixelFormat, 79, 4}, {k2vuyPixelFormat, 78, 2}};
  for (const Case& k : cases) {
    QGWorld world(640, 480, k.format);
    QGWorld alias;
    ASSERT_TRUE(alias.ConstructAliasWithAspectRatio(world, QAspectRatio(482, 480))) << k.format;
    // The fit uses the full height, so the offset has no row term: 79 * 4 = 316 bytes for ARGB and
    // 78 * 2 = 156 for '2vuy'.
    EXPECT_EQ(Offset(alias, world), k.left * k.bytesPerPixel) << k.format;
    EXPECT_EQ(alias.GetBounds().Width(), 640 - 2 * k.left) << k.format;
  }
}

TEST(QGWorld, AliasesFromImageDescriptions) {
  // Sized for the longest stride used below, 4096, so the shorter ones fit as well.
  std::vector<UInt8> memory(4096 * 480);
  QGWorld source(640, 480, k2vuyPixelFormat);
  QImageDescription yuv(source.GetPixMap());
  QGWorld alias;
  ASSERT_TRUE(alias.ConstructAlias(memory.data(), yuv.GetHandle()));
  EXPECT_EQ(GetPixRowBytes(alias.GetPixMap()), 1280);
  EXPECT_EQ(alias.GetPixelFormat(), k2vuyPixelFormat);
  EXPECT_EQ(alias.Dimensions().h, 640);

  QImageDescription argb;
  ASSERT_TRUE(argb.Construct(k32ARGBPixelFormat));  // an "effect" description: no size, no row bytes
  argb.SetWidthHeight(640, 480);
  Testing::ReportCapture reports;
  // For ARGB the row bytes are not worked out from the width, so without a 'rowb' extension the
  // alias is refused. The constructor meets the same condition with an exception, as it has no
  // result to return.
  EXPECT_FALSE(alias.ConstructAlias(memory.data(), argb.GetHandle()));
  EXPECT_TRUE(reports.Quoted("imageDescription.GetExtension_rowb(useRowBytes)"));
  EXPECT_THROW(QGWorld(memory.data(), argb.GetHandle()), CoreException);
  argb.AddImageDescriptionExtension_S32(4096, 'rowb');
  QGWorld fromDescription(memory.data(), argb.GetHandle());
  EXPECT_EQ(GetPixRowBytes(fromDescription.GetPixMap()), 4096);

  QImageDescription withRowBytes;
  QGWorld padded;
  ASSERT_TRUE(padded.ConstructAlias(QPixelBuffer{k32ARGBPixelFormat, 640, 480, 3072, memory.data()}));
  ASSERT_TRUE(padded.GetImageDescription(withRowBytes, true));
  SInt32 rowBytes = 0;
  EXPECT_TRUE(withRowBytes.GetExtension_rowb(rowBytes));
  EXPECT_EQ(rowBytes, 3072);
  void* base = nullptr;
  size_t size = 0;
  QImageDescription plain;
  ASSERT_TRUE(padded.GetImageDescriptionAndPixels(plain, base, size));
  EXPECT_EQ(base, memory.data());
  // The size covers the padding too: 3072 * 480 and not 2560 * 480.
  EXPECT_EQ(size, 3072u * 480);
}

TEST(QGWorld, FillsByPixelFormat) {
  struct Case {
    OSType format;
    bool transparentOk, opaqueOk;
    std::vector<UInt8> opaque;
  };
  // Transparent black needs an alpha channel, so 24-bit RGB accepts just the opaque fill. '2vuy'
  // refuses both, and its empty byte list makes the comparison loop run zero times.
  const Case cases[] = {{k32ARGBPixelFormat, true, true, {255, 0, 0, 0}},
                        {k24RGBPixelFormat, false, true, {0, 0, 0}},
                        {k2vuyPixelFormat, false, false, {}}};
  Testing::ReportCapture reports;
  for (const Case& k : cases) {
    QGWorld world(3, 2, k.format);
    UInt8* pixels = reinterpret_cast<UInt8*>(GetPixBaseAddr(world.GetPixMap()));
    std::fill(pixels, pixels + 16, 0x77);
    EXPECT_EQ(world.FillOpaqueBlack(), k.opaqueOk) << k.format;
    for (size_t i = 0; i < k.opaque.size(); ++i) EXPECT_EQ(pixels[i], k.opaque[i]) << k.format;
    EXPECT_EQ(world.FillTransparentBlack(), k.transparentOk) << k.format;
    if (k.transparentOk) {
      EXPECT_EQ(pixels[0], 0);
    }
  }
  EXPECT_TRUE(reports.Quoted("k32ARGBPixelFormat == GetPixelFormat()"));
}

TEST(QGWorld, UnconstructedWorlds) {
  QGWorld world;
  EXPECT_FALSE(world.IsConstructed());
  // An empty rectangle and format 0 must not match a world that has no pixels at all.
  EXPECT_FALSE(world.Matches(QRect(0, 0, 0, 0), 0));
  EXPECT_THROW(world.GetBounds(), CoreException);
  EXPECT_THROW(world.Dimensions(), CoreException);
  EXPECT_THROW(world.Size(), CoreException);
  EXPECT_THROW(QGWorld copy(world), CoreException);
  EXPECT_THROW(QGWorld(Point{10, 10}, 'zzzz'), CoreException);
  Testing::ReportCapture reports;
  // Unlike the calls above, asking for the format does not throw: it returns 0 and leaves a
  // report.
  EXPECT_EQ(world.GetPixelFormat(), 0u);
  EXPECT_TRUE(reports.Quoted("mGWorld"));

  QGWorld original(Point{20, 30}, k32ARGBPixelFormat);
  QGWorld copy(original);  // same size and format, its own pixels
  EXPECT_EQ(copy.GetBounds(), original.GetBounds());
  EXPECT_NE(GetPixBaseAddr(copy.GetPixMap()), GetPixBaseAddr(original.GetPixMap()));
  // An address from GetPixBaseAddr can be relied on only while the pixels are locked, so a copy
  // has to come locked.
  EXPECT_TRUE(GetPixelsState(copy.GetPixMap()) & pixelsLocked);
}

}  // namespace

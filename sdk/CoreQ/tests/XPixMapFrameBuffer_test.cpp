// PixMaps and GWorlds as frames: pixel types and gamma, field and pointer aliases, resizing, copies.
#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <CoreQ/XPixMapFrameBuffer.h>
#include <CoreX/XFrameOperations.h>

#include <QuickTime/FixMath.h>
#include <QuickTime/QuickTime.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Reports = std::vector<std::string>;

// SetRect takes left, top, right, bottom, unlike the field order of Rect.
Rect RectOf(short width, short height) {
  Rect r;
  SetRect(&r, 0, 0, width, height);
  return r;
}

// Constructing a frame describes the PixMap's memory, sets the requested gamma on the PixMap and
// locks its handle so that the Pixels pointer stays good. Destroy must undo the lock, and it runs
// before the world is disposed.
TEST(MacPixMapFrameBuffer, PixelTypeAndRequestedGammaFollowThePixMapsFormat) {
  const struct {
    OSType format;
    UInt32 pixelType;
    double gamma;
  } cases[] = {
      {k4444YpCbCrA8RPixelFormat, kXFramePixelType_RYUV, 2.2},
      {k4444YpCbCrA8PixelFormat, kXFramePixelType_VYUV, 2.2},
      {k32ARGBPixelFormat, kXFramePixelType_8RGB, 1.8},
      {k32BGRAPixelFormat, kXFramePixelType_8RGB, 1.8},
  };
  for (const auto& c : cases) {
    GWorldPtr world = nullptr;
    const Rect bounds = RectOf(5, 3);
    ASSERT_EQ(QTNewGWorld(&world, c.format, &bounds, nullptr, nullptr, 0), noErr);
    MacPixMapFrameBuffer frame;
    ASSERT_TRUE(frame.Construct(GetGWorldPixMap(world)));
    EXPECT_EQ(frame.PixelType, c.pixelType);
    EXPECT_EQ(frame.Width, 5u);
    EXPECT_EQ(frame.Height, 3u);
    EXPECT_EQ(frame.BytesPerPixel, 4u);
    // Compared with the PixMap's own value and not with 5 * 4 = 20, since a GWorld may pad its
    // rows.
    EXPECT_EQ(frame.RowBytes, UInt32(GetPixRowBytes(GetGWorldPixMap(world))));
    EXPECT_EQ(QTGetPixMapHandleRequestedGammaLevel(GetGWorldPixMap(world)), X2Fix(c.gamma));
    EXPECT_NE(HGetState(reinterpret_cast<Handle>(GetGWorldPixMap(world))) & kHandleLockedMask, 0);
    frame.Destroy();
    EXPECT_EQ(HGetState(reinterpret_cast<Handle>(GetGWorldPixMap(world))) & kHandleLockedMask, 0);
    EXPECT_EQ(frame.PixelType, kXFramePixelType_None);
    DisposeGWorld(world);
  }
  // Pixels of another size than 4 bytes would be read past their rows.
  GWorldPtr narrow = nullptr;
  // This format has two bytes per pixel, so Construct must refuse it and hold no PixMap
  // afterwards.
  const Rect bounds = RectOf(4, 2);
  ASSERT_EQ(QTNewGWorld(&narrow, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0), noErr);
  MacPixMapFrameBuffer frame;
  EXPECT_FALSE(frame.Construct(GetGWorldPixMap(narrow)));
  EXPECT_EQ(frame.GetPixMap(), nullptr);
  DisposeGWorld(narrow);
}

TEST(MacPixMapFrameBuffer, FieldsFromTheImageDescription) {
  const struct {
    UInt8 fields, detail;
    // The low byte is the field count and the high byte comes from the detail: 1 and 9 give 1, 6
    // and 14 give 2, and another detail such as 3 gives 0. So {2, 9} becomes 0x0102. A count of 3
    // makes the whole value 0.
    UInt32 expected;
  } cases[] = {{1, 0, 0x0001}, {2, 1, 0x0102}, {2, 9, 0x0102}, {2, 6, 0x0202}, {2, 14, 0x0202}, {2, 3, 0x0002}, {3, 1, 0}};
  GWorldPtr world = nullptr;
  const Rect bounds = RectOf(4, 4);
  ASSERT_EQ(QTNewGWorld(&world, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0), noErr);
  MacPixMapFrameBuffer frame(GetGWorldPixMap(world));
  for (const auto& c : cases) {
    // A new description for each case keeps the field information of the case before from leaking
    // in.
    QImageDescription description(GetGWorldPixMap(world));
    const FieldInfoImageDescriptionExtension2 field{c.fields, c.detail};
    ASSERT_EQ(ICMImageDescriptionSetProperty(description.GetHandle(), kQTPropertyClass_ImageDescription,
                                             kICMImageDescriptionPropertyID_FieldInfo, sizeof field, &field),
              noErr);
    frame.SetFieldsFromImageDescription(description);
    EXPECT_EQ(frame.Fields, c.expected) << int(c.fields) << "/" << int(c.detail);
  }
  // A description without the field extension must give 0 too.
  frame.SetFieldsFromImageDescription(QImageDescription(GetGWorldPixMap(world)));
  EXPECT_EQ(frame.Fields, 0u);
  frame.Destroy();
  DisposeGWorld(world);
}

// An alias describes memory that belongs to another world. `full` is declared first and so
// destroyed last, after the aliases that point into its pixels.
TEST(MacPixMapFrameWorld, FieldAndPointerAliases) {
  MacPixMapFrameWorld full(640, 480, kXFramePixelType_VYUV);
  ASSERT_NE(full.GetPixMap(), nullptr);
  // A new world is erased to the format's white.
  EXPECT_EQ(std::vector<UInt8>(full.Pixels, full.Pixels + 4), (std::vector<UInt8>{128, 235, 128, 255}));

  Testing::ReportCapture observed;
  MacPixMapFrameWorld field;
  // A refused field order must leave the object unconstructed, or the valid call that follows
  // would be turned away as a second construction.
  EXPECT_FALSE(field.ConstructFieldAlias(full.GetGWorld(), 2));
  EXPECT_EQ(observed.Conditions(), Reports{"(field_order==1) || (field_order==0)"});
  ASSERT_TRUE(field.ConstructFieldAlias(full.GetGWorld(), 1));
  // Field 1 is the odd rows: it starts one row down, steps two rows at a time and has 480 / 2 =
  // 240 rows.
  EXPECT_EQ(field.Width, 640u);
  EXPECT_EQ(field.Height, 240u);
  EXPECT_EQ(field.RowBytes, full.RowBytes * 2);
  EXPECT_EQ(field.Pixels, full.Pixels + full.RowBytes);
  EXPECT_EQ(field.PixelType, kXFramePixelType_VYUV);

  // A constructed frame refuses another alias and stays as it was.
  std::vector<UInt8> other(16 * 4);
  // The buffer itself would do, with 4 rows of 16 bytes; the refusal comes from the frame being in
  // use already. The old alias must survive it untouched.
  EXPECT_FALSE(field.ConstructPtrAlias(RectOf(4, 4), other.data(), 16, k32ARGBPixelFormat));
  EXPECT_EQ(field.Height, 240u);
  EXPECT_EQ(field.Pixels, full.Pixels + full.RowBytes);

  MacPixMapFrameWorld alias;
  ASSERT_TRUE(alias.ConstructFrameBufferAlias(full));
  EXPECT_EQ(alias.Pixels, full.Pixels);
  EXPECT_EQ(alias.PixelType, kXFramePixelType_VYUV);
}

TEST(MacPixMapFrameWorld, ResizingKeepsThePixelTypeAndZeroSizesAreRefused) {
  for (UInt32 type : {kXFramePixelType_RYUV, kXFramePixelType_VYUV, kXFramePixelType_8RGB}) {
    MacPixMapFrameWorld world(8, 6, type);
    ASSERT_TRUE(world.Resize(4, 2));
    EXPECT_EQ(world.PixelType, type);
    EXPECT_EQ(world.Width, 4u);
    EXPECT_EQ((**world.GetPixMap()).pixelFormat, QuickTimeFourCharCodeFromPelFormat(type));

    // This kind packs its rows: 3 pixels make exactly 12 bytes, and 5 make 20 after resizing. The
    // GWorld kind above may pad, so its row bytes are not checked.
    MacAltivecFrameWorld owned(3, 2, type);
    ASSERT_NE(owned.GetPixMap(), nullptr);
    EXPECT_EQ(owned.RowBytes, 12u);
    ASSERT_TRUE(owned.Resize(5, 5));
    EXPECT_EQ(owned.PixelType, type);
    EXPECT_EQ(owned.RowBytes, 20u);
  }
  // A zero width or height has to fail and leave no PixMap, whichever of the two is zero.
  MacPixMapFrameWorld empty;
  EXPECT_FALSE(empty.Construct(0, 4, kXFramePixelType_8RGB));
  EXPECT_EQ(empty.GetPixMap(), nullptr);
  MacAltivecFrameWorld none;
  EXPECT_FALSE(none.Construct(4, 0, kXFramePixelType_8RGB));
}

TEST(QPixMapOperations, CopiesNeverReadPastTheSourceAndResizesGoThroughTheFrames) {
  MacAltivecFrameWorld small(2, 2, kXFramePixelType_8RGB), large(4, 4, kXFramePixelType_8RGB);
  // Rows of `small` are 8 bytes, so the first row holds 10 to 17 and the second 18 to 25.
  for (UInt32 i = 0; i < 16; ++i) small.Pixels[i] = UInt8(10 + i);
  // The 0xEE marks show which destination bytes a copy left alone.
  std::memset(large.Pixels, 0xEE, size_t(large.RowBytes) * large.Height);
  ASSERT_TRUE(QPixMap_MemCopyPixels(small, large));  // the source holds a quarter of what the destination does
  EXPECT_EQ(std::vector<UInt8>(large.Pixels, large.Pixels + 8), std::vector<UInt8>(small.Pixels, small.Pixels + 8));
  // Just the shared 2 x 2 corner is copied: byte 8 of the first row and the whole third row keep
  // their marks, while the second row starts with the source's second row.
  EXPECT_EQ(large.Pixels[8], 0xEE);
  EXPECT_EQ(large.Pixels[large.RowBytes], small.Pixels[small.RowBytes]);
  EXPECT_EQ(large.Pixels[2 * large.RowBytes], 0xEE);

  // The resize functions take the destination first, while QPixMap_MemCopyPixels above takes the
  // source first. Going from 2 to 4 pixels doubles each one, so the second destination pixel
  // equals the first of the source.
  ASSERT_TRUE(QPixMap_ResizeNearest(large.GetPixMap(), small.GetPixMap()));
  EXPECT_EQ(std::vector<UInt8>(large.Pixels + 4, large.Pixels + 8), std::vector<UInt8>(small.Pixels, small.Pixels + 4));
  ASSERT_TRUE(QPixMap_ResizeBilinear(small.GetPixMap(), large.GetPixMap()));
  ASSERT_TRUE(QPixMap_ResizeBilinearFields(small.GetPixMap(), large.GetPixMap()));

  Testing::ReportCapture observed;
  MacPixMapFrameBuffer nothing;
  EXPECT_FALSE(QPixMap_MemCopyPixels(nothing, large));
  EXPECT_FALSE(QPixMap_ResizeNearest(large.GetPixMap(), nullptr));
  // Two refused calls leave three reports, because one of them fails at more than one check. The
  // order is part of what is compared.
  EXPECT_EQ(observed.Conditions(), (Reports{"hDest!=nil && hPixMap!=nil", "hPixMap", "Construct(hPixMap)"}));
}

// The result is read through QDError right after the copy, before another QuickDraw call can
// replace it.
TEST(QPixMapOperations, CopyToScalesIntoTheDestinationsPort) {
  MacAltivecFrameWorld source(2, 1, kXFramePixelType_8RGB);
  const UInt8 pixels[8] = {255, 1, 2, 3, 255, 4, 5, 6};
  std::memcpy(source.Pixels, pixels, sizeof pixels);
  GWorldPtr destination = nullptr;
  const Rect bounds = RectOf(4, 2);
  ASSERT_EQ(QTNewGWorld(&destination, k32BGRAPixelFormat, &bounds, nullptr, nullptr, 0), noErr);
  source.CopyTo(destination, bounds, srcCopy);
  ASSERT_EQ(QDError(), noErr);
  const UInt8* out = reinterpret_cast<UInt8*>(GetPixBaseAddr(GetGWorldPixMap(destination)));
  const long rowBytes = GetPixRowBytes(GetGWorldPixMap(destination));
  // Each source pixel covers 2 x 2 destination pixels with its bytes reversed from ARGB to BGRA:
  // {255, 1, 2, 3} becomes 3, 2, 1, 255, twice per row and in both rows.
  const std::vector<UInt8> expectedRow = {3, 2, 1, 255, 3, 2, 1, 255, 6, 5, 4, 255, 6, 5, 4, 255};
  EXPECT_EQ(std::vector<UInt8>(out, out + 16), expectedRow);
  EXPECT_EQ(std::vector<UInt8>(out + rowBytes, out + rowBytes + 16), expectedRow);

  GWorldPtr yuv = nullptr;
  ASSERT_EQ(QTNewGWorld(&yuv, k4444YpCbCrA8PixelFormat, &bounds, nullptr, nullptr, 0), noErr);
  source.CopyTo(yuv, bounds, srcCopy);
  EXPECT_EQ(QDError(), paramErr);  // no colour conversion here: refused, not garbled
  DisposeGWorld(yuv);
  DisposeGWorld(destination);
}

}  // namespace

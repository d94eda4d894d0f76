/*
 * Builds image descriptions and checks their fixed 86-byte record and the extensions that follow
 * it in the same handle. One route adds, counts, reads and removes raw extensions; the other sets
 * and gets typed properties that are stored as such extensions. In both, idSize must track the
 * total length, and it is also the limit that bounds any walk over the extensions.
 */
#include <QuickTime/QuickTime.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Makes a description by way of a temporary world, which is disposed before returning because the
// description doesn't depend on it. The caller disposes of the result. The checks are EXPECT
// because ASSERT needs a function returning void.
ImageDescriptionHandle NewDescription(OSType type, short width, short height) {
  Rect bounds{0, 0, height, width};
  GWorldPtr world = nullptr;
  EXPECT_EQ(QTNewGWorld(&world, type, &bounds, nullptr, nullptr, 0), noErr);
  ImageDescriptionHandle desc = nullptr;
  EXPECT_EQ(MakeImageDescriptionForPixMap(GetGWorldPixMap(world), &desc), noErr);
  DisposeGWorld(world);
  return desc;
}

TEST(ImageDescription, FromPixMap) {
  struct Case {
    OSType format;
    short depth;
    SInt32 dataSize;
  };
  // The depth is not always the bits stored per pixel: k2vuyPixelFormat stores 16 but reports 24,
  // and 8-bit grey reports 40, that is 32 + 8. Data size is row bytes times height, for example
  // 640 x 2 x 480 for k2vuyPixelFormat.
  const Case cases[] = {{k32ARGBPixelFormat, 32, 2560 * 480},
                        {k2vuyPixelFormat, 24, 1280 * 480},
                        {k8IndexedGrayPixelFormat, 40, 640 * 480}};
  for (const auto& c : cases) {
    ImageDescriptionHandle desc = NewDescription(c.format, 640, 480);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ((**desc).idSize, 86);
    // Without extensions the handle is exactly as long as the record.
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(desc)), 86);
    EXPECT_EQ((**desc).cType, c.format);
    EXPECT_EQ((**desc).width, 640);
    EXPECT_EQ((**desc).height, 480);
    EXPECT_EQ((**desc).depth, c.depth);
    EXPECT_EQ((**desc).dataSize, c.dataSize);
    EXPECT_EQ((**desc).hRes, Long2Fix(72));
    // An ID of -1 means that no colour table is attached.
    EXPECT_EQ((**desc).clutID, -1);
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
  ImageDescriptionHandle desc = nullptr;
  EXPECT_EQ(MakeImageDescriptionForPixMap(nullptr, &desc), paramErr);
  // An effect has no pixel map to describe, so its type alone becomes cType.
  ASSERT_EQ(MakeImageDescriptionForEffect('fade', &desc), noErr);
  EXPECT_EQ((**desc).cType, OSType('fade'));
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST(ImageDescription, ExtensionsAreBigEndianAtomsAfterTheRecord) {
  ImageDescriptionHandle desc = NewDescription(k32ARGBPixelFormat, 4, 4);
  const UInt8 one[] = {1, 2, 3, 4};
  const UInt8 two[] = {9};
  Handle h = nullptr;
  ASSERT_EQ(PtrToHand(one, &h, 4), noErr);
  ASSERT_EQ(AddImageDescriptionExtension(desc, h, 'rowb'), noErr);
  // The description keeps its own copy of the data, so the handle can go as soon as it has been
  // added.
  DisposeHandle(h);
  ASSERT_EQ(PtrToHand(two, &h, 1), noErr);
  ASSERT_EQ(AddImageDescriptionExtension(desc, h, 'abcd'), noErr);
  // Adding a type that is already present appends a second atom and doesn't replace the first.
  ASSERT_EQ(AddImageDescriptionExtension(desc, h, 'rowb'), noErr);
  DisposeHandle(h);
  // Each atom is a 4-byte size, a 4-byte type and the data, so 4 bytes of data take 12 and 1 byte
  // takes 9, for a total of 116.
  EXPECT_EQ((**desc).idSize, 86 + 12 + 9 + 9);
  // The size at the front counts its own 8-byte header, hence 12 for 4 bytes of data.
  const UInt8 expectedAtom[] = {0, 0, 0, 12, 'r', 'o', 'w', 'b', 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(*desc) + 86, expectedAtom, 12), 0);

  long count = 0;
  EXPECT_EQ(CountImageDescriptionExtensionType(desc, 'rowb', &count), noErr);
  EXPECT_EQ(count, 2);
  Handle got = nullptr;
  // The index starts at 1 and counts atoms of the given type only, so 2 finds the last atom
  // although 'abcd' lies between.
  ASSERT_EQ(GetImageDescriptionExtension(desc, &got, 'rowb', 2), noErr);
  EXPECT_EQ(GetHandleSize(got), 1);
  EXPECT_EQ((*got)[0], 9);
  DisposeHandle(got);
  EXPECT_EQ(GetImageDescriptionExtension(desc, &got, 'rowb', 3), codecExtensionNotFoundErr);
  EXPECT_EQ(GetImageDescriptionExtension(desc, &got, 'zzzz', 1), codecExtensionNotFoundErr);
  // The variable still held the disposed handle before the failed lookups, so null shows that
  // failure clears it.
  EXPECT_EQ(got, nullptr);

  long type = 0;
  // Each call takes the previous type and returns the next distinct one, starting from 0. The
  // second 'rowb' is not listed again, and 0 marks the end.
  const long order[] = {'rowb', 'abcd', 0};
  for (long expected : order) {
    ASSERT_EQ(GetNextImageDescriptionExtensionType(desc, &type), noErr);
    EXPECT_EQ(type, expected);
  }
  // Removes only the first 'rowb', and the later atoms close the gap: 116 - 12 = 104, with 'abcd'
  // now at the front.
  ASSERT_EQ(RemoveImageDescriptionExtension(desc, 'rowb', 1), noErr);
  EXPECT_EQ((**desc).idSize, 86 + 9 + 9);
  type = 0;
  GetNextImageDescriptionExtensionType(desc, &type);
  EXPECT_EQ(type, 'abcd');
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST(ImageDescription, MalformedDescriptionsAreRefused) {
  ImageDescriptionHandle desc = NewDescription(k32ARGBPixelFormat, 4, 4);
  Handle h = nullptr;
  PtrToHand("x", &h, 1);
  (**desc).idSize = 200;  // claims more than the handle holds
  EXPECT_EQ(AddImageDescriptionExtension(desc, h, 'abcd'), paramErr);
  long count = 0;
  EXPECT_EQ(CountImageDescriptionExtensionType(desc, 'abcd', &count), paramErr);
  (**desc).idSize = 86;
  // An atom whose size runs past idSize ends the list instead of being read.
  ASSERT_EQ(AddImageDescriptionExtension(desc, h, 'abcd'), noErr);
  // Changes the low byte of the atom's big-endian size from 9 to 255, while idSize allows only 86
  // + 9 = 95 bytes in all.
  reinterpret_cast<UInt8*>(*desc)[86 + 3] = 0xFF;
  // An overlong atom just ends the walk with a count of 0, whereas an idSize beyond the handle, as
  // above, is an error.
  EXPECT_EQ(CountImageDescriptionExtensionType(desc, 'abcd', &count), noErr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(AddImageDescriptionExtension(nullptr, h, 'abcd'), paramErr);
  EXPECT_EQ(AddImageDescriptionExtension(desc, nullptr, 'abcd'), paramErr);
  DisposeHandle(h);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

// Values go in and come out as host-order structures while the atoms beneath hold big-endian
// fields. The test therefore sets properties, inspects the raw extensions and then reads the
// properties back.
TEST(ImageDescription, PropertiesAreHostOrderOverBigEndianExtensions) {
  ImageDescriptionHandle desc = NewDescription(k2vuyPixelFormat, 640, 480);
  const FieldInfoImageDescriptionExtension2 field{1, 0};
  const CleanApertureImageDescriptionExtension clap{640, 1, 480, 1, 0, 1, 0, 1};
  const PixelAspectRatioImageDescriptionExtension pasp{1, 1};
  const SInt32 rowBytes = 1536;
  EXPECT_EQ(ICMImageDescriptionSetProperty(desc, kQTPropertyClass_ImageDescription,
                                           kICMImageDescriptionPropertyID_FieldInfo, sizeof field, &field),
            noErr);
  EXPECT_EQ(ICMImageDescriptionSetProperty(desc, kQTPropertyClass_ImageDescription,
                                           kICMImageDescriptionPropertyID_CleanAperture, sizeof clap, &clap),
            noErr);
  EXPECT_EQ(ICMImageDescriptionSetProperty(desc, kQTPropertyClass_ImageDescription,
                                           kICMImageDescriptionPropertyID_PixelAspectRatio, sizeof pasp, &pasp),
            noErr);
  EXPECT_EQ(ICMImageDescriptionSetProperty(desc, kQTPropertyClass_ImageDescription,
                                           kICMImageDescriptionPropertyID_RowBytes, sizeof rowBytes, &rowBytes),
            noErr);
  // Setting again replaces.
  EXPECT_EQ(ICMImageDescriptionSetProperty(desc, kQTPropertyClass_ImageDescription,
                                           kICMImageDescriptionPropertyID_RowBytes, sizeof rowBytes, &rowBytes),
            noErr);
  // Each property adds its size plus an 8-byte header: field info 2 + 8, clean aperture 32 + 8,
  // pixel aspect 8 + 8 and row bytes 4 + 8. Row bytes was set twice but counts once, giving 164.
  EXPECT_EQ((**desc).idSize, 86 + 10 + 40 + 16 + 12);

  Handle raw = nullptr;
  ASSERT_EQ(GetImageDescriptionExtension(desc, &raw, 'rowb', 1), noErr);
  // 1536 is 0x0600.
  const UInt8 bigEndian[] = {0x00, 0x00, 0x06, 0x00};
  EXPECT_EQ(std::memcmp(*raw, bigEndian, 4), 0);
  DisposeHandle(raw);
  ASSERT_EQ(GetImageDescriptionExtension(desc, &raw, 'clap', 1), noErr);
  // The first two fields are the width 640 = 0x0280 and its denominator 1.
  const UInt8 clapStart[] = {0, 0, 0x02, 0x80, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(*raw, clapStart, 8), 0);
  DisposeHandle(raw);

  CleanApertureImageDescriptionExtension back{};
  ByteCount used = 0;
  EXPECT_EQ(ICMImageDescriptionGetProperty(desc, kQTPropertyClass_ImageDescription,
                                           kICMImageDescriptionPropertyID_CleanAperture, sizeof back, &back, &used),
            noErr);
  EXPECT_EQ(used, sizeof back);
  // All eight fields must return in host order, equal to what was set.
  EXPECT_EQ(std::memcmp(&back, &clap, sizeof back), 0);
  SInt32 rb = 0;
  // The used size is optional, so null is passed for it here.
  EXPECT_EQ(ICMImageDescriptionGetProperty(desc, kQTPropertyClass_ImageDescription,
                                           kICMImageDescriptionPropertyID_RowBytes, sizeof rb, &rb, nullptr),
            noErr);
  EXPECT_EQ(rb, 1536);

  Fixed gamma = 0;
  // A known property whose extension was never added gives a different error from the unknown
  // property below.
  EXPECT_EQ(ICMImageDescriptionGetProperty(desc, kQTPropertyClass_ImageDescription,
                                           kICMImageDescriptionPropertyID_GammaLevel, sizeof gamma, &gamma, nullptr),
            codecExtensionNotFoundErr);
  EXPECT_EQ(ICMImageDescriptionSetProperty(desc, kQTPropertyClass_ImageDescription, 'what', 4, &rb),
            -2195);  // kQTPropertyNotSupportedErr
  // The size must match the property's type: row bytes is a 4-byte value, so 2 is refused.
  EXPECT_EQ(ICMImageDescriptionSetProperty(desc, kQTPropertyClass_ImageDescription,
                                           kICMImageDescriptionPropertyID_RowBytes, 2, &rb),
            paramErr);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

}  // namespace

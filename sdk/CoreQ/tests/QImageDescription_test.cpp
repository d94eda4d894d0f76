/*
 * Exercises QImageDescription as a wrapper around a QuickTime ImageDescriptionHandle. Much of it
 * concerns row bytes, which come from a 'rowb' extension or, for the YUV formats, from the data
 * size or width, and which are added as an extension just where they could not be read otherwise.
 * Other tests follow ownership: a wrapper may borrow a handle, take it over, or copy it into one
 * of its own. The last test checks what failures return and which of them are reported.
 */
#include <CoreQ/QGWorld.h>
#include <CoreQ/QImageDescription.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A bare 86-byte description, owned by the caller.
ImageDescriptionHandle MakeDescription(OSType type, SInt16 width, SInt16 height, SInt32 dataSize) {
  // NewHandleClear zeroes the block, so fields not set below read as 0.
  auto h = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  (**h).idSize = sizeof(ImageDescription);
  (**h).cType = type;
  (**h).width = width;
  (**h).height = height;
  (**h).dataSize = dataSize;
  (**h).depth = 24;
  // The caller must either dispose this handle or pass it to Construct with true, which hands it
  // over.
  return h;
}

// Stores bytes exactly as given, so a test can add an extension of the wrong length. PtrToHand
// makes a temporary handle and the description takes its own copy of the data, which is why the
// temporary is disposed here.
void AddRaw(ImageDescriptionHandle desc, OSType type, const void* bytes, long size) {
  Handle h = nullptr;
  PtrToHand(bytes, &h, size);
  AddImageDescriptionExtension(desc, h, long(type));
  DisposeHandle(h);
}

TEST(QImageDescription, RowBytesFromTheExtensionOrTheDataSize) {
  // Big-endian: 0x0600 is 6 * 256 = 1536. The short variant holds the same number in two bytes,
  // where a 32-bit value needs four.
  const UInt8 rowb1536[] = {0, 0, 0x06, 0};
  const UInt8 shortRowb[] = {0x06, 0};
  struct Case {
    const char* what;
    OSType type;
    SInt16 width, height;
    SInt32 dataSize;
    const UInt8* rowb;
    long rowbSize;
    bool found;
    SInt32 rowBytes;
  };
  // Without an extension a YUV stride is the data size over the height, 614400 / 480 = 1280, or
  // two bytes a pixel when the data size is 0. A valid 'rowb' wins over the 1280 that the width
  // would give. A malformed one is passed over, so '2vuy' falls back to 1280 while ARGB has
  // nothing to fall back on.
  const Case cases[] = {
      {"2vuy without data size", '2vuy', 640, 480, 0, nullptr, 0, true, 1280},
      {"2vuy with data size", '2vuy', 640, 480, 614400, nullptr, 0, true, 1280},
      {"padded yuvs rows", 'yuvs', 640, 480, 1536 * 480, nullptr, 0, true, 1536},
      {"2vuy with rowb", '2vuy', 640, 480, 0, rowb1536, 4, true, 1536},
      {"ARGB with rowb", 32, 640, 480, 0, rowb1536, 4, true, 1536},
      {"ARGB without rowb", 32, 640, 480, 0, nullptr, 0, false, 0},
      {"2vuy without height", '2vuy', 640, 0, 614400, nullptr, 0, false, 0},  // no division by zero
      {"ARGB with a 2-byte rowb", 32, 640, 480, 0, shortRowb, 2, false, 0},   // not found, not zero
      {"2vuy with a 2-byte rowb", '2vuy', 640, 480, 0, shortRowb, 2, true, 1280},
  };
  for (const Case& k : cases) {
    ImageDescriptionHandle h = MakeDescription(k.type, k.width, k.height, k.dataSize);
    if (k.rowb) AddRaw(h, 'rowb', k.rowb, k.rowbSize);
    QImageDescription description(h);
    SInt32 rowBytes = -1;
    EXPECT_EQ(description.GetExtension_rowb(rowBytes), k.found) << k.what;
    if (k.found) {
      EXPECT_EQ(rowBytes, k.rowBytes) << k.what;
    }
    // The wrapper only borrows h, so it lets go first and the handle is then disposed here.
    description.Dispose();
    DisposeHandle(reinterpret_cast<Handle>(h));
  }
}

TEST(QImageDescription, AddingRowBytesOnlyWhenTheyCannotBeRead) {
  ImageDescriptionHandle yuv = MakeDescription('2vuy', 640, 480, 0);
  QImageDescription d1(yuv);
  // Success here means that the row bytes are readable, not that 9999 was stored: '2vuy' already
  // yields 640 * 2 = 1280, so nothing is added.
  EXPECT_TRUE(d1.AddExtension_rowb(9999));
  long count = 0;
  CountImageDescriptionExtensionType(yuv, 'rowb', &count);
  EXPECT_EQ(count, 0);

  QImageDescription d2;
  ASSERT_TRUE(d2.Construct(MakeDescription(32, 640, 480, 0), true));
  EXPECT_TRUE(d2.AddExtension_rowb(2560));
  EXPECT_TRUE(d2.AddExtension_rowb(4000));  // already readable: nothing more added
  CountImageDescriptionExtensionType(d2.GetHandle(), 'rowb', &count);
  EXPECT_EQ(count, 1);
  SInt32 rowBytes = 0;
  EXPECT_TRUE(d2.GetExtension_rowb(rowBytes));
  // The first value stands; the later 4000 does not replace it.
  EXPECT_EQ(rowBytes, 2560);

  // 32-bit values are stored big-endian.
  EXPECT_EQ(d2.AddImageDescriptionExtension_U32(0x01020304, 'test'), noErr);
  Handle raw = nullptr;
  // The index counts from 1 among extensions of the same type. The call allocates the handle it
  // returns, and the caller disposes it.
  ASSERT_EQ(d2.GetImageDescriptionExtension(raw, 'test', 1), noErr);
  const UInt8 expected[] = {1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(*raw, expected, 4), 0);
  DisposeHandle(raw);
  UInt32 value = 0;
  EXPECT_EQ(d2.GetExtension_U32(value, 'test'), noErr);
  EXPECT_EQ(value, 0x01020304u);
  EXPECT_EQ(d2.AddImageDescriptionExtension("x", 1, 0), paramErr);  // type 0 is no type
  d1.Dispose();
  DisposeHandle(reinterpret_cast<Handle>(yuv));
}

TEST(QImageDescription, FromAPixMapCarriesItsRowBytes) {
  struct Case {
    OSType format;
    long rowBytes;
    bool extension;  // whether a 'rowb' extension is needed to carry them
  };
  // ARGB needs the extension even when its rows are tight, 640 * 4 = 2560. The '2vuy' rows are
  // padded beyond 1280, yet 1536 must come back without an extension.
  const Case cases[] = {{k32ARGBPixelFormat, 2560, true}, {k32ARGBPixelFormat, 3072, true}, {k2vuyPixelFormat, 1536, false}};
  for (const Case& k : cases) {
    std::vector<UInt8> memory(size_t(k.rowBytes) * 480);
    QGWorld world;
    ASSERT_TRUE(world.ConstructAlias(memory.data(), k.rowBytes, Point{480, 640}, k.format));
    QImageDescription description(world.GetPixMap());
    EXPECT_TRUE(description.OwnsHandle());
    EXPECT_EQ(description.GetCodecType(), k.format);
    EXPECT_EQ(description.GetWidth(), 640);
    EXPECT_EQ(description.Dimensions().v, 480);
    SInt32 rowBytes = 0;
    EXPECT_TRUE(description.GetExtension_rowb(rowBytes));
    EXPECT_EQ(rowBytes, k.rowBytes);
    long count = 0;
    CountImageDescriptionExtensionType(description.GetHandle(), 'rowb', &count);
    EXPECT_EQ(count, k.extension ? 1 : 0);
  }
}

TEST(QImageDescription, OwnershipAndCopies) {
  ImageDescriptionHandle h = MakeDescription('2vuy', 8, 2, 0);
  {
    QImageDescription borrowed(h);
    EXPECT_FALSE(borrowed.OwnsHandle());
  }
  // Reading the size after the wrapper's scope has closed shows that a borrowed handle was not
  // disposed with it.
  EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(h)), 86);  // still alive

  QImageDescription owner;
  ASSERT_TRUE(owner.Construct(h, true));
  ASSERT_TRUE(owner.Construct(h, true));  // the same handle again: kept, not disposed
  QImageDescription copy(owner);
  // A copy owns a separate handle, otherwise both destructors would dispose the same one and the
  // resize below would show in both.
  ASSERT_NE(copy.GetHandle(), owner.GetHandle());
  EXPECT_TRUE(copy.OwnsHandle());
  // Point holds v before h, so this sets height 4 and width 16.
  copy.SetWidthHeight(Point{4, 16});
  EXPECT_EQ(owner.GetWidth(), 8);
  EXPECT_EQ(copy.GetWidth(), 16);
  // Assigning to itself must not dispose the handle before its contents have been copied.
  copy = copy;
  EXPECT_EQ(copy.GetHeight(), 4);
  copy = owner;
  EXPECT_EQ(copy.GetWidth(), 8);
  QImageDescription empty;
  // Assigning from an empty wrapper empties the target instead of keeping its old description.
  copy = empty;
  EXPECT_FALSE(copy.IsConstructed());
  Rect bounds;
  EXPECT_TRUE(owner.GetBounds(bounds));
  EXPECT_EQ(bounds.right, 8);
  EXPECT_FALSE(empty.GetBounds(bounds));
}  // owner disposes h once; ASan catches a second disposal

TEST(QImageDescription, FailuresAreReportedAndRefused) {
  Testing::ReportCapture reports;
  QImageDescription empty;
  OSType type = 0;
  EXPECT_FALSE(empty.GetNextExtensionType(type));
  // With no handle the getters fall back to 0, so a caller cannot tell an empty wrapper from a
  // zero field by the value alone.
  EXPECT_EQ(empty.BitDepth(), 0);
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_EQ(empty.GetCodecType(), 0u);
  EXPECT_TRUE(reports.Quoted("mHandle"));
  EXPECT_FALSE(empty.Construct(ImageDescriptionHandle(nullptr), true));
  EXPECT_TRUE(reports.Quoted("mHandle = hImageDescription"));

  QImageDescription description;
  description.Construct(MakeDescription(32, 4, 4, 0), true);
  const UInt8 three[3] = {1, 2, 3};
  ASSERT_EQ(description.AddImageDescriptionExtension(three, 3, 'gama'), noErr);
  UInt8 buffer[4] = {9, 9, 9, 9};
  // The buffer must match the stored size exactly: 4 bytes asked for, 3 stored. On a mismatch it
  // is zeroed, so the caller finds neither the old 9s nor part of the data.
  EXPECT_EQ(description.GetImageDescriptionExtension(buffer, 4, 'gama', 1), paramErr);
  EXPECT_EQ(std::memcmp(buffer, "\0\0\0\0", 4), 0);
  EXPECT_TRUE(reports.Quoted("in_data_size==lock.HandleSizeBytes()"));
  Fixed gamma = 7;
  // A Fixed takes 4 bytes, so the 3-byte extension cannot be read as a gamma.
  EXPECT_FALSE(description.GetExtension_gama(gamma));

  const size_t before = reports.Count();
  EXPECT_EQ(description.GetImageDescriptionExtension(buffer, 4, 'none', 1), codecExtensionNotFoundErr);
  EXPECT_EQ(reports.Count(), before);  // a missing extension is not a failure worth a report

  EXPECT_TRUE(description.GetFirstExtensionType(type));
  EXPECT_EQ(type, OSType('gama'));
  // The type goes in as the current position and would come back as the one after it; with a
  // single extension the walk ends here.
  EXPECT_FALSE(description.GetNextExtensionType(type));

  // The dump arrives through the same reports as the failures, so it is looked up as the latest
  // text.
  description.DebugDump("camera", true);
  const auto texts = reports.Texts();
  EXPECT_NE(texts.back().find("QImageDescription: camera ("), std::string::npos);
}

}  // namespace

/*
 * Feeds encoded pictures to graphics importers and checks the image description they report, the
 * pixels they draw and the errors they return. The usual path is bytes to handle, handle to
 * importer, then an optional matrix and a target world before the draw. Importers are closed
 * before their data handle is disposed, because the handle is their source. Small helpers build
 * handles, patch bytes and read pixels back, and the last test goes through files on disk and data
 * references instead.
 */
#include "TestImages.h"

#include <QuickTime/QuickTime.h>

#include <Testing/CapturedOutput.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Copies the bytes into a new handle that the caller must dispose. An empty vector is a valid
// argument and is used for the "empty" case below.
Handle HandleOf(const std::vector<UInt8>& bytes) {
  Handle h = nullptr;
  PtrToHand(bytes.data(), &h, long(bytes.size()));
  return h;
}

// Overwrites four bytes in place, most significant first, so at + 3 must lie inside the vector.
// For 100000 = 0x000186A0 it stores 00 01 86 A0.
void PutBE32(std::vector<UInt8>& b, size_t at, UInt32 v) {
  b[at] = UInt8(v >> 24), b[at + 1] = UInt8(v >> 16), b[at + 2] = UInt8(v >> 8), b[at + 3] = UInt8(v);
}

// Reads the first colour space extension, whose index is 1 rather than 0, and assembles its
// big-endian bytes into a host value. Returns 0 if the extension is missing, which matches none of
// the expected formats, and disposes of the handle the lookup returned.
OSType ColorSpace(ImageDescriptionHandle desc) {
  Handle extension = nullptr;
  if (GetImageDescriptionExtension(desc, &extension, kImageDescriptionColorSpace, 1) != noErr) return 0;
  const auto* b = reinterpret_cast<const UInt8*>(*extension);
  const OSType value = OSType(b[0]) << 24 | OSType(b[1]) << 16 | OSType(b[2]) << 8 | b[3];
  DisposeHandle(extension);
  return value;
}

// Works for 4-byte pixels only. Assembling the bytes in memory order gives 0xAARRGGBB for
// k32ARGBPixelFormat whatever the host's byte order.
UInt32 PixelAt(PixMapHandle pm, int x, int y) {
  const auto* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm) + y * GetPixRowBytes(pm) + x * 4);
  return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
}

// Compares channel by channel, since whole values mislead: 0xFFFF0000 and 0xFFFE0100 differ by 1
// in two channels but by 65280 as numbers.
bool Near(UInt32 a, UInt32 b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

TEST(GraphicsImporter, DescribesTheDecodedLayout) {
  const TestImages::Picture picture = TestImages::Quarters(16, 12);
  struct Case {
    OSType fileType;
    TestImages::Layout layout;
    OSType codecType;
    OSType colorSpace;
    SInt16 depth;
  };
  using L = TestImages::Layout;
  // Depth and colour space are separate answers. Here depth tells only whether there is alpha, 24
  // without and 32 with, so 16-bit RGB still reports 24 and its extra precision shows in the
  // colour space, k48RGBPixelFormat. Grey with alpha also reports 32 but has a colour space of its
  // own.
  const Case cases[] = {
      {'PNGf', L::kRGB8, 'png ', k24RGBPixelFormat, 24},   {'PNGf', L::kRGBA8, 'png ', k32ARGBPixelFormat, 32},
      {'PNGf', L::kRGB16, 'png ', k48RGBPixelFormat, 24},  {'PNGf', L::kRGBA16, 'png ', k64ARGBPixelFormat, 32},
      {'PNGf', L::kGreyAlpha16, 'png ', 'b32a', 32},       {'JPEG', L::kRGB8, 'jpeg', k24RGBPixelFormat, 24},
      {'TIFF', L::kRGB8, 'tiff', k24RGBPixelFormat, 24},   {'BMPf', L::kRGB8, 'WRLE', k24RGBPixelFormat, 24},
  };
  for (const Case& c : cases) {
    const std::vector<UInt8> file = TestImages::EncodeFile(c.fileType, picture, c.layout);
    ASSERT_FALSE(file.empty());
    ComponentInstance importer = OpenDefaultComponent(GraphicsImporterComponentType, c.fileType);
    Handle data = HandleOf(file);
    ASSERT_EQ(GraphicsImportSetDataHandle(importer, data), noErr);
    ImageDescriptionHandle desc = nullptr;
    ASSERT_EQ(GraphicsImportGetImageDescription(importer, &desc), noErr) << c.codecType;
    EXPECT_EQ((**desc).cType, c.codecType);
    EXPECT_EQ((**desc).width, 16);
    EXPECT_EQ((**desc).height, 12);
    EXPECT_EQ((**desc).depth, c.depth) << int(c.layout);
    EXPECT_EQ(ColorSpace(desc), c.colorSpace) << int(c.layout);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    CloseComponent(importer);
    DisposeHandle(data);
  }
}

TEST(GraphicsImporter, DrawsThroughItsMatrixClippedToThePort) {
  const std::vector<UInt8> file = TestImages::EncodeFile('PNGf', TestImages::Quarters(8, 8));
  ComponentInstance importer = OpenDefaultComponent(GraphicsImporterComponentType, kQTFileTypePNG);
  Handle data = HandleOf(file);
  ASSERT_EQ(GraphicsImportSetDataHandle(importer, data), noErr);
  GWorldPtr world = nullptr;
  Rect bounds{0, 0, 20, 20};
  ASSERT_EQ(QTNewGWorld(&world, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0), noErr);
  PixMapHandle pm = GetGWorldPixMap(world);
  // Fills the world with a known value so that pixels the draw must not reach can be recognised.
  std::memset(GetPixBaseAddr(pm), 0x55, size_t(GetPixRowBytes(pm)) * 20);

  // Twice the size, moved to (4, 12): the lower half lies outside the port.
  MatrixRecord matrix;
  SetIdentityMatrix(&matrix);
  // The scale must come before the move. In the other order the offset would be doubled to (8,
  // 24), below the 20 rows of the world.
  ScaleMatrix(&matrix, X2Fix(2), X2Fix(2), 0, 0);
  TranslateMatrix(&matrix, X2Fix(4), X2Fix(12));
  ASSERT_EQ(GraphicsImportSetMatrix(importer, &matrix), noErr);
  ASSERT_EQ(GraphicsImportSetGWorld(importer, world, nullptr), noErr);
  ASSERT_EQ(GraphicsImportDraw(importer), noErr);

  // The scaled image covers x 4 to 19 and y from 12, so (3, 12) and (5, 11) are each one pixel
  // outside it.
  EXPECT_EQ(PixelAt(pm, 3, 12), 0x55555555u) << "left of the image";
  EXPECT_EQ(PixelAt(pm, 5, 11), 0x55555555u) << "above the image";
  EXPECT_TRUE(Near(PixelAt(pm, 5, 13), 0xFFFF0000, 2)) << std::hex << PixelAt(pm, 5, 13);
  // Maps back to source column (18 - 4) / 2 = 7, in the right half of the 8 x 8 picture, hence
  // green.
  EXPECT_TRUE(Near(PixelAt(pm, 18, 13), 0xFF00FF00, 2)) << std::hex << PixelAt(pm, 18, 13);
  // Row 17 maps back to source row (17 - 12) / 2 = 2, still in the red quarter. Had the picture
  // been squeezed into the 8 visible rows instead of clipped, this row would show its lower half.
  EXPECT_TRUE(Near(PixelAt(pm, 5, 17), 0xFFFF0000, 2));

  DisposeGWorld(world);
  CloseComponent(importer);
  DisposeHandle(data);
}

// Returns the whole file, or an empty vector if it can't be opened, so callers must check for
// empty before using the bytes.
std::vector<UInt8> ReadImage(const std::string& name) {
  std::ifstream in(std::string(QUICKTIME_TEST_FILES) + "/images/" + name, std::ios::binary);
  return std::vector<UInt8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The scaler's vector code writes whole blocks past the end of a row, and its RGB to ARGB
// conversion one byte past the last pixel: an image drawn at its own size inside a world must
// still leave every byte around it as it was.
TEST(GraphicsImporter, DrawingLeavesThePixelsAroundTheImageAlone) {
  const char* const files[] = {"rgb24-6x8.tiff", "yuv422-6x8.tiff"};
  // The four targets cover 4, 3 and 2 bytes a pixel, so the end of a row falls at different byte
  // positions.
  const OSType formats[] = {k32ARGBPixelFormat, k24RGBPixelFormat, k2vuyPixelFormat, kYUVSPixelFormat};
  constexpr UInt8 kUntouched = 0x5A;
  const Rect image{2, 4, 10, 10};  // 6 x 8 at (4, 2)
  for (const char* file : files) {
    const std::vector<UInt8> bytes = ReadImage(file);
    ASSERT_FALSE(bytes.empty()) << file;
    for (const OSType format : formats) {
      ComponentInstance importer = OpenDefaultComponent(GraphicsImporterComponentType, kQTFileTypeTIFF);
      Handle data = HandleOf(bytes);
      ASSERT_EQ(GraphicsImportSetDataHandle(importer, data), noErr);
      GWorldPtr world = nullptr;
      const Rect bounds{0, 0, 12, 20};
      ASSERT_EQ(QTNewGWorld(&world, format, &bounds, nullptr, nullptr, 0), noErr);
      PixMapHandle pm = GetGWorldPixMap(world);
      const long rowBytes = GetPixRowBytes(pm);
      UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
      // Covers the row padding as well as the pixels, so that writes into it are noticed too.
      std::memset(base, kUntouched, size_t(rowBytes) * 12);
      MatrixRecord matrix;
      SetIdentityMatrix(&matrix);
      // Moves without scaling, which keeps the image at its own size.
      TranslateMatrix(&matrix, X2Fix(image.left), X2Fix(image.top));
      ASSERT_EQ(GraphicsImportSetMatrix(importer, &matrix), noErr);
      ASSERT_EQ(GraphicsImportSetGWorld(importer, world, nullptr), noErr);
      ASSERT_EQ(GraphicsImportDraw(importer), noErr) << file;

      const int bytesPerPixel = format == k32ARGBPixelFormat ? 4 : format == k24RGBPixelFormat ? 3 : 2;
      int drawn = 0, strayed = 0;
      for (int y = 0; y < 12; ++y) {
        // Here x counts bytes, not pixels, and runs to the end of the padded row.
        for (long x = 0; x < rowBytes; ++x) {
          // Columns are turned into byte positions: for k24RGBPixelFormat columns 4 to 9 are bytes
          // 12 to 29. Bottom and right are exclusive.
          const bool inside = y >= image.top && y < image.bottom && x >= image.left * bytesPerPixel &&
                              x < image.right * bytesPerPixel;
          // A drawn byte that happens to equal 0x5A counts as untouched, which is why the drawn
          // total is checked against a lower bound and not an exact number.
          const bool touched = base[y * rowBytes + x] != kUntouched;
          drawn += inside && touched;
          strayed += !inside && touched;
        }
      }
      // The smallest case, 2 bytes a pixel, has 6 x 8 x 2 = 96 bytes inside, so more than half of
      // them must have changed.
      EXPECT_GT(drawn, 6 * 8) << file << " into " << format;
      EXPECT_EQ(strayed, 0) << file << " into " << format;
      DisposeGWorld(world);
      CloseComponent(importer);
      DisposeHandle(data);
    }
  }
}

// Damaged and hostile files are answered with an error and draw nothing; none crashes.
TEST(GraphicsImporter, RefusesBrokenAndHostileData) {
  const std::vector<UInt8> png = TestImages::EncodeFile('PNGf', TestImages::Quarters(16, 16));
  const std::vector<UInt8> jpeg = TestImages::EncodeFile('JPEG', TestImages::Quarters(16, 16));
  const std::vector<UInt8> gif = TestImages::EncodeFile('GIFf', TestImages::Quarters(16, 16));
  const std::vector<UInt8> bmp = TestImages::EncodeFile('BMPf', TestImages::Quarters(16, 16));
  const std::vector<UInt8> tiff = TestImages::EncodeFile('TIFF', TestImages::Quarters(16, 16));
  // The edits below write at fixed offsets and take fixed-length prefixes, so each encoded file
  // has to exist first.
  ASSERT_TRUE(!png.empty() && !jpeg.empty() && !gif.empty() && !bmp.empty() && !tiff.empty());

  auto hugePng = png;  // IHDR says 100000 x 100000 (its checksum is not what a decoder looks at)
  // In a PNG the width follows the 8-byte signature and the chunk's 4-byte length and 4-byte type,
  // so it is at byte 16 and the height at 20.
  PutBE32(hugePng, 16, 100000);
  PutBE32(hugePng, 20, 100000);
  auto hugeBmp = bmp;  // BITMAPINFOHEADER: 30000 x 30000 over a few hundred bytes
  // BMP fields are little-endian, so 30 75 00 00 reads as 0x7530 = 30000. Width is at byte 18 and
  // height at 22.
  for (size_t at : {18u, 22u}) hugeBmp[at] = 0x30, hugeBmp[at + 1] = 0x75, hugeBmp[at + 2] = 0, hugeBmp[at + 3] = 0;
  auto hugeGif = gif;  // logical screen 65535 x 65535
  hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xFF;
  auto farTiff = tiff;  // the first directory far past the end
  // The offset reads as 0x7FFFFFFF in a little-endian TIFF and 0xFFFFFF7F in a big-endian one, far
  // past the end either way.
  farTiff[4] = farTiff[5] = farTiff[6] = 0xFF, farTiff[7] = 0x7F;
  std::vector<UInt8> jpegNoise = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x03};
  // Keeps the twelve bytes above and fills the rest up to 300 with 0xA5.
  jpegNoise.resize(300, 0xA5);

  struct Case {
    const char* what;
    OSType importer;
    std::vector<UInt8> bytes;
  };
  // Each case pairs the bytes with an importer chosen by hand, so a file can also be given to the
  // wrong one. The GIF prefix of 13 bytes is the 6-byte signature and version plus the 7-byte
  // screen descriptor.
  const Case cases[] = {
      {"empty", 'PNGf', {}},
      {"PNG cut in half", 'PNGf', std::vector<UInt8>(png.begin(), png.begin() + long(png.size() / 2))},
      {"PNG signature only", 'PNGf', std::vector<UInt8>(png.begin(), png.begin() + 8)},
      {"PNG of 100000 x 100000", 'PNGf', hugePng},
      {"JPEG cut after its header", 'JPEG', std::vector<UInt8>(jpeg.begin(), jpeg.begin() + 40)},
      {"JPEG frame header of 65535 x 65535, then noise", 'JPEG', jpegNoise},
      {"GIF screen of 65535 x 65535", 'GIFf', hugeGif},
      {"GIF header only", 'GIFf', std::vector<UInt8>(gif.begin(), gif.begin() + 13)},
      {"BMP of 30000 x 30000", 'BMPf', hugeBmp},
      {"TIFF directory past the end", 'TIFF', farTiff},
      {"PNG given to the JPEG importer", 'JPEG', png},
      {"JPEG signature and no image", 'JPEG', {0xFF, 0xD8, 0xFF, 0x00, 0x00}},
  };
  GWorldPtr world = nullptr;
  Rect bounds{0, 0, 8, 8};
  ASSERT_EQ(QTNewGWorld(&world, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0), noErr);
  Testing::CapturedOutput errors(STDERR_FILENO);  // answered with result codes, not with messages
  for (const Case& c : cases) {
    ComponentInstance importer = OpenDefaultComponent(GraphicsImporterComponentType, c.importer);
    Handle data = HandleOf(c.bytes);
    // Setting the data succeeds even for broken or empty bytes; the error comes when the image is
    // described or drawn.
    ASSERT_EQ(GraphicsImportSetDataHandle(importer, data), noErr);
    ImageDescriptionHandle desc = nullptr;
    EXPECT_NE(GraphicsImportGetImageDescription(importer, &desc), noErr) << c.what;
    // A failed call leaves no description behind, so there is nothing to dispose here.
    EXPECT_EQ(desc, nullptr);
    GraphicsImportSetGWorld(importer, world, nullptr);
    // Drawing is tried although the description already failed, because it must report the error
    // by itself.
    EXPECT_NE(GraphicsImportDraw(importer), noErr) << c.what;
    CloseComponent(importer);
    DisposeHandle(data);
  }
  EXPECT_EQ(errors.Text(), "");
  DisposeGWorld(world);
}

// Gives files names that disagree with their content and expects the importer to match the
// content. A text file named .png finds no importer at all.
TEST(GraphicsImporter, FindsTheImporterBySignatureNotByName) {
  Testing::TemporaryFolder tmp("importer");
  const std::string folder = tmp.path().string();
  struct Case {
    const char* name;
    std::vector<UInt8> bytes;
    OSErr err;
    OSType subtype;
  };
  const Case cases[] = {
      {"picture.jpg", TestImages::EncodeFile('PNGf', TestImages::Quarters(4, 4)), noErr, 'PNGf'},
      {"picture.png", TestImages::EncodeFile('GIFf', TestImages::Quarters(4, 4)), noErr, 'GIFf'},
      {"notes.png", {'h', 'e', 'l', 'l', 'o'}, cantFindHandler, 0},
  };
  for (const Case& c : cases) {
    const std::string path = TestImages::WriteFile(folder, c.name, c.bytes);
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    Handle dataRef = nullptr;
    OSType type = 0;
    // The reference is made while the file exists, so that the same one can be used again after
    // the file is removed.
    ASSERT_EQ(QTNewDataReferenceFromFSRef(&ref, 0, &dataRef, &type), noErr);
    ComponentInstance importer = nullptr;
    EXPECT_EQ(GetGraphicsImporterForDataRef(dataRef, type, &importer), c.err) << c.name;
    // Stays null for the text file, which has no importer to inspect or close.
    if (importer) {
      ComponentDescription cd{};
      GetComponentInfo(reinterpret_cast<Component>(importer), &cd, nullptr, nullptr, nullptr);
      EXPECT_EQ(cd.componentSubType, c.subtype);
      Rect natural{};
      EXPECT_EQ(GraphicsImportGetNaturalBounds(importer, &natural), noErr);
      // Quarters(4, 4) is four pixels wide, so the found importer can really read the file and did
      // not just match its type.
      EXPECT_EQ(natural.right, 4);
      CloseComponent(importer);
    }
    ::unlink(path.c_str());
    // The reference outlives its file: reading it now fails cleanly.
    EXPECT_EQ(GetGraphicsImporterForDataRef(dataRef, type, &importer), fnfErr) << c.name;
    DisposeHandle(dataRef);
  }
}

}  // namespace

/*
 * Writes encoded test pictures to a temporary folder, loads them with QTImageFile and checks the
 * description, the drawn pixels and the state left behind. The usual path is LoadImageUnixPath
 * followed by one draw into a GWorld, which uses up the loaded data. The failure tests check that
 * nothing half loaded stays in the object, and the last test skips loading and opens an importer
 * on a handle of its own.
 */
#include "TestImages.h"

#include <CoreQ/QTImageFile.h>

#include <Testing/ReportCapture.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <string>

namespace fs = std::filesystem;

namespace {

class ImageFiles : public ::testing::Test {
protected:
  std::string Write(const std::string& name, const std::vector<UInt8>& bytes) {
    return TestImages::WriteFile(mFolder, name, bytes);
  }
  // Puts the four bytes together in memory order, so an ARGB pixel reads as 0xAARRGGBB whatever
  // the machine's byte order. Rows are found through the row bytes because they may be padded, and
  // x * 4 needs a world of 32 bits per pixel.
  static UInt32 Pixel(const QGWorld& world, int x, int y) {
    PixMapHandle pm = world.GetPixMap();
    const UInt8* p = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + x * 4;
    return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
  }
  // Compares byte by byte, so a small error in one channel cannot carry into the next as it would
  // in a difference of whole pixels.
  static void ExpectNear(UInt32 got, UInt32 expected, int tolerance, const std::string& what) {
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((expected >> shift) & 0xFF), tolerance)
          << what << std::hex << " got " << got << " expected " << expected;
  }
  // Must stay declared before mFolder, which is initialised from it.
  Testing::TemporaryFolder mTemporary{"images"};
  const std::string mFolder = mTemporary.path().string();
};

TEST_F(ImageFiles, DrawsEachFormatScaledIntoAWorld) {
  struct Case {
    OSType fileType;
    const char* name;  // the name does not decide the format
    int tolerance;
  };
  // JPEG gets the wide tolerance because it is lossy; the other formats keep these flat colours
  // nearly exact.
  const Case cases[] = {
      {'PNGf', "a.png", 2}, {'JPEG', "b.jpeg", 12}, {'TIFF', "c.tif", 2}, {'GIFf', "d.image", 2}, {'BMPf', "e.bmp", 2},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.name, TestImages::EncodeFile(c.fileType, TestImages::Quarters(16, 12)));
    QTImageFile file;
    ASSERT_TRUE(file.LoadImageUnixPath(path.c_str())) << c.name;
    EXPECT_EQ(file.mImageType, c.fileType);
    EXPECT_EQ(file.mWidth, 16);
    EXPECT_EQ(file.mHeight, 12);
    EXPECT_TRUE(file.IsImageDataLoaded());
    EXPECT_EQ(file.mImageDataSize, SInt32(fs::file_size(path)));

    // Scaled to 40 x 30 in the top left of a 60 x 40 world; the rest stays as it was.
    QGWorld world(60, 40, k32ARGBPixelFormat);
    world.FillTransparentBlack();
    ASSERT_TRUE(file.DrawIntoGWorldScaledToBounds(world, QRect(0, 0, 30, 40))) << c.name;
    // In the 40 x 30 result a quarter is 20 x 15, so these four points lie near the quarters'
    // middles, away from the edges where scaling may blend colours.
    ExpectNear(Pixel(world, 10, 7), 0xFFFF0000, c.tolerance, std::string(c.name) + " red");
    ExpectNear(Pixel(world, 30, 7), 0xFF00FF00, c.tolerance, std::string(c.name) + " green");
    ExpectNear(Pixel(world, 10, 22), 0xFF0000FF, c.tolerance, std::string(c.name) + " blue");
    ExpectNear(Pixel(world, 30, 22), 0xFFFFFFFF, c.tolerance, std::string(c.name) + " white");
    // x = 45 lies past the right edge at 40 and y = 35 below the bottom edge at 30, so both must
    // still hold the transparent black filled in above.
    EXPECT_EQ(Pixel(world, 45, 10), 0u) << "right of the bounds";
    EXPECT_EQ(Pixel(world, 10, 35), 0u) << "below the bounds";

    // One load, one draw.
    EXPECT_FALSE(file.IsImageDataLoaded());
    Testing::ReportCapture reports;
    // A second draw without a new load has to fail and report, since the first one released the
    // data.
    EXPECT_FALSE(file.DrawIntoGWorldScaledToBounds(world, QRect(0, 0, 30, 40)));
    EXPECT_TRUE(reports.Quoted("IsImageDataLoaded()"));
  }
}

TEST_F(ImageFiles, TellTheirChannelsAndComponentSizes) {
  using L = TestImages::Layout;
  struct Case {
    L layout;
    SInt32 channels, bits;
  };
  // The bits are those of one component, not of a pixel: four channels of 16 bits give 4 and 16,
  // not 64.
  const Case cases[] = {
      {L::kRGB8, 3, 8}, {L::kRGBA8, 4, 8}, {L::kRGB16, 3, 16}, {L::kRGBA16, 4, 16}, {L::kGreyAlpha16, 2, 16},
  };
  for (const Case& c : cases) {
    // Each pass overwrites the same file, so the layout is the one thing that changes.
    const std::string path = Write("layout.png", TestImages::EncodeFile('PNGf', TestImages::Quarters(4, 4), c.layout));
    QTImageFile file;
    ASSERT_TRUE(file.LoadImageUnixPath(path.c_str()));
    EXPECT_EQ(file.mChannels, c.channels) << int(c.layout);
    EXPECT_EQ(file.mBitsPerComponent, c.bits) << int(c.layout);
  }
}

TEST_F(ImageFiles, FailuresLoadNothing) {
  // The half file made from this below still begins with the PNG signature, so looking at the
  // first bytes would not be enough to reject it.
  const std::vector<UInt8> png = TestImages::EncodeFile('PNGf', TestImages::Quarters(16, 16));
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing", mFolder + "/missing.png"},
      {"a folder", mFolder},
      {"not an image", Write("notes.png", {'n', 'o', 't', 'e', 's'})},
      {"empty", Write("empty.png", {})},
      {"cut short", Write("short.png", std::vector<UInt8>(png.begin(), png.begin() + long(png.size()) / 2))},
  };
  Testing::ReportCapture reports;
  for (const Case& c : cases) {
    QTImageFile file;
    EXPECT_FALSE(file.LoadImageUnixPath(c.path.c_str())) << c.what;
    EXPECT_FALSE(file.IsImageDataLoaded()) << c.what;
    EXPECT_EQ(file.mImportRef, nullptr) << c.what;
    QGWorld world(8, 8, k32ARGBPixelFormat);
    // A failed load must leave the object refusing to draw instead of using what an earlier step
    // had set up.
    EXPECT_FALSE(file.DrawIntoGWorldScaledToBounds(world, QRect(0, 0, 8, 8))) << c.what;
  }
  EXPECT_TRUE(reports.Quoted("bool_FSRef_ConstructFromPath(imageFileRef, inImageUnixPath)"));
}

TEST_F(ImageFiles, AReadThatStopsShortIsAFailure) {
  // A file whose size promises more than reading it gives.
  const char* shortFile = "/sys/devices/system/cpu/online";
  struct stat info{};
  // Elsewhere the file may be missing or give a size that reading could satisfy, and then the test
  // would prove nothing.
  if (::stat(shortFile, &info) != 0 || info.st_size <= 64) GTEST_SKIP() << "no such file here";
  FSRef ref;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(shortFile), &ref, nullptr), noErr);
  Testing::ReportCapture reports;
  QTImageFile file;
  EXPECT_FALSE(file.LoadImageData(ref));
  EXPECT_FALSE(file.IsImageDataLoaded());
  // The partly filled buffer must not stay behind in the object.
  EXPECT_EQ(file.mImageData, nullptr);
}

TEST_F(ImageFiles, AnImageWithoutASizeIsNotScaled) {
  const std::vector<UInt8> png = TestImages::EncodeFile('PNGf', TestImages::Quarters(4, 4));
  Handle data = nullptr;
  // PtrToHand copies the bytes into a new handle, which the test owns and disposes itself.
  ASSERT_EQ(PtrToHand(png.data(), &data, long(png.size())), noErr);
  QGWorld world(8, 8, k32ARGBPixelFormat);
  Testing::ReportCapture reports;
  QTImageFile file;
  file.mImageType = 'PNGf';  // described, but with no width or height
  ASSERT_TRUE(file.OpenImporterForData(data));
  // With the first flag true the call needs a width and height to scale from, and this file has
  // neither. With it false the same importer is accepted.
  EXPECT_FALSE(file.SetImportGWorldWithScaleFlipVertical(world.GetGWorldPtr(), 8.0f, 8.0f, true, false));
  EXPECT_TRUE(reports.Quoted("mWidth > 0 && mHeight > 0"));
  EXPECT_TRUE(file.SetImportGWorldWithScaleFlipVertical(world.GetGWorldPtr(), 8.0f, 8.0f, false, false));
  // The importer was opened on this handle, so it is released before the handle is disposed.
  file.Release();
  DisposeHandle(data);
}

}  // namespace

/*
 * Writes a two-coloured picture through an image destination and reads the file back with libjpeg,
 * to check its size, its orientation and its channel order. The picture is drawn in a bitmap
 * context, copied to an image, added to the destination and written by Finalize. That order
 * matters: Finalize fails while no image has been added, and a path that cannot be written is
 * reported there too.
 */
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGImageDestination.h>

#include <Testing/FileURL.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads a JPEG back: width, height and the RGB of the top-left and bottom-right pixels.
bool ReadJPEG(const std::string& path, int* width, int* height, std::vector<uint8_t>* corners) {
  // False means only that the file could not be opened. libjpeg's standard error handler ends the
  // process on a fatal decoding error, so that case does not return.
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  // The error handler has to be in place before the decompressor is created, since creation can
  // already report errors through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Reading the header sets the default output format, so this must come after it and before
  // decompression starts. It guarantees the three bytes a pixel that the line buffer is sized for.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *width = int(info.output_width);
  *height = int(info.output_height);
  std::vector<uint8_t> line(info.output_width * 3);
  corners->clear();
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = line.data();
    jpeg_read_scanlines(&info, &row, 1);
    // output_scanline has already moved on after the read, so it is 1 for the first row and equals
    // the height for the last.
    if (info.output_scanline == 1) corners->insert(corners->end(), line.begin(), line.begin() + 3);
    if (info.output_scanline == info.output_height) corners->insert(corners->end(), line.end() - 3, line.end());
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return true;
}

TEST(CGImageDestination, WritesAJPEGOfTheImage) {
  Testing::TemporaryFolder folder;
  // 32 x 16: top half red, bottom half blue (Quartz's origin is at the bottom).
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // The bytes lie as B,G,R,A in memory, so a writer that took them for R,G,B would swap red and
  // blue in the file.
  CGContextRef context = CGBitmapContextCreate(nullptr, 32, 16, 8, 0, space,
                                               kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
  CGContextSetRGBFillColor(context, 0, 0, 1, 1);
  CGContextFillRect(context, CGRectMake(0, 0, 32, 8));
  CGContextSetRGBFillColor(context, 1, 0, 0, 1);
  CGContextFillRect(context, CGRectMake(0, 8, 32, 8));
  CGImageRef image = CGBitmapContextCreateImage(context);
  // The image must keep its pixels without the context they came from.
  CGContextRelease(context);
  CGColorSpaceRelease(space);

  const std::string path = folder.path().string() + "/picture.jpg";
  CFURLRef url = Testing::NewFileURL(path);
  CGImageDestinationRef destination = CGImageDestinationCreateWithURL(url, kUTTypeJPEG, 1, nullptr);
  ASSERT_NE(destination, nullptr);
  // The failed attempt must not spoil the destination, which is used again below.
  EXPECT_FALSE(CGImageDestinationFinalize(destination));  // no image yet
  CFDictionaryRef empty = CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks);
  CGImageDestinationAddImage(destination, image, empty);
  EXPECT_TRUE(CGImageDestinationFinalize(destination));
  int width = 0, height = 0;
  std::vector<uint8_t> corners;
  ASSERT_TRUE(ReadJPEG(path, &width, &height, &corners));
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 16);
  ASSERT_EQ(corners.size(), 6u);
  // JPEG is lossy, so the corners are held to broad limits; the six values are R, G, B of the top
  // left, then of the bottom right.
  EXPECT_GT(corners[0], 200);  // top left red
  EXPECT_LT(corners[2], 60);
  EXPECT_LT(corners[3], 60);  // bottom right blue
  EXPECT_GT(corners[5], 200);

  // A type other than JPEG is refused at creation, with null.
  CFStringRef png = CFSTR("public.png");
  EXPECT_EQ(CGImageDestinationCreateWithURL(url, png, 1, nullptr), nullptr);
  // The folder does not exist. Here the failure is expected from Finalize, after an image was
  // added with null properties instead of an empty dictionary.
  CFURLRef nowhere = Testing::NewFileURL(folder.path().string() + "/missing/picture.jpg");
  CGImageDestinationRef unwritable = CGImageDestinationCreateWithURL(nowhere, kUTTypeJPEG, 1, nullptr);
  CGImageDestinationAddImage(unwritable, image, nullptr);
  EXPECT_FALSE(CGImageDestinationFinalize(unwritable));
  CFRelease(unwritable);
  CFRelease(nowhere);
  CFRelease(empty);
  CFRelease(destination);
  CFRelease(url);
  CGImageRelease(image);
}

}  // namespace

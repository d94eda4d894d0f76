/*
 * Collects a fixed number of images for a file path and, when finalised, encodes the first one as
 * a JPEG. Creation fixes the path and the count, adding retains each image with its quality, and
 * finalising succeeds only once the count is met. Encoding draws the image into a plain RGB
 * buffer, then feeds it to libjpeg row by row. Libjpeg errors come back through a long jump, which
 * turns them into a false result.
 */
#include "CGImageDestination.h"

#include "CGBitmapContext.h"
#include "CGColorSpace.h"
#include "CGContext.h"

#include <CoreFoundation/CFRuntime.h>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

const CFStringRef kUTTypeJPEG = CFSTR("public.jpeg");
const CFStringRef kCGImageDestinationLossyCompressionQuality = CFSTR("kCGImageDestinationLossyCompressionQuality");

struct CGImageDestination final : CF::Object {
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("CGImageDestination");
    return type;
  }
  CGImageDestination() : CF::Object(Type()) {}
  ~CGImageDestination() override {
    // Each entry owns the reference taken in CGImageDestinationAddImage.
    for (auto& entry : mImages) CGImageRelease(entry.image);
  }
  struct Entry {
    CGImageRef image;
    double quality;
  };
  std::string mPath;
  // The number of images promised at creation; mImages may never exceed it.
  size_t mCount = 0;
  std::vector<Entry> mImages;
};

namespace {

struct JPEGError {
  // Must stay the first member: OnJPEGError gets a pointer to the manager and casts it to the
  // whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Libjpeg does not expect error_exit to return, and its default handler ends the process, so
// control jumps back to WriteJPEG.
void OnJPEGError(j_common_ptr info) { std::longjmp(reinterpret_cast<JPEGError*>(info->err)->jump, 1); }

// The image drawn into R G B x rows.
bool RGBRows(CGImageRef image, std::vector<uint8_t>* rows, size_t* width, size_t* height) {
  *width = CGImageGetWidth(image);
  *height = CGImageGetHeight(image);
  if (*width == 0 || *height == 0) return false;
  // Zeroed, so transparent parts of the image come out over black.
  rows->assign(*width * *height * 4, 0);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // Big-endian order with the alpha skipped last puts the bytes in memory as R, G, B and an unused
  // fourth.
  CGContextRef context = CGBitmapContextCreate(rows->data(), *width, *height, 8, *width * 4, space,
                                               kCGBitmapByteOrder32Big | kCGImageAlphaNoneSkipLast);
  CGColorSpaceRelease(space);
  if (!context) return false;
  CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(*width), CGFloat(*height)), image);
  CGContextRelease(context);
  return true;
}

bool WriteJPEG(const std::string& path, CGImageRef image, double quality) {
  std::vector<uint8_t> rows;
  size_t width = 0, height = 0;
  // Drawn before the file is opened, so an image that cannot be drawn leaves an existing file
  // untouched.
  if (!RGBRows(image, &rows, &width, &height)) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info{};
  JPEGError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJPEGError;
  // Set before the first libjpeg call that can fail. A jump lands here, releases the encoder and
  // removes the half-written file.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::fclose(file);
    std::remove(path.c_str());
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // Rounds 0..1 to libjpeg's 0..100 scale: 0.9 gives 90.
  jpeg_set_quality(&info, int(quality * 100 + 0.5), TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> line(width * 3);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (info.next_scanline < info.image_height) {
    // Source rows have 4 bytes a pixel and the encoder takes 3, so the fourth is dropped while
    // copying.
    const uint8_t* source = rows.data() + size_t(info.next_scanline) * width * 4;
    for (size_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) line[x * 3 + c] = source[x * 4 + c];
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Closing flushes the last buffered bytes, so a write error can first show up here.
  return std::fclose(file) == 0;
}

}  // namespace

CFTypeID CGImageDestinationGetTypeID() { return CGImageDestination::Type(); }

CGImageDestinationRef CGImageDestinationCreateWithURL(CFURLRef url, CFStringRef type, size_t count, CFDictionaryRef) {
  if (!url || !type || count == 0 || CFStringCompare(type, kUTTypeJPEG, 0) != kCFCompareEqualTo) return nullptr;
  UInt8 path[4096];
  if (!CFURLGetFileSystemRepresentation(url, true, path, sizeof path)) return nullptr;
  auto* destination = new CGImageDestination;
  destination->mPath = reinterpret_cast<const char*>(path);
  destination->mCount = count;
  return destination;
}

void CGImageDestinationAddImage(CGImageDestinationRef destination, CGImageRef image, CFDictionaryRef properties) {
  // Images beyond the promised count are ignored without notice.
  if (!destination || !image || destination->mImages.size() >= destination->mCount) return;
  double quality = 0.9;
  if (properties) {
    if (auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(properties, kCGImageDestinationLossyCompressionQuality)))
      CFNumberGetValue(number, kCFNumberDoubleType, &quality);
  }
  if (quality < 0) quality = 0;
  // Clamped to 0..1, so a request for 1.5 is stored as 1 and encodes at 100.
  if (quality > 1) quality = 1;
  destination->mImages.push_back({CGImageRetain(image), quality});
}

bool CGImageDestinationFinalize(CGImageDestinationRef destination) {
  // The count is at least 1 from creation, so equality also guarantees that mImages[0] exists.
  if (!destination || destination->mImages.size() != destination->mCount) return false;
  // A JPEG file holds one picture: the first.
  return WriteJPEG(destination->mPath, destination->mImages[0].image, destination->mImages[0].quality);
}

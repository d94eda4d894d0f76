// libFuzzer target for images made from TIFF data: whatever loads must have the extent it claims and render
// into a bitmap of that size (at most a corner of it, to keep runs fast).
#include <CoreImage/CoreImage.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NS::AutoreleasePool pool;
  CIImage* image = CIImage::imageWithData(NSData::dataWithBytes_length(data, size));
  if (!image) return 0;
  const CGRect extent = image->extent();
  if (extent.size.width < 1 || extent.size.height < 1) std::abort();
  const size_t width = size_t(std::min<CGFloat>(extent.size.width, 64));
  const size_t height = size_t(std::min<CGFloat>(extent.size.height, 64));
  std::vector<uint8_t> pixels(width * height * 4);
  CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
  CIContext::contextWithOptions(nil)->render_toBitmap_rowBytes_bounds_format_colorSpace(
      image, pixels.data(), ptrdiff_t(width * 4), CGRectMake(extent.origin.x, extent.origin.y, width, height),
      kCIFormatARGB8, space);
  CGColorSpaceRelease(space);
  return 0;
}

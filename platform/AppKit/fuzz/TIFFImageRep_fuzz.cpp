// libFuzzer target for TIFF data as pictures arrive in the mask editor (a dropped file, a downloaded
// picture): the bytes are read as a bitmap, which must have the size it says and be readable to its last
// pixel, and must never be larger than the stated limit.
#include <AppKit/AppKit.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NS::AutoreleasePool pool;
  NSBitmapImageRep* rep = NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes_length(bytes, size));
  if (!rep) return 0;
  const NSInteger width = rep->pixelsWide(), height = rep->pixelsHigh();
  if (width <= 0 || height <= 0 || width * height > kMaxTIFFPixels || rep->bytesPerRow() < width * 4) std::abort();
  // Every row is there: the first and last pixels of each.
  static volatile unsigned sum = 0;
  for (NSInteger y = 0; y < height; ++y) {
    const unsigned char* row = rep->bitmapData() + y * rep->bytesPerRow();
    sum = sum + row[0] + row[(width - 1) * 4 + 3];
  }
  return 0;
}

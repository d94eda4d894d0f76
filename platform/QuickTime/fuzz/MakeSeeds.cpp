// Writes the fuzz target's first inputs: one small image of each format read, each behind a byte
// that picks the world it is drawn into.
#include "TestImages.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const TestImages::Picture picture = TestImages::Quarters(12, 8);
  const struct {
    OSType fileType;
    TestImages::Layout layout;
    const char* name;
  } seeds[] = {
      {'PNGf', TestImages::Layout::kRGBA16, "png"}, {'JPEG', TestImages::Layout::kRGB8, "jpeg"},
      {'TIFF', TestImages::Layout::kRGBA8, "tiff"}, {'GIFf', TestImages::Layout::kRGB8, "gif"},
      {'BMPf', TestImages::Layout::kRGB8, "bmp"},
  };
  UInt8 selector = 0x3C;
  for (const auto& seed : seeds) {
    std::vector<UInt8> bytes = TestImages::EncodeFile(seed.fileType, picture, seed.layout);
    bytes.insert(bytes.begin(), selector++);
    TestImages::WriteFile(argv[1], seed.name, bytes);
  }
  return 0;
}

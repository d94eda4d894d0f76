// Image files and JPEG samples made on the spot by FFmpeg's encoders, for the tests here and of the
// libraries above.
#pragma once

#include <CoreFoundation/MacTypes.h>

#include <string>
#include <vector>

namespace TestImages {

// A picture of four flat quarters: red top left, green top right, blue bottom left, white
// bottom right (0xAARRGGBB), with the alpha given.
struct Picture {
  int width;
  int height;
  std::vector<UInt32> argb;
  UInt32 At(int x, int y) const { return argb[size_t(y) * width + x]; }
};
Picture Quarters(int width, int height, UInt8 alpha = 255);

enum class Layout {
  kRGB8,     // 8-bit red, green, blue
  kRGBA8,    // with alpha
  kRGB16,    // 16 bits a component (PNG only)
  kRGBA16,   // 16 bits a component, with alpha (PNG only)
  kGreyAlpha16,  // 16-bit grey and alpha (PNG only)
};

// A whole file of the format named by the graphics importer's subtype ('PNGf', 'JPEG', 'TIFF',
// 'GIFf', 'BMPf'). Empty when the encoder cannot do it.
std::vector<UInt8> EncodeFile(OSType fileType, const Picture& picture, Layout layout = Layout::kRGB8);

// One Motion JPEG sample (a whole JPEG image, 4:2:2) of the picture.
std::vector<UInt8> EncodeJPEGSample(const Picture& picture);

// Writes bytes to a new file; the path.
std::string WriteFile(const std::string& folder, const std::string& name, const std::vector<UInt8>& bytes);

}  // namespace TestImages

// A unit with one generator filter: a 4 x 4 grey square of "inputLevel". Refuses to load when the
// environment variable CI_TEST_UNIT_REFUSE is set.
#include <CoreImage/CoreImage.h>

#include <cstdlib>
#include <vector>

class CITestFill final : public CIFilter {
  NS_DECLARE_CLASS(CITestFill, CIFilter)
public:
  CIImage* outputImage() override {
    auto level = uint8_t(inputNumber("inputLevel"_ns, 0) * 255 + 0.5);
    std::vector<uint8_t> pixels(4 * 4 * 4, level);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 255;  // A, R, G, B
    return CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(
        NSData::dataWithBytes_length(pixels.data(), pixels.size()), 16, CGSizeMake(4, 4), kCIFormatARGB8, nullptr);
  }
};
NS_DEFINE_CLASS(CITestFill, c) {}

namespace {
class Registration final : public CIPlugInRegistration {
public:
  BOOL load(void*) override { return std::getenv("CI_TEST_UNIT_REFUSE") == nullptr; }
};
}  // namespace

extern "C" __attribute__((visibility("default"))) CIPlugInRegistration* CIPlugInLoaderInitFunc() {
  static Registration registration;
  return &registration;
}

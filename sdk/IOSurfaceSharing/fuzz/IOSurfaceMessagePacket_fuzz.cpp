// Window images as another process may present them: any size, layout and bytes. The decoder must
// answer without reading outside the image, and a packet it accepts must pass its own checksum.
#include <IOSurfaceSharing/IOSurfaceMessagePacket.h>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t width = 1 + data[0] % 96, height = 1 + data[1] % 160;
  static const CGBitmapInfo kLayouts[] = {
      kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, kCGImageAlphaNoneSkipFirst,
      kCGImageAlphaPremultipliedLast, kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder32Little};
  const CGBitmapInfo info = kLayouts[data[2] % 4];
  std::vector<uint8_t> pixels(width * height * 4, 0);
  std::memcpy(pixels.data(), data + 3, std::min(pixels.size(), size - 3));
  CFDataRef bytes = CFDataCreate(nullptr, pixels.data(), CFIndex(pixels.size()));
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(bytes);
  CFRelease(bytes);
  CGImageRef image = CGImageCreate(width, height, 8, 32, width * 4, CGImageDataWrapper::DeviceRGB(), info, provider,
                                   nullptr, false, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  if (!image) return 0;
  tagIOSurfaceMessagePacket packet;
  if (IOSurfaceMessagePacket_ReadFromImage(&packet, image) && !IOSurfaceMessagePacket_GetSurface(&packet, nullptr, nullptr))
    __builtin_trap();
  CGImageRelease(image);
  return 0;
}

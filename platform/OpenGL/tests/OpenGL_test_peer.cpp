// The other process of the surface tests: looks a global surface up and prints pixels of it.
//   <id> <row>,<column> ...   one line "b g r a" per pixel (rows as in memory), then the seed and the
//                             use count ("seed <n>", "use <n>")
#include <IOSurface/IOSurface.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  IOSurfaceRef surface = IOSurfaceLookup(IOSurfaceID(std::strtoul(argv[1], nullptr, 10)));
  if (!surface) {
    std::printf("missing\n");
    return 1;
  }
  uint32_t seed = 0;
  if (IOSurfaceLock(surface, kIOSurfaceLockReadOnly, &seed) != kIOReturnSuccess) return 1;
  const auto* base = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(surface));
  for (int i = 2; i < argc; ++i) {
    unsigned row = 0, column = 0;
    if (std::sscanf(argv[i], "%u,%u", &row, &column) != 2 || row >= IOSurfaceGetHeight(surface) ||
        column >= IOSurfaceGetWidth(surface))
      return 2;
    const uint8_t* p = base + row * IOSurfaceGetBytesPerRow(surface) + column * 4;
    std::printf("%u %u %u %u\n", p[0], p[1], p[2], p[3]);
  }
  IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, &seed);
  std::printf("seed %u\nuse %d\n", seed, IOSurfaceGetUseCount(surface));
  CFRelease(surface);
  return 0;
}

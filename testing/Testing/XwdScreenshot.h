// A screenshot of an X server's root window (xwd's ZPixmap dump, as Xvfb writes it) as 0xRRGGBB pixels,
// read back for checks and kept as a PNG. Needs cairo.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace Testing {

// Turns a root-window dump into a flat, row-major array of 0xRRGGBB values that tests can sample
// by coordinate or save as an image. Take has xwd write the dump file and hands it to Read, which
// checks the header before unpacking any pixel; a failure in either gives nullopt. At and WritePNG
// then work from the decoded array alone, not the file.
struct ScreenPixel {
  int r, g, b;
};

struct XwdScreenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;

  // {-1, -1, -1} outside the screen.
  ScreenPixel At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
    const uint32_t p = rgb[size_t(y) * size_t(width) + size_t(x)];
    return {int(p >> 16) & 255, int(p >> 8) & 255, int(p) & 255};
  }

  // Runs xwd on the display DISPLAY names and reads its dump (kept at `dump`).
  static std::optional<XwdScreenshot> Take(const std::string& dump) {
    const std::string command = "/usr/bin/xwd -root -silent -out '" + dump + "'";
    // The shell waits for xwd to finish, so the dump is complete before Read opens it.
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return Read(dump);
  }

  static std::optional<XwdScreenshot> Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto field = [&](size_t i) {
      const unsigned char* p = bytes.data() + i * 4;
      // Header fields are 32-bit and big-endian whatever the machine, so they are assembled byte
      // by byte.
      return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    // Must precede the first field call: field 19, the highest used, ends at byte 80. A file that
    // could not be opened gives no bytes and also stops here.
    if (bytes.size() < 100) return std::nullopt;
    const uint32_t header = field(0), format = field(2), width = field(4), height = field(5), order = field(7);
    const uint32_t bits = field(11), line = field(12), colours = field(19);
    const uint32_t masks[3] = {field(14), field(15), field(16)};
    // Pixels follow the header and a colour table of 12 bytes per entry.
    const size_t pixelBytes = bits / 8, start = size_t(header) + size_t(colours) * 12;
    // These checks keep the loops below inside bytes. Rows may be padded, so line may exceed width
    // * pixelBytes: 800 pixels of 4 bytes need at least 3200.
    if (format != 2 || width == 0 || height == 0 || width > 8192 || height > 8192 || (pixelBytes != 3 && pixelBytes != 4) ||
        line < width * pixelBytes || bytes.size() < start + size_t(line) * height)
      return std::nullopt;
    XwdScreenshot s;
    s.width = int(width);
    s.height = int(height);
    s.rgb.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const unsigned char* p = bytes.data() + start + size_t(y) * line + size_t(x) * pixelBytes;
        uint32_t v = 0;
        // With order 0 the first byte is the lowest: 99 66 33 00 becomes 0x00336699.
        for (size_t i = 0; i < pixelBytes; ++i) v |= uint32_t(p[order == 0 ? i : pixelBytes - 1 - i]) << (8 * i);
        uint32_t out = 0;
        for (uint32_t mask : masks) {
          const int shift = mask ? __builtin_ctz(mask) : 0;
          // Scales each channel to 0..255 by its mask's width: under mask 0x00FF0000 that pixel
          // gives 0x33, while a 10-bit 512 gives 512 * 255 / 1023 = 127.
          out = out << 8 | (mask ? ((v & mask) >> shift) * 255 / (mask >> shift) : 0);
        }
        s.rgb[size_t(y) * width + x] = out;
      }
    return s;
  }

  void WritePNG(const std::string& path) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    // RGB24 keeps each pixel in a native 32-bit word, as rgb does; copying goes row by row because
    // cairo's stride may exceed width * 4.
    for (int y = 0; y < height; ++y)
      std::memcpy(cairo_image_surface_get_data(surface) + size_t(y) * size_t(cairo_image_surface_get_stride(surface)),
                  rgb.data() + size_t(y) * size_t(width), size_t(width) * 4);
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
  }
};

}  // namespace Testing

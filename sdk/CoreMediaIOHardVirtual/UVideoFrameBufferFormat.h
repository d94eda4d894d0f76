// The format of one video frame in memory: size, four-character pixel format and row bytes.
#pragma once

#include <cstdint>

namespace UVideoFrameBuffer {

// A four-character code, first character in the most significant byte.
typedef uint32_t tag_pixel_format_t;

constexpr tag_pixel_format_t PixelFormatCode(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
         uint32_t(uint8_t(code[3]));
}

enum : tag_pixel_format_t {
  kPixelFormat_2VUY = PixelFormatCode("2VUY"),  // one 32-bit element per '2vuy' pixel pair
  kPixelFormat_8888 = PixelFormatCode("8888"),  // generic 32-bit pixel
  kPixelFormat_ARGB = PixelFormatCode("ARGB"),  // A R G B in memory
  kPixelFormat_BGRA = PixelFormatCode("BGRA"),  // B G R A in memory
  kPixelFormat_raw = PixelFormatCode("raw "),   // 32-bit ARGB of the device plug-in's frame cache
  kPixelFormat_2vuy = PixelFormatCode("2vuy"),  // Y'CbCr 4:2:2, bytes Cb Y0 Cr Y1
  kPixelFormat_DATA = PixelFormatCode("DATA"),  // plain bytes
  kPixelFormat_none = PixelFormatCode("none"),
};

// A plain copyable record.
class Format {
public:
  Format() = default;
  // Row bytes 0 with a known format and a size become the canonical row bytes.
  Format(int32_t width, int32_t height, tag_pixel_format_t pixelFormat, int32_t rowBytes);

  // Bytes per pixel; 0 for a code not in the table.
  static uint32_t PixelSizeBytesFromPixelFormat(tag_pixel_format_t pixelFormat);
  // Bytes per pixel x width; 0 for a width that is not positive or a code not in the table.
  static int32_t GetCanonicalPixelFormatRowBytes(tag_pixel_format_t pixelFormat, int32_t width);
  // "'%c%c%c%c' (%08x)" in one static buffer that the next call overwrites; diagnostics only.
  static const char* stringFromPixelFormat(tag_pixel_format_t pixelFormat);

  // A positive size and a code from the table; the row bytes play no part.
  bool HasValidFormat() const;
  // Width / height x 1000, rounded, equal for both; false when either height is not positive.
  bool HasSameFrameAspectRatio(const Format& other) const;
  bool HasSameFormat(const Format& other) const;
  uint32_t PixelSizeBytes() const { return PixelSizeBytesFromPixelFormat(mPixelFormat); }

  void Empty() { SetFrameBufferFormatNone(); }
  void SetFrameBufferFormatNone();
  void SetFrameBufferFormat(const Format& other) { *this = other; }
  void DebugDump(const char* name) const;

  int32_t mPixelWidth = 0;
  int32_t mPixelHeight = 0;
  tag_pixel_format_t mPixelFormat = kPixelFormat_none;
  int32_t mPixelRowBytes = 0;
};

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferFormat();

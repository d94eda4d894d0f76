/*
 * Converts pixel rows between the byte layouts of bitmaps and cairo's native words, in both
 * directions. RowsToCairo and RowsFromCairo pass a per-row converter and the pixel sizes of both
 * sides to ForRows, which steps through the rows or joins them into one. The converter then picks
 * the layout once per row, so the inner loop has no branch on it. Colour values are moved, not
 * multiplied by alpha, so premultiplied input stays premultiplied.
 */
#include "CGPixelRows.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the row converters assume a little-endian host");

namespace CG {
namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// Copying through memcpy allows rows that are not aligned to 4 bytes.
inline uint32_t Load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Exchanges the bytes holding red and blue: A,B,G,R words <-> A,R,G,B words.
inline uint32_t SwapRB(uint32_t v) { return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16); }

// One row in each direction per layout, written so that the compiler vectorises them.
template <class F>
void Map32(const uint8_t* src, uint8_t* dst, size_t width, F f) {
  for (size_t i = 0; i < width; ++i) Store(dst + 4 * i, f(Load(src + 4 * i)));
}

// Produces 0xAARRGGBB words, except for Alpha8, which is copied byte for byte. Layouts without
// alpha get 0xFF in the top byte, whatever their skipped byte held.
void RowToCairo(PixelLayout layout, const uint8_t* src, uint8_t* dst, size_t width) {
  switch (layout) {
    case PixelLayout::ARGB:  // word 0xBBGGRRAA
      return Map32(src, dst, width, [](uint32_t v) { return __builtin_bswap32(v); });
    case PixelLayout::XRGB:
      return Map32(src, dst, width, [](uint32_t v) { return __builtin_bswap32(v) | kOpaque; });
    case PixelLayout::RGBA:  // word 0xAABBGGRR
      return Map32(src, dst, width, [](uint32_t v) { return SwapRB(v); });
    case PixelLayout::RGBX:
      return Map32(src, dst, width, [](uint32_t v) { return SwapRB(v) | kOpaque; });
    case PixelLayout::BGRA:
      std::memcpy(dst, src, 4 * width);
      return;
    case PixelLayout::BGRX:
      return Map32(src, dst, width, [](uint32_t v) { return v | kOpaque; });
    case PixelLayout::ABGR:  // word 0xRRGGBBAA
      // Rotating right by 8 takes the alpha from the lowest byte to the top: 0xRRGGBBAA becomes
      // 0xAARRGGBB.
      return Map32(src, dst, width, [](uint32_t v) { return std::rotr(v, 8); });
    case PixelLayout::XBGR:
      return Map32(src, dst, width, [](uint32_t v) { return std::rotr(v, 8) | kOpaque; });
    case PixelLayout::Grey8:
      // The multiplication repeats the grey in three bytes: 0x80 becomes 0xFF808080.
      for (size_t i = 0; i < width; ++i) Store(dst + 4 * i, kOpaque | uint32_t(src[i]) * 0x010101u);
      return;
    case PixelLayout::Alpha8:
      std::memcpy(dst, src, width);
      return;
  }
}

void RowFromCairo(PixelLayout layout, const uint8_t* src, uint8_t* dst, size_t width) {
  switch (layout) {
    case PixelLayout::ARGB:
      return Map32(src, dst, width, [](uint32_t v) { return __builtin_bswap32(v); });
    case PixelLayout::XRGB:
      // The opaque byte is set before the swap, since the skipped byte ends up lowest in the word;
      // XBGR does likewise before its rotation.
      return Map32(src, dst, width, [](uint32_t v) { return __builtin_bswap32(v | kOpaque); });
    case PixelLayout::RGBA:
      return Map32(src, dst, width, [](uint32_t v) { return SwapRB(v); });
    case PixelLayout::RGBX:
      return Map32(src, dst, width, [](uint32_t v) { return SwapRB(v) | kOpaque; });
    case PixelLayout::BGRA:
      std::memcpy(dst, src, 4 * width);
      return;
    case PixelLayout::BGRX:
      return Map32(src, dst, width, [](uint32_t v) { return v | kOpaque; });
    case PixelLayout::ABGR:
      return Map32(src, dst, width, [](uint32_t v) { return std::rotl(v, 8); });
    case PixelLayout::XBGR:
      return Map32(src, dst, width, [](uint32_t v) { return std::rotl(v | kOpaque, 8); });
    case PixelLayout::Grey8:
      // Rec. 709 luma weights in 256ths: they add up to 256, so equal R, G and B give back that grey.
      for (size_t i = 0; i < width; ++i) {
        const uint32_t v = Load(src + 4 * i);
        // The 128 rounds to nearest. White gives (256 * 255 + 128) >> 8 = 255, and pure red 54.
        dst[i] = uint8_t((54 * ((v >> 16) & 0xFF) + 183 * ((v >> 8) & 0xFF) + 19 * (v & 0xFF) + 128) >> 8);
      }
      return;
    case PixelLayout::Alpha8:
      std::memcpy(dst, src, width);
      return;
  }
}

// Differs from BytesPerPixel for Grey8, which takes 1 byte in the layout but 4 in cairo.
size_t CairoBytesPerPixel(PixelLayout layout) { return layout == PixelLayout::Alpha8 ? 1 : 4; }

template <class Row>
void ForRows(Row row, PixelLayout layout, const uint8_t* src, size_t srcStride, size_t srcPixel, uint8_t* dst,
             size_t dstStride, size_t dstPixel, size_t width, size_t rows) {
  if (rows == 0 || width == 0) return;
  // Rows without padding on both sides are one long row.
  if (srcStride == width * srcPixel && dstStride == width * dstPixel) {
    // Both strides must be free of padding, or later rows would land in the wrong place. With 50
    // rows of 100 pixels at 4 bytes and both strides 400, this is one row of 5000 pixels.
    width *= rows;
    rows = 1;
  }
  for (size_t r = 0; r < rows; ++r) row(layout, src + r * srcStride, dst + r * dstStride, width);
}

}  // namespace

size_t BytesPerPixel(PixelLayout layout) {
  return layout == PixelLayout::Grey8 || layout == PixelLayout::Alpha8 ? 1 : 4;
}

// Alpha8 counts as not opaque, because its byte is coverage.
bool IsOpaque(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::XRGB:
    case PixelLayout::RGBX:
    case PixelLayout::BGRX:
    case PixelLayout::XBGR:
    case PixelLayout::Grey8:
      return true;
    default:
      return false;
  }
}

void RowsToCairo(PixelLayout layout, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                 size_t width, size_t rows) {
  // The layout's pixel size belongs to the source here and to the destination in RowsFromCairo;
  // swapping them would make the padding test compare the wrong widths.
  ForRows(RowToCairo, layout, src, srcStride, BytesPerPixel(layout), dst, dstStride, CairoBytesPerPixel(layout),
          width, rows);
}

void RowsFromCairo(PixelLayout layout, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                   size_t width, size_t rows) {
  ForRows(RowFromCairo, layout, src, srcStride, CairoBytesPerPixel(layout), dst, dstStride, BytesPerPixel(layout),
          width, rows);
}

}  // namespace CG

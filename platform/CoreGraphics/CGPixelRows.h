// Inside of the CoreGraphics stand-in: row conversions between the byte layouts of bitmap contexts
// and images and cairo's native pixels (32-bit words 0xAARRGGBB, premultiplied, in host byte order;
// B,G,R,A bytes on x86). They run over whole rows and treat contiguous rows as one long row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace CG {

enum class PixelLayout {
  ARGB,    // A,R,G,B premultiplied
  XRGB,    // x,R,G,B
  RGBA,    // R,G,B,A premultiplied
  RGBX,    // R,G,B,x
  BGRA,    // B,G,R,A premultiplied: cairo's own ARGB32
  BGRX,    // B,G,R,x: cairo's own RGB24
  ABGR,    // A,B,G,R premultiplied
  XBGR,    // x,B,G,R
  Grey8,   // one grey byte
  Alpha8,  // one coverage byte: cairo's own A8
};

// Bytes per pixel of a layout.
size_t BytesPerPixel(PixelLayout layout);
// True for layouts without alpha, which cairo holds as RGB24 (and grey, which it holds as RGB24 too).
bool IsOpaque(PixelLayout layout);

// Layout pixels to cairo pixels (32-bit for every layout but Alpha8, which stays 8-bit).
void RowsToCairo(PixelLayout layout, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                 size_t width, size_t rows);
// Cairo pixels back to the layout; skipped bytes become 255, grey is the Rec. 709 luma of R, G and B.
void RowsFromCairo(PixelLayout layout, const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                   size_t width, size_t rows);

}  // namespace CG

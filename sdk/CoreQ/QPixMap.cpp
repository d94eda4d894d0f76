/*
 * Reads, fills, converts, blends and scales the pixels of PixMaps directly in memory. Operations
 * build a PixMapView or PixMap32View, which checks the handle and caches size, base address and
 * row bytes, and then walk rows and columns through it. Many first test Valid and return quietly,
 * but the views throw, so a wrong depth can still end in an exception after Valid has passed. The
 * views own nothing and the operations change pixels in place.
 */
#include "QPixMap.h"

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreX/CoreException.h>
#include <CoreX/CoreMachDebugLog.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

[[noreturn]] void ThrowNil() { throw CoreException("Nil exception pointer"); }

// Any PixMap: its size, depth, pixels and row bytes.
struct PixMapView {
  // Both the handle and the pointer in it are tested before use. Width and height may come out
  // zero or negative: the row and column loops then do nothing, while code that clamps to width -
  // 1 must test for it first. The base address is read once, so the pixels must not move while the
  // view is in use.
  explicit PixMapView(PixMapHandle pm) {
    if (!pm || !*pm) ThrowNil();
    Rect bounds;
    GetPixBounds(pm, &bounds);
    width = bounds.right - bounds.left;
    height = bounds.bottom - bounds.top;
    bitsPerPixel = (**pm).pixelSize;
    pixels = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    rowBytes = GetPixRowBytes(pm);
    if (!pixels) ThrowNil();
  }
  // Steps by row bytes, not by width, because rows may end in padding.
  UInt8* Row(long r) const { return pixels + r * rowBytes; }
  long width, height, bitsPerPixel;
  UInt8* pixels;
  long rowBytes;
};

// A PixMap of 32-bit pixels.
struct PixMap32View : PixMapView {
  explicit PixMap32View(PixMapHandle pm) : PixMapView(pm) {
    if (bitsPerPixel != 32) ThrowNil();
  }
  UInt8* At(long r, long c) const { return Row(r) + 4 * c; }
};

// Truncated into 0..255 (not a number gives 0).
UInt8 ClampByte(double v) { return v > 0 ? (v < 255 ? UInt8(v) : UInt8(255)) : UInt8(0); }

// Row bytes of 0 or less are refused as well, since sizes and row addresses are computed from
// them.
bool Valid(PixMapHandle pm) { return pm && *pm && GetPixBaseAddr(pm) && GetPixRowBytes(pm) > 0; }

// Clamped coordinates and weights of a bilinear sample.
struct Bilinear {
  // Needs a width and height of at least 1; otherwise the upper clamp limit falls below the lower
  // one.
  Bilinear(float x, float y, long width, long height) {
    const double cx = std::clamp(double(x), 0.0, double(width - 1));
    const double cy = std::clamp(double(y), 0.0, double(height - 1));
    c0 = long(cx);
    r0 = long(cy);
    // On the last column the right neighbour is the column itself: width 4 and x = 3 give c0 = c1
    // = 3 and fx = 0, so nothing past the row is read. Rows work the same way.
    c1 = std::min(c0 + 1, width - 1);
    r1 = std::min(r0 + 1, height - 1);
    fx = cx - c0;
    fy = cy - r0;
  }
  template <class Get>
  double Mix(Get get) const {
    // Blends along x in both rows, then along y. With 10, 20 above 30, 40 and fx = 0.25, fy = 0.5:
    // top 12.5, bottom 32.5, result 22.5.
    const double top = get(r0, c0) * (1 - fx) + get(r0, c1) * fx;
    const double bottom = get(r1, c0) * (1 - fx) + get(r1, c1) * fx;
    return top * (1 - fy) + bottom * fy;
  }
  long c0, c1, r0, r1;
  double fx, fy;
};

}  // namespace

long QPixMap_RowBytesForFormat(OSType pixelFormat, long width) {
  switch (pixelFormat) {
    case '2vuy':
      return 2 * width;
    case 'b48r':
      return 6 * width;
    case 'b64a':
      return 8 * width;
    case 'cmyk':
      return width;
    default:
      return 4 * width;
  }
}

float QPixMap_SampleBilinear8(PixMapHandle pixMap, float x, float y) {
  if (!VERIFY(Valid(pixMap))) return 0;
  const PixMapView view(pixMap);
  if (view.width <= 0 || view.height <= 0) return 0;
  const Bilinear b(x, y, view.width, view.height);
  // Takes one byte per column whatever the depth, so the PixMap should be an 8-bit one.
  return float(b.Mix([&](long r, long c) { return double(view.Row(r)[c]); }));
}

UInt32 QPixMap_SampleBilinearARGB32(PixMapHandle pixMap, float x, float y) {
  if (!VERIFY(Valid(pixMap))) return 0;
  const PixMap32View view(pixMap);
  if (view.width <= 0 || view.height <= 0) return 0;
  const Bilinear b(x, y, view.width, view.height);
  UInt32 bytes[4];
  for (int k = 0; k < 4; ++k) bytes[k] = UInt32(b.Mix([&](long r, long c) { return double(view.At(r, c)[k]); }));
  // R and B are swapped compared with the value QPixMap_SetPixelARGB32 takes: the pixel bytes FF
  // 10 20 30 come back as 0xFF302010. QPixMap_TintARGB32 reads its colour in this order.
  return bytes[0] << 24 | bytes[3] << 16 | bytes[2] << 8 | bytes[1];
}

void QPixMap_SetPixelARGB32(PixMapHandle pixMap, Point point, UInt32 value) {
  if (!VERIFY(Valid(pixMap))) return;
  const PixMap32View view(pixMap);
  if (view.width <= 0 || view.height <= 0) return;
  // A point outside writes the nearest edge pixel: in a 100 x 50 PixMap h = 120, v = -3 changes
  // column 99 of row 0.
  UInt8* p = view.At(std::clamp<long>(point.v, 0, view.height - 1), std::clamp<long>(point.h, 0, view.width - 1));
  // Split by shifts, so memory holds A, R, G, B whatever the byte order of the processor.
  const UInt8 bytes[4] = {UInt8(value >> 24), UInt8(value >> 16), UInt8(value >> 8), UInt8(value)};
  std::memcpy(p, bytes, 4);
}

// The false result covers only a null handle or bad row bytes; a depth other than 32 still throws
// from QPixMap_FillARGB32.
bool QPixMap_FillPixelARGB32(PixMapHandle pixMap, UInt32 value) {
  if (!VERIFY(pixMap) || !VERIFY(GetPixRowBytes(pixMap) > 0)) return false;
  QPixMap_FillARGB32(pixMap, value);
  return true;
}

void QPixMap_FillARGB32(PixMapHandle pixMap, UInt32 value) {
  const PixMap32View view(pixMap);
  const UInt8 bytes[4] = {UInt8(value >> 24), UInt8(value >> 16), UInt8(value >> 8), UInt8(value)};
  for (long r = 0; r < view.height; ++r)
    for (long c = 0; c < view.width; ++c) std::memcpy(view.At(r, c), bytes, 4);
}

void QPixMap_FillPixelRGB24(PixMapHandle pixMap, UInt32 value) {
  if (!VERIFY(Valid(pixMap))) return;
  const PixMapView view(pixMap);
  if (!VERIFY(view.bitsPerPixel == 24)) return;
  for (long r = 0; r < view.height; ++r)
    for (long c = 0; c < view.width; ++c) {
      UInt8* p = view.Row(r) + 3 * c;
      // Low byte first: 0x332211 is stored as 11 22 33.
      p[0] = UInt8(value);
      p[1] = UInt8(value >> 8);
      p[2] = UInt8(value >> 16);
    }
}

void QPixMap_CopyRGB24ToARGB32(PixMapHandle pixMap, const UInt8* source) {
  if (!VERIFY(Valid(pixMap)) || !VERIFY(source)) return;
  const PixMap32View view(pixMap);
  for (long r = 0; r < view.height; ++r)
    for (long c = 0; c < view.width; ++c) {
      // The source has no padding between rows, unlike the PixMap: at width 10, row 2, column 1
      // starts at byte (20 + 1) x 3 = 63.
      const UInt8* s = source + (r * view.width + c) * 3;
      UInt8* d = view.At(r, c);
      d[0] = 0;
      d[1] = s[0];
      d[2] = s[1];
      d[3] = s[2];
    }
}

void QPixMap_CopyFrom(PixMapHandle pixMap, const void* source) {
  if (!VERIFY(Valid(pixMap)) || !VERIFY(source)) return;
  const PixMapView view(pixMap);
  // Copies padding too, so the source must have the same row bytes and hold all of them: 10 rows
  // of 416 bytes need 4160, even if the pixels fill just 400 of each row.
  std::memcpy(view.pixels, source, size_t(view.rowBytes * view.height));
}

bool QPixMap_DrawCGContext(PixMapHandle pixMap, CGContextRef context, CGRect rect, bool useAlpha) {
  if (!VERIFY(Valid(pixMap)) || !VERIFY(context)) return false;
  const PixMapView view(pixMap);
  // The provider reads the PixMap's own memory, and the null release callback leaves that memory
  // with the PixMap.
  CGDataProviderRef provider =
      CGDataProviderCreateWithData(nullptr, view.pixels, size_t(view.rowBytes * view.height), nullptr);
  if (!VERIFY(provider)) return false;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // 24-bit pixels have no byte to skip: they are drawn as plain R, G, B.
  const CGBitmapInfo info = view.bitsPerPixel != 32 ? kCGImageAlphaNone
                            : useAlpha             ? kCGImageAlphaFirst
                                                   : kCGImageAlphaNoneSkipFirst;
  CGImageRef image = CGImageCreate(size_t(view.width), size_t(view.height), 8, size_t(view.bitsPerPixel),
                                   size_t(view.rowBytes), space, info, provider, nullptr, false,
                                   kCGRenderingIntentDefault);
  // CGImageRelease accepts null, so the releases below serve success and failure alike.
  const bool fOk = VERIFY(image);
  if (fOk) CGContextDrawImage(context, rect, image);
  CGImageRelease(image);
  CGDataProviderRelease(provider);
  CGColorSpaceRelease(space);
  return fOk;
}

OSErr QPixMap_Copy_2vuy_to_r408(PixMapHandle destination, PixMapHandle source) {
  if (!VERIFY(Valid(destination)) || !VERIFY(Valid(source))) return paramErr;
  const PixMapView d(destination), s(source);
  if (!VERIFY(d.width == s.width && d.height == s.height)) return paramErr;
  if (!VERIFY((**source).pixelFormat == '2vuy')) return paramErr;
  if (!VERIFY((**destination).pixelFormat == 'r408')) return paramErr;
  // Two neighbouring pixels share one Cb and one Cr, so columns go in pairs. With an odd width the
  // last column is left untouched.
  for (long r = 0; r < d.height; ++r)
    for (long c = 0; c + 1 < d.width; c += 2) {
      const UInt8* p = s.Row(r) + 2 * c;  // Cb, Y0, Cr, Y1
      UInt8* q = d.Row(r) + 4 * c;
      const UInt8 cb = p[0], y0 = p[1], cr = p[2], y1 = p[3];
      // Each pixel becomes opaque alpha, Y, Cb, Cr. Luma drops by 16 with a floor of 0: 235
      // becomes 219, and 10 becomes 0.
      const UInt8 pixels[8] = {255, UInt8(std::max(y0 - 16, 0)), cb, cr, 255, UInt8(std::max(y1 - 16, 0)), cb, cr};
      std::memcpy(q, pixels, 8);
    }
  return noErr;
}

void QPM_44(PixMapHandle destination, Point point, PixMapHandle alphaPixMap, float opacity) {
  const PixMap32View d(destination), s(alphaPixMap);
  for (long r = 0; r < s.height; ++r) {
    // Pixels that fall outside the destination are skipped one by one, so the point may be
    // negative: h = -10 starts with source column 10.
    const long dr = point.v + r;
    if (dr < 0 || dr >= d.height) continue;
    for (long c = 0; c < s.width; ++c) {
      const long dc = point.h + c;
      if (dc < 0 || dc >= d.width) continue;
      const UInt8* src = s.At(r, c);
      UInt8* dst = d.At(dr, dc);
      // Alpha 128 at opacity 0.5 gives w = 0.251, so 100 under 200 becomes 125. An opacity above 1
      // can push w past 1, which is why the result is clamped. The destination's alpha byte is
      // blended like the colours.
      const double w = src[0] / 255.0 * opacity;
      for (int k = 0; k < 4; ++k) dst[k] = ClampByte(dst[k] * (1 - w) + src[k] * w);
    }
  }
}

void QPM_44(PixMapHandle destination, PixMapHandle alphaPixMap) { QPM_44(destination, Point{0, 0}, alphaPixMap, 1); }

void QPM_34(PixMapHandle destination, Point point, PixMapHandle alphaPixMap, float opacity) {
  const PixMapView d(destination);
  const PixMap32View s(alphaPixMap);
  for (long r = 0; r < s.height; ++r) {
    const long dr = point.v + r;
    if (dr < 0 || dr >= d.height) continue;
    for (long c = 0; c < s.width; ++c) {
      const long dc = point.h + c;
      if (dc < 0 || dc >= d.width) continue;
      const UInt8* src = s.At(r, c);
      UInt8* dst = d.Row(dr) + 3 * dc;
      const double w = src[0] / 255.0 * opacity;
      // The destination has no alpha byte, so its byte k pairs with source byte k + 1.
      for (int k = 0; k < 3; ++k) dst[k] = ClampByte(dst[k] * (1 - w) + src[k + 1] * w);
    }
  }
}

void QPM_34(PixMapHandle destination, PixMapHandle alphaPixMap) { QPM_34(destination, Point{0, 0}, alphaPixMap, 1); }

void QPM_4(PixMapHandle destination, Point point, PixMapHandle alphaPixMap, float opacity) {
  // The format is checked here because QPM_44 and QPM_34 look only at the depth, and another
  // 32-bit byte order would have its alpha elsewhere.
  if (!VERIFY(alphaPixMap && (**alphaPixMap).pixelFormat == k32ARGBPixelFormat) || !VERIFY(Valid(destination)))
    return;
  switch ((**destination).pixelSize) {
    case 24:
      return QPM_34(destination, point, alphaPixMap, opacity);
    case 32:
      return QPM_44(destination, point, alphaPixMap, opacity);
    // Destinations of other depths stay unchanged, without an error.
    default:
      return;
  }
}

void QPM_4(PixMapHandle destination, PixMapHandle alphaPixMap) { QPM_4(destination, Point{0, 0}, alphaPixMap, 1); }

bool QPixMap_HasTransparency(PixMapHandle pixMap) {
  // A PixMap that is invalid or not 32-bit counts as having no transparency, so the view below
  // cannot throw for its depth.
  if (!Valid(pixMap) || (**pixMap).pixelSize != 32) return false;
  const PixMap32View view(pixMap);
  for (long r = 0; r < view.height; ++r)
    for (long c = 0; c < view.width; ++c)
      if (view.At(r, c)[0] != 255) return true;
  return false;
}

void QPixMap_TintARGB32(PixMapHandle pixMap, UInt32 colour) {
  const PixMap32View view(pixMap);
  const double R = colour & 0xFF, G = (colour >> 8) & 0xFF, B = (colour >> 16) & 0xFF;
  // Chroma is kept without the usual offset of 128, because it is added straight back below. Each
  // row of factors sums to 0, so a grey colour gives no chroma and turns pixels grey.
  const double cb = -0.148 * R - 0.291 * G + 0.439 * B;
  const double cr = 0.439 * R - 0.368 * G - 0.071 * B;
  for (long r = 0; r < view.height; ++r)
    for (long c = 0; c < view.width; ++c) {
      UInt8* p = view.At(r, c);
      // Nearly white pixels keep their colour: 248 + 248 + 248 = 744 is already skipped.
      if (p[1] + p[2] + p[3] >= 744) continue;
      // For grey the factors multiply to just under 1, so 200 gives 199.98 and is stored as 199
      // when the chroma is 0. Tinting black with 0x0000FF gives R 178, while G and B fall below 0
      // and are clamped.
      const double y = 1.164 * (0.257 * p[1] + 0.504 * p[2] + 0.098 * p[3]);
      p[1] = ClampByte(y + 1.596 * cr);
      p[2] = ClampByte(y - 0.391 * cb - 0.813 * cr);
      p[3] = ClampByte(y + 2.018 * cb);
    }
}

void QPixMap_Grey(PixMapHandle pixMap) {
  const PixMap32View view(pixMap);
  for (long r = 0; r < view.height; ++r)
    for (long c = 0; c < view.width; ++c) {
      UInt8* p = view.At(r, c);
      // The weights sum to 1, so no clamp is needed: 100, 200, 50 gives 167.91, stored as 167. All
      // three are read before any is written.
      const UInt8 grey = UInt8(0.2126 * p[1] + 0.7152 * p[2] + 0.0722 * p[3]);
      p[1] = p[2] = p[3] = grey;
    }
}

void QPixMap_Resize_ARGB32_Bilinear(PixMapHandle destination, PixMapHandle source) {
  if (!VERIFY(destination) || !VERIFY(source)) return;
  const PixMap32View d(destination), s(source);
  if (d.width <= 0 || d.height <= 0 || s.width <= 0 || s.height <= 0) return;
  // Source pixels per destination pixel: going from 2 columns to 4 the step is 0.5 and x runs 0,
  // 0.5, 1, 1.5, the last clamped to column 1. The two PixMaps must not share memory, or later
  // samples would read pixels already replaced.
  const double stepX = double(s.width) / d.width, stepY = double(s.height) / d.height;
  for (long r = 0; r < d.height; ++r)
    for (long c = 0; c < d.width; ++c) {
      const Bilinear b(float(c * stepX), float(r * stepY), s.width, s.height);
      for (int k = 0; k < 4; ++k) d.At(r, c)[k] = UInt8(b.Mix([&](long rr, long cc) { return double(s.At(rr, cc)[k]); }));
    }
}

void QPixMap_MixARGB32(PixMapHandle sourceA, float a, PixMapHandle sourceB, float b, PixMapHandle destination) {
  const PixMapView d(destination), sa(sourceA), sb(sourceB);
  // Reading past a smaller source would leave its memory: refuse.
  if (!VERIFY(sa.width >= d.width && sa.height >= d.height && sb.width >= d.width && sb.height >= d.height) ||
      !VERIFY(sa.bitsPerPixel == d.bitsPerPixel && sb.bitsPerPixel == d.bitsPerPixel))
    return;
  // Only the pixel bytes of a row, without its padding.
  const long bytes = d.width * d.bitsPerPixel / 8;
  // The alpha byte is mixed like the others: 101 and 200 at 0.5 each give 150.5, stored as 150.
  // Each byte is read before it is written, so the destination may be one of the sources itself.
  for (long r = 0; r < d.height; ++r)
    for (long i = 0; i < bytes; ++i) d.Row(r)[i] = ClampByte(std::trunc(sa.Row(r)[i] * a + sb.Row(r)[i] * b));
}

void QPixMap_ScaleRGB(PixMapHandle pixMap, float factor) {
  const PixMap32View view(pixMap);
  UInt8 table[256];
  // One table serves all three channels: at factor 1.5, 100 becomes 150 and 200 is held at 255. A
  // negative factor gives 0.
  for (int i = 0; i < 256; ++i) table[i] = ClampByte(std::trunc(i * double(factor)));
  for (long r = 0; r < view.height; ++r)
    for (long c = 0; c < view.width; ++c) {
      UInt8* p = view.At(r, c);
      for (int k = 1; k < 4; ++k) p[k] = table[p[k]];
    }
}

/*
 * Describes pixel data held by a data provider as images or stencil masks, and turns that data
 * into cairo surfaces when it is drawn. The creators check size, layout and provider length before
 * they allocate, and the conversion code then walks the rows on the strength of those checks.
 * Crops and copies go back through the same creators, sharing the original bytes through a child
 * provider instead of duplicating them. ToSurface picks a bulk row converter when the layout
 * allows it and otherwise decodes pixel by pixel; ToCoverage builds on its result to get an 8-bit
 * clip.
 */
#include "CGObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CFTypeID CGImage::Type() {
  static const CFTypeID type = CF::RegisterType("CGImage");
  return type;
}

// Balances the retains taken by the creators; the pixel bytes themselves go when the provider's
// last reference does.
CGImage::~CGImage() {
  CGColorSpaceRelease(mSpace);
  CGDataProviderRelease(mProvider);
}

namespace {

// Drops the byte order and float bits: 0x2002 (32-bit little, premultiplied first) gives 2. Five
// bits can hold values up to 31, beyond the last enumerator, so CGImageCreate range-checks the
// result.
CGImageAlphaInfo AlphaOf(CGBitmapInfo info) { return CGImageAlphaInfo(info & kCGBitmapAlphaInfoMask); }

// True for the skip layouts too: the pixel has an extra byte beside its colour, whether or not
// that byte means anything.
bool HasAlphaByte(CGImageAlphaInfo a) { return a != kCGImageAlphaNone && a != kCGImageAlphaOnly; }
// First in the pixel's big-endian order, that is, after any little-endian swap has been undone.
bool AlphaFirst(CGImageAlphaInfo a) {
  return a == kCGImageAlphaPremultipliedFirst || a == kCGImageAlphaFirst || a == kCGImageAlphaNoneSkipFirst;
}
bool SkipsAlpha(CGImageAlphaInfo a) { return a == kCGImageAlphaNoneSkipFirst || a == kCGImageAlphaNoneSkipLast; }
bool Straight(CGImageAlphaInfo a) { return a == kCGImageAlphaFirst || a == kCGImageAlphaLast; }

// Rounds up to whole bytes, which matters for 1-bit masks: 10 pixels need (10 + 7) / 8 = 2 bytes.
size_t RowBytesOf(size_t width, size_t bitsPerPixel) { return (width * bitsPerPixel + 7) / 8; }

// The last row needs its pixels but not its padding: 3 rows of 10 used bytes at a stride of 16
// need 2 * 16 + 10 = 42 bytes, not 48. The height must not be 0, or height - 1 wraps round; both
// creators reject that first.
bool ProviderCovers(CGDataProviderRef provider, size_t height, size_t bytesPerRow, size_t rowBytes) {
  return provider && provider->mBytes && provider->mSize >= (height - 1) * bytesPerRow + rowBytes;
}

// The 32-bit layouts that the row converters read directly (straight alpha is premultiplied after).
bool Layout32(CGBitmapInfo info, CG::PixelLayout* layout) {
  const uint32_t order = info & kCGBitmapByteOrderMask;
  const bool little = order == kCGBitmapByteOrder32Little;
  // Default order is read as big-endian, byte by byte as named. The 16-bit orders do not describe
  // a 4-byte pixel.
  if (!little && order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Big) return false;
  // Alpha info names the channels from the top of the 32-bit value down, so little-endian storage
  // reverses them in memory: alpha first, A R G B, is stored as B G R A.
  switch (AlphaOf(info)) {
    case kCGImageAlphaPremultipliedFirst:
    case kCGImageAlphaFirst:
      *layout = little ? CG::PixelLayout::BGRA : CG::PixelLayout::ARGB;
      return true;
    case kCGImageAlphaNoneSkipFirst:
      *layout = little ? CG::PixelLayout::BGRX : CG::PixelLayout::XRGB;
      return true;
    case kCGImageAlphaPremultipliedLast:
    case kCGImageAlphaLast:
      *layout = little ? CG::PixelLayout::ABGR : CG::PixelLayout::RGBA;
      return true;
    case kCGImageAlphaNoneSkipLast:
      *layout = little ? CG::PixelLayout::XBGR : CG::PixelLayout::RGBX;
      return true;
    // The caller falls back to its general loop.
    default:
      return false;
  }
}

// Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255
// leaves c unchanged and alpha 0 gives 0.
inline uint8_t Premultiply(uint32_t c, uint32_t a) { return uint8_t((c * a + 127) / 255); }

// Works in place on rows already converted to cairo's form, 32-bit native words with alpha in the
// top byte, so it must run after RowsToCairo. Running it twice would darken the colours twice.
void PremultiplyRows(uint8_t* data, size_t stride, size_t width, size_t height) {
  for (size_t y = 0; y < height; ++y) {
    auto* row = data + y * stride;
    for (size_t x = 0; x < width; ++x) {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      const uint32_t a = v >> 24;
      v = a << 24 | uint32_t(Premultiply((v >> 16) & 0xFF, a)) << 16 | uint32_t(Premultiply((v >> 8) & 0xFF, a)) << 8 |
          Premultiply(v & 0xFF, a);
      std::memcpy(row + 4 * x, &v, 4);
    }
  }
}

// A 256-entry table per colour component from a decode array ({min, max} pairs).
std::vector<uint8_t> DecodeTables(const std::vector<CGFloat>& decode, size_t components) {
  // Component c owns entries c * 256 to c * 256 + 255, indexed by the raw sample.
  std::vector<uint8_t> tables(256 * components);
  for (size_t c = 0; c < components; ++c) {
    // A component without a full pair gets 0..1, which maps every sample to itself. A pair of {1,
    // 0} gives 255 - v, and {0, 0.5} takes 255 to 128; results outside 0..1 are clamped.
    const double lo = decode.size() >= 2 * (c + 1) ? decode[2 * c] : 0.0;
    const double hi = decode.size() >= 2 * (c + 1) ? decode[2 * c + 1] : 1.0;
    for (int v = 0; v < 256; ++v)
      tables[c * 256 + v] = uint8_t(std::lround(std::clamp(lo + v / 255.0 * (hi - lo), 0.0, 1.0) * 255));
  }
  return tables;
}

cairo_surface_t* NewSurface(cairo_format_t format, size_t width, size_t height) {
  cairo_surface_t* s = cairo_image_surface_create(format, int(width), int(height));
  // On failure cairo returns an error surface, not null, and it still has to be destroyed. Turning
  // it into null lets callers make one plain test.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // Cairo requires a flush before its pixels are touched directly; the callers pair it with
  // cairo_surface_mark_dirty once they have written.
  cairo_surface_flush(s);
  return s;
}

}  // namespace

// Relies on the creators having checked the provider, so neither mProvider nor its length is
// tested again here. The result is a new surface owned by the caller, or null when cairo cannot
// make one.
CG::SurfacePtr CGImage::ToSurface() const {
  const uint8_t* src = mProvider->mBytes;
  const CGImageAlphaInfo alpha = AlphaOf(mBitmapInfo);

  if (mIsMask) {
    CG::SurfacePtr s(NewSurface(CAIRO_FORMAT_A8, mWidth, mHeight));
    if (!s) return nullptr;
    uint8_t* dst = cairo_image_surface_get_data(s.get());
    const size_t stride = size_t(cairo_image_surface_get_stride(s.get()));
    // Only the direction of the decode pair counts for a mask; values in between are not
    // interpolated.
    const bool inverted = mDecode.size() >= 2 && mDecode[0] > mDecode[1];
    for (size_t y = 0; y < mHeight; ++y) {
      const uint8_t* row = src + y * mBytesPerRow;
      for (size_t x = 0; x < mWidth; ++x) {
        // One-bit samples are packed from the high bit down: x = 10 is byte 1, shifted right by 5.
        // They widen to 0 or 255 so that both depths share the next step.
        const uint8_t sample = mBitsPerComponent == 1 ? ((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0) : row[x];
        // Coverage is the opposite of the sample: 0 becomes 255 and paints fully. With an inverted
        // decode the sample is already the coverage.
        dst[y * stride + x] = inverted ? sample : uint8_t(255 - sample);
      }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
  }

  const bool opaque = !HasAlphaByte(alpha) && alpha != kCGImageAlphaOnly;
  // RGB24 makes cairo ignore the top byte, so whatever a skipped alpha byte holds cannot show
  // through.
  CG::SurfacePtr s(NewSurface(opaque || SkipsAlpha(alpha) ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, mWidth, mHeight));
  if (!s) return nullptr;
  uint8_t* dst = cairo_image_surface_get_data(s.get());
  const size_t stride = size_t(cairo_image_surface_get_stride(s.get()));
  // An image with no colour space counts 0 components, which keeps it out of the grey path below.
  const size_t components = mSpace ? mSpace->mComponents : 0;

  CG::PixelLayout layout;
  // The bulk converters know nothing of decode arrays, so any decode sends the image to the
  // general loop. `layout` is set only when Layout32 returns true, which is why that test comes
  // last.
  if (mDecode.empty() && mBitsPerPixel == 32 && Layout32(mBitmapInfo, &layout)) {
    CG::RowsToCairo(layout, src, mBytesPerRow, dst, stride, mWidth, mHeight);
    // The converter moves bytes without scaling them, while cairo expects colour already
    // multiplied by alpha.
    if (Straight(alpha)) PremultiplyRows(dst, stride, mWidth, mHeight);
  } else if (mDecode.empty() && mBitsPerPixel == 8 && components == 1) {
    CG::RowsToCairo(CG::PixelLayout::Grey8, src, mBytesPerRow, dst, stride, mWidth, mHeight);
  } else {
    // Every other layout, one pixel at a time: grey or RGB, with or without an alpha byte, decoded.
    const size_t bytes = mBitsPerPixel / 8;
    const uint32_t order = mBitmapInfo & kCGBitmapByteOrderMask;
    // Undoes little-endian storage, so that the code below can treat every pixel as big-endian:
    // grey with alpha last is stored as A G and becomes G A.
    const bool reverse = (bytes == 4 && order == kCGBitmapByteOrder32Little) ||
                         (bytes == 2 && order == kCGBitmapByteOrder16Little);
    // At least one table, even when there are no colour components.
    const auto tables = DecodeTables(mDecode, std::max<size_t>(components, 1));
    const bool hasAlpha = HasAlphaByte(alpha);
    for (size_t y = 0; y < mHeight; ++y) {
      for (size_t x = 0; x < mWidth; ++x) {
        uint8_t p[4] = {0, 0, 0, 0};
        std::memcpy(p, src + y * mBytesPerRow + x * bytes, bytes);
        if (reverse) std::reverse(p, p + bytes);
        uint32_t a = 255, rgb[3];
        // Coverage without colour: black at the sample's alpha.
        if (alpha == kCGImageAlphaOnly) {
          a = p[0];
          rgb[0] = rgb[1] = rgb[2] = 0;
        } else {
          // Steps over a leading alpha or skipped byte to the first colour sample.
          const uint8_t* c = p + (hasAlpha && AlphaFirst(alpha) ? 1 : 0);
          // Skipped bytes leave alpha at 255. A trailing alpha follows the colours: index 1 for
          // grey, 3 for RGB.
          if (hasAlpha && !SkipsAlpha(alpha)) a = AlphaFirst(alpha) ? p[0] : p[components];
          for (size_t k = 0; k < 3; ++k) {
            // Grey feeds its single sample to red, green and blue alike.
            const size_t ck = components == 1 ? 0 : k;
            rgb[k] = tables[ck * 256 + c[ck]];
          }
          // Multiplied after decoding, since the decode array applies to the stored colour. Grey
          // 200 with straight alpha 128 and no decode becomes 100 in each channel, so the word is
          // 0x80646464.
          if (Straight(alpha))
            for (uint32_t& v : rgb) v = Premultiply(v, a);
        }
        const uint32_t word = a << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
        std::memcpy(dst + y * stride + 4 * x, &word, 4);
      }
    }
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

// A mask's surface is already A8 coverage. An ordinary image is rendered in colour first and then
// reduced to grey, so two surfaces exist for a moment.
CG::SurfacePtr CGImage::ToCoverage() const {
  if (mIsMask) return ToSurface();
  CG::SurfacePtr pixels = ToSurface();
  // A failed first surface leaves this one null too, so a single test covers both failures.
  CG::SurfacePtr s(pixels ? NewSurface(CAIRO_FORMAT_A8, mWidth, mHeight) : nullptr);
  if (!s) return nullptr;
  const uint8_t* src = cairo_image_surface_get_data(pixels.get());
  const size_t srcStride = size_t(cairo_image_surface_get_stride(pixels.get()));
  uint8_t* dst = cairo_image_surface_get_data(s.get());
  const size_t stride = size_t(cairo_image_surface_get_stride(s.get()));
  CG::RowsFromCairo(CG::PixelLayout::Grey8, src, srcStride, dst, stride, mWidth, mHeight);
  cairo_surface_mark_dirty(s.get());
  return s;
}

CFTypeID CGImageGetTypeID() { return CGImage::Type(); }

// Returns an image owned by the caller, or null. The checks come before the allocation, so a
// refusal has nothing to undo.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent) {
  if (width == 0 || height == 0 || bitsPerComponent != 8 || (bitmapInfo & kCGBitmapFloatComponents)) return nullptr;
  const CGImageAlphaInfo alpha = AlphaOf(bitmapInfo);
  if (alpha > kCGImageAlphaOnly) return nullptr;
  size_t components = 0;
  // Alpha-only images need no particular colour space. Their component count stays 0, so no decode
  // values are read for them.
  if (alpha == kCGImageAlphaOnly) {
    if (bitsPerPixel != 8) return nullptr;
  } else {
    const CGColorSpaceModel model = CGColorSpaceGetModel(space);
    // ToSurface's general loop handles either one component or three, hence just these two models.
    if (model != kCGColorSpaceModelMonochrome && model != kCGColorSpaceModelRGB) return nullptr;
    components = space->mComponents;
    // A skipped byte counts as well: RGB takes 24 bits bare and 32 with alpha or padding, grey
    // takes 8 or 16.
    if (bitsPerPixel != 8 * (components + (HasAlphaByte(alpha) ? 1 : 0))) return nullptr;
  }
  const uint32_t order = bitmapInfo & kCGBitmapByteOrderMask;
  // A byte order must match the pixel's width; 8-bit and 24-bit pixels accept just the default.
  const bool orderFits = order == kCGBitmapByteOrderDefault ||
                         (bitsPerPixel == 32 && (order == kCGBitmapByteOrder32Big || order == kCGBitmapByteOrder32Little)) ||
                         (bitsPerPixel == 16 && (order == kCGBitmapByteOrder16Big || order == kCGBitmapByteOrder16Little));
  const size_t rowBytes = RowBytesOf(width, bitsPerPixel);
  if (!orderFits || bytesPerRow < rowBytes || !ProviderCovers(provider, height, bytesPerRow, rowBytes)) return nullptr;

  auto* image = new CGImage;
  image->mWidth = width;
  image->mHeight = height;
  image->mBitsPerComponent = bitsPerComponent;
  image->mBitsPerPixel = bitsPerPixel;
  image->mBytesPerRow = bytesPerRow;
  image->mSpace = CGColorSpaceRetain(space);
  image->mBitmapInfo = bitmapInfo;
  image->mProvider = CGDataProviderRetain(provider);
  // The caller's array must hold a {min, max} pair per colour component, 6 numbers for RGB. They
  // are copied, so the array may go afterwards; alpha has no pair.
  if (decode) image->mDecode.assign(decode, decode + 2 * components);
  image->mInterpolate = shouldInterpolate;
  image->mIntent = intent;
  return image;
}

// Checks and builds much as CGImageCreate does, but a mask has one sample per pixel, so the two
// bit counts must agree. No colour space is set, and mIsMask is what sends ToSurface down its A8
// branch.
CGImageRef CGImageMaskCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                             size_t bytesPerRow, CGDataProviderRef provider, const CGFloat* decode,
                             bool shouldInterpolate) {
  if (width == 0 || height == 0 || (bitsPerComponent != 1 && bitsPerComponent != 8) ||
      bitsPerPixel != bitsPerComponent)
    return nullptr;
  const size_t rowBytes = RowBytesOf(width, bitsPerPixel);
  if (bytesPerRow < rowBytes || !ProviderCovers(provider, height, bytesPerRow, rowBytes)) return nullptr;
  auto* image = new CGImage;
  image->mWidth = width;
  image->mHeight = height;
  image->mBitsPerComponent = bitsPerComponent;
  image->mBitsPerPixel = bitsPerPixel;
  image->mBytesPerRow = bytesPerRow;
  image->mProvider = CGDataProviderRetain(provider);
  if (decode) image->mDecode.assign(decode, decode + 2);
  image->mInterpolate = shouldInterpolate;
  image->mIsMask = true;
  return image;
}

CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect) {
  if (!image) return nullptr;
  const CGRect bounds = CGRectMake(0, 0, CGFloat(image->mWidth), CGFloat(image->mHeight));
  // Fractional edges grow outwards to whole pixels before clipping: x from 1.5 to 3.5 becomes 1 to
  // 4. Clipping also guarantees non-negative values for the size_t casts below.
  const CGRect r = CGRectIntersection(CGRectIntegral(rect), bounds);
  if (CGRectIsEmpty(r)) return nullptr;
  const size_t x = size_t(r.origin.x), y = size_t(r.origin.y);
  // A row has to start on a byte boundary. For a 1-bit mask x = 8 works and x = 3 gives null;
  // 8-bit samples pass at any x.
  if ((x * image->mBitsPerPixel) % 8 != 0) return nullptr;
  // The stride stays that of the whole image, so a crop just starts further in. In a 4 x 4 image
  // of 4-byte pixels (64 bytes), the part at (2, 2) starts at 2 * 16 + 8 = 40; the 24 bytes left
  // are exactly what its 2 rows need.
  const size_t offset = y * image->mBytesPerRow + x * image->mBitsPerPixel / 8;
  auto* part = new CGDataProvider;
  // The parent is retained so that the shared bytes outlive the original image. A crop of a crop
  // adds another link to this chain.
  part->mParent = CGDataProviderRetain(image->mProvider);
  part->mBytes = image->mProvider->mBytes + offset;
  part->mSize = image->mProvider->mSize - offset;
  CGImageRef result =
      image->mIsMask
          ? CGImageMaskCreate(size_t(r.size.width), size_t(r.size.height), image->mBitsPerComponent,
                              image->mBitsPerPixel, image->mBytesPerRow, part,
                              image->mDecode.empty() ? nullptr : image->mDecode.data(), image->mInterpolate)
          : CGImageCreate(size_t(r.size.width), size_t(r.size.height), image->mBitsPerComponent, image->mBitsPerPixel,
                          image->mBytesPerRow, image->mSpace, image->mBitmapInfo, part,
                          image->mDecode.empty() ? nullptr : image->mDecode.data(), image->mInterpolate,
                          image->mIntent);
  // A created image holds its own reference to the part; if creation failed, this drops the last
  // one and the parent with it.
  CGDataProviderRelease(part);
  return result;
}

// Makes a distinct image object over the same bytes, by cropping to the full bounds.
CGImageRef CGImageCreateCopy(CGImageRef image) {
  if (!image) return nullptr;
  return CGImageCreateWithImageInRect(image, CGRectMake(0, 0, CGFloat(image->mWidth), CGFloat(image->mHeight)));
}

// Shares the provider directly, without a child. A matching component count is not enough by
// itself: CGImageCreate still refuses a space that is neither grey nor RGB.
CGImageRef CGImageCreateCopyWithColorSpace(CGImageRef image, CGColorSpaceRef space) {
  if (!image || !space || image->mIsMask || !image->mSpace ||
      CGColorSpaceGetNumberOfComponents(space) != CGColorSpaceGetNumberOfComponents(image->mSpace))
    return nullptr;
  return CGImageCreate(image->mWidth, image->mHeight, image->mBitsPerComponent, image->mBitsPerPixel,
                       image->mBytesPerRow, space, image->mBitmapInfo, image->mProvider,
                       image->mDecode.empty() ? nullptr : image->mDecode.data(), image->mInterpolate, image->mIntent);
}

CGImageRef CGImageRetain(CGImageRef image) { return CG::Retained(image); }
void CGImageRelease(CGImageRef image) {
  if (image) image->Release();
}

// The getters from here on accept null and answer false, 0, null or the default enumerator.
bool CGImageIsMask(CGImageRef image) { return image && image->mIsMask; }
size_t CGImageGetWidth(CGImageRef image) { return image ? image->mWidth : 0; }
size_t CGImageGetHeight(CGImageRef image) { return image ? image->mHeight : 0; }
size_t CGImageGetBitsPerComponent(CGImageRef image) { return image ? image->mBitsPerComponent : 0; }
size_t CGImageGetBitsPerPixel(CGImageRef image) { return image ? image->mBitsPerPixel : 0; }
size_t CGImageGetBytesPerRow(CGImageRef image) { return image ? image->mBytesPerRow : 0; }
// Borrowed, as is the provider below: the caller must retain it to keep it beyond the image's
// life.
CGColorSpaceRef CGImageGetColorSpace(CGImageRef image) { return image ? image->mSpace : nullptr; }
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image) {
  return image ? AlphaOf(image->mBitmapInfo) : kCGImageAlphaNone;
}
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image) { return image ? image->mBitmapInfo : 0; }
CGDataProviderRef CGImageGetDataProvider(CGImageRef image) { return image ? image->mProvider : nullptr; }
// Null means that no decode values are stored. Otherwise the pointer is into the image's own
// vector and lasts as long as the image.
const CGFloat* CGImageGetDecode(CGImageRef image) {
  return image && !image->mDecode.empty() ? image->mDecode.data() : nullptr;
}
bool CGImageGetShouldInterpolate(CGImageRef image) { return image && image->mInterpolate; }
CGColorRenderingIntent CGImageGetRenderingIntent(CGImageRef image) {
  return image ? image->mIntent : kCGRenderingIntentDefault;
}

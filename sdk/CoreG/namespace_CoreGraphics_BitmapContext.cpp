/*
 * Memory, drawing context and colour space are made together by Construct and given up together by
 * Destruct, and IsComplete tells the two states apart. Nearly everything else reads the same
 * fields: the image makers wrap the pixel memory without copying it, the sampler reads it and the
 * noise fill writes it directly. Memory comes and goes through virtual functions, so a derived
 * class can supply its own allocator. Four class-wide colour spaces are created during static
 * initialisation and released by a function registered with atexit.
 */
#include "namespace_CoreGraphics_BitmapContext.h"

#include "namespace_CoreGeometry_PerlinNoise.h"

#include <CoreX/CoreMachDebugLog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace CoreGraphics {

CGColorSpace* BitmapContext::sLinearColorSpace = nullptr;
CGColorSpace* BitmapContext::sSRGBColorSpace = nullptr;
CGColorSpace* BitmapContext::sDefaultColorSpace = nullptr;
CGColorSpace* BitmapContext::sAdobe98ColorSpace = nullptr;

// Each pointer is nulled after its release, so a second call releases nothing. Bitmaps made with
// one of these spaces hold their own reference to it and do not depend on these pointers.
void CoreGraphicsBitmapContextTermFunc() {
  for (CGColorSpace** space : {&BitmapContext::sLinearColorSpace, &BitmapContext::sSRGBColorSpace,
                               &BitmapContext::sDefaultColorSpace, &BitmapContext::sAdobe98ColorSpace}) {
    CGColorSpaceRelease(*space);
    *space = nullptr;
  }
}

namespace {

// The class colour spaces exist from load time to exit.
const bool sClassColorSpaces = [] {
  BitmapContext::sLinearColorSpace = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGBLinear);
  BitmapContext::sSRGBColorSpace = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
  // The default is sRGB too, but comes from its own create call, so the exit function can release
  // each pointer once.
  BitmapContext::sDefaultColorSpace = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
  BitmapContext::sAdobe98ColorSpace = CGColorSpaceCreateWithName(kCGColorSpaceAdobeRGB1998);
  std::atexit(CoreGraphicsBitmapContextTermFunc);
  return true;
}();

// Drops the fraction and saturates: 127.9 gives 127, 300 gives 255, -4 gives 0. NaN fails the
// first comparison and gives 0, so no out-of-range value reaches the conversion.
UInt8 ClampByte(double v) { return v > 0 ? (v < 255 ? UInt8(v) : UInt8(255)) : UInt8(0); }

}  // namespace

// The fields have no initialisers, and IsComplete reads them, so they must be zeroed before
// Construct or the destructor can ask.
BitmapContext::BitmapContext() { Empty(); }

BitmapContext::~BitmapContext() {
  if (IsComplete()) Destruct();
}

void BitmapContext::Empty() {
  mContext = nullptr;
  mImageType = kBitmapType_None;
  mImageWidth = mImageHeight = mImageBitsPerPixel = mImageChannels = 0;
  mImageRowBytes = mImageDataSize = mImageBitmapInfo = 0;
  mImageColorspace = nullptr;
  mImageDataBytes = nullptr;
}

bool BitmapContext::Construct(int width, int height, BitmapType type, unsigned long rowBytes, CGColorSpace* cs) {
  if (IsComplete()) Destruct();  // rather than lose the memory and context it holds
  mImageType = type;
  // A negative size is stored as 0 rather than converted to a huge unsigned number, and the test
  // below then refuses it.
  mImageWidth = width > 0 ? (unsigned long)width : 0;
  mImageHeight = height > 0 ? (unsigned long)height : 0;
  mContext = nullptr;
  mImageBitmapInfo = 0;
  if (!mImageWidth || !mImageHeight) return false;

  switch (type) {
    case kBitmapType_Grey8:
      mImageChannels = 1;
      mImageBitmapInfo = kCGImageAlphaNone;
      mImageColorspace = CGColorSpaceCreateDeviceGray();
      break;
    case kBitmapType_ARGB_PremultipliedFirst:
    case kBitmapType_XRGB_SkipFirst:
    case kBitmapType_RGBX_SkipLast:
      mImageChannels = 4;
      mImageBitmapInfo = type == kBitmapType_ARGB_PremultipliedFirst ? kCGImageAlphaPremultipliedFirst
                         : type == kBitmapType_XRGB_SkipFirst          ? kCGImageAlphaNoneSkipFirst
                                                                       : kCGImageAlphaNoneSkipLast;
      // Retaining a caller's space and creating a new one both leave the bitmap with one reference
      // of its own, which Destruct releases. The grey type ignores cs.
      mImageColorspace = cs ? CGColorSpaceRetain(cs) : CGColorSpaceCreateDeviceRGB();
      break;
    default:
      return false;
  }
  mImageBitsPerPixel = 8 * mImageChannels;
  mImageRowBytes = mImageChannels * mImageWidth;
  // A requested row length only ever adds padding. For a 10-pixel ARGB row the minimum is 40
  // bytes: a request of 64 is used, while 32 is ignored and 40 stays. Code that walks rows must
  // therefore step by mImageRowBytes, not by width times channels.
  if (rowBytes != 0 && rowBytes >= mImageRowBytes) mImageRowBytes = rowBytes;
  mImageDataSize = mImageRowBytes * mImageHeight;

  mImageDataBytes = CreateImageData(mImageDataSize);
  if (mImageDataBytes)
    mContext = CGBitmapContextCreate(mImageDataBytes, mImageWidth, mImageHeight, 8, mImageRowBytes, mImageColorspace,
                                     CGBitmapInfo(mImageBitmapInfo));
  if (!mContext) {
    // Nothing made may be left behind: an incomplete bitmap is never destructed.
    DeleteImageData(mImageDataBytes);
    mImageDataBytes = nullptr;
    CGColorSpaceRelease(mImageColorspace);
    mImageColorspace = nullptr;
    return false;
  }
  // The bitmap is already complete here, so an override can draw in it. If the override returns
  // false, the caller gets false but nothing is released until Destruct.
  return ConstructSelf();
}

// Can be called repeatedly: once the fields are zeroed, a further call finds nothing to release.
// The context goes before the memory it draws into.
void BitmapContext::Destruct() {
  if (IsComplete()) {
    CGContextRelease(mContext);
    CGColorSpaceRelease(mImageColorspace);
    DeleteImageData(mImageDataBytes);
  }
  Empty();
}

bool BitmapContext::ConstructSelf() { return true; }

// Returns null when the allocation fails, which Construct turns into its own failure. An override
// needs a matching DeleteImageData, since that is what frees this memory.
unsigned char* BitmapContext::CreateImageData(unsigned long size) const {
  return static_cast<unsigned char*>(std::malloc(size));
}

void BitmapContext::DeleteImageData(unsigned char* data) const {
  if (data) std::free(data);
}

CGImageRef BitmapContext::ConstructCGImage(CGColorSpace* cs) const {
  // The null release callback leaves ownership of the pixels with the bitmap.
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, mImageDataBytes, mImageDataSize, nullptr);
  if (!provider) return nullptr;
  CGImageRef image = CGImageCreate(mImageWidth, mImageHeight, 8, mImageBitsPerPixel, mImageRowBytes,
                                   cs ? cs : mImageColorspace, CGBitmapInfo(mImageBitmapInfo), provider, nullptr, true,
                                   kCGRenderingIntentDefault);
  // The image keeps its own reference to the provider. This release also covers the case where no
  // image could be made.
  CGDataProviderRelease(provider);
  return image;
}

CGImageRef BitmapContext::ConstructCGImageWithManagedColor(CGColorSpace* cs) const {
  return ConstructCGImage(cs ? cs : sSRGBColorSpace);
}

CGImageRef BitmapContext::GetCroppedImageRef(CGRect rect, CGColorSpace* cs) const {
  if (!IsComplete()) return nullptr;
  const double width = double(mImageWidth), height = double(mImageHeight);
  // The full-size case goes through the virtual function, so a derived class that overrides it
  // decides what image is returned.
  if (rect.origin.x == 0 && rect.origin.y == 0 && rect.size.width == width && rect.size.height == height)
    return ConstructCGImage(cs);
  // Only a rectangle wholly inside the bitmap: the image's rows must stay in the memory.
  const long x = long(rect.origin.x), y = long(rect.origin.y);
  const long w = long(rect.size.width), h = long(rect.size.height);
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || double(x + w) > width || double(y + h) > height) return nullptr;
  const unsigned long bytesPerPixel = mImageBitsPerPixel / 8;
  // Quartz counts y from the bottom, memory rows run from the top. With a height of 100, y = 10
  // and h = 20, the first row is 100 - 30 = 70.
  const unsigned long topRow = mImageHeight - (unsigned long)(y + h);
  const unsigned char* first = mImageDataBytes + topRow * mImageRowBytes + (unsigned long)x * bytesPerPixel;
  // The last row counts only its w pixels, because a full row length from a start at x > 0 would
  // run past the end of the memory. With 40-byte rows, x = 4, w = 6 and h = 2 at 4 bytes a pixel,
  // the size is 40 + 24 = 64, and 16 + 64 = 80 ends exactly with the second row.
  const size_t size = (size_t(h) - 1) * mImageRowBytes + size_t(w) * bytesPerPixel;
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, first, size, nullptr);
  if (!provider) return nullptr;
  CGImageRef image = CGImageCreate(size_t(w), size_t(h), 8, mImageBitsPerPixel, mImageRowBytes,
                                   cs ? cs : mImageColorspace, CGBitmapInfo(mImageBitmapInfo), provider, nullptr, true,
                                   kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  return image;
}

UInt32 BitmapContext::SafeGetPixel_BilinearInterpolatedSample8888(double x, double y) const {
  if (!IsComplete() || mImageChannels != 4) return 0;
  const long lastColumn = long(mImageWidth) - 1, lastRow = long(mImageHeight) - 1;
  // Clamped first, so that the weights stay within 0..1 and nothing is extrapolated.
  x = std::isnan(x) ? 0 : std::clamp(x, 0.0, double(lastColumn));
  y = std::isnan(y) ? 0 : std::clamp(y, 0.0, double(lastRow));
  const long c0 = long(x), r0 = long(y);
  // On the last row or column the neighbour is the pixel itself, so no read leaves the bitmap. The
  // weight there is 0 in any case.
  const long r1 = std::min(r0 + 1, lastRow);
  const long right = c0 < lastColumn ? c0 + 1 : c0;
  const double fx = x - double(c0), fy = y - double(r0);
  auto pixel = [&](long r, long c) { return mImageDataBytes + size_t(r) * mImageRowBytes + size_t(c) * 4; };
  UInt32 bytes[4];
  for (int k = 0; k < 4; ++k) {
    // The fraction is the share of the right-hand pixel: x = 2.25 takes three quarters of column 2
    // and one quarter of column 3. The two row results are then mixed by fy in the same way.
    const double top = pixel(r0, c0)[k] * (1 - fx) + pixel(r0, right)[k] * fx;
    const double bottom = pixel(r1, c0)[k] * (1 - fx) + pixel(r1, right)[k] * fx;
    bytes[k] = ClampByte(top * (1 - fy) + bottom * fy);
  }
  // For A, R, G, B memory this gives A, B, G, R from the high byte down. The bytes are held as
  // UInt32 so that the shift by 24 stays unsigned.
  return bytes[0] << 24 | bytes[3] << 16 | bytes[2] << 8 | bytes[1];
}

// Writes pixels although const, since only the pointer is constant in a const method, not the
// memory behind it.
void BitmapContext::FillPerlinNoise(int cellSize, float amplitude) const {
  if (mImageType < kBitmapType_Grey8 || mImageType > kBitmapType_RGBX_SkipLast) {
    VERIFY(false);
    return;
  }
  if (!IsComplete()) return;
  cellSize = std::clamp(cellSize, 1, 64);
  const CoreGeometry::PerlinNoise& noise = CoreGeometry::PerlinNoise::sSingleton;
  for (unsigned long i = 0; i < mImageHeight; ++i) {
    unsigned char* row = mImageDataBytes + i * mImageRowBytes;
    // Integer division snaps each row to the start of its cell, so all pixels of a cell share one
    // noise value. With cells of 8 and a height of 128, row 13 snaps to 8 and samples at 8 / 128 *
    // 256 = 16. The coordinates run from 0 to below 256 whatever the bitmap's size.
    const float Y = float((i / cellSize) * cellSize) / float(mImageHeight) * 256;
    for (unsigned long j = 0; j < mImageWidth; ++j) {
      const float X = float((j / cellSize) * cellSize) / float(mImageWidth) * 256;
      // Clamped: negative noise must not wrap round to bright values.
      const UInt8 value = ClampByte(std::trunc(double(noise.Noise2(X, Y)) * amplitude * 255));
      switch (mImageType) {
        case kBitmapType_Grey8:
          row[j] = value;
          break;
        case kBitmapType_RGBX_SkipLast: {  // the skipped byte is the last one here
          const UInt8 pixel[4] = {value, value, value, 255};
          std::memcpy(row + 4 * j, pixel, 4);
          break;
        }
        default: {
          const UInt8 pixel[4] = {255, value, value, value};
          std::memcpy(row + 4 * j, pixel, 4);
          break;
        }
      }
    }
  }
}

}  // namespace CoreGraphics

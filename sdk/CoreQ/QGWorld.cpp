/*
 * Builds QuickTime offscreen worlds in one of two ways: with pixels of their own, or over pixels
 * at an address that belongs to something else. The first way ends in Construct(Point, OSType).
 * The alias forms reduce a PixMap, a rectangle, an image description or a buffer record to
 * address, row bytes, size and format, and end in the ConstructAlias that takes those four. Both
 * ends first dispose the world held before, so a build that returns false leaves the object empty.
 * Whatever owns aliased pixels must outlive the alias.
 */
#include "QGWorld.h"

#include "QPixMap.h"

#include <CoreX/CoreException.h>
#include <CoreX/CoreMachDebugLog.h>

#include <cstring>

namespace {

[[noreturn]] void ThrowNil() { throw CoreException("Nil exception pointer"); }

// Formats whose pixels come in pairs sharing one Cb and one Cr.
bool IsYUV422(OSType format) {
  return format == k2vuyPixelFormat || format == kYUVSPixelFormat || format == kYUVUPixelFormat ||
         format == kUYVY422PixelFormat || format == kYVYU422PixelFormat;
}

}  // namespace

QGWorld::QGWorld(Point size, OSType pixelFormat) {
  // The destructor does not run after a throwing constructor; nothing leaks, because a failed
  // Construct leaves no world behind.
  if (!Construct(size, pixelFormat)) ThrowNil();
}

QGWorld::QGWorld(SInt16 width, SInt16 height, OSType pixelFormat) {
  if (!Construct(width, height, pixelFormat)) ThrowNil();
}

QGWorld::QGWorld(const QGWorld& other) {
  if (!ConstructLike(other)) ThrowNil();
}

QGWorld::QGWorld(void* baseAddress, ImageDescriptionHandle hImageDescription) {
  if (!ConstructAlias(baseAddress, hImageDescription)) ThrowNil();
}

QGWorld::~QGWorld() { Dispose(); }

void QGWorld::Dispose() {
  if (!mGWorld) return;
  UnlockPixels(GetGWorldPixMap(mGWorld));
  DisposeGWorld(mGWorld);
  mGWorld = nullptr;
}

bool QGWorld::Construct(Point size, OSType pixelFormat) {
  Dispose();
  // A Rect runs top, left, bottom, right, so v comes before h: 640 wide by 480 high gives {0, 0,
  // 480, 640}.
  const Rect bounds{0, 0, size.v, size.h};
  OSErr err;
  if (VERIFY_OSERR(err = QTNewGWorld(&mGWorld, pixelFormat, &bounds, nullptr, nullptr, 0)) != noErr) {
    mGWorld = nullptr;
    return false;
  }
  // Stays locked until Dispose, because aliases and GetImageDescriptionAndPixels hand on the bare
  // pixel address, which must not move meanwhile.
  LockPixels(GetGWorldPixMap(mGWorld));
  return true;
}

bool QGWorld::Construct(SInt16 width, SInt16 height, OSType pixelFormat) {
  return Construct(Point{height, width}, pixelFormat);
}

bool QGWorld::ConstructLike(const QGWorld& other) {
  // An empty source throws here instead of returning false, and this object's old world is then
  // still in place.
  if (!other.GetPixMap()) ThrowNil();
  return Construct(other.Dimensions(), other.GetPixelFormat());
}

bool QGWorld::ConstructAlias(void* inBaseAddr, long inRowBytes, Point size, OSType pixelFormat) {
  Dispose();
  if (!VERIFY(inBaseAddr) || !VERIFY(inRowBytes)) return false;
  const Rect bounds{0, 0, size.v, size.h};
  OSErr err;
  if (VERIFY_OSERR(err = QTNewGWorldFromPtr(&mGWorld, pixelFormat, &bounds, nullptr, nullptr, 0, inBaseAddr,
                                            inRowBytes)) != noErr) {
    mGWorld = nullptr;
    return false;
  }
  return true;
}

bool QGWorld::ConstructAlias(PixMapHandle pixMap) {
  if (!VERIFY(pixMap)) {
    Dispose();
    return false;
  }
  // Only the size of the bounds is kept: a PixMap spanning 10 to 330 across becomes an alias
  // spanning 0 to 320.
  Rect bounds;
  GetPixBounds(pixMap, &bounds);
  const OSType format = (**pixMap).pixelFormat ? (**pixMap).pixelFormat : OSType((**pixMap).pixelSize);
  return ConstructAlias(GetPixBaseAddr(pixMap), GetPixRowBytes(pixMap),
                        Point{SInt16(bounds.bottom - bounds.top), SInt16(bounds.right - bounds.left)}, format);
}

bool QGWorld::ConstructAlias(const QGWorld& inAliasThisWorld) {
  if (!VERIFY(inAliasThisWorld.IsConstructed())) {
    Dispose();
    return false;
  }
  return ConstructAlias(inAliasThisWorld.GetPixMap());
}

bool QGWorld::ConstructAliasOverRect(const QGWorld& source, const QRect& rect) {
  if (!VERIFY(source.IsConstructed())) {
    Dispose();
    return false;
  }
  PixMapHandle pixMap = source.GetPixMap();
  const OSType format = source.GetPixelFormat();
  const QRect bounds = source.GetBounds();
  // The rectangle must lie inside the source, and its left edge on a whole byte of the source's
  // own pixel size (not 4 bytes for every format) and on a whole pixel pair of 4:2:2 pixels.
  const long bits = QDPixelFormatBitsPerPixel(format);
  // Examples for left = 3: at 1 bit per pixel it falls inside a byte and is refused; at 24 bits it
  // is byte 9 and passes; in a 4:2:2 format it is byte 6, but splits a pair and is refused.
  if (!VERIFY(!rect.IsEmpty() && rect.top >= 0 && rect.left >= 0 && rect.bottom <= bounds.Height() &&
              rect.right <= bounds.Width()) ||
      !VERIFY(bits > 0 && (rect.left * bits) % 8 == 0 && !(IsYUV422(format) && rect.left % 2))) {
    Dispose();
    return false;
  }
  const long rowBytes = GetPixRowBytes(pixMap);
  // With 1440 row bytes and 16 bits per pixel, top 2 and left 10 give an offset of 2880 + 20 =
  // 2900. The alias keeps the source's row bytes, so each step down still skips the pixels outside
  // rect.
  char* base = GetPixBaseAddr(pixMap) + rect.top * rowBytes + rect.left * bits / 8;
  return ConstructAlias(base, rowBytes, Point{rect.Height(), rect.Width()}, format);
}

bool QGWorld::ConstructAlias(void* baseAddress, ImageDescriptionHandle hImageDescription) {
  Dispose();
  const QImageDescription imageDescription(hImageDescription);  // borrowed
  SInt32 useRowBytes = 0;
  if (!VERIFY(imageDescription.GetExtension_rowb(useRowBytes))) return false;
  // The codec type doubles as the pixel format, so the description has to be of uncompressed
  // pixels whose codec type is also a pixel format.
  return ConstructAlias(baseAddress, useRowBytes, imageDescription.Dimensions(), imageDescription.GetCodecType());
}

bool QGWorld::ConstructAlias(const QPixelBuffer& buffer) {
  return ConstructAlias(buffer.baseAddress, buffer.rowBytes, Point{buffer.height, buffer.width}, buffer.pixelFormat);
}

bool QGWorld::ConstructAliasWithAspectRatio(const QGWorld& source, const QAspectRatio& movieRatio) {
  if (!VERIFY(source.IsConstructed())) {
    Dispose();
    return false;
  }
  const QAspectRatio worldRatio(source.GetBounds());
  if (worldRatio == movieRatio) return VERIFY(ConstructAlias(source));
  QRect rect = source.GetBounds();
  if (movieRatio < worldRatio) {  // the movie is narrower: bars left and right
    // For a 1920 x 1080 source and a ratio of 1.25, newWidth is 1350 and the inset 285. In a 4:2:2
    // format the inset drops to 284, leaving columns 284 to 1636.
    const int newWidth = int(source.GetBounds().Height() * movieRatio.Ratio());
    int inset = (rect.Width() - newWidth) / 2;
    if (IsYUV422(source.GetPixelFormat())) inset &= ~1;  // keep whole pixel pairs
    rect.left = SInt16(rect.left + inset);
    rect.right = SInt16(rect.right - inset);
  } else if (movieRatio > worldRatio) {  // wider: bars above and below
    // For the same source and a ratio of 2, newHeight is 960 and the inset 60, leaving rows 60 to
    // 1020. Rows need no rounding for 4:2:2, whose pairs lie along a row.
    const int newHeight = int(source.GetBounds().Width() * (1 / movieRatio.Ratio()));
    const int inset = (rect.Height() - newHeight) / 2;
    rect.top = SInt16(rect.top + inset);
    rect.bottom = SInt16(rect.bottom - inset);
  } else {
    Dispose();
    return false;
  }
  return VERIFY(ConstructAliasOverRect(source, rect));
}

UInt32 QGWorld::GetPixelFormat() const {
  if (!VERIFY(mGWorld)) return 0;
  const PixMapHandle pixMap = GetGWorldPixMap(mGWorld);
  // A PixMap without a format code is described by its depth; depth 32 then equals
  // k32ARGBPixelFormat and depth 24 k24RGBPixelFormat.
  return (**pixMap).pixelFormat ? (**pixMap).pixelFormat : UInt32((**pixMap).pixelSize);
}

QRect QGWorld::GetBounds() const {
  PixMapHandle pixMap = GetPixMap();
  if (!pixMap) ThrowNil();
  Rect bounds;
  GetPixBounds(pixMap, &bounds);
  return QRect(bounds);
}

Point QGWorld::Dimensions() const {
  const QRect bounds = GetBounds();
  return Point{bounds.Height(), bounds.Width()};
}

QSize QGWorld::Size() const {
  const QRect bounds = GetBounds();
  return QSize{bounds.Width(), bounds.Height()};
}

bool QGWorld::Matches(const QRect& rect, OSType pixelFormat) const {
  if (!IsConstructed()) return false;
  const QRect bounds = GetBounds();
  // Compares sizes, not positions, so a rect with another origin still matches.
  return bounds.Width() == rect.Width() && bounds.Height() == rect.Height() && GetPixelFormat() == pixelFormat;
}

bool QGWorld::GetImageDescription(QImageDescription& imageDescription, bool addRowBytes) const {
  PixMapHandle pixMap = GetPixMap();
  if (!VERIFY(pixMap) || !VERIFY(imageDescription.Construct(pixMap))) return false;
  return !addRowBytes || VERIFY(imageDescription.AddExtension_rowb(SInt32(GetPixRowBytes(pixMap))));
}

bool QGWorld::GetImageDescriptionAndPixels(QImageDescription& imageDescription, void*& outBaseAddress,
                                           size_t& outSize) const {
  PixMapHandle pixMap = GetPixMap();
  if (!VERIFY(pixMap)) return false;
  outBaseAddress = GetPixBaseAddr(pixMap);
  // Counts whole rows including padding: 1536 row bytes by 480 rows is 737280. Address and size
  // are already set if the description then fails.
  outSize = size_t(GetPixRowBytes(pixMap)) * size_t(GetBounds().Height());
  return GetImageDescription(imageDescription, false);
}

bool QGWorld::FillTransparentBlack() {
  // Also refuses an empty world, for which GetPixelFormat returns 0.
  if (!VERIFY(k32ARGBPixelFormat == GetPixelFormat())) return false;
  return QPixMap_FillPixelARGB32(GetPixMap(), 0x00000000u);
}

bool QGWorld::FillOpaqueBlack() {
  // An empty world takes the default branch through 0, without tripping the VERIFY in
  // GetPixelFormat.
  switch (IsConstructed() ? GetPixelFormat() : 0) {
    case k32ARGBPixelFormat:
      // Alpha is the top byte, so black needs 0xFF there to be opaque; the 24-bit format below has
      // no alpha.
      return QPixMap_FillPixelARGB32(GetPixMap(), 0xFF000000u);
    case k24RGBPixelFormat:
      QPixMap_FillPixelRGB24(GetPixMap(), 0);
      return true;
    default:
      return false;
  }
}

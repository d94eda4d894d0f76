/*
 * Makes offscreen worlds, keeps track of the current one, and fills or copies their pixels in
 * plain memory. A world owns a PixMap handle whose pmExt points back into the world, at the full
 * row bytes and pixel state, so calls that get only a PixMap still reach them. Pixels are either
 * allocated with the world or lent by the caller. The current port, the device and the last error
 * are kept per thread, and EraseRect draws into that current port. Disposing or reallocating a
 * world ends the life of its PixMap handle as well.
 */
#include "QDOffscreen.h"

#include "FixMath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

struct OpaqueGDevice {
  SInt16 depth = 32;
};

namespace {

thread_local OSErr sQDError = noErr;
thread_local CGrafPtr sCurrentPort = nullptr;
// Null stands for the main device; GetGDevice and GetGWorld make that substitution.
thread_local GDHandle sCurrentDevice = nullptr;

OpaqueGDevice sMainDevice;

// What a PixMap's pmExt points at.
struct PixMapExtension {
  // The true distance between rows; the PixMap's own 16-bit field cannot hold the larger values.
  long rowBytes = 0;
  GWorldFlags pixelsState = 0;
  // Only stored and handed back: neither CopyBits nor EraseRect applies it.
  Fixed requestedGamma = 0;
};

// Row bytes are rounded up to this, which also makes the whole buffer a multiple of it, as
// std::aligned_alloc expects.
constexpr long kRowAlignment = 16;

}  // namespace

// The PixMap points at the extension inside this object, so a world must stay at its address and
// is never copied.
struct OpaqueGrafPtr {
  PixMapHandle pixMap = nullptr;
  PixMapExtension extension;
  Rect portRect{};
  GDHandle device = nullptr;
  void* ownedPixels = nullptr;  // null when the pixels belong to the caller
};

namespace {

// The cast assumes that a pmExt that is not null was set by NewWorldShell.
PixMapExtension* ExtensionOf(PixMapHandle pm) { return pm && *pm ? static_cast<PixMapExtension*>((**pm).pmExt) : nullptr; }

bool ValidBounds(const Rect* r) { return r && r->right > r->left && r->bottom > r->top; }

void DescribePixels(PixMap& pm, OSType format, short bits) {
  // Formats up to 8 are plain indexed depths, and the gray range is 33 to 40, a depth of 1 to 8
  // plus 32.
  const bool indexed = format <= 8 || (format >= k1IndexedGrayPixelFormat && format <= k8IndexedGrayPixelFormat);
  pm.pixelType = indexed ? 0 : RGBDirect;
  pm.pixelSize = bits;
  pm.pixelFormat = format;
  pm.hRes = pm.vRes = Long2Fix(72);
  switch (format) {
    case k32ARGBPixelFormat:
    case k32BGRAPixelFormat:
    case k32ABGRPixelFormat:
    case k32RGBAPixelFormat:
      pm.cmpCount = 4;  // QuickDraw counts 3 for 32-bit RGB; the alpha is real here
      pm.cmpSize = 8;
      break;
    case k24RGBPixelFormat:
    case k24BGRPixelFormat:
      pm.cmpCount = 3;
      pm.cmpSize = 8;
      break;
    case k16BE555PixelFormat:
    case k16LE555PixelFormat:
      pm.cmpCount = 3;
      pm.cmpSize = 5;
      break;
    // Indexed, gray and 4:2:2 formats land here and are described as one component as wide as the
    // pixel, for example 16 bits for '2vuy'.
    default:
      pm.cmpCount = 1;
      pm.cmpSize = bits;
      break;
  }
}

// The high bit marks a PixMap as opposed to a BitMap, and PixMapOf tests it. Values above 0x3FFF
// do not fit beside the flag bits and are stored as 0: 7680 becomes 0x9E00, while 16384 becomes
// 0x8000. Code that needs the stride must therefore read the extension.
void SetRowBytes(OpaqueGrafPtr* world, long rowBytes) {
  world->extension.rowBytes = rowBytes;
  (**world->pixMap).rowBytes = SInt16(0x8000 | (rowBytes <= 0x3FFF ? rowBytes : 0));
}

// A world with a PixMap but no pixels yet.
OpaqueGrafPtr* NewWorldShell(OSType format, short bits, const Rect& bounds) {
  auto* world = new (std::nothrow) OpaqueGrafPtr;
  if (!world) return nullptr;
  // The cleared handle leaves baseAddr null and the fields not set below at zero; the caller still
  // has to supply pixels and row bytes.
  world->pixMap = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
  if (!world->pixMap) {
    delete world;
    return nullptr;
  }
  PixMap& pm = **world->pixMap;
  pm.bounds = bounds;
  pm.pmVersion = 4;
  pm.pmExt = &world->extension;
  DescribePixels(pm, format, bits);
  world->portRect = bounds;
  world->device = &sMainDevice;
  return world;
}

// Takes null, which MakeOwnedWorld passes when the shell itself could not be made. The current
// port is reset first so that this thread does not go on drawing into freed memory. For a world on
// the caller's buffer ownedPixels is null, and std::free does nothing.
void FreeWorld(OpaqueGrafPtr* world) {
  if (!world) return;
  if (sCurrentPort == world) sCurrentPort = nullptr;
  std::free(world->ownedPixels);
  DisposeHandle(reinterpret_cast<Handle>(world->pixMap));
  delete world;
}

// The accepted depths double as pixel format codes, so they are returned unchanged; 33 to 40 are
// the gray ones. Depth 0 picks 32-bit ARGB, and a result of 0 means the depth is refused.
OSType FormatForDepth(SInt16 depth) {
  switch (depth) {
    case 0:
    case 32:
      return k32ARGBPixelFormat;
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 33:
    case 34:
    case 36:
    case 40:
      return OSType(depth);
    default:
      return 0;
  }
}

// Bits are rounded up to whole bytes: 10 pixels of 1 bit need (10 + 7) / 8 = 2 bytes.
long PackedRowBytes(short bits, const Rect& bounds) { return (long(bounds.right - bounds.left) * bits + 7) / 8; }

OSErr MakeOwnedWorld(GWorldPtr* out, OSType format, const Rect* bounds) {
  if (!out) return sQDError = paramErr;
  *out = nullptr;
  if (!ValidBounds(bounds)) return sQDError = paramErr;
  const short bits = QDPixelFormatBitsPerPixel(format);
  if (bits == 0) return sQDError = cDepthErr;
  // Rounds up to the next multiple of 16: 5 pixels of 32 bits take 20 bytes and get a row of 32.
  const long rowBytes = (PackedRowBytes(bits, *bounds) + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  const size_t size = size_t(rowBytes) * size_t(bounds->bottom - bounds->top);
  OpaqueGrafPtr* world = NewWorldShell(format, bits, *bounds);
  void* pixels = world ? std::aligned_alloc(kRowAlignment, size) : nullptr;
  // One test covers both failures, since no pixels are requested without a world.
  if (!pixels) {
    FreeWorld(world);
    return sQDError = memFullErr;
  }
  // A new world starts with every byte zero, which in ARGB is transparent black.
  std::memset(pixels, 0, size);
  world->ownedPixels = pixels;
  (**world->pixMap).baseAddr = static_cast<Ptr>(pixels);
  SetRowBytes(world, rowBytes);
  *out = world;
  return sQDError = noErr;
}

// Wraps the caller's buffer without copying or clearing it. The buffer must outlive the world and
// hold rowBytes for each row, the last included, because CopyBits reads whole rows of its source.
OSErr MakeAliasWorld(GWorldPtr* out, OSType format, const Rect* bounds, void* base, long rowBytes) {
  if (!out) return sQDError = paramErr;
  *out = nullptr;
  if (!ValidBounds(bounds) || !base) return sQDError = paramErr;
  const short bits = QDPixelFormatBitsPerPixel(format);
  if (bits == 0) return sQDError = cDepthErr;
  // Rows may be longer than the pixels need but not shorter, or neighbouring rows would overlap;
  // this also turns away zero and negative values.
  if (rowBytes < PackedRowBytes(bits, *bounds)) return sQDError = paramErr;
  OpaqueGrafPtr* world = NewWorldShell(format, bits, *bounds);
  if (!world) return sQDError = memFullErr;
  (**world->pixMap).baseAddr = static_cast<Ptr>(base);
  SetRowBytes(world, rowBytes);
  *out = world;
  return sQDError = noErr;
}

}  // namespace

// Returns 0 for a format it does not know, which the world makers report as cDepthErr. For 4:2:2
// formats the 16 bits are the share of one pixel in a 32-bit pair.
short QDPixelFormatBitsPerPixel(OSType pixelFormat) {
  switch (pixelFormat) {
    case k1MonochromePixelFormat:
    case k1IndexedGrayPixelFormat:
      return 1;
    case k2IndexedPixelFormat:
    case k2IndexedGrayPixelFormat:
      return 2;
    case k4IndexedPixelFormat:
    case k4IndexedGrayPixelFormat:
      return 4;
    case k8IndexedPixelFormat:
    case k8IndexedGrayPixelFormat:
      return 8;
    case k16BE555PixelFormat:
    case k16LE555PixelFormat:
    case k16LE5551PixelFormat:
    case k16BE565PixelFormat:
    case k16LE565PixelFormat:
    case kYUVSPixelFormat:
    case kYUVUPixelFormat:
    case kYVYU422PixelFormat:
    case kUYVY422PixelFormat:
    case k2vuyPixelFormat:
      return 16;
    case k24RGBPixelFormat:
    case k24BGRPixelFormat:
      return 24;
    case k32ARGBPixelFormat:
    case k32BGRAPixelFormat:
    case k32ABGRPixelFormat:
    case k32RGBAPixelFormat:
    case k4444YpCbCrA8PixelFormat:
    case k4444YpCbCrA8RPixelFormat:
    case kCMYKPixelFormat:
      return 32;
    case k48RGBPixelFormat:
      return 48;
    case k64ARGBPixelFormat:
      return 64;
    default:
      return 0;
  }
}

QDErr NewGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect, CTabHandle, GDHandle,
                GWorldFlags) {
  const OSType format = FormatForDepth(pixelDepth);
  if (!format) {
    // MakeOwnedWorld, which otherwise clears the result, is not reached on this path.
    if (offscreenGWorld) *offscreenGWorld = nullptr;
    return sQDError = cDepthErr;
  }
  return MakeOwnedWorld(offscreenGWorld, format, boundsRect);
}

OSErr QTNewGWorld(GWorldPtr* offscreenGWorld, OSType pixelFormat, const Rect* boundsRect, CTabHandle, GDHandle,
                  GWorldFlags) {
  return MakeOwnedWorld(offscreenGWorld, pixelFormat, boundsRect);
}

QDErr NewGWorldFromPtr(GWorldPtr* offscreenGWorld, UInt32 pixelFormat, const Rect* boundsRect, CTabHandle, GDHandle,
                       GWorldFlags, Ptr newBuffer, SInt32 rowBytes) {
  return MakeAliasWorld(offscreenGWorld, pixelFormat, boundsRect, newBuffer, rowBytes);
}

OSErr QTNewGWorldFromPtr(GWorldPtr* gw, OSType pixelFormat, const Rect* boundsRect, CTabHandle, GDHandle,
                         GWorldFlags, void* baseAddr, long rowBytes) {
  return MakeAliasWorld(gw, pixelFormat, boundsRect, baseAddr, rowBytes);
}

// On failure returns gwFlagErr, leaves the reason in QDError and keeps the old world as it was. On
// success 0 means the pixels stayed in place; reallocPix means the world was replaced, so pointers
// and PixMap handles taken from the old one must be fetched again.
GWorldFlags UpdateGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect, CTabHandle,
                         GDHandle, GWorldFlags flags) {
  if (!offscreenGWorld || !*offscreenGWorld || !ValidBounds(boundsRect)) {
    sQDError = paramErr;
    return gwFlagErr;
  }
  OpaqueGrafPtr* old = *offscreenGWorld;
  const PixMap& oldPm = **old->pixMap;
  // Depth 0 keeps the present format here, whereas in NewGWorld it asks for 32 bits.
  const OSType format = pixelDepth == 0 ? oldPm.pixelFormat : FormatForDepth(pixelDepth);
  if (!format) {
    sQDError = cDepthErr;
    return gwFlagErr;
  }
  const bool sameSize = boundsRect->right - boundsRect->left == oldPm.bounds.right - oldPm.bounds.left &&
                        boundsRect->bottom - boundsRect->top == oldPm.bounds.bottom - oldPm.bounds.top;
  // With size and format unchanged only the coordinates move, and pixels lent by the caller stay
  // in use.
  if (sameSize && format == oldPm.pixelFormat) {
    (**old->pixMap).bounds = *boundsRect;
    old->portRect = *boundsRect;
    sQDError = noErr;
    return 0;
  }
  // The replacement owns its pixels even if the old world used a caller's buffer; that buffer is
  // left to the caller.
  GWorldPtr fresh = nullptr;
  if (MakeOwnedWorld(&fresh, format, boundsRect) != noErr) return gwFlagErr;
  GWorldFlags result = reallocPix;
  if (format != oldPm.pixelFormat) result |= newDepth;
  // Keeps the top left part that both sizes share, without scaling. Going from 100 x 50 to 80 x 60
  // in 32 bits copies 50 rows of min(400, 320) = 320 bytes, and the 10 new rows stay zero. Without
  // clipPix, or with a new format, the old pixels are dropped.
  if ((flags & clipPix) && format == oldPm.pixelFormat) {
    const PixMap& newPm = **fresh->pixMap;
    const long rows = std::min(oldPm.bounds.bottom - oldPm.bounds.top, newPm.bounds.bottom - newPm.bounds.top);
    const long bytes = std::min(old->extension.rowBytes, fresh->extension.rowBytes);
    for (long r = 0; r < rows; ++r)
      std::memcpy(newPm.baseAddr + r * fresh->extension.rowBytes, oldPm.baseAddr + r * old->extension.rowBytes,
                  size_t(bytes));
  }
  fresh->extension.pixelsState = old->extension.pixelsState;
  // This has to come before FreeWorld, which would otherwise reset the current port to null.
  // FreeWorld also ends the use of oldPm, a reference into the old world.
  if (sCurrentPort == old) sCurrentPort = fresh;
  FreeWorld(old);
  *offscreenGWorld = fresh;
  sQDError = noErr;
  return result;
}

void DisposeGWorld(GWorldPtr offscreenGWorld) { FreeWorld(offscreenGWorld); }

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld) { return offscreenGWorld ? offscreenGWorld->pixMap : nullptr; }
GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld) { return offscreenGWorld ? offscreenGWorld->device : nullptr; }

// Locking only records a flag, as the pixels do not move; false means the PixMap has no extension.
Boolean LockPixels(PixMapHandle pm) {
  PixMapExtension* ext = ExtensionOf(pm);
  if (!ext) return false;
  ext->pixelsState |= pixelsLocked;
  return true;
}

void UnlockPixels(PixMapHandle pm) {
  if (PixMapExtension* ext = ExtensionOf(pm)) ext->pixelsState &= ~GWorldFlags(pixelsLocked);
}

GWorldFlags GetPixelsState(PixMapHandle pm) {
  const PixMapExtension* ext = ExtensionOf(pm);
  return ext ? ext->pixelsState : 0;
}

void SetPixelsState(PixMapHandle pm, GWorldFlags state) {
  // Other bits are dropped, so GetPixelsState reports nothing but these two.
  if (PixMapExtension* ext = ExtensionOf(pm)) ext->pixelsState = state & (pixelsLocked | pixelsPurgeable);
}

Boolean PixMap32Bit(PixMapHandle) { return true; }

Ptr GetPixBaseAddr(PixMapHandle pm) { return pm && *pm ? (**pm).baseAddr : nullptr; }

long GetPixRowBytes(PixMapHandle pm) {
  if (const PixMapExtension* ext = ExtensionOf(pm)) return ext->rowBytes;
  // A PixMap without an extension has only its own field, from which the flag bits are masked off.
  return pm && *pm ? long((**pm).rowBytes & 0x3FFF) : 0;
}

Rect* GetPixBounds(PixMapHandle pm, Rect* bounds) {
  if (!bounds) return nullptr;
  *bounds = pm && *pm ? (**pm).bounds : Rect{};
  return bounds;
}

short GetPixDepth(PixMapHandle pm) { return pm && *pm ? (**pm).pixelSize : 0; }

GDHandle GetMainDevice() { return &sMainDevice; }
GDHandle GetGDevice() { return sCurrentDevice ? sCurrentDevice : &sMainDevice; }

void GetGWorld(CGrafPtr* port, GDHandle* gdh) {
  if (port) *port = sCurrentPort;
  if (gdh) *gdh = sCurrentDevice ? sCurrentDevice : &sMainDevice;
}

// A port brings its own device, so gdh counts only when port is null. SetPort, by contrast, leaves
// the device alone.
void SetGWorld(CGrafPtr port, GDHandle gdh) {
  sCurrentPort = port;
  sCurrentDevice = port ? port->device : gdh;
}

void GetPort(GrafPtr* port) {
  if (port) *port = sCurrentPort;
}
void SetPort(GrafPtr port) { sCurrentPort = port; }

Rect* GetPortBounds(CGrafPtr port, Rect* rect) {
  if (!rect) return nullptr;
  *rect = port ? port->portRect : Rect{};
  return rect;
}

PixMapHandle GetPortPixMap(CGrafPtr port) { return port ? port->pixMap : nullptr; }

// Reading the error does not clear it; it stays until another call on this thread sets it.
OSErr QDError() { return sQDError; }

OSErr QTSetPixMapHandleRequestedGammaLevel(PixMapHandle pixmap, Fixed desiredGammaLevel) {
  PixMapExtension* ext = ExtensionOf(pixmap);
  if (!ext) return paramErr;
  ext->requestedGamma = desiredGammaLevel;
  return noErr;
}

Fixed QTGetPixMapHandleRequestedGammaLevel(PixMapHandle pixmap) {
  const PixMapExtension* ext = ExtensionOf(pixmap);
  return ext ? ext->requestedGamma : 0;
}

namespace {

// The PixMap behind a BitMap pointer, with its full row bytes; null for anything else.
const PixMap* PixMapOf(const BitMap* bits, long& rowBytes) {
  // A plain BitMap lacks the high bit and ends before pmExt, so the test must precede the cast.
  if (!bits || !(bits->rowBytes & 0x8000)) return nullptr;
  const PixMap* pm = reinterpret_cast<const PixMap*>(bits);
  const auto* ext = static_cast<const PixMapExtension*>(pm->pmExt);
  if (!pm->baseAddr || !ext) return nullptr;
  rowBytes = ext->rowBytes;
  return pm;
}

// Where each byte of an ARGB pixel sits in a 32-bit RGB format; null for other formats.
const int* ArgbOrder(OSType format) {
  // Entries are the byte offsets of A, R, G and B in that order: in BGRA alpha is byte 3 and red
  // is byte 2.
  static const int argb[4] = {0, 1, 2, 3}, bgra[4] = {3, 2, 1, 0}, rgba[4] = {3, 0, 1, 2}, abgr[4] = {0, 3, 2, 1};
  switch (format) {
    case k32ARGBPixelFormat: return argb;
    case k32BGRAPixelFormat: return bgra;
    case k32RGBAPixelFormat: return rgba;
    case k32ABGRPixelFormat: return abgr;
    default: return nullptr;
  }
}

}  // namespace

// The pointer leads straight into the PixMap, so it holds only until the world is disposed of or
// reallocated.
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) {
  return port && port->pixMap ? reinterpret_cast<const BitMap*>(*port->pixMap) : nullptr;
}

// Fills with opaque white, in the 32-bit formats listed below only; the fixed step of 4 bytes per
// pixel depends on that.
void EraseRect(const Rect* r) {
  CGrafPtr port = sCurrentPort;
  if (!r || !port || !port->pixMap) {
    sQDError = paramErr;
    return;
  }
  const PixMap& pm = **port->pixMap;
  UInt8 white[4];
  switch (pm.pixelFormat) {
    case k32ARGBPixelFormat: case k32BGRAPixelFormat: case k32RGBAPixelFormat: case k32ABGRPixelFormat:
      std::memset(white, 0xFF, 4);
      break;
    case k4444YpCbCrA8PixelFormat: {
      // Byte order is Cb, Y, Cr, alpha: video white is luma 235 with chroma centred on 128.
      const UInt8 v408[4] = {128, 235, 128, 255};
      std::memcpy(white, v408, 4);
      break;
    }
    case k4444YpCbCrA8RPixelFormat: {
      // Byte order is alpha, Y, Cb, Cr, with luma counted from zero: 235 - 16 = 219, and neutral
      // chroma is 0.
      const UInt8 r408[4] = {255, 219, 0, 0};
      std::memcpy(white, r408, 4);
      break;
    }
    default:
      sQDError = paramErr;
      return;
  }
  Rect area;
  if (!SectRect(r, &pm.bounds, &area)) return;
  const long rowBytes = port->extension.rowBytes;
  for (long y = area.top; y < area.bottom; ++y) {
    UInt8* row = reinterpret_cast<UInt8*>(pm.baseAddr) + (y - pm.bounds.top) * rowBytes;
    for (long x = area.left; x < area.right; ++x) std::memcpy(row + (x - pm.bounds.left) * 4, white, 4);
  }
  sQDError = noErr;
}

// Copies srcRect onto dstRect by picking the nearest earlier source pixel, without blending. Each
// rectangle is in the coordinates of its own PixMap. The region is ignored, and ditherCopy acts
// like srcCopy.
void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect, short mode,
              RgnHandle) {
  long srcRowBytes = 0, dstRowBytes = 0;
  const PixMap* src = PixMapOf(srcBits, srcRowBytes);
  const PixMap* dst = PixMapOf(dstBits, dstRowBytes);
  // Set ahead of the checks so that each early return up to the format tests reports paramErr.
  sQDError = paramErr;
  if (!src || !dst || !srcRect || !dstRect || (mode != srcCopy && mode != ditherCopy)) return;
  const int* srcOrder = ArgbOrder(src->pixelFormat);
  const int* dstOrder = ArgbOrder(dst->pixelFormat);
  const bool sameFormat = src->pixelFormat == dst->pixelFormat;
  // Different formats can be mixed only among the four 32-bit RGB orders, where a copy is a
  // reordering of bytes.
  if (!sameFormat && !(srcOrder && dstOrder)) return;
  const short bits = QDPixelFormatBitsPerPixel(src->pixelFormat);
  if (bits < 8 || bits % 8 != 0 || (bits == 16 && sameFormat && src->pixelFormat != k16BE555PixelFormat &&
                                    src->pixelFormat != k16LE555PixelFormat && src->pixelFormat != k16BE565PixelFormat &&
                                    src->pixelFormat != k16LE565PixelFormat && src->pixelFormat != k16LE5551PixelFormat))
    return;  // pixels that share chroma with a neighbour cannot be picked one by one
  const long bytes = bits / 8;
  const long srcWidth = srcRect->right - srcRect->left, srcHeight = srcRect->bottom - srcRect->top;
  const long dstWidth = dstRect->right - dstRect->left, dstHeight = dstRect->bottom - dstRect->top;
  sQDError = noErr;
  // Empty rectangles count as success with nothing drawn, and the divisions below never see a zero
  // height or width.
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
  Rect area;
  if (!SectRect(dstRect, &dst->bounds, &area)) return;
  // The source's pixels as they were, so that a PixMap can be copied onto itself.
  const long srcBoundsHeight = src->bounds.bottom - src->bounds.top;
  std::vector<UInt8> source(reinterpret_cast<const UInt8*>(src->baseAddr),
                            reinterpret_cast<const UInt8*>(src->baseAddr) + srcBoundsHeight * srcRowBytes);
  for (long y = area.top; y < area.bottom; ++y) {
    // Positions are measured from the unclipped dstRect, so clipping does not alter the scale.
    // Stretching 2 rows to 4 reads rows 0, 0, 1, 1; shrinking 4 to 2 reads rows 0 and 2.
    const long sy = srcRect->top + (y - dstRect->top) * srcHeight / dstHeight;
    // Where srcRect reaches beyond the source's bounds, the destination keeps its old pixels;
    // columns are treated likewise.
    if (sy < src->bounds.top || sy >= src->bounds.bottom) continue;
    const UInt8* in = source.data() + (sy - src->bounds.top) * srcRowBytes;
    UInt8* out = reinterpret_cast<UInt8*>(dst->baseAddr) + (y - dst->bounds.top) * dstRowBytes;
    for (long x = area.left; x < area.right; ++x) {
      const long sx = srcRect->left + (x - dstRect->left) * srcWidth / dstWidth;
      if (sx < src->bounds.left || sx >= src->bounds.right) continue;
      const UInt8* from = in + (sx - src->bounds.left) * bytes;
      UInt8* to = out + (x - dst->bounds.left) * bytes;
      if (sameFormat) {
        std::memcpy(to, from, size_t(bytes));
      } else {
        // From BGRA to ARGB, red (c = 1) is read from byte 2 and written to byte 1.
        for (int c = 0; c < 4; ++c) to[dstOrder[c]] = from[srcOrder[c]];
      }
    }
  }
}

/*
 * Presents QuickDraw pixmaps as frame buffers that the XFrame operations can work on.
 * MacPixMapFrameBuffer locks a pixmap it does not own and copies its address, size and row length
 * into the frame fields. MacPixMapFrameWorld adds a GWorld, either with its own pixels or laid
 * over foreign memory, and MacAltivecFrameWorld lays one over memory it holds itself. Each way of
 * building ends in MacPixMapFrameBuffer::Construct, which accepts 32-bit pixels only. Destroy must
 * run before the pixels go, since the frame fields are plain copies of their address and layout.
 */
#include "XPixMapFrameBuffer.h"

#include <CoreX/CoreMachDebugLog.h>
#include <CoreX/XFrameOperations.h>

#include <QuickTime/FixMath.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::nullptr_t nil = nullptr;

// Rect edges are signed 16-bit numbers, so sizes are capped at 32767. Uncapped, a width of 40000
// would wrap to -25536.
Rect RectOfSize(UInt32 width, UInt32 height) {
  Rect r;
  SetRect(&r, 0, 0, short(std::min<UInt32>(width, 0x7FFF)), short(std::min<UInt32>(height, 0x7FFF)));
  return r;
}

}  // namespace

// Only the two YUV types survive a round trip through this function and the next; other types
// become ARGB here and come back as kXFramePixelType_8RGB.
OSType QuickTimeFourCharCodeFromPelFormat(UInt32 pixelType) {
  switch (pixelType) {
    case kXFramePixelType_RYUV: return k4444YpCbCrA8RPixelFormat;
    case kXFramePixelType_VYUV: return k4444YpCbCrA8PixelFormat;
    default: return k32ARGBPixelFormat;
  }
}

UInt32 PelFormatFromQuickTimeFourCharCode(OSType pixelFormat) {
  switch (pixelFormat) {
    case k4444YpCbCrA8RPixelFormat: return kXFramePixelType_RYUV;
    case k4444YpCbCrA8PixelFormat: return kXFramePixelType_VYUV;
    default: return kXFramePixelType_8RGB;
  }
}

// MacPixMapFrameBuffer

MacPixMapFrameBuffer::MacPixMapFrameBuffer(PixMapHandle hPixMap) { VERIFY(Construct(hPixMap)); }

MacPixMapFrameBuffer::~MacPixMapFrameBuffer() { Destroy(); }

// HLock holds the PixMap record in place, not the pixels of a GWorld. Those must already be locked
// by the caller, as the MacPixMapFrameWorld methods do with LockPixels, because Pixels keeps the
// address for later use.
bool MacPixMapFrameBuffer::Construct(PixMapHandle hPixMap) {
  Destroy();
  if (!VERIFY(hPixMap)) return false;
  mPixMap = hPixMap;
  HLock(reinterpret_cast<Handle>(mPixMap));
  PixelType = PelFormatFromQuickTimeFourCharCode((**mPixMap).pixelFormat);
  BytesPerPixel = 4;
  Pixels = reinterpret_cast<UInt8*>(GetPixBaseAddr(mPixMap));
  if (!VERIFY(Pixels)) {
    SetRequestedGammaLevel();
    Destroy();
    return false;
  }
  Rect bounds;
  GetPixBounds(mPixMap, &bounds);
  const long rowBytes = GetPixRowBytes(mPixMap);
  // Clamping before the cast matters: bounds with right left of left would otherwise turn into a
  // huge unsigned width. They become 0 and are refused below.
  Width = UInt32(std::max(0, bounds.right - bounds.left));
  Height = UInt32(std::max(0, bounds.bottom - bounds.top));
  RowBytes = UInt32(std::max(0L, rowBytes));
  // The frame operations read Width x 4 bytes a row: anything smaller would be read past.
  if (!VERIFY(Width!=0 && Height!=0 && RowBytes!=0) || !VERIFY(GetPixDepth(mPixMap)==32 && RowBytes>=Width*4)) {
    Destroy();
    return false;
  }
  SetRequestedGammaLevel();
  return true;
}

// Needs PixelType to be set already, as it decides the level: 2.2 for video types, 1.8 for the
// others. The level is passed as 16.16 fixed point, so 2.2 becomes about 0x23333.
void MacPixMapFrameBuffer::SetRequestedGammaLevel() {
  if (!VERIFY(mPixMap)) return;
  const bool video = PixelType == kXFramePixelType_RYUV || PixelType == kXFramePixelType_VYUV ||
                     PixelType == kXFramePixelType_VRGB;
  QTSetPixMapHandleRequestedGammaLevel(mPixMap, X2Fix(video ? 2.2 : 1.8));
}

// Only the lock is given back; the pixmap belongs to whoever made it. The default record wipes the
// old address and size, and with mPixMap null a repeated call unlocks nothing.
void MacPixMapFrameBuffer::Destroy() {
  if (mPixMap) HUnlock(reinterpret_cast<Handle>(mPixMap));
  mPixMap = nullptr;
  SetRecord(XFrameBufferBase());
}

// The low byte of Fields is the field count, and the high byte tells the groups of detail values
// apart. Two fields with detail 9 give 0x0102, with detail 14 0x0202, and with a detail not listed
// 0x0002. A missing extension or another count leaves 0.
void MacPixMapFrameBuffer::SetFieldsFromImageDescription(const QImageDescription& description) {
  FieldInfoImageDescriptionExtension2 field{};
  Fields = 0;
  if (!description.GetExtension_fiel(field)) return;
  if (field.fields == 1) {
    Fields = 0x0001;
  } else if (field.fields == 2) {
    switch (field.detail) {
      case 1: case 9: Fields = 0x0102; break;
      case 6: case 14: Fields = 0x0202; break;
      default: Fields = 0x0002; break;
    }
  }
}

bool MacPixMapFrameBuffer::GetBounds(Rect& out_bounds) const {
  if (!mPixMap) return false;
  GetPixBounds(mPixMap, &out_bounds);
  return true;
}

void MacPixMapFrameBuffer::CopyTo(GWorldPtr destination, const Rect& destination_rect, short transfer_mode) const {
  if (!mPixMap) return;
  Rect source_rect;
  GetPixBounds(mPixMap, &source_rect);
  // CopyBits recognises a PixMap behind the BitMap pointer by flag bits in its row length, which
  // makes the cast valid. It scales when the two rectangles differ in size. The handle locked in
  // Construct keeps *mPixMap from moving meanwhile.
  CopyBits(reinterpret_cast<const BitMap*>(*mPixMap), GetPortBitMapForCopyBits(destination), &source_rect,
           &destination_rect, transfer_mode, nil);
}

// Copies raw bytes without converting or scaling, so both sides should have the same pixel type.
bool QPixMap_MemCopyPixels(const MacPixMapFrameBuffer& source, const MacPixMapFrameBuffer& destination) {
  const PixMapHandle hPixMap = source.GetPixMap(), hDest = destination.GetPixMap();
  if (!VERIFY(hDest!=nil && hPixMap!=nil)) return false;
  const UInt8* from = reinterpret_cast<const UInt8*>(GetPixBaseAddr(hPixMap));
  UInt8* to = reinterpret_cast<UInt8*>(GetPixBaseAddr(hDest));
  const size_t rows = std::min(source.Height, destination.Height);
  const size_t bytes = std::min(source.RowBytes, destination.RowBytes);
  if (source.RowBytes == destination.RowBytes && source.Height >= destination.Height) {
    std::memmove(to, from, size_t(destination.Height) * destination.RowBytes);  // one block, as both are laid out alike
    return true;
  }
  // Each row copies no more than the shorter row length, so neither side is overrun. From 2560 to
  // 2624 bytes a row, 2560 are copied and the last 64 of each destination row stay as they were.
  for (size_t r = 0; r < rows; ++r) std::memmove(to + r * destination.RowBytes, from + r * source.RowBytes, bytes);
  return true;
}

namespace {

// Wraps both pixmaps for the time of one resize. The local buffers unlock the handles on every way
// out, including when the source is refused after the destination was accepted. The caller keeps
// the pixels themselves locked.
template <class Resize>
bool ResizePixMap(PixMapHandle hDestination, PixMapHandle hSource, Resize resize) {
  MacPixMapFrameBuffer destination, source;
  MacPixMapFrameBuffer* frame = &destination;
  const auto Construct = [&frame](PixMapHandle h) { return frame->Construct(h); };
  PixMapHandle hPixMap = hDestination;
  if (!VERIFY(Construct(hPixMap))) return false;
  frame = &source;
  hPixMap = hSource;
  if (!VERIFY(Construct(hPixMap))) return false;
  return resize(source, destination);
}

}  // namespace

bool QPixMap_ResizeBilinear(PixMapHandle hDestination, PixMapHandle hSource) {
  return ResizePixMap(hDestination, hSource, [](const XFrameBuffer& s, XFrameBuffer& d) { return XFrame_ResizeBilinear(s, d); });
}

bool QPixMap_ResizeBilinearFields(PixMapHandle hDestination, PixMapHandle hSource) {
  return ResizePixMap(hDestination, hSource, [](const XFrameBuffer& s, XFrameBuffer& d) { return XFrame_ResizeFields(s, d); });
}

bool QPixMap_ResizeNearest(PixMapHandle hDestination, PixMapHandle hSource) {
  return ResizePixMap(hDestination, hSource, [](const XFrameBuffer& s, XFrameBuffer& d) { return XFrame_ResizeNearest(s, d); });
}

// MacPixMapFrameWorld

MacPixMapFrameWorld::MacPixMapFrameWorld(const Rect& rect, UInt32 pixelType) { ConstructGWorld(rect, pixelType); }

// A constructor cannot return Construct's result; after a failure mPixMap is null.
MacPixMapFrameWorld::MacPixMapFrameWorld(UInt32 width, UInt32 height, UInt32 pixelType) {
  Construct(width, height, pixelType);
}

MacPixMapFrameWorld::MacPixMapFrameWorld(const XFrameBuffer& copyOf) { Construct(copyOf); }

MacPixMapFrameWorld::~MacPixMapFrameWorld() { Destroy(); }

bool MacPixMapFrameWorld::Construct(UInt32 width, UInt32 height, UInt32 pixelType) {
  return ConstructGWorld(RectOfSize(width, height), pixelType);
}

// The world only points at the given pixels, which must outlive it and are not freed by Destroy.
// An object already in use is refused here, whereas ConstructGWorld clears it first.
bool MacPixMapFrameWorld::ConstructPtrAlias(const Rect& rect, void* pixels, long rowBytes, OSType pixelFormat) {
  if (!IsEmpty()) return false;
  if (QTNewGWorldFromPtr(&mGWorld, pixelFormat, &rect, nullptr, nullptr, 0, pixels, rowBytes) != noErr || !mGWorld) {
    // Whatever a failed call left in mGWorld is dropped, so that Destroy does not dispose it.
    mGWorld = nullptr;
    return false;
  }
  mLockedPixMap = GetGWorldPixMap(mGWorld);
  LockPixels(mLockedPixMap);
  if (!MacPixMapFrameBuffer::Construct(mLockedPixMap)) {
    Destroy();
    return false;
  }
  return true;
}

bool MacPixMapFrameWorld::ConstructGWorld(const Rect& rect, UInt32 pixelType) {
  if (!VERIFY(IsEmpty())) Destroy();
  // The error code is not looked at: failure shows as mGWorld still being null.
  QTNewGWorld(&mGWorld, QuickTimeFourCharCodeFromPelFormat(pixelType), &rect, nullptr, nullptr, 0);
  if (!VERIFY(mGWorld)) return false;
  mLockedPixMap = GetGWorldPixMap(mGWorld);
  LockPixels(mLockedPixMap);
  // EraseRect draws into the current port, so the new world is made current for that one call and
  // the caller's port and device are put back. Without the erase, the frame would start with
  // undefined pixels.
  CGrafPtr savedPort;
  GDHandle savedDevice;
  ::GetGWorld(&savedPort, &savedDevice);
  SetGWorld(mGWorld, nullptr);
  EraseRect(&rect);
  SetGWorld(savedPort, savedDevice);
  if (!MacPixMapFrameBuffer::Construct(mLockedPixMap)) {
    Destroy();
    return false;
  }
  return true;
}

// Views one field of an interlaced world as a frame of half the height, by starting at line
// field_order and stepping two lines at a time. For 640 x 480 with 2560 bytes a row, field 1
// starts at byte 2560, steps 5120 and has 240 rows. With an odd height the last line belongs to
// neither field.
bool MacPixMapFrameWorld::ConstructFieldAlias(GWorldPtr world, long field_order) {
  if (!IsEmpty() || !world) return false;
  if (!VERIFY((field_order==1) || (field_order==0))) return false;
  Rect rect;
  GetPortBounds(world, &rect);
  rect.bottom = short(rect.top + (rect.bottom - rect.top) / 2);
  PixMapHandle pixMap = GetGWorldPixMap(world);
  // The alias keeps a plain address into this world, so the world must stay locked and alive as
  // long as the alias is used.
  if (!(GetPixelsState(pixMap) & pixelsLocked)) LockPixels(pixMap);
  const long rowBytes = GetPixRowBytes(pixMap);
  return ConstructPtrAlias(rect, GetPixBaseAddr(pixMap) + field_order * rowBytes, rowBytes * 2, (**pixMap).pixelFormat);
}

// The new world shares the frame's pixels: drawing into it changes the frame, whose memory must
// outlive it.
bool MacPixMapFrameWorld::ConstructFrameBufferAlias(const XFrameBuffer& frame) {
  if (!IsEmpty()) return false;
  return ConstructPtrAlias(RectOfSize(frame.Width, frame.Height), frame.Pixels, long(frame.RowBytes),
                           QuickTimeFourCharCodeFromPelFormat(frame.PixelType));
}

// An unchanged size keeps the world and its picture. Any other size discards the old pixels before
// the new world is made, so a failure leaves the object empty.
bool MacPixMapFrameWorld::Resize(UInt32 width, UInt32 height) {
  const UInt32 pixelType = PixelType;  // Destroy forgets it
  if (mPixMap && (Width != width || Height != height)) Destroy();
  if (!mPixMap) ConstructVirtual(RectOfSize(width, height), pixelType);
  return mPixMap != nullptr;
}

// The order matters: the pixmap belongs to the GWorld, so its handle and pixels are unlocked
// before the world is disposed. Clearing both members lets the destructors of derived and base
// class each call this.
void MacPixMapFrameWorld::Destroy() {
  MacPixMapFrameBuffer::Destroy();
  if (mLockedPixMap) UnlockPixels(mLockedPixMap);
  if (mGWorld) DisposeGWorld(mGWorld);
  mLockedPixMap = nullptr;
  mGWorld = nullptr;
}

// MacAltivecFrameWorld

MacAltivecFrameWorld::MacAltivecFrameWorld(const Rect& rect, UInt32 pixelType) { ConstructVecFrame(rect, pixelType); }

MacAltivecFrameWorld::MacAltivecFrameWorld(UInt32 width, UInt32 height, UInt32 pixelType) {
  Construct(width, height, pixelType);
}

MacAltivecFrameWorld::MacAltivecFrameWorld(const XFrameBuffer& copyOf) { Construct(copyOf); }

MacAltivecFrameWorld::~MacAltivecFrameWorld() {
  Destroy();  // the world goes before the memory it aliases
  mMemory.Destruct();
}

bool MacAltivecFrameWorld::Construct(UInt32 width, UInt32 height, UInt32 pixelType) {
  return ConstructVecFrame(RectOfSize(width, height), pixelType);
}

// The old world is destroyed before its memory is released, as in the destructor. The row length
// is the stride of mMemory, which must be at least width x 4 to pass the check in
// MacPixMapFrameBuffer::Construct. Unlike ConstructGWorld, this does not erase the pixels.
bool MacAltivecFrameWorld::ConstructVecFrame(const Rect& rect, UInt32 pixelType) {
  if (!IsEmpty()) Destroy();
  mMemory.Destruct();
  const UInt32 width = UInt32(std::max(0, rect.right - rect.left)), height = UInt32(std::max(0, rect.bottom - rect.top));
  mMemory.SetFrameDimensions(width, height);
  UInt8* vec_aligned_frame_pixels = mMemory.GetPixels();
  if (!VERIFY(vec_aligned_frame_pixels)) return false;
  return ConstructPtrAlias(rect, vec_aligned_frame_pixels, long(mMemory.GetStride()),
                           QuickTimeFourCharCodeFromPelFormat(pixelType));
}

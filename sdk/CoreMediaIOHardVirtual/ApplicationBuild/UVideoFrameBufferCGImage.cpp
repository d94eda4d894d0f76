#include "UVideoFrameBufferCGImage.h"

namespace UVideoFrameBuffer {
inline namespace ApplicationBuild {

namespace {
constexpr uint32_t kPixelFormatARGB = 0x41524742;  // 'ARGB'
constexpr uint32_t kPixelFormatBGRA = 0x42475241;  // 'BGRA'
constexpr uint32_t kPixelFormatNone = 0x6E6F6E65;  // 'none'

// Where alpha sits in memory depends on the byte order as much as on the alpha info: alpha first in a
// 32-bit word is A,R,G,B in memory big-endian, B,G,R,A little-endian.
uint32_t PixelFormatOf(CGBitmapInfo info) {
  const CGBitmapInfo alpha = info & kCGBitmapAlphaInfoMask;
  const CGBitmapInfo order = info & kCGBitmapByteOrderMask;
  const bool first = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaFirst ||
                     alpha == kCGImageAlphaNoneSkipFirst;
  const bool big = order == kCGBitmapByteOrderDefault || order == kCGBitmapByteOrder32Big;
  const bool little = order == kCGBitmapByteOrder32Little;
  if (first && big) return kPixelFormatARGB;
  if (first && little) return kPixelFormatBGRA;
  return kPixelFormatNone;  // R,G,B,A and A,B,G,R have no code of their own here
}
}  // namespace

T_CGImageRef::~T_CGImageRef() { UnlockBuffer(); }

bool T_CGImageRef::GetBufferFormat(CGImageRef image, Format& out) {
  out.Empty();
  if (!image) return false;
  out.mPixelWidth = int32_t(CGImageGetWidth(image));
  out.mPixelHeight = int32_t(CGImageGetHeight(image));
  out.mPixelRowBytes = int32_t(CGImageGetBytesPerRow(image));
  if (CGImageGetBitsPerPixel(image) == 32 && CGImageGetBitsPerComponent(image) == 8)
    out.mPixelFormat = PixelFormatOf(CGImageGetBitmapInfo(image));
  return true;
}

CFDataRef T_CGImageRef::ExchangeData(CFDataRef data) {
  OSSpinLockLock(&mDataLock);
  CFDataRef held = mData;
  mData = data;
  OSSpinLockUnlock(&mDataLock);
  return held;
}

bool T_CGImageRef::LockBuffer(CGImageRef image) {
  CGDataProviderRef provider = image ? CGImageGetDataProvider(image) : nullptr;
  if (!provider) return false;
  // The copy is made outside the spin lock: only the swap is under it.
  if (CFDataRef old = ExchangeData(CGDataProviderCopyData(provider))) CFRelease(old);
  OSSpinLockLock(&mDataLock);
  const bool held = mData != nullptr;
  OSSpinLockUnlock(&mDataLock);
  return held;
}

void T_CGImageRef::UnlockBuffer() {
  if (CFDataRef old = ExchangeData(nullptr)) CFRelease(old);
}

const uint8_t* T_CGImageRef::GetCopyBytes(unsigned long* size) const {
  OSSpinLockLock(&mDataLock);
  const uint8_t* bytes = mData ? CFDataGetBytePtr(mData) : nullptr;
  *size = mData ? (unsigned long)CFDataGetLength(mData) : 0;
  OSSpinLockUnlock(&mDataLock);
  return bytes;
}

CFTypeRefBaseWithLocking_T<T_CGImageRef, CGImage*, Base>::~CFTypeRefBaseWithLocking_T() {
  SetBufferHandleLocked(nullptr);
  DestructData();
  UnlockBuffer();
}

bool CFTypeRefBaseWithLocking_T<T_CGImageRef, CGImage*, Base>::SetBufferHandleLocked(CGImageRef image) {
  CGImageRef held = GetRef();
  if (held) UnlockBuffer();
  if (image != held) {
    if (image) CFRetain(image);
    if (CGImageRef old = ExchangeRef(image)) CFRelease(old);
  }
  CGImageRef now = GetRef();
  return now && LockBuffer(now);
}

bool CFTypeRefBaseWithLocking_T<T_CGImageRef, CGImage*, Base>::Construct(CGImageRef image) {
  Format format;
  if (!image || !GetBufferFormat(image, format)) return false;
  // The frame data must never point into a copy that has been let go.
  LockFrameBuffer();
  DestructData();
  bool constructed = false;
  if (SetBufferHandleLocked(image)) {
    unsigned long size = 0;
    const uint8_t* bytes = GetCopyBytes(&size);
    constructed = bytes && size && ConstructData(format, const_cast<uint8_t*>(bytes), size);
  }
  UnlockFrameBuffer();
  return constructed;
}

}  // namespace ApplicationBuild
}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferCGImage() { return import_UVideoFrameBufferApplicationBuild(); }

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

void T_CGImageRef::UnlockBuffer(CGImageRef) {
  if (CFDataRef old = ExchangeData(nullptr)) CFRelease(old);
}

void* T_CGImageRef::GetBufferBaseAddress(CGImageRef) const {
  OSSpinLockLock(&mDataLock);
  const uint8_t* bytes = mData ? CFDataGetBytePtr(mData) : nullptr;
  OSSpinLockUnlock(&mDataLock);
  return const_cast<uint8_t*>(bytes);  // the copy is ours; the frame data is writable by its type
}

uint64_t T_CGImageRef::GetBufferSizeBytes(CGImageRef) const {
  OSSpinLockLock(&mDataLock);
  const uint64_t size = mData ? uint64_t(CFDataGetLength(mData)) : 0;
  OSSpinLockUnlock(&mDataLock);
  return size;
}

CGImageBuffer::~CGImageBuffer() {
  SetBufferHandleLocked(nullptr);
  DestructData();
}

}  // namespace ApplicationBuild
}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferCGImage() { return import_UVideoFrameBufferApplicationBuild(); }

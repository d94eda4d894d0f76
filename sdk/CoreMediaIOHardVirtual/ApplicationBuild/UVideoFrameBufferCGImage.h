// The application's CGImage frame buffer: holds a Quartz image and shows a private copy of its pixel bytes
// as frame data, in the CF holder both builds share (UVideoFrameBufferCFTypeRefBase.h). Two slots, each a spin
// lock with a retained reference: the image (the holder's), and the copy of its bytes (T_CGImageRef, the
// holder's traits). The frame data points into the copy and goes whenever the copy does; readers take
// LockFrameBuffer around pixel access, and loading an image takes it too.
#pragma once

#include <CoreMediaIOHardVirtual/ApplicationBuild/UVideoFrameBuffer.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferCFTypeRefBase.h>

#include <CoreGraphics/CGImage.h>
#include <libkern/OSAtomic.h>

namespace UVideoFrameBuffer {
inline namespace ApplicationBuild {

// The traits of the CGImage holder: locking an image means copying its bytes, and its pixels are the copy.
class T_CGImageRef {
public:
  T_CGImageRef() = default;
  T_CGImageRef(const T_CGImageRef&) = delete;
  T_CGImageRef& operator=(const T_CGImageRef&) = delete;
  ~T_CGImageRef();

  // The image's width, height and row bytes, and its pixel format: 'ARGB' for 32-bit pixels of 8-bit
  // components stored A,R,G,B; 'BGRA' for B,G,R,A; 'none' for anything else. False (and the empty format)
  // for no image.
  static bool GetBufferFormat(CGImageRef image, Format& out);

  // Copies the bytes of the image's data provider as the held copy (the old one released); false for no
  // image or no provider. Answers whether a copy is held.
  bool LockBuffer(CGImageRef image);
  // Lets go of the copy.
  void UnlockBuffer(CGImageRef image = nullptr);
  // The copy's bytes and their count (null and 0 without a copy).
  void* GetBufferBaseAddress(CGImageRef image) const;
  uint64_t GetBufferSizeBytes(CGImageRef image) const;

private:
  CFDataRef ExchangeData(CFDataRef data);
  mutable OSSpinLock mDataLock = OS_SPINLOCK_INIT;
  CFDataRef mData = nullptr;
};

class CGImageBuffer : public CFTypeRefBaseWithLocking_T<T_CGImageRef, CGImageRef, Base> {
public:
  CGImageBuffer() = default;
  ~CGImageBuffer() override;
};

}  // namespace ApplicationBuild
}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferCGImage();

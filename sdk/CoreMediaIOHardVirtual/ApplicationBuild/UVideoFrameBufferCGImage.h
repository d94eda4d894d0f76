// The application's CGImage frame buffer: holds a Quartz image and shows a private copy of its pixel bytes
// as frame data. Two slots, each a spin lock with a retained reference: the image, and the copy of its bytes
// (in T_CGImageRef). The frame data points into the copy, so it stays valid while the copy is held; readers
// take LockFrameBuffer around pixel access, and loading an image takes it too.
#pragma once

#include <CoreMediaIOHardVirtual/ApplicationBuild/UVideoFrameBuffer.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferCFTypeRefBase.h>

#include <CoreGraphics/CGImage.h>
#include <libkern/OSAtomic.h>

namespace UVideoFrameBuffer {
inline namespace ApplicationBuild {

// The copy of an image's bytes.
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
  void UnlockBuffer();

protected:
  const uint8_t* GetCopyBytes(unsigned long* size) const;

private:
  CFDataRef ExchangeData(CFDataRef data);
  mutable OSSpinLock mDataLock = OS_SPINLOCK_INIT;
  CFDataRef mData = nullptr;
};

template <class Traits, class T, class BaseT>
class CFTypeRefBaseWithLocking_T;

template <>
class CFTypeRefBaseWithLocking_T<T_CGImageRef, CGImage*, Base> : public CFTypeRefBase_T<CGImage*, Base>,
                                                                 public T_CGImageRef {
public:
  using Base::Construct;

  CFTypeRefBaseWithLocking_T() = default;
  ~CFTypeRefBaseWithLocking_T() override;

  // Lets go of the copy of the image held before; holds `image` (retained once, the old one released)
  // and copies its bytes. True when an image and a copy of its bytes are held.
  bool SetBufferHandleLocked(CGImageRef image);
  // Holds the image and makes the frame data the copy of its bytes in the image's format; false for no
  // image, an unreadable format or no bytes.
  bool Construct(CGImageRef image);
};

class CGImageBuffer : public CFTypeRefBaseWithLocking_T<T_CGImageRef, CGImage*, Base> {};

}  // namespace ApplicationBuild
}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferCGImage();

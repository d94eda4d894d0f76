// Inside of the CoreVideo stand-in: the object behind a CVPixelBufferRef. Buffers over other memory
// (surfaces) derive from it and take their memory in their lock and give it back in their unlock.
#pragma once

#include "CVPixelBuffer.h"

#include <CoreFoundation/CFRuntime.h>

#include <atomic>

namespace CV {

class PixelBuffer : public CF::Object {
public:
  static CFTypeID Type();
  PixelBuffer(size_t width, size_t height, OSType format, void* base, size_t bytesPerRow);
  ~PixelBuffer() override;

  // The bytes a row of `width` pixels of `format` needs; 0 for a format not read here.
  static size_t MinimumBytesPerRow(OSType format, size_t width);

  virtual CVReturn Lock(CVOptionFlags flags);
  virtual CVReturn Unlock(CVOptionFlags flags);

  size_t mWidth, mHeight, mBytesPerRow;
  OSType mFormat;
  void* mBase;
  CVPixelBufferReleaseBytesCallback mRelease = nullptr;
  void* mReleaseRefCon = nullptr;

private:
  std::atomic<int> mLocks{0};
};

}  // namespace CV

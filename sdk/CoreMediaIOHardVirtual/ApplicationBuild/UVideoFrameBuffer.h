// The application's older build of the frame-buffer base classes: the format, the frame data and
// the lockable base beneath its CGImage frame buffer.
//
// It keeps the names of the device plug-in's fuller build (<CoreMediaIOHardVirtual/UVideoFrameBuffer.h>)
// but not its layout: here the data holds a format instead of deriving from it. The inline
// namespace gives these classes names of their own at link time, so no program can link two
// definitions of one class; a source file includes one build or the other, never both.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <CoreX/CoreThreadMutex.h>
#include <IOSurface/IOSurface.h>

#include <cstdint>

namespace UVideoFrameBuffer {
inline namespace ApplicationBuild {

struct Format {
  Format() = default;
  // 0 x 0, pixel format 'none', row bytes 0.
  void Empty() { *this = Format(); }

  int32_t mPixelWidth = 0;
  int32_t mPixelHeight = 0;
  uint32_t mPixelFormat = 0x6E6F6E65;  // 'none'
  int32_t mPixelRowBytes = 0;
};

// Borrows its pixels.
class Data {
public:
  Data() = default;
  virtual ~Data();

  // Takes the format, pointer and size; true when pointer and size are both non-zero.
  virtual bool ConstructData(const Format& format, void* data, unsigned long sizeBytes);
  // No pixels, size 0, the empty format.
  void DestructData();

  Format mFormat;
  void* mFrameBufferData = nullptr;
  uint64_t mFrameBufferDataSizeBytes = 0;
};

class Base : public Data {
public:
  Base();
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;
  ~Base() override;

  // Each answers false in this build.
  virtual bool Construct(CGSize size);
  virtual bool Construct(IOSurfaceRef surface);
  virtual bool Construct(const Format& format);

  void LockFrameBuffer();
  void UnlockFrameBuffer();
  bool TryLockFrameBuffer();

private:
  CoreThreadMutex mFrameBufferMutex;
};

}  // namespace ApplicationBuild
}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferApplicationBuild();

// The application's older build of the frame-buffer base classes: the format, the frame data and
// the lockable base beneath its CGImage frame buffer.
//
// It keeps the names of the device plug-in's fuller build (<CoreMediaIOHardVirtual/UVideoFrameBuffer.h>)
// but not its layout: here the data holds a format instead of deriving from it. Its lockable base is
// the fuller build's (UVideoFrameBufferBase_T.h) over this build's data. The inline namespace gives
// these classes names of their own at link time, so no program can link two definitions of one class;
// a source file includes one build or the other, never both.
#pragma once

#include <CoreMediaIOHardVirtual/UVideoFrameBufferBase_T.h>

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

}  // namespace ApplicationBuild

// Instantiated once, in ApplicationBuild/UVideoFrameBuffer.cpp.
extern template class Base_T<ApplicationBuild::Data, ApplicationBuild::Format>;

inline namespace ApplicationBuild {

class Base : public Base_T<Data, Format> {};

}  // namespace ApplicationBuild
}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferApplicationBuild();

// A source file of the same program that uses the device plug-in's fuller build.
#include <CoreMediaIOHardVirtual/UVideoFrameBuffer.h>

#include <typeinfo>

const char* FullBuildBaseTypeName() { return typeid(UVideoFrameBuffer::Base).name(); }

bool FullBuildBaseConstructsNothing() {
  UVideoFrameBuffer::Base frame;
  return !frame.Construct(UVideoFrameBuffer::Format(4, 4, UVideoFrameBuffer::kPixelFormat_ARGB, 0));
}

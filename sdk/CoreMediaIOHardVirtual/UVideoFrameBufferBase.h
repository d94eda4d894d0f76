// A frame whose pixels are guarded by a recursive mutex; the construct operations are for the
// derived frames that own or hold their pixels.
#pragma once

#include <CoreMediaIOHardVirtual/UVideoFrameBufferBase_T.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferData.h>

namespace UVideoFrameBuffer {

// Instantiated once, in UVideoFrameBufferBase.cpp.
extern template class Base_T<Data, Format>;

class Base : public Base_T<Data, Format> {};

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferBase();

/*
 * Emits the lockable frame's member code once for the whole library.
 */
#include "UVideoFrameBufferBase.h"

namespace UVideoFrameBuffer {

template class Base_T<Data, Format>;

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferBase() { return import_UVideoFrameBufferData(); }

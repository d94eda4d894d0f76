#include "UVideoFrameBufferMemory.h"

#include <algorithm>
#include <cstdlib>

namespace UVideoFrameBuffer {

Memory::~Memory() { Destruct(); }

bool Memory::Construct(const Format& format) { return ConstructWithFormatAndMinimumDataSize(format, 0); }

bool Memory::ConstructWithFormatAndMinimumDataSize(const Format& format, uint64_t minimumSizeBytes) {
  Destruct();
  // In 64 bits and refused when negative: a bad format must not wrap into a small or huge size.
  if (format.mPixelHeight < 0 || format.mPixelRowBytes < 0) return false;
  const uint64_t size =
      std::max(uint64_t(format.mPixelHeight) * uint64_t(format.mPixelRowBytes), minimumSizeBytes);
  if (size == 0) return false;
  void* memory = std::malloc(size);
  if (!memory) return false;
  return ConstructData(format, memory, size);
}

void Memory::Destruct() {
  if (mFrameBufferData && mFrameBufferDataSizeBytes) {
    std::free(mFrameBufferData);
    DestructData();
  }
}

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferMemory() { return import_UVideoFrameBufferBase(); }

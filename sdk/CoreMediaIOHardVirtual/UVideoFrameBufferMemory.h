// A frame that owns its pixel memory.
#pragma once

#include <CoreMediaIOHardVirtual/UVideoFrameBufferBase.h>

namespace UVideoFrameBuffer {

class Memory : public Base {
public:
  Memory() = default;
  ~Memory() override;

  using Base::Construct;
  // Frees any owned memory and allocates height x row bytes for the format; false when that is
  // nothing, negative, or cannot be had.
  bool Construct(const Format& format) override;
  // The same with at least `minimumSizeBytes` bytes.
  bool ConstructWithFormatAndMinimumDataSize(const Format& format, uint64_t minimumSizeBytes);
  void Destruct();
};

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferMemory();

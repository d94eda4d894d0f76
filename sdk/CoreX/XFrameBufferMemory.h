// Frame memory owned by the frame: 4 bytes a pixel, rows unpadded.
#pragma once

#include <CoreFoundation/MacTypes.h>

#include <cstddef>

class XFrameBufferMemory {
public:
  XFrameBufferMemory() = default;
  XFrameBufferMemory(UInt32 width, UInt32 height);
  XFrameBufferMemory(const XFrameBufferMemory&) = delete;
  XFrameBufferMemory& operator=(const XFrameBufferMemory&) = delete;
  ~XFrameBufferMemory();

  // Frees any previous memory; a zero size or a failed allocation is reported and leaves it empty.
  bool SetFrameDimensions(UInt32 width, UInt32 height);
  void Destruct();

  UInt8* GetPixels() const { return m_pixels; }
  UInt32 GetStride() const { return m_stride; }

private:
  bool Construct(size_t frame_malloc_size, size_t frame_start_offset, UInt32 frame_stride_bytes);

  void* m_base = nullptr;
  UInt8* m_pixels = nullptr;
  UInt32 m_stride = 0;
};

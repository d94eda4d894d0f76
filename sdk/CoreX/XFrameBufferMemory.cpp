/*
 * Allocates and frees the single block that holds a frame's rows. SetFrameDimensions drops the old
 * block, checks the new size and calls Construct, which sets the members only after malloc
 * succeeds, so a failure leaves the object empty.
 */
#include "XFrameBufferMemory.h"

#include "CoreMachDebugLog.h"

#include <cstdint>
#include <cstdlib>

// The result is lost here; a null GetPixels() shows that the allocation failed.
XFrameBufferMemory::XFrameBufferMemory(UInt32 width, UInt32 height) { SetFrameDimensions(width, height); }

XFrameBufferMemory::~XFrameBufferMemory() { Destruct(); }

bool XFrameBufferMemory::Construct(size_t frame_malloc_size, size_t frame_start_offset, UInt32 frame_stride_bytes) {
  void* m_base_malloc = std::malloc(frame_malloc_size);
  if (!VERIFY(m_base_malloc)) return false;
  m_base = m_base_malloc;
  m_pixels = static_cast<UInt8*>(m_base) + frame_start_offset;
  m_stride = frame_stride_bytes;
  return true;
}

bool XFrameBufferMemory::SetFrameDimensions(UInt32 width, UInt32 height) {
  Destruct();
  // A size past what memory can hold counts as a failed allocation, never as a smaller one.
  const UInt64 stride = UInt64(width) * 4;
  // Dividing SIZE_MAX keeps the check itself from overflowing. 1920 x 1080 gives a stride of 7,680
  // and 8,294,400 bytes.
  const bool fits = stride <= UINT32_MAX && (height == 0 || stride <= SIZE_MAX / height);
  const size_t frame_malloc_size = fits ? size_t(stride * height) : 0;
  if (!VERIFY(fits)) return false;
  if (!VERIFY(frame_malloc_size!=0)) return false;
  const size_t frame_start_offset = 0;
  const UInt32 frame_stride_bytes = UInt32(stride);
  if (!VERIFY(Construct(frame_malloc_size, frame_start_offset, frame_stride_bytes))) return false;
  return true;
}

void XFrameBufferMemory::Destruct() {
  // free accepts null, so a second Destruct does nothing.
  std::free(m_base);
  m_base = nullptr;
  m_pixels = nullptr;
  m_stride = 0;
}

/*
 * Exported C entry points that check the caller's arguments and pass the work to one process-wide
 * SharedGWorldMemory. A writer gets a slot, fills it and then publishes it by address; a reader
 * asks for the published slot and locks it by that address. The calls open the view again
 * themselves, because the mapped file may have been replaced since the last one.
 */
#include "shared_camera_buffer.h"

#include "shared_gworld_memory.h"

#include <CoreX/CoreMachDebugLog.h>

#include <cstring>

namespace {

void FillRecord(tagSHARED_CAMERA_BUFFER& buffer, char* frame) {
  buffer.frameBufferPtr = frame;
  buffer.frameBufferRowBytes = SharedGWorldMemory::kFrameRowBytes;
  buffer.frameBufferSizeBytes = SharedGWorldMemory::kFrameSizeBytes;
  buffer.frameWidth = SharedGWorldMemory::kFrameWidth;
  buffer.frameHeight = SharedGWorldMemory::kFrameHeight;
  buffer.framePixelFormat = SharedGWorldMemory::kFramePixelFormat;
}

}  // namespace

int __public_fn_(tagSHARED_CAMERA_CONTROL* control) {
  if (!control || control->sizeofSHARED_CAMERA_CONTROL != sizeof(tagSHARED_CAMERA_CONTROL)) return 0;
  SharedGWorldMemory& memory = SharedGWorldMemory::sSingleton;
  if (!memory.IsOpenWriteView()) return 0;
  // The "none" value is -1, stored as 0xFFFFFFFF; AllowCameraConnection casts the word back to
  // signed before comparing.
  const SInt32 allow = control->allowCameraConnections ? SharedGWorldMemory::kAllowAllConnections
                                                       : SharedGWorldMemory::kAllowNoConnections;
  return memory.SetAllowCameraConnections(UInt32(allow)) ? 1 : 0;
}

int __public_fn0(int Buffer_N, tagSHARED_CAMERA_BUFFER* buffer) {
  if (!buffer || buffer->sizeofSHARED_CAMERA_BUFFER != sizeof(tagSHARED_CAMERA_BUFFER)) return 0;
  SharedGWorldMemory& memory = SharedGWorldMemory::sSingleton;
  char* frame = nullptr;
  // Only the upper bound is tested here; a negative number gets null from GetWriteBuffer_N and
  // takes the same failure path.
  if (memory.IsOpenWriteView() && VERIFY(Buffer_N<SharedGWorldMemory::kMaxBufferCount))
    frame = memory.GetWriteBuffer_N(Buffer_N);
  if (!frame) {
    // The size field goes too, so a caller must set it again before retrying with this record.
    std::memset(buffer, 0, sizeof *buffer);
    return 0;
  }
  FillRecord(*buffer, frame);
  return 1;
}

int __public_fn1(void* frameBufferPtr) {
  SharedGWorldMemory& memory = SharedGWorldMemory::sSingleton;
  return memory.IsOpenWriteView() && memory.SetCurrentWriteBuffer(frameBufferPtr) ? 1 : 0;
}

int __public_fn2(tagSHARED_CAMERA_BUFFER* buffer) {
  if (!buffer || buffer->sizeofSHARED_CAMERA_BUFFER != sizeof(tagSHARED_CAMERA_BUFFER)) return 0;
  SharedGWorldMemory& memory = SharedGWorldMemory::sSingleton;
  // Readers get no frame while the application has switched connections off.
  char* frame = memory.OpenReadWriteView() && memory.AllowCameraConnection(1) ? memory.GetCurrentReadBuffer() : nullptr;
  if (!frame) {
    buffer->frameBufferPtr = nullptr;
    return 0;
  }
  FillRecord(*buffer, frame);
  return 1;
}

int __public_fn3(void* frameBufferPtr) {
  SharedGWorldMemory& memory = SharedGWorldMemory::sSingleton;
  return frameBufferPtr && memory.OpenReadWriteView() && memory.TryLockFrameBufferPtr(frameBufferPtr) ? 1 : 0;
}

int __public_fn4(void* frameBufferPtr) {
  SharedGWorldMemory& memory = SharedGWorldMemory::sSingleton;
  return frameBufferPtr && memory.OpenReadWriteView() && memory.LockFrameBufferPtr(frameBufferPtr) ? 1 : 0;
}

int __public_fn5(void* frameBufferPtr) {
  if (!frameBufferPtr) return 0;
  SharedGWorldMemory& memory = SharedGWorldMemory::sSingleton;
  // A lock held here is released even when the file cannot be opened again just now.
  memory.OpenReadWriteView();
  // The base address outlives CloseKeepingPlace, so the pointer still finds its slot. The lock is
  // posted, but the answer is 0 because the file epoch has moved on since it was taken.
  return memory.UnLockFrameBufferPtr(frameBufferPtr) ? 1 : 0;
}

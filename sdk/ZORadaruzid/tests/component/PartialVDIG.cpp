// A component that has only two of the seven exports: slot 0 of a frame that is never written,
// and a lock that always succeeds.
#include <ZORadaruzid/T_shmem_cam_device/shared_camera_buffer.h>

namespace {
char sFrame[16];
}

int __public_fn0(int n, tagSHARED_CAMERA_BUFFER* buffer) {
  if (!buffer || n != 0) return 0;
  buffer->frameBufferPtr = sFrame;
  return 1;
}

int __public_fn4(void*) { return 1; }

// A reader of the shared camera in a process of its own, as a capture client is: it loads the component by
// the name Lumivex64.component and copies the published frame under the slot's lock.
//
//   LumivexCameraProbe FILE   writes the published 640 x 480 '2vuy' frame into FILE; exit 0, or 1 when no
//                             frame could be read within 10 s
#include <ZORadaruzid/T_shmem_cam_device/shared_vdig_bundle.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  shared_vdig_bundle camera(CFSTR("Lumivex64.component"), "Lumivex64");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    tagSHARED_CAMERA_BUFFER frame{};
    frame.sizeofSHARED_CAMERA_BUFFER = sizeof frame;
    if (camera.GetCurrentReadBuffer(&frame) && frame.frameBufferPtr && camera.LockFrameBuffer(frame.frameBufferPtr)) {
      std::vector<char> copy(frame.frameBufferPtr, frame.frameBufferPtr + frame.frameBufferSizeBytes);
      const bool whole = camera.UnLockFrameBuffer(frame.frameBufferPtr);
      if (whole) {
        FILE* out = std::fopen(argv[1], "wb");
        if (!out) return 1;
        const bool written = std::fwrite(copy.data(), 1, copy.size(), out) == copy.size();
        return std::fclose(out) == 0 && written ? 0 : 1;
      }
    }
    usleep(10000);
  }
  return 1;
}

// A reader of the shared camera in a process of its own, as a capture client is: it loads the
// component by the name Lumivex64.component through shared_vdig_bundle and calls its exports.
//
//   SharedCameraReader read <frames> <seconds>   reads under the slot lock until it has seen
//                                                 <frames> different frames; prints its counts;
//                                                 exit 0, or 3 when the time ran out first
//   SharedCameraReader hold                       locks the slot of the first published frame,
//                                                 prints "held <slot address>" and waits to be killed
#include "SharedCameraFrames.h"

#include <ZORadaruzid/T_shmem_cam_device/shared_vdig_bundle.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

tagSHARED_CAMERA_BUFFER Record() {
  tagSHARED_CAMERA_BUFFER record{};
  record.sizeofSHARED_CAMERA_BUFFER = sizeof record;
  return record;
}

int Hold(shared_vdig_bundle& camera) {
  for (;;) {
    tagSHARED_CAMERA_BUFFER frame = Record();
    if (camera.GetCurrentReadBuffer(&frame) && camera.LockFrameBuffer(frame.frameBufferPtr)) {
      std::printf("held %p\n", static_cast<void*>(frame.frameBufferPtr));
      std::fflush(stdout);
      for (;;) ::pause();
    }
    ::usleep(1000);
  }
}

int Read(shared_vdig_bundle& camera, long wanted, long seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<char> copy;
  long reads = 0, whole = 0, torn = 0, distinct = 0, lockFailures = 0;
  bool haveLast = false;
  uint32_t last = 0;
  while (distinct < wanted && std::chrono::steady_clock::now() < deadline) {
    tagSHARED_CAMERA_BUFFER frame = Record();
    if (!camera.GetCurrentReadBuffer(&frame)) {
      ::usleep(1000);
      continue;
    }
    if (!camera.LockFrameBuffer(frame.frameBufferPtr)) {
      ++lockFailures;
      continue;
    }
    copy.assign(frame.frameBufferPtr, frame.frameBufferPtr + frame.frameBufferSizeBytes);
    camera.UnLockFrameBuffer(frame.frameBufferPtr);
    ++reads;
    uint32_t counter = 0;
    if (!test::CounterOfWholeFrame(copy.data(), copy.size(), counter)) {
      ++torn;
      continue;
    }
    ++whole;
    if (!haveLast || counter != last) ++distinct;
    haveLast = true;
    last = counter;
  }
  std::printf("reads=%ld whole=%ld torn=%ld distinct=%ld lockFailures=%ld\n", reads, whole, torn, distinct,
              lockFailures);
  return distinct >= wanted ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  shared_vdig_bundle camera(CFSTR("Lumivex64.component"), "Lumivex64");
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold") return Hold(camera);
  if (mode == "read" && argc == 4) return Read(camera, std::atol(argv[2]), std::atol(argv[3]));
  std::fprintf(stderr, "usage: %s read <frames> <seconds> | hold\n", argv[0]);
  return 2;
}

// A reader of the shared camera in a process of its own, as a capture client is: it loads the
// component by the name Lumivex64.component through shared_vdig_bundle and calls its exports.
//
//   SharedCameraReader read <frames> <seconds>   reads under the slot lock until it has seen
//                                                 <frames> different frames (or SIGTERM); prints
//                                                 its counts, and on SIGUSR1 (once it has printed
//                                                 "reading") the counts so far; exit 0, or 3 when
//                                                 the time ran out first
//                                                 A copy the unlock disowns (the file was cut short
//                                                 or replaced meanwhile) is dropped, not counted.
//   SharedCameraReader hold                       locks the slot of the first published frame,
//                                                 prints "held <slot address>" and waits to be killed
#include "SharedCameraFrames.h"

#include <ZORadaruzid/T_shmem_cam_device/shared_vdig_bundle.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t sStop = 0;
volatile std::sig_atomic_t sReport = 0;

void Stop(int) { sStop = 1; }
void Report(int) { sReport = 1; }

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
  std::signal(SIGTERM, Stop);
  std::signal(SIGUSR1, Report);
  std::printf("reading\n");
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<char> copy;
  long reads = 0, whole = 0, torn = 0, distinct = 0, lockFailures = 0, dropped = 0;
  const auto print = [&] {
    std::printf("reads=%ld whole=%ld torn=%ld distinct=%ld lockFailures=%ld dropped=%ld\n", reads, whole, torn,
                distinct, lockFailures, dropped);
    std::fflush(stdout);
  };
  bool haveLast = false;
  uint32_t last = 0;
  while (distinct < wanted && !sStop && std::chrono::steady_clock::now() < deadline) {
    if (sReport) {
      sReport = 0;
      print();
    }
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
    if (!camera.UnLockFrameBuffer(frame.frameBufferPtr)) {
      ++dropped;
      continue;
    }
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
  print();
  return distinct >= wanted || sStop ? 0 : 3;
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

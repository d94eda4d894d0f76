// The application's writing of the shared camera in a process of its own: counter frames through
// the master output, as fast as it can, in the mixer's order (write buffer, lock, write, commit,
// unlock; a frame whose lock cannot be had is skipped, one the camera refuses to publish is counted
// as unpublished). Once it has printed "writing", SIGUSR1 prints the counts so far; SIGTERM stops it
// and prints them.
//
//   SharedCameraWriter [grey] [connections-off]
//
// grey: every frame one flat grey that changes from frame to frame (a reader that converts the
// pixels tells a whole frame by its flatness); connections-off: the application's switch is off.
#include "SharedCameraFrames.h"

#include <LumivexQCamOutput/LumivexSharedCamera.h>
#include <LumivexQCamOutput/QCamOutputCam.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

volatile std::sig_atomic_t sStop = 0;
volatile std::sig_atomic_t sReport = 0;

void Stop(int) { sStop = 1; }
void Report(int) { sReport = 1; }

// Cb Y Cr Y with Y stepping through the video range.
void FillGreyFrame(void* frame, size_t bytes, uint32_t counter) {
  const uint8_t luma = uint8_t(16 + counter % 220);
  auto* pairs = static_cast<uint8_t*>(frame);
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    pairs[i] = 128;
    pairs[i + 1] = luma;
    pairs[i + 2] = 128;
    pairs[i + 3] = luma;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool grey = false, connectionsOff = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "grey") == 0) grey = true;
    else if (std::strcmp(argv[i], "connections-off") == 0) connectionsOff = true;
    else return 1;
  }
  std::signal(SIGTERM, Stop);
  std::signal(SIGUSR1, Report);
  QCamOutFinal master;
  Q_2vuy_format format;
  if (!master.GetOutputFormat(format)) {
    std::fprintf(stderr, "no shared camera\n");
    return 2;
  }
  if (connectionsOff) {
    tagSHARED_CAMERA_CONTROL control{sizeof(tagSHARED_CAMERA_CONTROL), 0};
    if (!LumivexSharedCamera().SetCameraControl(&control)) return 2;
  }
  std::printf("writing\n");
  std::fflush(stdout);
  unsigned long committed = 0, skipped = 0, unpublished = 0;
  const auto print = [&] {
    std::printf("committed=%lu skipped=%lu unpublished=%lu\n", committed, skipped, unpublished);
    std::fflush(stdout);
  };
  uint32_t counter = 0;
  while (!sStop) {
    if (sReport) {
      sReport = 0;
      print();
    }
    Q_2vuy_buffer frame;
    if (!master.GetWriteBuffer(frame)) return 2;
    if (!master.LockFrameBuffer(frame)) {
      ++skipped;
      continue;
    }
    if (grey)
      FillGreyFrame(frame.PixelData(), frame._PixelDataSize, ++counter);
    else
      test::FillCounterFrame(frame.PixelData(), frame._PixelDataSize, ++counter);
    const bool fOk = master.SetReadBuffer(frame, false);
    master.UnLockFrameBuffer(frame);
    ++(fOk ? committed : unpublished);
  }
  print();
  return 0;
}

// The application's writing of the shared camera in a process of its own: counter frames through
// the master output, as fast as it can, in the mixer's order (write buffer, lock, write, commit,
// unlock; a frame whose lock cannot be had is skipped, one the camera refuses to publish is counted
// as unpublished). Once it has printed "writing", SIGUSR1 prints the counts so far; SIGTERM stops it
// and prints them.
#include "SharedCameraFrames.h"

#include <LumivexQCamOutput/QCamOutputCam.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t sStop = 0;
volatile std::sig_atomic_t sReport = 0;

void Stop(int) { sStop = 1; }
void Report(int) { sReport = 1; }

}  // namespace

int main() {
  std::signal(SIGTERM, Stop);
  std::signal(SIGUSR1, Report);
  QCamOutFinal master;
  Q_2vuy_format format;
  if (!master.GetOutputFormat(format)) {
    std::fprintf(stderr, "no shared camera\n");
    return 2;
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
    test::FillCounterFrame(frame.PixelData(), frame._PixelDataSize, ++counter);
    const bool fOk = master.SetReadBuffer(frame, false);
    master.UnLockFrameBuffer(frame);
    ++(fOk ? committed : unpublished);
  }
  print();
  return 0;
}

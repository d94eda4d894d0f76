// The application's writing of the shared camera in a process of its own: counter frames through
// the master output, as fast as it can, in the mixer's order (write buffer, lock, write, commit,
// unlock; a frame whose lock cannot be had is skipped). SIGTERM stops it; it prints its counts.
#include "SharedCameraFrames.h"

#include <LumivexQCamOutput/QCamOutputCam.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t sStop = 0;

void Stop(int) { sStop = 1; }

}  // namespace

int main() {
  std::signal(SIGTERM, Stop);
  QCamOutFinal master;
  Q_2vuy_format format;
  if (!master.GetOutputFormat(format)) {
    std::fprintf(stderr, "no shared camera\n");
    return 2;
  }
  unsigned long committed = 0, skipped = 0;
  uint32_t counter = 0;
  while (!sStop) {
    Q_2vuy_buffer frame;
    if (!master.GetWriteBuffer(frame)) return 2;
    if (!master.LockFrameBuffer(frame)) {
      ++skipped;
      continue;
    }
    test::FillCounterFrame(frame.PixelData(), frame._PixelDataSize, ++counter);
    const bool fOk = master.SetReadBuffer(frame, false);
    master.UnLockFrameBuffer(frame);
    if (!fOk) return 2;
    ++committed;
  }
  std::printf("committed=%lu skipped=%lu\n", committed, skipped);
  return 0;
}

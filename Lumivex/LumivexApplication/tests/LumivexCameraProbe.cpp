// A reader of the shared camera in a process of its own, as a capture client is: it loads the component by
// the name Lumivex64.component and copies the published frame under the slot's lock.
//
//   LumivexCameraProbe FILE      writes the published 640 x 480 '2vuy' frame into FILE; exit 0, or 1 when no
//                                frame could be read within 10 s
//   LumivexCameraProbe --holds   until its standard input ends: takes the published slot's lock, copies the
//                                slot, waits 40 ms and copies it again before letting go; one line a hold,
//                                "hold same <hash>" or "hold changed <hash>" (the slot changed under the
//                                held lock; the hash is of the first copy); then "done"
//   LumivexCameraProbe --time CHANGES SECONDS
//                                prints how many seconds the published frame took to change that many times
//                                (at most SECONDS: then it prints SECONDS)
//   LumivexCameraProbe --count SECONDS
//                                reads the published frame every millisecond for SECONDS and prints
//                                "frames N repeats R": how many new frames it saw, and how many of those were
//                                one of the eight frames before the last again (an older frame put back on air)
//   LumivexCameraProbe --points SECONDS X1 X2 Y
//                                reads the published frame every millisecond for SECONDS and prints, whenever
//                                they change, the mean Y, Cb and Cr of the 16 x 8 pixels at (X1, Y) and at (X2, Y):
//                                "points Y1 CB1 CR1 Y2 CB2 CR2"; then "done"
#include <ZORadaruzid/T_shmem_cam_device/shared_vdig_bundle.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

tagSHARED_CAMERA_BUFFER Record() {
  tagSHARED_CAMERA_BUFFER frame{};
  frame.sizeofSHARED_CAMERA_BUFFER = sizeof frame;
  return frame;
}

// The published frame, copied under its slot's lock; empty when none could be read.
std::vector<char> ReadFrame(shared_vdig_bundle& camera) {
  tagSHARED_CAMERA_BUFFER frame = Record();
  if (!camera.GetCurrentReadBuffer(&frame) || !frame.frameBufferPtr || !camera.LockFrameBuffer(frame.frameBufferPtr))
    return {};
  std::vector<char> copy(frame.frameBufferPtr, frame.frameBufferPtr + frame.frameBufferSizeBytes);
  return camera.UnLockFrameBuffer(frame.frameBufferPtr) ? copy : std::vector<char>();
}

int WriteFrame(shared_vdig_bundle& camera, const char* path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<char> copy = ReadFrame(camera);
    if (!copy.empty()) {
      FILE* out = std::fopen(path, "wb");
      if (!out) return 1;
      const bool written = std::fwrite(copy.data(), 1, copy.size(), out) == copy.size();
      return std::fclose(out) == 0 && written ? 0 : 1;
    }
    usleep(10000);
  }
  return 1;
}

// Frames reach the shared camera at the master clock's pace: each new one differs from the last (the
// synthetic cameras move every frame).
int TimeChanges(shared_vdig_bundle& camera, int changes, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  const auto end =
      start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<char> last = ReadFrame(camera);
  for (int seen = 0; seen < changes && std::chrono::steady_clock::now() < end; usleep(2000)) {
    std::vector<char> frame = ReadFrame(camera);
    if (!frame.empty() && frame != last) ++seen, last.swap(frame);
  }
  const auto now = std::min(std::chrono::steady_clock::now(), end);
  std::printf("%.3f\n", std::chrono::duration<double>(now - start).count());
  return 0;
}

// A sample of the published frame (every eighth row), copied under the slot's lock: enough to tell the
// moving synthetic cameras' frames apart, and cheap enough to read every millisecond.
std::vector<char> ReadFrameSample(shared_vdig_bundle& camera) {
  tagSHARED_CAMERA_BUFFER frame = Record();
  if (!camera.GetCurrentReadBuffer(&frame) || !frame.frameBufferPtr || frame.frameBufferRowBytes <= 0 ||
      !camera.LockFrameBuffer(frame.frameBufferPtr))
    return {};
  std::vector<char> sample;
  const size_t rowBytes = size_t(frame.frameBufferRowBytes);
  for (size_t offset = 0; offset + rowBytes <= size_t(frame.frameBufferSizeBytes); offset += 8 * rowBytes)
    sample.insert(sample.end(), frame.frameBufferPtr + offset, frame.frameBufferPtr + offset + rowBytes);
  return camera.UnLockFrameBuffer(frame.frameBufferPtr) ? sample : std::vector<char>();
}

int CountFrames(shared_vdig_bundle& camera, double seconds) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<size_t> recent;  // the last frames seen, newest last
  int frames = 0, repeats = 0;
  while (std::chrono::steady_clock::now() < end) {
    const std::vector<char> sample = ReadFrameSample(camera);
    if (!sample.empty()) {
      const size_t hash = std::hash<std::string_view>()(std::string_view(sample.data(), sample.size()));
      if (recent.empty() || recent.back() != hash) {
        if (std::find(recent.begin(), recent.end(), hash) != recent.end()) ++repeats;
        ++frames;
        recent.push_back(hash);
        if (recent.size() > 9) recent.erase(recent.begin());
      }
    }
    usleep(1000);
  }
  std::printf("frames %d repeats %d\n", frames, repeats);
  return 0;
}

// Mean Y, Cb and Cr of the 16 x 8 pixels from (x, y), x even; nothing outside the frame.
std::vector<int> MeanAt(const tagSHARED_CAMERA_BUFFER& frame, int x, int y) {
  const long rowBytes = frame.frameBufferRowBytes;
  if (x < 0 || y < 0 || (x + 16) * 2 > rowBytes || long(y + 8) * rowBytes > long(frame.frameBufferSizeBytes)) return {};
  long sum[3] = {};
  for (int row = y; row < y + 8; ++row)
    for (int pair = x / 2; pair < x / 2 + 8; ++pair) {
      const auto* p = reinterpret_cast<const unsigned char*>(frame.frameBufferPtr) + row * rowBytes + pair * 4;
      sum[0] += p[1] + p[3];
      sum[1] += p[0];
      sum[2] += p[2];
    }
  return {int(sum[0] / 128), int(sum[1] / 64), int(sum[2] / 64)};
}

int PrintPoints(shared_vdig_bundle& camera, double seconds, int x1, int x2, int y) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<int> last;
  while (std::chrono::steady_clock::now() < end) {
    tagSHARED_CAMERA_BUFFER frame = Record();
    if (camera.GetCurrentReadBuffer(&frame) && frame.frameBufferPtr && camera.LockFrameBuffer(frame.frameBufferPtr)) {
      std::vector<int> points = MeanAt(frame, x1 & ~1, y);
      const std::vector<int> second = MeanAt(frame, x2 & ~1, y);
      points.insert(points.end(), second.begin(), second.end());
      if (camera.UnLockFrameBuffer(frame.frameBufferPtr) && points.size() == 6 && points != last) {
        std::printf("points %d %d %d %d %d %d\n", points[0], points[1], points[2], points[3], points[4], points[5]);
        last = points;
      }
    }
    usleep(1000);
  }
  std::printf("done\n");
  return 0;
}

bool InputEnded() {
  pollfd input{0, POLLIN, 0};
  if (poll(&input, 1, 0) != 1) return false;
  char byte;
  return read(0, &byte, 1) <= 0;
}

// FNV-1a, enough to tell frames apart.
unsigned long long Hash(const std::vector<char>& bytes) {
  unsigned long long hash = 1469598103934665603ull;
  for (char b : bytes) hash = (hash ^ (unsigned char)b) * 1099511628211ull;
  return hash;
}

int Holds(shared_vdig_bundle& camera) {
  std::vector<char> first, second;
  while (!InputEnded()) {
    tagSHARED_CAMERA_BUFFER frame = Record();
    if (!camera.GetCurrentReadBuffer(&frame) || !frame.frameBufferPtr || !camera.LockFrameBuffer(frame.frameBufferPtr)) {
      usleep(5000);
      continue;
    }
    first.assign(frame.frameBufferPtr, frame.frameBufferPtr + frame.frameBufferSizeBytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    second.assign(frame.frameBufferPtr, frame.frameBufferPtr + frame.frameBufferSizeBytes);
    // An unlock that disowns the lock (the file went meanwhile) says nothing of the writer's locking.
    if (camera.UnLockFrameBuffer(frame.frameBufferPtr))
      std::printf("hold %s %llx\n", first == second ? "same" : "changed", Hash(first));
    std::fflush(stdout);
    usleep(5000);  // the writer's turn
  }
  std::printf("done\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool timing = argc == 4 && std::strcmp(argv[1], "--time") == 0;
  const bool counting = argc == 3 && std::strcmp(argv[1], "--count") == 0;
  const bool points = argc == 6 && std::strcmp(argv[1], "--points") == 0;
  if (argc != 2 && !timing && !counting && !points) {
    std::fprintf(stderr, "usage: %s FILE | --holds | --time CHANGES SECONDS | --count SECONDS | --points SECONDS X1 X2 Y\n",
                 argv[0]);
    return 2;
  }
  shared_vdig_bundle camera(CFSTR("Lumivex64.component"), "Lumivex64");
  if (timing) return TimeChanges(camera, std::atoi(argv[2]), std::atof(argv[3]));
  if (counting) return CountFrames(camera, std::atof(argv[2]));
  if (points) return PrintPoints(camera, std::atof(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  if (std::strcmp(argv[1], "--holds") == 0) return Holds(camera);
  return WriteFrame(camera, argv[1]);
}

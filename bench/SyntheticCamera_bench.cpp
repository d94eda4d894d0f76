// One frame of a synthetic camera, 640 x 480: the device's read of a new frame (pattern and counter band
// drawn into 'yuvs', '2vuy' or a Motion JPEG sample), beside a memcpy of a frame of the same bytes, the
// least any new frame costs. Prints Google Benchmark's table, then the ratios ours / memcpy.
#include "FastestTimeReporter.h"

#include <QuickTime/SyntheticCamera.h>
#include <QuickTime/VideoCaptureDevice.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;
const char* const kFormats[] = {"yuyv", "uyvy", "mjpeg"};

// range(0): the format (index into kFormats); range(1): the input (0 bars, 1 stripes).
void Ours_SyntheticFrame(benchmark::State& state) {
  setenv(QuickTimeEngine::kSyntheticCameraVariable, kFormats[state.range(0)], 1);
  std::vector<QuickTimeEngine::VideoCaptureDeviceInfo> devices;
  QuickTimeEngine::AddSyntheticDevices(devices);
  unsetenv(QuickTimeEngine::kSyntheticCameraVariable);
  if (devices.empty()) {
    state.SkipWithError("no synthetic camera");
    return;
  }
  std::unique_ptr<QuickTimeEngine::VideoCaptureDevice> camera = devices[0].open();
  QuickTimeEngine::VideoFormat format;
  if (camera->Prepare(int(state.range(1)), kWidth, kHeight, format) != noErr || camera->Start() != noErr) {
    state.SkipWithError("the synthetic camera did not start");
    return;
  }
  for (auto _ : state) {
    QuickTimeEngine::VideoSample sample;
    if (camera->ReadSample(sample) != noErr) {
      state.SkipWithError("no frame");
      break;
    }
    benchmark::DoNotOptimize(sample.data);
    benchmark::ClobberMemory();
  }
}

void Memcpy_Frame(benchmark::State& state) {
  std::vector<UInt8> in(size_t(kWidth) * 2 * kHeight, 0x80), out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::ClobberMemory();
  }
}

constexpr int kRepetitions = 9;

void Repeated(benchmark::internal::Benchmark* b) {
  b->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(Ours_SyntheticFrame)->Apply(Repeated)->ArgNames({"format", "input"})->ArgsProduct({{0, 1, 2}, {0, 1}});
BENCHMARK(Memcpy_Frame)->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FastestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double copy = reporter.Microseconds("Memcpy_Frame");
  std::printf("\nOne 640 x 480 synthetic camera frame, fastest of %d runs\n", kRepetitions);
  std::printf("%-28s %12s %12s %8s\n", "frame", "ours (us)", "memcpy (us)", "ratio");
  for (int format = 0; format < 3; ++format)
    for (int input = 0; input < 2; ++input) {
      const std::string name =
          "Ours_SyntheticFrame/format:" + std::to_string(format) + "/input:" + std::to_string(input);
      const double ours = reporter.Microseconds(name);
      const std::string label = std::string(kFormats[format]) + (input ? ", stripes" : ", bars");
      if (ours > 0 && copy > 0) std::printf("%-28s %12.1f %12.1f %8.2f\n", label.c_str(), ours, copy, ours / copy);
    }
  benchmark::Shutdown();
  return 0;
}

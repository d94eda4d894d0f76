// The vImage operations on the device plug-in's frame road: a 640 x 480 surface to a 1024 x 768 frame. Each
// runs on the C rows (the scalar rows the operations had before the vector rows, the peer) and on the rows
// this processor gets; the scaling also on the float rows the fixed-point ones replaced. The ratios are
// printed at the end, and beside the scaling FFmpeg's libswscale scaling the same frame with the same
// filters (one thread).
#include <Accelerate/Accelerate.h>
#include <Accelerate/vImageRows.h>

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

struct Frame {
  Frame(vImagePixelCount width, vImagePixelCount height)
      : bytes(width * height * 4, 0x80), buffer{bytes.data(), height, width, width * 4} {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 13 + i / 4096);
  }
  std::vector<uint8_t> bytes;
  vImage_Buffer buffer;
};

// How a case runs: on the C rows (the peer), on the rows of this processor, or (scaling only) on the float
// rows that the fixed-point ones replaced, those of this processor or the C ones.
enum Mode { kCRows, kVectorRows, kFloatRows, kFloatCRows };
const char* const kModeNames[] = {"C rows (peer)", "rows of this processor", "float rows of this processor",
                                  "float C rows"};

// Mean CPU seconds per iteration of each case, by name and mode (the machine is shared).
std::map<std::string, std::map<int, double>> gSeconds;
// The same for libswscale's scaling.
std::map<std::string, double> gSwscaleSeconds;

// Runs `body` in the mode of the first argument, and keeps the time per iteration.
template <typename Body>
void Run(benchmark::State& state, const std::string& name, Body body) {
  const Mode mode = Mode(state.range(0));
  if (mode == kCRows || mode == kFloatCRows)
    vImageRows::ForceRowSetForTesting(vImageRows::kRowSetC);
  else
    vImageRows::ResetRowSetForTesting();
  vImageRows::UseFloatScalingForTesting(mode == kFloatRows || mode == kFloatCRows);
  state.SetLabel(kModeNames[mode]);
  timespec begin{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &begin);
  for (auto _ : state) body();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  vImageRows::ResetRowSetForTesting();
  vImageRows::UseFloatScalingForTesting(false);
  const double seconds = double(end.tv_sec - begin.tv_sec) + double(end.tv_nsec - begin.tv_nsec) / 1e9;
  gSeconds[name][mode] = seconds / double(state.iterations());
}

void BM_PermuteReverse640x480(benchmark::State& state) {
  Frame source(640, 480), destination(640, 480);
  const uint8_t reverse[4] = {3, 2, 1, 0};
  Run(state, "permute reverse", [&] {
    benchmark::DoNotOptimize(vImagePermuteChannels_ARGB8888(&source.buffer, &destination.buffer, reverse, 0));
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.bytes.size()));
}
BENCHMARK(BM_PermuteReverse640x480)->Arg(kCRows)->Arg(kVectorRows);

// The map the publisher uses for an RGBx consumer.
void BM_PermuteRotate1024x768(benchmark::State& state) {
  Frame source(1024, 768), destination(1024, 768);
  const uint8_t rotate[4] = {1, 2, 3, 0};
  Run(state, "permute rotate", [&] {
    benchmark::DoNotOptimize(vImagePermuteChannels_ARGB8888(&source.buffer, &destination.buffer, rotate, 0));
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.bytes.size()));
}
BENCHMARK(BM_PermuteRotate1024x768)->Arg(kCRows)->Arg(kVectorRows);

void BM_Scale640x480To1024x768(benchmark::State& state) {
  const vImage_Flags flags = vImage_Flags(state.range(1));
  Frame source(640, 480), destination(1024, 768);
  // Large enough for either kind of rows.
  size_t tempSize = 0;
  for (bool floatRows : {true, false}) {
    vImageRows::UseFloatScalingForTesting(floatRows);
    tempSize = std::max(tempSize, size_t(vImageScale_ARGB8888(&source.buffer, &destination.buffer, nullptr,
                                                              flags | kvImageGetTempBufferSize)));
  }
  std::vector<uint8_t> temp(tempSize);
  Run(state, flags ? "scale Lanczos" : "scale tent", [&] {
    benchmark::DoNotOptimize(vImageScale_ARGB8888(&source.buffer, &destination.buffer, temp.data(), flags));
  });
}
BENCHMARK(BM_Scale640x480To1024x768)
    ->Args({kCRows, kvImageNoFlags})
    ->Args({kVectorRows, kvImageNoFlags})
    ->Args({kFloatRows, kvImageNoFlags})
    ->Args({kFloatCRows, kvImageNoFlags})
    ->Args({kCRows, kvImageHighQualityResampling})
    ->Args({kVectorRows, kvImageHighQualityResampling})
    ->Args({kFloatRows, kvImageHighQualityResampling})
    ->Args({kFloatCRows, kvImageHighQualityResampling})
    ->Unit(benchmark::kMillisecond);

// libswscale on the same frame: BGRA to BGRA (no conversion), bilinear or Lanczos, its default (vector) paths.
void BM_SwscaleScale640x480To1024x768(benchmark::State& state) {
  const bool lanczos = state.range(0);
  Frame source(640, 480), destination(1024, 768);
  SwsContext* context = sws_getContext(640, 480, AV_PIX_FMT_BGRA, 1024, 768, AV_PIX_FMT_BGRA,
                                       lanczos ? SWS_LANCZOS : SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!context) return state.SkipWithError("libswscale has no context for the sizes");
  const uint8_t* in[1] = {source.bytes.data()};
  uint8_t* out[1] = {destination.bytes.data()};
  const int inStride[1] = {640 * 4}, outStride[1] = {1024 * 4};
  timespec begin{}, end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &begin);
  for (auto _ : state) benchmark::DoNotOptimize(sws_scale(context, in, inStride, 0, 480, out, outStride));
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  sws_freeContext(context);
  const double seconds = double(end.tv_sec - begin.tv_sec) + double(end.tv_nsec - begin.tv_nsec) / 1e9;
  gSwscaleSeconds[lanczos ? "scale Lanczos" : "scale tent"] = seconds / double(state.iterations());
}
BENCHMARK(BM_SwscaleScale640x480To1024x768)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const char* names[] = {"C", "SSE2", "AVX2"};
  std::printf("rows of this processor: %s\n", names[vImageRows::ChosenRowSet()]);
  for (const auto& [name, times] : gSeconds)
    if (times.count(kCRows) && times.count(kVectorRows))
      std::printf("%-16s C rows %8.3f ms, vector rows %8.3f ms, C / vector %.2f\n", name.c_str(),
                  times.at(kCRows) * 1e3, times.at(kVectorRows) * 1e3, times.at(kCRows) / times.at(kVectorRows));
  for (const auto& [name, times] : gSeconds)
    if (times.count(kFloatRows) && times.count(kVectorRows))
      std::printf("%-16s float rows %8.3f ms, fixed-point rows %8.3f ms, float / fixed-point %.2f\n", name.c_str(),
                  times.at(kFloatRows) * 1e3, times.at(kVectorRows) * 1e3,
                  times.at(kFloatRows) / times.at(kVectorRows));
  for (const auto& [name, times] : gSeconds)
    if (times.count(kFloatCRows) && times.count(kCRows))
      std::printf("%-16s float C rows %8.3f ms, fixed-point C rows %8.3f ms, float / fixed-point %.2f\n",
                  name.c_str(), times.at(kFloatCRows) * 1e3, times.at(kCRows) * 1e3,
                  times.at(kFloatCRows) / times.at(kCRows));
  for (const auto& [name, seconds] : gSwscaleSeconds) {
    const auto& times = gSeconds[name];
    if (times.count(kVectorRows))
      std::printf("%-16s libswscale %8.3f ms, fixed-point rows / libswscale %.2f", name.c_str(), seconds * 1e3,
                  times.at(kVectorRows) / seconds);
    if (times.count(kFloatRows)) std::printf(", float rows / libswscale %.2f", times.at(kFloatRows) / seconds);
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}

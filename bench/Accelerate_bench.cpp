// The vImage operations on the device plug-in's frame road: a 640 x 480 surface to a 1024 x 768 frame.
#include <Accelerate/Accelerate.h>

#include <benchmark/benchmark.h>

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

void BM_PermuteReverse640x480(benchmark::State& state) {
  Frame source(640, 480), destination(640, 480);
  const uint8_t reverse[4] = {3, 2, 1, 0};
  for (auto _ : state)
    benchmark::DoNotOptimize(vImagePermuteChannels_ARGB8888(&source.buffer, &destination.buffer, reverse, 0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.bytes.size()));
}
BENCHMARK(BM_PermuteReverse640x480);

void BM_Scale640x480To1024x768(benchmark::State& state) {
  const vImage_Flags flags = vImage_Flags(state.range(0));
  Frame source(640, 480), destination(1024, 768);
  std::vector<uint8_t> temp(
      size_t(vImageScale_ARGB8888(&source.buffer, &destination.buffer, nullptr, flags | kvImageGetTempBufferSize)));
  for (auto _ : state)
    benchmark::DoNotOptimize(vImageScale_ARGB8888(&source.buffer, &destination.buffer, temp.data(), flags));
}
BENCHMARK(BM_Scale640x480To1024x768)->Arg(kvImageNoFlags)->Arg(kvImageHighQualityResampling)->Unit(benchmark::kMillisecond);

}  // namespace

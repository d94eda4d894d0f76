// The frame cache's copy of one announced surface: a 640 x 480 'BGRA' frame flipped, reversed to
// ARGB and scaled to the 1024 x 768 stream frame, once per changed seed (30 a second).
#include <CoreMediaIOHardVirtual/UVideoFrameBuffer.h>

#include <benchmark/benchmark.h>

using namespace UVideoFrameBuffer;

namespace {

void BM_SurfaceToStreamFrame(benchmark::State& state) {
  Memory surface, frame, scratch, flipped;
  surface.Construct(Format(640, 480, kPixelFormat_BGRA, 0));
  frame.Construct(Format(1024, 768, kPixelFormat_raw, 0));
  flipped.Construct(surface);
  surface.ErasePixelDataWithValue(0x7F);
  for (auto _ : state) benchmark::DoNotOptimize(BGRA_CopyOrResizeFrameSurface(frame, scratch, surface, flipped));
}
BENCHMARK(BM_SurfaceToStreamFrame)->Unit(benchmark::kMillisecond);

void BM_SurfaceToStreamFrameSameSize(benchmark::State& state) {
  Memory surface, frame, scratch, flipped;
  surface.Construct(Format(1024, 768, kPixelFormat_BGRA, 0));
  frame.Construct(Format(1024, 768, kPixelFormat_BGRA, 0));
  flipped.Construct(surface);
  surface.ErasePixelDataWithValue(0x7F);
  for (auto _ : state) benchmark::DoNotOptimize(BGRA_CopyOrResizeFrameSurface(frame, scratch, surface, flipped));
}
BENCHMARK(BM_SurfaceToStreamFrameSameSize)->Unit(benchmark::kMillisecond);

}  // namespace

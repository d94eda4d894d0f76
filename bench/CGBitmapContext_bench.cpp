// What keeping the caller's pixel layout costs: the row conversions on their own, and a small fill
// (a title-sized rectangle) drawn into a 640 x 480 bitmap held by cairo directly or through the
// shadow surface.
#include <CoreGraphics/CGPixelRows.h>
#include <CoreGraphics/CoreGraphics.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr size_t kWidth = 640, kHeight = 480;

void BM_RowsToCairo(benchmark::State& state) {
  const auto layout = CG::PixelLayout(state.range(0));
  const size_t bytes = CG::BytesPerPixel(layout);
  std::vector<uint8_t> source(kWidth * kHeight * bytes, 0x5A), cairo(kWidth * kHeight * 4);
  for (auto _ : state) {
    CG::RowsToCairo(layout, source.data(), kWidth * bytes, cairo.data(), kWidth * 4, kWidth, kHeight);
    benchmark::DoNotOptimize(cairo.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kWidth * kHeight * 4));
}
BENCHMARK(BM_RowsToCairo)
    ->Arg(int(CG::PixelLayout::ARGB))
    ->Arg(int(CG::PixelLayout::RGBX))
    ->Arg(int(CG::PixelLayout::Grey8));

void BM_RowsFromCairo(benchmark::State& state) {
  const auto layout = CG::PixelLayout(state.range(0));
  const size_t bytes = CG::BytesPerPixel(layout);
  std::vector<uint8_t> cairo(kWidth * kHeight * 4, 0x5A), destination(kWidth * kHeight * bytes);
  for (auto _ : state) {
    CG::RowsFromCairo(layout, cairo.data(), kWidth * 4, destination.data(), kWidth * bytes, kWidth, kHeight);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kWidth * kHeight * 4));
}
BENCHMARK(BM_RowsFromCairo)
    ->Arg(int(CG::PixelLayout::ARGB))
    ->Arg(int(CG::PixelLayout::RGBX))
    ->Arg(int(CG::PixelLayout::Grey8));

// Arg 0: A,R,G,B (through the shadow); 1: B,G,R,A little-endian (cairo's own, drawn in place).
void BM_FillTitleBand(benchmark::State& state) {
  const uint32_t info = state.range(0) ? kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little
                                       : uint32_t(kCGImageAlphaPremultipliedFirst);
  std::vector<uint8_t> memory(kWidth * kHeight * 4);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef c = CGBitmapContextCreate(memory.data(), kWidth, kHeight, 8, kWidth * 4, space, info);
  CGColorSpaceRelease(space);
  CGContextSetRGBFillColor(c, 0, 0, 0.75, 0.33);
  for (auto _ : state) CGContextFillRect(c, CGRectMake(0, 20, kWidth, 60));
  CGContextRelease(c);
}
BENCHMARK(BM_FillTitleBand)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

// '2vuy' frame kernels against libyuv's nearest operations on 640 x 480 frames, in one process.
// Prints Google Benchmark's table, then each ratio ours / libyuv (and a frame memcpy as the floor).
#include "FastestTimeReporter.h"

#include <CoreG/Q_2vuy_data.h>
#include <CoreG/Q_2vuy_row.h>
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kRowBytes2vuy = 2 * kWidth, kRowBytesARGB = 4 * kWidth;
constexpr float kFade = 0.3f;  // a cross-fade weight away from libyuv's special cases (0, 0.5)

// The frames and bitmaps of one mix: camera A and B, the master frame, an ARGB bitmap in and out.
struct Frames {
  std::vector<uint8_t> yuvA, yuvB, yuvOut, argb, argbOut;
  Q_2vuy_data frameA, frameB, frameOut;
  CoreGraphics::BitmapContext bitmap, bitmapOut;
  Frames()
      : yuvA(kRowBytes2vuy * kHeight), yuvB(yuvA.size()), yuvOut(yuvA.size()), argb(kRowBytesARGB * kHeight),
        argbOut(argb.size()) {
    std::mt19937 random(1);
    for (auto* v : {&yuvA, &yuvB})
      for (auto& b : *v) b = uint8_t(random());
    Q_2vuy_format format;
    format._Width = kWidth;
    format._Height = kHeight;
    format._RowBytes = kRowBytes2vuy;
    const std::pair<Q_2vuy_data*, std::vector<uint8_t>*> frames[] = {
        {&frameA, &yuvA}, {&frameB, &yuvB}, {&frameOut, &yuvOut}};
    for (auto [frame, memory] : frames) {
      frame->SetFormat(format);
      frame->_PixelData = memory->data();
      frame->_PixelDataSize = memory->size();
    }
    bitmap.Construct(kWidth, kHeight, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr);
    bitmapOut.Construct(kWidth, kHeight, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr);
    for (size_t i = 0; i < bitmap.mImageDataSize; ++i) bitmap.mImageDataBytes[i] = uint8_t(random());
    std::memcpy(argb.data(), bitmap.mImageDataBytes, argb.size());
  }
};

Frames& TheFrames() {
  static Frames sFrames;
  return sFrames;
}

// rows:-1 runs the frame operation itself (rows chosen at run time); 0, 1, 2 run one row set over the
// same frame for comparison (C, SSE2, AVX2).
bool UseFrameOperation(const benchmark::State& state) { return state.range(0) < 0; }
const Q_2vuy_row::Rows& RowsFor(const benchmark::State& state) {
  return Q_2vuy_row::RowsOf(Q_2vuy_row::RowSet(state.range(0)));
}

void Memcpy_Frame(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    std::memcpy(f.yuvOut.data(), f.yuvA.data(), f.yuvA.size());
    benchmark::ClobberMemory();
  }
}

void Ours_2vuy_to_ARGB(benchmark::State& state) {
  Frames& f = TheFrames();
  if (UseFrameOperation(state)) {
    for (auto _ : state) {
      f.frameA.CopyPixelsTo(f.bitmapOut);
      benchmark::ClobberMemory();
    }
    return;
  }
  const auto& rows = RowsFor(state);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      rows.m2vuy_to_ARGB(&f.yuvA[size_t(y) * kRowBytes2vuy], &f.argbOut[size_t(y) * kRowBytesARGB], kWidth);
    benchmark::ClobberMemory();
  }
}

void Libyuv_UYVYToARGB(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    libyuv::UYVYToARGB(f.yuvA.data(), kRowBytes2vuy, f.argbOut.data(), kRowBytesARGB, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
}

void Ours_ARGB_to_2vuy(benchmark::State& state) {
  Frames& f = TheFrames();
  if (UseFrameOperation(state)) {
    for (auto _ : state) {
      f.frameOut.CopyPixelsFrom(f.bitmap, false);
      benchmark::ClobberMemory();
    }
    return;
  }
  const auto& rows = RowsFor(state);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      rows.mARGB_to_2vuy(&f.argb[size_t(y) * kRowBytesARGB], &f.yuvOut[size_t(y) * kRowBytes2vuy], kWidth);
    benchmark::ClobberMemory();
  }
}

void Libyuv_ARGBToUYVY(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    libyuv::ARGBToUYVY(f.argb.data(), kRowBytesARGB, f.yuvOut.data(), kRowBytes2vuy, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
}

void Ours_Blend(benchmark::State& state) {
  Frames& f = TheFrames();
  if (UseFrameOperation(state)) {
    for (auto _ : state) {
      f.frameOut.CopyPixelsFrom(f.frameA, f.frameB, kFade);
      benchmark::ClobberMemory();
    }
    return;
  }
  const auto& rows = RowsFor(state);
  for (auto _ : state) {
    rows.mBlend(f.yuvOut.data(), f.yuvA.data(), f.yuvB.data(), int(f.yuvA.size()), kFade);
    benchmark::ClobberMemory();
  }
}

void Libyuv_InterpolatePlane(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    libyuv::InterpolatePlane(f.yuvA.data(), kRowBytes2vuy, f.yuvB.data(), kRowBytes2vuy, f.yuvOut.data(),
                             kRowBytes2vuy, kRowBytes2vuy, kHeight, int(kFade * 256));
    benchmark::ClobberMemory();
  }
}

// Repeated runs. The ratios use each benchmark's fastest run: on a shared machine the slower runs measure
// the neighbours as much as the code.
constexpr int kRepetitions = 9;

void Repeated(benchmark::internal::Benchmark* b) {
  b->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// The frame operation itself (rows chosen at run time)...
void FrameOperation(benchmark::internal::Benchmark* b) {
  Repeated(b);
  b->ArgName("rows")->Arg(-1);
}

// ...and each row set over the same frame, for comparison.
void EachRowSet(benchmark::internal::Benchmark* b) {
  Repeated(b);
  b->ArgName("rows")->Arg(Q_2vuy_row::kRowSetC)->Arg(Q_2vuy_row::kRowSetSSE2);
  if (Q_2vuy_row::BestRowSet() == Q_2vuy_row::kRowSetAVX2) b->Arg(Q_2vuy_row::kRowSetAVX2);
}

// Each operation right beside its libyuv counterpart, so both meet the same machine.
BENCHMARK(Memcpy_Frame)->Apply(Repeated);
BENCHMARK(Ours_2vuy_to_ARGB)->Apply(FrameOperation);
BENCHMARK(Libyuv_UYVYToARGB)->Apply(Repeated);
BENCHMARK(Ours_ARGB_to_2vuy)->Apply(FrameOperation);
BENCHMARK(Libyuv_ARGBToUYVY)->Apply(Repeated);
BENCHMARK(Ours_Blend)->Apply(FrameOperation);
BENCHMARK(Libyuv_InterpolatePlane)->Apply(Repeated);
BENCHMARK(Ours_2vuy_to_ARGB)->Apply(EachRowSet);
BENCHMARK(Ours_ARGB_to_2vuy)->Apply(EachRowSet);
BENCHMARK(Ours_Blend)->Apply(EachRowSet);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FastestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto time = [&](const std::string& name) { return reporter.Microseconds(name); };
  // The frame operations' set: the CPU's best, unless LUMIVEX_DISABLE_AVX2 or LUMIVEX_DISABLE_SIMD lowers it.
  const Q_2vuy_row::RowSet chosen = Q_2vuy_row::ChosenRowSet();
  const char* setName = chosen == Q_2vuy_row::kRowSetAVX2 ? "AVX2" : chosen == Q_2vuy_row::kRowSetSSE2 ? "SSE2" : "C";
  std::printf("\n640 x 480 frames, fastest of %d runs; our rows chosen at run time: %s\n", kRepetitions, setName);
  std::printf("%-34s %12s %12s %8s\n", "operation", "ours (us)", "libyuv (us)", "ratio");
  const struct {
    const char* label;
    const char* ours;
    const char* theirs;
  } pairs[] = {{"'2vuy' -> ARGB vs UYVYToARGB", "Ours_2vuy_to_ARGB/rows:-1", "Libyuv_UYVYToARGB"},
               {"ARGB -> '2vuy' vs ARGBToUYVY", "Ours_ARGB_to_2vuy/rows:-1", "Libyuv_ARGBToUYVY"},
               {"blend vs InterpolatePlane", "Ours_Blend/rows:-1", "Libyuv_InterpolatePlane"}};
  for (const auto& p : pairs) {
    const double ours = time(p.ours), theirs = time(p.theirs);
    if (ours > 0 && theirs > 0)
      std::printf("%-34s %12.1f %12.1f %8.2f\n", p.label, ours, theirs, ours / theirs);
  }
  if (const double copy = time("Memcpy_Frame"); copy > 0)
    std::printf("%-34s %12.1f\n", "frame memcpy (614,400 bytes)", copy);
  benchmark::Shutdown();
  return 0;
}

// One camera-source frame, 640 x 480: the grabbed 'yuvs' frame wrapped, reordered into '2vuy' through the
// levels table (or the low-light equalisation) and committed into the source's output; beside it libyuv's
// reorder of the same bytes (ARGBShuffle over 4-byte pairs, Y0 Cb Y1 Cr to Cb Y0 Cr Y1), in the same process. And a whole grab tick on a synthetic camera
// (grab, convert, levels, commit), and the camera view's preview in one pass beside the two steps it replaced.
// Prints Google Benchmark's table, then the ratios ours / libyuv and one pass / two steps.
#include "FastestTimeReporter.h"

#include <CoreQ/QImageDescription.h>
#include <LumivexQCamOutput/QCamOutputBase.h>
#include <QCamReflecter/QCamReflecter.h>
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480, kRowBytes = 2 * kWidth;

std::vector<UInt8> CameraFrame() {
  std::vector<UInt8> frame(size_t(kRowBytes) * kHeight);
  std::mt19937 random(1);
  for (auto& b : frame) b = UInt8(random());
  return frame;
}

// A source taking 'yuvs' frames as its camera would hand them over, into a private output.
struct Source {
  QCamOutputBuffer output;
  QCamReflecter reflecter;
  std::vector<UInt8> frame = CameraFrame();

  Source(bool adjust, bool lowLight) {
    reflecter.SetCamOutput(&output);
    reflecter.SetCameraOutput(true);
    reflecter.OpenCameraOrShowImage(QRect(0, 0, kHeight, kWidth), k32ARGBPixelFormat, nullptr);
    reflecter.SetSource(kReflecterSourceCamera, true);
    reflecter.SetPlayState(1);
    QImageDescription description;
    Q_2vuy_format{kWidth, kHeight, kRowBytes, Q_2vuy_format::kPixelFormat_yuvs}.GetImageDescription(description);
    reflecter.mCameraImageDesc.Construct(description.GetHandle(), true);
    reflecter.SetAdjustmentEnabled(adjust);
    reflecter.SetBrightness(0.6f);
    reflecter.SetGamma(0.45f);
    reflecter.SetLowLight(lowLight);
  }
};

void SourceFrame(benchmark::State& state, bool adjust, bool lowLight) {
  // No hardware is used: frames are handed in.
  setenv("LUMIVEX_VIDEO_DEVICE_DIR", "/nonexistent", 1);
  Source source(adjust, lowLight);
  for (auto _ : state) {
    source.reflecter.CameraFrameArrived(reinterpret_cast<Ptr>(source.frame.data()), long(source.frame.size()));
    benchmark::ClobberMemory();
  }
}

void Ours_SourceFrame_Plain(benchmark::State& state) { SourceFrame(state, false, false); }
void Ours_SourceFrame_Levels(benchmark::State& state) { SourceFrame(state, true, false); }
void Ours_SourceFrame_LowLight(benchmark::State& state) { SourceFrame(state, true, true); }

// Each pixel pair is one 4-byte group to libyuv's shuffle.
void Libyuv_ReorderPairs(benchmark::State& state) {
  const std::vector<UInt8> in = CameraFrame();
  std::vector<UInt8> out(in.size());
  static const uint8_t kYUVSTo2vuy[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
  for (auto _ : state) {
    libyuv::ARGBShuffle(in.data(), kRowBytes, out.data(), kRowBytes, kYUVSTo2vuy, kWidth / 2, kHeight);
    benchmark::ClobberMemory();
  }
}

// A whole tick of the camera view's timer on a synthetic camera: the camera draws its pattern, the grabber
// hands the frame over, the source adjusts and commits it.
void Ours_GrabTick_SyntheticCamera(benchmark::State& state) {
  setenv("LUMIVEX_VIDEO_DEVICE_DIR", "/nonexistent", 1);
  setenv("LUMIVEX_SYNTHETIC_CAMERA", state.range(0) ? "mjpeg" : "yuyv", 1);
  QCamOutputBuffer output;
  QCamReflecter reflecter;
  reflecter.SetCamOutput(&output);
  reflecter.SetCameraOutput(true);
  if (reflecter.OpenCameraOrShowImage(QRect(0, 0, kHeight, kWidth), k32ARGBPixelFormat, nullptr) != noErr ||
      reflecter.StartRecord() != noErr) {
    state.SkipWithError("no synthetic camera");
    return;
  }
  reflecter.SetPlayState(1);
  reflecter.SetAdjustmentEnabled(true);
  reflecter.SetBrightness(0.6f);
  for (auto _ : state) {
    reflecter.GrabTick();
    benchmark::ClobberMemory();
  }
  unsetenv("LUMIVEX_SYNTHETIC_CAMERA");
}

// The camera view's preview of a 640 x 480 frame shown at 320 x 240: converted and scaled to that size in one
// pass and drawn as it is, beside the two steps it replaced (converted at full size, then scaled by the drawing,
// nearest pixel).
void Preview(benchmark::State& state, bool onePass) {
  setenv("LUMIVEX_VIDEO_DEVICE_DIR", "/nonexistent", 1);
  setenv("LUMIVEX_SYNTHETIC_CAMERA", "yuyv", 1);
  QCamOutputBuffer output;
  QCamReflecter reflecter;
  reflecter.SetCamOutput(&output);
  reflecter.SetCameraOutput(true);
  if (reflecter.OpenCameraOrShowImage(QRect(0, 0, kHeight, kWidth), k32ARGBPixelFormat, nullptr) != noErr) {
    state.SkipWithError("no synthetic camera");
    return;
  }
  const std::vector<UInt8> frame = CameraFrame();
  std::copy(frame.begin(), frame.end(), reflecter.mStillBuffer._PixelData);
  reflecter.mPreviewSource = kPreviewSourceMovie;
  CoreGraphics::BitmapContext view;
  view.Construct(320, 240, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr);
  CGContextSetInterpolationQuality(view.mContext, kCGInterpolationLow);
  for (auto _ : state) {
    reflecter.mPreviewSourceDirty = true;
    if (onePass)
      reflecter.UpdatePreview(320, 240);
    else
      reflecter.UpdatePreview(kWidth, kHeight);
    CGImageRef image = reflecter.CopyPreviewImage();
    CGContextDrawImage(view.mContext, CGRectMake(0, 0, 320, 240), image);
    CGImageRelease(image);
    benchmark::ClobberMemory();
  }
  unsetenv("LUMIVEX_SYNTHETIC_CAMERA");
}

void Ours_Preview_OnePass(benchmark::State& state) { Preview(state, true); }
void Ours_Preview_FullSizeThenScaled(benchmark::State& state) { Preview(state, false); }

constexpr int kRepetitions = 9;

void Repeated(benchmark::internal::Benchmark* b) {
  b->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(Ours_SourceFrame_Plain)->Apply(Repeated);
BENCHMARK(Libyuv_ReorderPairs)->Apply(Repeated);
BENCHMARK(Ours_SourceFrame_Levels)->Apply(Repeated);
BENCHMARK(Ours_SourceFrame_LowLight)->Apply(Repeated);
BENCHMARK(Ours_GrabTick_SyntheticCamera)->Apply(Repeated)->ArgName("mjpeg")->Arg(0)->Arg(1);
BENCHMARK(Ours_Preview_OnePass)->Apply(Repeated);
BENCHMARK(Ours_Preview_FullSizeThenScaled)->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FastestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto time = [&](const std::string& name) { return reporter.Microseconds(name); };
  std::printf("\nOne 640 x 480 camera frame into the output, fastest of %d runs\n", kRepetitions);
  std::printf("%-40s %12s %12s %8s\n", "source frame (wrap, copy, commit)", "ours (us)", "libyuv (us)", "ratio");
  const double reorder = time("Libyuv_ReorderPairs");
  for (const auto& [label, name] : {std::pair{"plain vs pair reorder", "Ours_SourceFrame_Plain"},
                                    std::pair{"levels vs pair reorder", "Ours_SourceFrame_Levels"},
                                    std::pair{"low light vs pair reorder", "Ours_SourceFrame_LowLight"}}) {
    const double ours = time(name);
    if (ours > 0 && reorder > 0) std::printf("%-40s %12.1f %12.1f %8.2f\n", label, ours, reorder, ours / reorder);
  }
  for (const auto& [label, name] : {std::pair{"grab tick, synthetic 'yuvs' camera", "Ours_GrabTick_SyntheticCamera/mjpeg:0"},
                                    std::pair{"grab tick, synthetic Motion JPEG camera",
                                              "Ours_GrabTick_SyntheticCamera/mjpeg:1"}})
    if (const double ours = time(name); ours > 0) std::printf("%-40s %12.1f\n", label, ours);
  const double onePass = time("Ours_Preview_OnePass"), twoSteps = time("Ours_Preview_FullSizeThenScaled");
  std::printf("\n%-40s %12s %12s %8s\n", "preview at 320 x 240, converted and drawn", "one pass", "two steps", "ratio");
  if (onePass > 0 && twoSteps > 0)
    std::printf("%-40s %12.1f %12.1f %8.2f\n", "'2vuy' frame to the view's pixels", onePass, twoSteps, onePass / twoSteps);
  benchmark::Shutdown();
  return 0;
}

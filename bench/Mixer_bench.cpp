// One master frame through the mixer: two 640 x 480 '2vuy' camera buffers cross-faded into the
// master output's slot under its lock and committed into the shared camera. Beside it, the same
// cross-fade into private memory (our kernel alone) and libyuv's InterpolatePlane on the same bytes,
// so that the ratios show what the mixer's path costs over the blend and how the blend compares.
//
// The shared camera lives in a temporary folder (file, QuickTime folders and semaphore names are
// moved by the environment before anything loads); the component is found in PlugIns beside the
// program, as in the application bundle.
#include <LumivexMixer/MixController.h>
#include <LumivexQCamOutput/QCamOutputCam.h>

#include <CarbonCore/DriverServices.h>
#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>
#include <ZORadaruzid/T_shmem_cam_device/shared_gworld_memory.h>

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kFade = 0.3f;
constexpr int kRepetitions = 9;

std::filesystem::path sSandbox;
std::string sSemaphoreStem;

// The frames of the bare blends.
struct Frames {
  std::vector<uint8_t> a, b, out;
  Q_2vuy_data frameA, frameB, frameOut;
  Frames() : a(1280 * 480), b(a.size()), out(a.size()) {
    std::mt19937 random(1);
    for (auto* v : {&a, &b})
      for (auto& byte : *v) byte = uint8_t(random());
    Q_2vuy_format format;
    format._Width = 640;
    format._Height = 480;
    format._RowBytes = 1280;
    const std::pair<Q_2vuy_data*, std::vector<uint8_t>*> frames[] = {{&frameA, &a}, {&frameB, &b}, {&frameOut, &out}};
    for (auto [frame, memory] : frames) {
      frame->SetFormat(format);
      frame->_PixelData = memory->data();
      frame->_PixelDataSize = memory->size();
    }
  }
};

Frames& TheFrames() {
  static Frames sFrames;
  return sFrames;
}

// A mixer as the application wires it, minus the camera views: its camera buffers hold the same
// bytes as the bare blends' frames.
struct Mixer {
  NS::AutoreleasePool pool;
  QCamOutFinal master;
  MixController* mixer = nullptr;
  NSUICrossFaderSliderView* fader = nullptr;
  NSButton* ramp = nullptr;
  UInt64 now = 1000000000;

  Mixer() {
    SetMicrosecondsClock([this] { return now; });
    import_MixController();
    mixer = static_cast<MixController*>(MixController::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10)));
    fader = static_cast<NSUICrossFaderSliderView*>(NSUICrossFaderSliderView::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10)));
    fader->awakeFromNib();
    ramp = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10)));
    mixer->setCrossFadeSliderView(fader);
    mixer->setMixRamp(ramp);
    mixer->mixSetWipeMode_(ramp);
    Q_2vuy_format format;
    master.GetOutputFormat(format);
    mixer->setMasterOut(&master);
    Frames& f = TheFrames();
    for (auto [output, bytes] : {std::pair{&mixer->camOutputA(), &f.a}, std::pair{&mixer->camOutputB(), &f.b}}) {
      output->GetOutputFormat(format);
      Q_2vuy_buffer buffer;
      output->GetWriteBuffer(buffer);
      std::memcpy(buffer._PixelData, bytes->data(), bytes->size());
    }
    mixer->setMasterFade(kFade);
  }
  ~Mixer() {
    mixer->release();
    fader->release();
    ramp->release();
    SetMicrosecondsClock({});
  }
  // One frame: due by the mixer's clock, composed, locked, committed.
  void Frame() {
    now += 40000;
    mixer->mixVideoOut();
  }
};

void Mixer_MasterFrame(benchmark::State& state) {
  static Mixer* sMixer = new Mixer;  // once: the component and the shared file stay for the process
  Q_2vuy_buffer check;
  for (auto _ : state) {
    sMixer->Frame();
    benchmark::ClobberMemory();
  }
  if (!sMixer->master.GetReadBuffer(check)) state.SkipWithError("no shared camera");
}

void Ours_CrossFade(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    f.frameOut.CopyPixelsFrom(f.frameA, f.frameB, kFade);
    benchmark::ClobberMemory();
  }
}

void Libyuv_InterpolatePlane(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    libyuv::InterpolatePlane(f.a.data(), 1280, f.b.data(), 1280, f.out.data(), 1280, 1280, 480, int(kFade * 256));
    benchmark::ClobberMemory();
  }
}

void Repeated(benchmark::internal::Benchmark* b) {
  b->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(Mixer_MasterFrame)->Apply(Repeated);
BENCHMARK(Ours_CrossFade)->Apply(Repeated);
BENCHMARK(Libyuv_InterpolatePlane)->Apply(Repeated);

// Keeps each benchmark's fastest time per frame (in microseconds) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> mMicroseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        mMicroseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

// Every root the shared camera touches, in a fresh temporary folder.
void MoveTheSharedCamera() {
  char pattern[] = "/tmp/Mixer_bench.XXXXXX";
  if (!::mkdtemp(pattern)) std::exit(1);
  sSandbox = pattern;
  for (const char* root : {"User", "System", "Local"}) std::filesystem::create_directories(sSandbox / root / "QuickTime");
  ::setenv("LUMIVEX_USER_LIBRARY", (sSandbox / "User").c_str(), 1);
  ::setenv("LUMIVEX_SYSTEM_LIBRARY", (sSandbox / "System").c_str(), 1);
  ::setenv("LUMIVEX_LOCAL_LIBRARY", (sSandbox / "Local").c_str(), 1);
  ::setenv(SharedGWorldMemory::kFolderVariable, sSandbox.c_str(), 1);
  sSemaphoreStem = "Mixer_bench_" + std::to_string(::getpid());
  ::setenv(SharedGWorldMemory::kSemaphoreVariable, sSemaphoreStem.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  MoveTheSharedCamera();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& us = reporter.mMicroseconds;
  const auto time = [&](const char* name) {
    const auto found = us.find(name);
    return found == us.end() ? 0.0 : found->second;
  };
  const double mixer = time("Mixer_MasterFrame"), ours = time("Ours_CrossFade"), libyuv = time("Libyuv_InterpolatePlane");
  std::printf("\n640 x 480 '2vuy', cross-fade at %.1f, fastest of %d runs (microseconds a frame)\n", kFade, kRepetitions);
  std::printf("%-46s %10.1f\n", "mixer: compose, lock, commit into shared camera", mixer);
  std::printf("%-46s %10.1f\n", "our cross-fade alone", ours);
  std::printf("%-46s %10.1f\n", "libyuv InterpolatePlane", libyuv);
  if (mixer > 0 && ours > 0 && libyuv > 0) {
    std::printf("mixer / our cross-fade: %.2f\n", mixer / ours);
    std::printf("mixer / libyuv InterpolatePlane: %.2f\n", mixer / libyuv);
    std::printf("our cross-fade / libyuv InterpolatePlane: %.2f\n", ours / libyuv);
  }
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(sSandbox, ignored);
  for (const char* slot : {"_0", "_1"}) ::sem_unlink((sSemaphoreStem + slot).c_str());
  return 0;
}

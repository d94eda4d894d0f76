// One master frame through the mixer: two 640 x 480 '2vuy' camera buffers cross-faded into the
// master output's slot under its lock and committed into the shared camera. Beside it, the same
// cross-fade into private memory (our kernel alone) and libyuv's InterpolatePlane on the same bytes,
// so that the ratios show what the mixer's path costs over the blend and how the blend compares.
//
// And the whole path of one master frame, side by side with FFmpeg's libavfilter (in this process, one
// thread) doing the same work on the same frames: two 640 x 480 camera frames ('yuvs', YUYV) converted to
// '2vuy' and adjusted (eq), each with a translucent title band carrying a line of text, cross-faded at 0.3
// (blend) into a '2vuy' (uyvy422) master frame. Ours ends committed into the shared camera.
//
// The shared camera lives in a temporary folder (file, QuickTime folders and semaphore names are
// moved by the environment before anything loads); the component is found in PlugIns beside the
// program, as in the application bundle.
#include <CoreQ/QImageDescription.h>
#include <LumivexCocoaUI/LumiReflecter.h>
#include <LumivexCocoaUI/LumiTitleDesign.h>
#include <LumivexMixer/MixController.h>
#include <LumivexQCamOutput/QCamOutputCam.h>

#include <CarbonCore/DriverServices.h>
#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>
#include <ZORadaruzid/T_shmem_cam_device/shared_gworld_memory.h>

#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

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

// ---- The whole path

// Camera frames as the camera hands them over: 'yuvs' (Y0 Cb Y1 Cr), a picture with some texture.
std::vector<UInt8> CameraFrame(unsigned seed) {
  std::vector<UInt8> frame(1280 * 480);
  std::mt19937 random(seed);
  for (auto& byte : frame) byte = UInt8(16 + random() % 220);
  return frame;
}

const char* const kTitles[2] = {"Host", "Guest"};

// The mixer with two title-carrying camera sources writing into its camera outputs, as the application
// wires them; frames are handed to the sources as their cameras would.
struct WholePath {
  Mixer mix;
  LumiReflecter sources[2];
  std::vector<UInt8> frames[2] = {CameraFrame(2), CameraFrame(3)};

  WholePath() {
    ::setenv("LUMIVEX_VIDEO_DEVICE_DIR", "/nonexistent", 1);  // no hardware: frames are handed in
    ::unsetenv("LUMIVEX_SYNTHETIC_CAMERA");
    QCamOutController* outputs[2] = {&mix.mixer->camOutputA(), &mix.mixer->camOutputB()};
    for (int i = 0; i < 2; ++i) {
      LumiReflecter& source = sources[i];
      source.SetCamOutput(outputs[i]);
      source.SetCameraOutput(true);
      source.OpenCameraOrShowImage(QRect(0, 0, 480, 640), k32ARGBPixelFormat, nullptr);
      if (!source.HasTitleImage()) source.ConstructSourceOverImage(640, 480);
      source.SetSource(kReflecterSourceCamera, true);
      source.SetPlayState(1);
      QImageDescription description;
      Q_2vuy_format{640, 480, 1280, Q_2vuy_format::kPixelFormat_yuvs}.GetImageDescription(description);
      source.mCameraImageDesc.Construct(description.GetHandle(), true);
      source.SetAdjustmentEnabled(true);
      source.SetBrightness(0.6f);
      source.SetGamma(0.45f);
      // The title is drawn once, as the camera view does when it changes; frames only blend it.
      source.SetTitleEnabled(true);
      source.ClearTitleImage();
      CoreGraphics::BitmapContext& title = source.TitleImage();
      LumiTitleDesign::drawTextInContext_pageRect_text_textSize(
          title.mContext, CGRectMake(8, 0, CGFloat(title.mImageWidth) - 16, CGFloat(title.mImageHeight)),
          NSString::stringWithUTF8String(kTitles[i]), 48);
      source.TitleImageChanged();
    }
  }
  bool Ready() { return sources[0].HasTitleImage() && sources[1].HasTitleImage(); }
  void Frame() {
    for (int i = 0; i < 2; ++i)
      sources[i].CameraFrameArrived(reinterpret_cast<Ptr>(frames[i].data()), long(frames[i].size()));
    mix.Frame();
  }
};

// The same work as one libavfilter graph on one thread: each input converted to planar 4:2:2 for eq,
// adjusted, given a translucent band and a line of text; blended at 0.3; converted to uyvy422.
class FilterGraph {
public:
  explicit FilterGraph(const std::vector<UInt8>* frames) {
    av_log_set_level(AV_LOG_ERROR);
    mGraph = avfilter_graph_alloc();
    mGraph->nb_threads = 1;
    const char* const kSourceArgs = "video_size=640x480:pix_fmt=yuyv422:time_base=1/30:pixel_aspect=1/1";
    for (int i = 0; i < 2; ++i)
      if (avfilter_graph_create_filter(&mSources[i], avfilter_get_by_name("buffer"), i ? "inB" : "inA", kSourceArgs,
                                       nullptr, mGraph) < 0)
        return;
    if (avfilter_graph_create_filter(&mSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, mGraph) < 0)
      return;
    std::string description;
    for (int i = 0; i < 2; ++i)
      description += std::string("[") + "ab"[i] +
                     "]format=yuv422p,eq=brightness=0.1:gamma=1.1,"
                     "drawbox=x=0:y=320:w=640:h=160:color=0x0000BF@0.33:t=fill,"
                     "drawtext=font=Sans:fontsize=48:fontcolor=white@0.8:x=(w-text_w)/2:y=380:text=" +
                     kTitles[i] + "[" + "ab"[i] + "t];";
    description += "[at][bt]blend=all_mode=normal:all_opacity=0.3,format=uyvy422[out]";
    AVFilterInOut* outputs = nullptr;
    for (int i = 1; i >= 0; --i) {
      AVFilterInOut* link = avfilter_inout_alloc();
      link->name = av_strdup(i ? "b" : "a");
      link->filter_ctx = mSources[i];
      link->next = outputs;
      outputs = link;
    }
    AVFilterInOut* inputs = avfilter_inout_alloc();
    inputs->name = av_strdup("out");
    inputs->filter_ctx = mSink;
    const bool parsed = avfilter_graph_parse_ptr(mGraph, description.c_str(), &inputs, &outputs, nullptr) >= 0;
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!parsed || avfilter_graph_config(mGraph, nullptr) < 0) return;
    for (int i = 0; i < 2; ++i) {
      mFrames[i] = av_frame_alloc();
      mFrames[i]->format = AV_PIX_FMT_YUYV422;
      mFrames[i]->width = 640;
      mFrames[i]->height = 480;
      if (av_frame_get_buffer(mFrames[i], 0) < 0) return;
      for (int y = 0; y < 480; ++y)
        std::memcpy(mFrames[i]->data[0] + y * mFrames[i]->linesize[0], frames[i].data() + y * 1280, 1280);
    }
    mOut = av_frame_alloc();
    mReady = true;
  }
  ~FilterGraph() {
    for (AVFrame*& frame : mFrames) av_frame_free(&frame);
    av_frame_free(&mOut);
    avfilter_graph_free(&mGraph);
  }
  bool Ready() const { return mReady; }
  // One master frame out; false when the graph gave none.
  bool Frame() {
    for (int i = 0; i < 2; ++i) {
      mFrames[i]->pts = mPts;
      if (av_buffersrc_add_frame_flags(mSources[i], mFrames[i], AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
    }
    ++mPts;
    if (av_buffersink_get_frame(mSink, mOut) < 0) return false;
    av_frame_unref(mOut);
    return true;
  }

private:
  AVFilterGraph* mGraph = nullptr;
  AVFilterContext* mSources[2] = {};
  AVFilterContext* mSink = nullptr;
  AVFrame* mFrames[2] = {};
  AVFrame* mOut = nullptr;
  int64_t mPts = 0;
  bool mReady = false;
};

void Ours_WholePath(benchmark::State& state) {
  static WholePath* sPath = new WholePath;  // once: the component and the shared file stay for the process
  if (!sPath->Ready()) {
    state.SkipWithError("no title image");
    return;
  }
  for (auto _ : state) {
    sPath->Frame();
    benchmark::ClobberMemory();
  }
}

void FFmpeg_WholePath(benchmark::State& state) {
  const std::vector<UInt8> frames[2] = {CameraFrame(2), CameraFrame(3)};
  FilterGraph graph(frames);
  if (!graph.Ready()) {
    state.SkipWithError("the filter graph could not be made");
    return;
  }
  for (auto _ : state)
    if (!graph.Frame()) {
      state.SkipWithError("the filter graph gave no frame");
      return;
    }
}

void Repeated(benchmark::internal::Benchmark* b) {
  b->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(Mixer_MasterFrame)->Apply(Repeated);
BENCHMARK(Ours_CrossFade)->Apply(Repeated);
BENCHMARK(Libyuv_InterpolatePlane)->Apply(Repeated);
BENCHMARK(Ours_WholePath)->Apply(Repeated);
BENCHMARK(FFmpeg_WholePath)->Apply(Repeated);

// Keeps each benchmark's fastest time per frame (in microseconds) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> mMicroseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        mMicroseconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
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
  const double path = time("Ours_WholePath"), ffmpeg = time("FFmpeg_WholePath");
  std::printf("\nOne master frame, whole path: two 640 x 480 camera frames converted and adjusted, titled, cross-faded\n"
              "at %.1f (CPU microseconds a frame, fastest of %d runs; FFmpeg %s libavfilter in this process, one thread)\n",
              kFade, kRepetitions, av_version_info());
  std::printf("%-46s %10.1f\n", "ours, committed into the shared camera", path);
  std::printf("%-46s %10.1f\n", "libavfilter: eq, drawbox, drawtext, blend", ffmpeg);
  if (path > 0 && ffmpeg > 0) std::printf("ours / FFmpeg: %.3f\n", path / ffmpeg);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(sSandbox, ignored);
  for (const char* slot : {"_0", "_1"}) ::sem_unlink((sSemaphoreStem + slot).c_str());
  return 0;
}

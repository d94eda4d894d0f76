// A master frame from its commit (painted into an announced 640 x 480 'BGRA' surface and announced over UDP
// loopback, as the monitor panel does) to its arrival in a PipeWire consumer, through the camera publisher
// (`CMIOCaptureHost publish` over the device plug-in) and a private PipeWire daemon; beside it the same frame
// reaching a direct reader of the announced surfaces (the plug-in's own surface reader, polled every
// millisecond), the path every other reader of the mix takes. Each frame carries its number as its grey level.
// Frames are committed at the mixer's pace: a frame duration (1/30 s) after the last one, plus up to one tick
// of the 90 Hz master clock, so their phase against the device's own timer wanders.
// Reported: median and 99th percentile of both latencies, their ratio, and the CPU the publisher process and
// the direct reader's thread spend per frame and as a share of one core. Runs itself in a network namespace of
// its own (the announcement port is fixed).
#include <CoreMediaIOHardVirtual/IOSurfaceSharingUDPImage8888.h>
#include <IOSurface/IOSurface.h>
#include <IOSurfaceSharing/UDPLoopbackMessageServer.h>
#include <Mach/mach_time.h>

#include <benchmark/benchmark.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640, kHeight = 480;

// Arrivals of grey levels, seen by a reader thread and awaited by the benchmark.
class Arrivals {
public:
  void Saw(int level) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (level == mLast) return;
    mLast = level;
    mTime = Clock::now();
    mChanged.notify_all();
  }
  // The time the level arrived, or nothing after five seconds.
  bool WaitFor(int level, Clock::time_point& when) {
    std::unique_lock<std::mutex> lock(mMutex);
    const bool arrived = mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return std::abs(mLast - level) <= 2; });
    when = mTime;
    return arrived;
  }

private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  int mLast = -1;
  Clock::time_point mTime;
};

// The application's side: one global surface, announced on each commit as the application announces each master
// frame; clients' pings are answered every 5 ms.
class Announcer {
public:
  Announcer() {
    CFMutableDictionaryRef properties =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (const auto& [key, value] : {std::pair{kIOSurfaceWidth, long(kWidth)}, std::pair{kIOSurfaceHeight, long(kHeight)},
                                     std::pair{kIOSurfaceBytesPerElement, 4L}, std::pair{kIOSurfacePixelFormat, 0x42475241L}}) {
      CFNumberRef number = CFNumberCreate(nullptr, kCFNumberLongType, &value);
      CFDictionarySetValue(properties, key, number);
      CFRelease(number);
    }
    CFDictionarySetValue(properties, kIOSurfaceIsGlobal, kCFBooleanTrue);
    mSurface = IOSurfaceCreate(properties);
    CFRelease(properties);
    mServer.SetServerPortNumber(30200);
    mThread = std::thread([this] {
      while (!mQuit) {
        {
          std::lock_guard<std::mutex> lock(mMutex);
          mServer.OpenServerSocket();
          mServer.HandleClientMessage();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~Announcer() {
    mQuit = true;
    mThread.join();
    CFRelease(mSurface);
  }
  void Commit(int level) {
    std::lock_guard<std::mutex> lock(mMutex);
    IOSurfaceLock(mSurface, 0, nullptr);
    auto* base = static_cast<uint8_t*>(IOSurfaceGetBaseAddress(mSurface));
    for (size_t y = 0; y < kHeight; ++y) {
      uint8_t* row = base + y * IOSurfaceGetBytesPerRow(mSurface);
      for (size_t x = 0; x < kWidth; ++x) row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = uint8_t(level), row[x * 4 + 3] = 255;
    }
    IOSurfaceUnlock(mSurface, 0, nullptr);
    mFrameTime = mach_absolute_time();
    Announce();
  }

private:
  void Announce() {
    const UDPLoopBackMessageData cast(UDPLoopBackMessageData::MessageType_ServerDataCast, IOSurfaceGetID(mSurface),
                                      mFrameTime, "from server:MessageType_ServerDataCast.");
    mServer.BroadcastMessageToActiveClients(cast);
  }

  IOSurfaceRef mSurface = nullptr;
  UDPLoopbackMessageServer mServer{0};
  std::mutex mMutex;
  uint64_t mFrameTime = 1;
  std::atomic<bool> mQuit{false};
  std::thread mThread;
};

// A program in a process group of its own, with its output in a pipe.
struct Child {
  pid_t pid = -1;
  FILE* output = nullptr;
  Child(std::vector<std::string> arguments, const std::vector<std::string>& environment) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) variables.push_back(*e);
    variables.insert(variables.end(), environment.begin(), environment.end());
    for (auto& e : variables) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[1]);
    output = fdopen(fds[0], "r");
  }
  ~Child() {
    if (pid > 0) {
      kill(-pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      kill(-pid, SIGKILL);
    }
    if (output) fclose(output);
  }
  // The first line that holds `text`.
  std::string LineWith(const std::string& text) {
    char line[1024];
    while (output && std::fgets(line, sizeof line, output))
      if (std::strstr(line, text.c_str())) return line;
    return "";
  }
};

double ThreadCPUSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// User and system CPU seconds of a /proc stat file, and the name in it.
double StatCPUSeconds(const std::string& path, std::string* name = nullptr) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return 0;
  char text[1024] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[n] = 0;
  const char* open = std::strchr(text, '(');
  const char* close = std::strrchr(text, ')');
  unsigned long user = 0, system = 0;
  if (close) std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
  if (name && open && close > open) name->assign(open + 1, close);
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

double CPUSeconds(pid_t pid) { return StatCPUSeconds("/proc/" + std::to_string(pid) + "/stat"); }

// CPU seconds of each thread of a process by thread id, with the thread's name.
std::map<long, std::pair<std::string, double>> CPUSecondsByThread(pid_t pid) {
  std::map<long, std::pair<std::string, double>> threads;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::string name;
    const double seconds = StatCPUSeconds(task.path() / "stat", &name);
    threads[std::atol(task.path().filename().c_str())] = {name, seconds};
  }
  return threads;
}

// The CPU each named thread spent between two samples (threads begun in between from nothing, threads ended
// in between lost), summed by name.
std::map<std::string, double> CPUByThreadName(const std::map<long, std::pair<std::string, double>>& before,
                                              const std::map<long, std::pair<std::string, double>>& after) {
  std::map<std::string, double> byName;
  for (const auto& [tid, thread] : after) {
    const auto earlier = before.find(tid);
    byName[thread.first] += thread.second - (earlier != before.end() ? earlier->second.second : 0);
  }
  return byName;
}

// A PipeWire consumer of one node, in BGRx: the grey level of each buffer's centre.
class Consumer {
public:
  Consumer(uint32_t node, Arrivals& arrivals) : mArrivals(arrivals) {
    mLoop = pw_thread_loop_new("bench-consumer", nullptr);
    static const pw_stream_events kEvents = [] {
      pw_stream_events events{};
      events.version = PW_VERSION_STREAM_EVENTS;
      events.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format && param) spa_format_video_raw_parse(param, &static_cast<Consumer*>(data)->mFormat);
      };
      events.process = [](void* data) { static_cast<Consumer*>(data)->Process(); };
      return events;
    }();
    pw_thread_loop_lock(mLoop);
    pw_thread_loop_start(mLoop);
    mStream = pw_stream_new_simple(pw_thread_loop_get_loop(mLoop), "bench-consumer",
                                   pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                     PW_KEY_MEDIA_ROLE, "Camera", nullptr),
                                   &kEvents, this);
    uint8_t memory[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, sizeof memory);
    const spa_rectangle size{1024, 768};
    const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size)))};
    pw_stream_connect(mStream, PW_DIRECTION_INPUT, node,
                      pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(mLoop);
  }
  ~Consumer() {
    pw_thread_loop_lock(mLoop);
    pw_stream_destroy(mStream);
    pw_thread_loop_unlock(mLoop);
    pw_thread_loop_stop(mLoop);
    pw_thread_loop_destroy(mLoop);
  }
  long Frames() const { return mFrames; }

private:
  void Process() {
    pw_buffer* b = pw_stream_dequeue_buffer(mStream);
    if (!b) return;
    const spa_data& d = b->buffer->datas[0];
    if (d.data && d.chunk->size >= 1024 * 768 * 4) {
      const auto* pixels = static_cast<const uint8_t*>(d.data) + d.chunk->offset;
      mArrivals.Saw(pixels[(384 * 1024 + 512) * 4 + 1]);
      ++mFrames;
    }
    pw_stream_queue_buffer(mStream, b);
  }

  Arrivals& mArrivals;
  pw_thread_loop* mLoop = nullptr;
  pw_stream* mStream = nullptr;
  spa_video_info_raw mFormat{};
  std::atomic<long> mFrames{0};
};

// The direct reader: the plug-in's surface reader, polled every millisecond.
class DirectReader {
public:
  explicit DirectReader(Arrivals& arrivals) : mThread([this, &arrivals] {
    IOSurfaceSharingUDPImageARGB image(kWidth, kHeight);
    uint64_t last = 0;
    while (!mQuit) {
      image.GetFrameFromServerMessage();
      if (image.HasValidFrameSurface() && image.GetFrameTime() != last) {
        last = image.GetFrameTime();
        if (UVideoFrameBuffer::Memory* frame = image.GetFrameBuffer(); frame && !frame->IsEmpty()) {
          arrivals.Saw(static_cast<const uint8_t*>(frame->mFrameBufferData)[(240 * kWidth + 320) * 4 + 2]);
          ++mFrames;
        }
      }
      mCPUSeconds = ThreadCPUSeconds();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }) {}
  ~DirectReader() {
    mQuit = true;
    mThread.join();
  }
  double CPUSeconds() const { return mCPUSeconds; }
  long Frames() const { return mFrames; }

private:
  std::atomic<bool> mQuit{false};
  std::atomic<double> mCPUSeconds{0};
  std::atomic<long> mFrames{0};
  std::thread mThread;
};

struct Setup {
  fs::path root;
  std::unique_ptr<Child> daemon, publisher;
  uint32_t node = 0;
  std::string error;
};

Setup* gSetup = nullptr;
Announcer* gAnnouncer = nullptr;  // one for the run, as one application

std::vector<double> Percentiles(std::vector<double> values) {
  if (values.empty()) return {0, 0};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 99 / 100)]};
}

double gMedian[2] = {0, 0}, gP99[2] = {0, 0}, gCorePercent[2] = {0, 0}, gCPUPerFrame[2] = {0, 0};
// The publisher's CPU per delivered frame, in milliseconds, by thread name.
std::map<std::string, double> gPublisherThreads;

// Commits a frame, waits for it at the reader, and keeps the latency in milliseconds.
void Measure(benchmark::State& state, Announcer& announcer, Arrivals& arrivals, int path) {
  std::vector<double> latencies;
  int level = 40;
  auto due = Clock::now();
  for (auto _ : state) {
    level = level >= 220 ? 40 : level + 10;
    std::this_thread::sleep_until(due);
    const auto committed = Clock::now();
    due = committed + std::chrono::microseconds(33333 + rand() % 11111);
    announcer.Commit(level);
    Clock::time_point arrived;
    if (!arrivals.WaitFor(level, arrived)) {
      state.SkipWithError("a frame did not arrive within five seconds");
      return;
    }
    const double ms = std::chrono::duration<double, std::milli>(arrived - committed).count();
    state.SetIterationTime(ms / 1000);
    latencies.push_back(ms);
  }
  const auto p = Percentiles(latencies);
  state.counters["median_ms"] = p[0];
  state.counters["p99_ms"] = p[1];
  gMedian[path] = p[0];
  gP99[path] = p[1];
}

// CPU per delivered frame and share of one core, kept for the summary.
void ReportCPU(benchmark::State& state, int path, double cpu, double wall, long frames) {
  const double perFrame = frames ? cpu * 1000 / double(frames) : 0, core = wall > 0 ? cpu * 100 / wall : 0;
  state.counters["cpu_ms_per_frame"] = perFrame;
  state.counters["core_percent"] = core;
  state.counters["frames_delivered"] = double(frames);
  gCPUPerFrame[path] = perFrame;
  gCorePercent[path] = core;
}

void BM_CommitToPipeWireConsumer(benchmark::State& state) {
  if (!gSetup->error.empty()) return state.SkipWithError(gSetup->error.c_str());
  Announcer& announcer = *gAnnouncer;
  Arrivals arrivals;
  Consumer consumer(gSetup->node, arrivals);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const pid_t publisher = gSetup->publisher->pid;
  const double cpuBefore = CPUSeconds(publisher);
  const auto threadsBefore = CPUSecondsByThread(publisher);
  const long framesBefore = consumer.Frames();
  const auto start = Clock::now();
  Measure(state, announcer, arrivals, 0);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const long frames = consumer.Frames() - framesBefore;
  gPublisherThreads = CPUByThreadName(threadsBefore, CPUSecondsByThread(publisher));
  for (auto& [name, seconds] : gPublisherThreads) seconds = frames ? seconds * 1000 / double(frames) : 0;
  ReportCPU(state, 0, CPUSeconds(publisher) - cpuBefore, wall, frames);
}

void BM_CommitToDirectSurfaceReader(benchmark::State& state) {
  Announcer& announcer = *gAnnouncer;
  Arrivals arrivals;
  DirectReader reader(arrivals);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double cpuBefore = reader.CPUSeconds();
  const long framesBefore = reader.Frames();
  const auto start = Clock::now();
  Measure(state, announcer, arrivals, 1);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  ReportCPU(state, 1, reader.CPUSeconds() - cpuBefore, wall, reader.Frames() - framesBefore);
}

BENCHMARK(BM_CommitToPipeWireConsumer)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitToDirectSurfaceReader)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

bool Have(const char* tool) { return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("LUMIVEX_BENCH_PRIVATE_NETWORK")) {
    setenv("LUMIVEX_BENCH_PRIVATE_NETWORK", "1", 1);
    std::vector<char*> args{const_cast<char*>(PRIVATE_NETWORK_SCRIPT)};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(PRIVATE_NETWORK_SCRIPT, args.data());
  }
  Setup setup;
  gSetup = &setup;
  char folder[] = "/tmp/lumivex-pw-bench.XXXXXX";
  setup.root = mkdtemp(folder);
  const std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + setup.root.string(),
                                             "XDG_STATE_HOME=" + (setup.root / "state").string(),
                                             "XDG_CONFIG_HOME=" + (setup.root / "config").string()};
  setenv("XDG_RUNTIME_DIR", setup.root.c_str(), 1);
  if (!Have("pipewire") || !Have("wireplumber") || !Have("dbus-run-session")) {
    setup.error = "pipewire, wireplumber or dbus-run-session is missing (tools/install-deps installs them)";
  } else {
    setup.daemon = std::make_unique<Child>(
        // Ends within a second of this program, and the session then takes its bus down with it.
        std::vector<std::string>{"dbus-run-session", "--", "sh", "-c",
                                 // The session manager only once the daemon listens: before, it finds none and ends.
                                 "pipewire 2>/dev/null & n=0; while [ ! -S '" + (setup.root / "pipewire-0").string() +
                                     "' ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done; "
                                     "wireplumber 2>/dev/null & while kill -0 " +
                                     std::to_string(getpid()) + " 2>/dev/null; do sleep 1; done; kill $(jobs -p)"},
        environment);
    for (int i = 0; i < 1000 && !fs::exists(setup.root / "pipewire-0"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setup.publisher = std::make_unique<Child>(
        std::vector<std::string>{CMIO_CAPTURE_HOST, "publish", "--plugin", LUMIVEX_CMIO_BUNDLE}, environment);
    const std::string line = setup.publisher->LineWith("as PipeWire node ");
    setup.node = uint32_t(std::atol(line.c_str() + line.find("node ") + 5));
    if (!setup.node) setup.error = "the publisher published no node";
  }
  pw_init(nullptr, nullptr);
  Announcer announcer;
  gAnnouncer = &announcer;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (gMedian[0] > 0 && gMedian[1] > 0) {
    std::printf("latency, median / 99th percentile: PipeWire consumer %.2f / %.2f ms, direct surface reader "
                "%.2f / %.2f ms, median ratio %.2f (one master tick is 11.1 ms)\n",
                gMedian[0], gP99[0], gMedian[1], gP99[1], gMedian[0] / gMedian[1]);
    std::printf("CPU per frame: publisher process %.3f ms (%.2f %% of a core), direct reader thread %.3f ms "
                "(%.2f %% of a core), ratio %.2f\n",
                gCPUPerFrame[0], gCorePercent[0], gCPUPerFrame[1], gCorePercent[1],
                gCPUPerFrame[1] > 0 ? gCPUPerFrame[0] / gCPUPerFrame[1] : 0.0);
    // The plug-in reads, flips and scales the surface and copies the frame into its sample buffer on the run
    // loop's thread (the main one, named after the program); the publisher's PipeWire thread (cmio-pipewire)
    // swaps its channels into the consumer's buffer.
    std::printf("publisher process by thread, ms per frame:");
    for (const auto& [name, ms] : gPublisherThreads)
      if (ms >= 0.0005) std::printf(" %s %.3f;", name.c_str(), ms);
    std::printf(" beside the direct reader thread %.3f\n", gCPUPerFrame[1]);
  }
  benchmark::Shutdown();
  setup.publisher.reset();
  setup.daemon.release();  // its watchdog ends it once this program has gone
  fs::remove_all(setup.root);
  return 0;
}

// Decoding a 640 x 480 movie and drawing every frame into a '2vuy' GWorld through the Movie Toolbox,
// against the ffmpeg command decoding the same file to raw UYVY in the same run.
#include <QuickTime/QuickTime.h>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Times two ways of decoding the same ten-second movie, so that their frames per second can be
// compared. The movie is built when a benchmark first asks for it, through a function-local
// static, and both benchmarks give up with an error if that failed. One steps through the movie in
// this process, drawing into an offscreen world and counting the draws; the other starts a child
// process per pass and waits for it to end.
extern char** environ;

namespace {

constexpr int kWidth = 640, kHeight = 480, kRate = 30, kSeconds = 10, kFrames = kRate * kSeconds;

// The pointers in argv borrow the strings of arguments, which stay alive until the child has been
// waited for. The result is the child's exit status, or -1 when it could not be started or waited
// for or was ended by a signal, so only 0 means success.
int Run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The movie both sides decode: H.264 in a QuickTime file, made once per run by the ffmpeg command.
class BenchMovie {
 public:
  BenchMovie() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name only after success.
    // An empty mFolder then means there is nothing to make or remove.
    if (mkdtemp(pattern.data())) mFolder = pattern;
    mPath = mFolder + "/bench.mov";
    const std::string source = "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                               ":rate=" + std::to_string(kRate);
    mMade = !mFolder.empty() &&
            Run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-t", std::to_string(kSeconds),
                 "-c:v", "libx264", "-pix_fmt", "yuv420p", mPath}) == 0;
  }
  ~BenchMovie() {
    std::error_code ignored;
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
  }
  bool Made() const { return mMade; }
  const std::string& Path() const { return mPath; }

 private:
  std::string mFolder, mPath;
  bool mMade = false;
};

BenchMovie& Movie640() {
  static BenchMovie movie;
  return movie;
}

OSErr CountDrawing(Movie, long refCon) {
  ++*reinterpret_cast<long*>(refCon);
  return noErr;
}

void BM_MovieToolboxDecodeAndDrawInto2vuyGWorld(benchmark::State& state) {
  if (!Movie640().Made()) return state.SkipWithError("cannot make the movie with the ffmpeg command");
  Rect bounds{0, 0, kHeight, kWidth};
  GWorldPtr world = nullptr;
  if (QTNewGWorld(&world, k2vuyPixelFormat, &bounds, nullptr, nullptr, 0) != noErr)
    return state.SkipWithError("no GWorld");
  CFStringRef path = CFStringCreateWithCString(nullptr, Movie640().Path().c_str(), kCFStringEncodingUTF8);
  long drawn = 0;
  for (auto _ : state) {
    QTNewMoviePropertyElement location{kQTPropertyClass_DataLocation, kQTDataLocationPropertyID_CFStringPosixPath,
                                       sizeof(path), &path, 0};
    Movie movie = nullptr;
    if (NewMovieFromProperties(1, &location, 0, nullptr, &movie) != noErr) return state.SkipWithError("cannot open");
    SetMovieGWorld(movie, world, nullptr);
    SetMovieDrawingCompleteProc(movie, movieDrawingCallWhenChanged, CountDrawing, reinterpret_cast<long>(&drawn));
    const int64_t scale = GetMovieTimeScale(movie);
    for (int frame = 0; frame < kFrames; ++frame) {
      // Multiplying before dividing keeps the rounding below one time unit: at a scale of 1000,
      // frame 100 lands on 3333, where dividing first would give 3300.
      SetMovieTimeValue(movie, TimeValue(frame * scale / kRate));
      MoviesTask(movie, 0);
    }
    DisposeMovie(movie);
  }
  // Three passes must have counted 900 draws; otherwise the frames per second would count frames
  // that were never drawn.
  if (drawn != long(kFrames) * long(state.iterations())) state.SkipWithError("not every frame was drawn");
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  state.counters["frames"] = kFrames;
  CFRelease(path);
  DisposeGWorld(world);
}

void BM_FfmpegCommandDecodeToRawUYVY(benchmark::State& state) {
  if (!Movie640().Made()) return state.SkipWithError("cannot make the movie with the ffmpeg command");
  for (auto _ : state) {
    if (Run({"ffmpeg", "-v", "error", "-nostdin", "-i", Movie640().Path(), "-f", "rawvideo", "-pix_fmt", "uyvy422",
             "-y", "/dev/null"}) != 0)
      return state.SkipWithError("the ffmpeg command failed");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
  state.counters["frames"] = kFrames;
}

// Wall-clock time is used because the ffmpeg side works in a child process, whose CPU time this
// process's own clock would not show.
BENCHMARK(BM_MovieToolboxDecodeAndDrawInto2vuyGWorld)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FfmpegCommandDecodeToRawUYVY)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

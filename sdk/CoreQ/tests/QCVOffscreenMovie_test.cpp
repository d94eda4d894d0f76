/*
 * Checks an offscreen movie player, a frame-rate reader and a time scrubber against small movies
 * written to disk once for the suite. A frame of a test movie carries its index as a brightness,
 * so a collector derived from the player reads one pixel when a drawing completes and appends the
 * index to a list. The tests open a movie, play or seek it, turn the event loop so that the
 * player's timer can fire, and compare the list with the frames expected. Playback needs those
 * turns of the loop, while a seek draws its frame at once.
 */
#include <CoreQ/QCVOffscreenMovie.h>
#include <CoreQ/QMovieStaticFrameRate.h>
#include <CoreQ/QMovieTimeScrub.h>
#include <TestMovieWriter.h>
#include <Testing/EventLoopPump.h>
#include <Testing/FileURL.h>
#include <Testing/ReportCapture.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

using namespace QuickTimeTest;

// The timer and the drawing procedure hold the player's address; the scrubber borrows a movie.
static_assert(!std::is_copy_constructible_v<QCVOffscreenMovie> && !std::is_move_constructible_v<QCVOffscreenMovie>);
static_assert(!std::is_copy_assignable_v<QCVOffscreenMovie> && !std::is_move_assignable_v<QCVOffscreenMovie>);
static_assert(!std::is_copy_constructible_v<QMovieTimeScrub> && !std::is_move_constructible_v<QMovieTimeScrub>);
static_assert(!std::is_copy_constructible_v<CarbTimer> && !std::is_move_constructible_v<CarbTimer>);

namespace {

// Fills a world before anything is drawn, so that a byte still holding this value counts as not
// drawn on.
constexpr UInt8 kUntouched = 0x5A;

// A movie source as the application makes one: it reads the frame rate when the movie opens and
// takes every drawn frame from the GWorld.
class FrameCollector : public QCVOffscreenMovie {
 public:
  // Keeps a reference, not a copy: the world must outlive the collector, and it may still be empty
  // here as long as the open fills it before the first frame is drawn.
  explicit FrameCollector(const QGWorld& world) : mWorld(world) {}

  void OnMovieOpened() override {
    // Counts the calls, so a test can tell that the hook ran once for an open and not at all for a
    // failed one.
    ++mOpened;
    mRateKnown = MovieGetStaticFrameRate(mMovie, mFrameRate);
  }
  // Samples one spot, row 20 and byte 40 of that row, which is pixel 10 at 4 bytes a pixel and
  // pixel 20 at 2 bytes a pixel.
  OSErr OnDrawingComplete() override {
    PixMapHandle pixMap = mWorld.GetPixMap();
    const UInt8* pixel = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixMap)) + 20 * GetPixRowBytes(pixMap) + 40;
    // Byte 1 is already the luma in a 2vuy world. In an ARGB world it is red, which equals the
    // grey level, and is brought from 0..255 to the video range: 0 becomes 16 and 255 becomes 235.
    const int luma =
        mWorld.GetPixelFormat() == k2vuyPixelFormat ? pixel[1] : int(std::lround(pixel[1] * 219.0 / 255.0 + 16));
    // One entry for each completed drawing, so a frame drawn twice shows up as two equal
    // neighbours.
    mFrames.push_back(FrameIndexOfLuma(luma));
    return noErr;
  }
  MovieController Controller() const { return mMovieController; }

  const QGWorld& mWorld;
  int mOpened = 0;
  bool mRateKnown = false;
  Float64 mFrameRate = 0;
  std::vector<int> mFrames;
};

using URL = Testing::FileURL;

// The event loop in turns of 20 ms until `done` or the time is up; false when the time ran out.
bool RunUntil(const std::function<bool()>& done, double seconds = 10) { return Testing::RunUntil(done, seconds, 0.02); }

// The movies are written once and shared, so a test must not change the files. The world is new
// for each test and starts out filled with the untouched value.
class OffscreenMovieTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sFolder = new TemporaryFolder;
    TestMovie five;  // 64 x 48, 5 frames at 5 a second: a frame lasts 0.2 s
    five.rateNum = 5;
    ASSERT_TRUE(WriteTestMovie(sFolder->File("five.mov"), five));
    TestMovie wide = five;  // 128 x 48
    wide.width = 128;
    ASSERT_TRUE(WriteTestMovie(sFolder->File("wide.mov"), wide));
    // 12 frames at 30000/1001 a second, a rate that is not a whole number and shows up rounding in
    // the rate reader.
    TestMovie ntsc;
    ntsc.rateNum = 30000;
    ntsc.rateDen = 1001;
    ntsc.frames = 12;
    ASSERT_TRUE(WriteTestMovie(sFolder->File("ntsc.mov"), ntsc));
    TestMovie mpeg;
    mpeg.codec = "mpeg1video";
    mpeg.rateNum = 25;
    mpeg.frames = 10;
    ASSERT_TRUE(WriteTestMovie(sFolder->File("m.mpg"), mpeg));
    // A single frame with no duration, for the code that divides by a movie's length.
    TestMovie still;
    still.frames = 1;
    still.zeroDurations = true;
    ASSERT_TRUE(WriteTestMovie(sFolder->File("still.mov"), still));
    // 5000 bytes of the letter B: the file exists and can be read, but is no movie.
    std::ofstream(sFolder->File("broken.mov"), std::ios::binary) << std::string(5000, '\x42');
  }
  static void TearDownTestSuite() {
    delete sFolder;
    sFolder = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(mWorld.Construct(64, 48, k32ARGBPixelFormat));
    // Uses the row bytes rather than 64 * 4, because rows may be padded. The padding is filled
    // too, which the comparison of the whole world in the visual context test relies on.
    std::memset(GetPixBaseAddr(mWorld.GetPixMap()), kUntouched, size_t(GetPixRowBytes(mWorld.GetPixMap())) * 48);
  }

  static std::string File(const char* name) { return sFolder->File(name); }

  static TemporaryFolder* sFolder;
  QGWorld mWorld;
};

TemporaryFolder* OffscreenMovieTest::sFolder = nullptr;

TEST_F(OffscreenMovieTest, OpensForAGWorldDrawsTheFirstFrameOnceAndRestoresThePort) {
  QGWorld other(16, 16, k32ARGBPixelFormat);
  // Makes an unrelated port current, so that a port changed by the open and not put back is
  // noticed.
  SetGWorld(other.GetGWorldPtr(), nullptr);
  FrameCollector movie(mWorld);
  URL url(File("five.mov"));
  ASSERT_TRUE(movie.OpenURLForGWorld(url.ref, mWorld, nullptr));
  CGrafPtr port = nullptr;
  GetGWorld(&port, nullptr);
  EXPECT_EQ(port, other.GetGWorldPtr());
  // Lets go of the port before its world is destroyed at the end of the test.
  SetGWorld(nullptr, nullptr);

  EXPECT_TRUE(movie.IsOpen());
  EXPECT_EQ(movie.mOpened, 1);
  EXPECT_TRUE(movie.mRateKnown);
  EXPECT_DOUBLE_EQ(movie.mFrameRate, 5.0);
  CGrafPtr moviePort = nullptr;
  GetMovieGWorld(movie.GetMovie(), &moviePort, nullptr);
  EXPECT_EQ(moviePort, mWorld.GetGWorldPtr());

  // Stopped: the timer keeps tasking, but only the first frame is ever drawn.
  RunCurrentEventLoop(0.15);
  // Exactly one entry, of value 0: neither a second drawing of the first frame nor any later
  // frame.
  EXPECT_EQ(movie.mFrames, std::vector<int>{0});
  EXPECT_FALSE(movie.IsLooping());
}

TEST_F(OffscreenMovieTest, PlaysToTheEndDrawingEachNewFrameOnce) {
  FrameCollector movie(mWorld);
  URL url(File("five.mov"));
  ASSERT_TRUE(movie.OpenURLForGWorld(url.ref, mWorld, nullptr));
  ASSERT_TRUE(movie.Play(false));
  ASSERT_TRUE(RunUntil([&] { return IsMovieDone(movie.GetMovie()); }));
  // Some more turns after the end, so that a surplus drawing of the last frame would still be
  // collected.
  RunCurrentEventLoop(0.1);
  EXPECT_EQ(movie.mFrames, (std::vector<int>{0, 1, 2, 3, 4}));

  // Playing a movie that has ended starts it over.
  movie.mFrames.clear();
  ASSERT_TRUE(movie.Play(false));
  // Two frames are enough to tell a restart: a movie still standing at its end could not deliver 0
  // and then 1.
  ASSERT_TRUE(RunUntil([&] { return movie.mFrames.size() >= 2; }));
  EXPECT_EQ(movie.mFrames[0], 0);
  EXPECT_EQ(movie.mFrames[1], 1);

  movie.Stop();
  const size_t drawn = movie.mFrames.size();
  // Longer than the 0.2 s a frame lasts, so a movie that went on playing would have drawn at least
  // one more.
  RunCurrentEventLoop(0.3);
  EXPECT_EQ(movie.mFrames.size(), drawn);
}

TEST_F(OffscreenMovieTest, LoopsUntilLoopingIsTurnedOff) {
  FrameCollector movie(mWorld);
  URL url(File("five.mov"));
  ASSERT_TRUE(movie.OpenURLForGWorld(url.ref, mWorld, nullptr));
  ASSERT_TRUE(movie.Play(true));
  EXPECT_TRUE(movie.IsLooping());
  EXPECT_TRUE(movie.Play(false));  // leaves the looping as it was
  EXPECT_TRUE(movie.IsLooping());
  // Counts the places where the index falls, which happens when the movie starts over: 3, 4, 0, 1
  // holds one wrap.
  auto wraps = [&] {
    int count = 0;
    for (size_t i = 1; i < movie.mFrames.size(); ++i) count += movie.mFrames[i] < movie.mFrames[i - 1];
    return count;
  };
  // Two wraps show that looping goes on after the first restart. At 1 s a pass this fits well
  // within the 10 s limit.
  ASSERT_TRUE(RunUntil([&] { return wraps() >= 2; }));
  EXPECT_FALSE(IsMovieDone(movie.GetMovie()));
  for (size_t i = 1; i < movie.mFrames.size(); ++i)
    EXPECT_NE(movie.mFrames[i], movie.mFrames[i - 1]) << "frame drawn twice in a row at " << i;

  // Turned off while playing: the movie finishes the pass it is in and then stops, so the last
  // frame collected is 4.
  movie.SetLooping(false);
  EXPECT_FALSE(movie.IsLooping());
  ASSERT_TRUE(RunUntil([&] { return IsMovieDone(movie.GetMovie()); }));
  EXPECT_EQ(movie.mFrames.back(), 4);
}

TEST_F(OffscreenMovieTest, BetterWorldKeepsTheMovieRatioInsideTheGWorld) {
  struct Case {
    const char* file;
    OSType format;
    // In the order top, left, bottom, right. The wide movie is 128 x 48, so at the world's 64
    // pixels of width it is 64 * 48 / 128 = 24 rows high. The 24 rows left over are split into 12
    // above and 12 below, which gives rows 12 to 35.
    QRect alias;
  } cases[] = {
      {"five.mov", k32ARGBPixelFormat, {0, 0, 48, 64}},  // same ratio: the whole world
      {"five.mov", k2vuyPixelFormat, {0, 0, 48, 64}},
      {"wide.mov", k32ARGBPixelFormat, {12, 0, 36, 64}},  // 8:3 in 4:3: bars above and below
  };
  for (const Case& c : cases) {
    QGWorld world(64, 48, c.format);
    std::memset(GetPixBaseAddr(world.GetPixMap()), kUntouched, size_t(GetPixRowBytes(world.GetPixMap())) * 48);
    // Passed in empty and constructed by the open. It is declared before the collector, which
    // refers to it until its own end.
    QGWorld better;
    FrameCollector movie(better);
    URL url(File(c.file));
    ASSERT_TRUE(movie.OpenURLForGWorld(url.ref, world, &better)) << c.file;
    ASSERT_TRUE(better.IsConstructed());
    const QRect bounds = better.GetBounds();
    EXPECT_EQ(bounds.Width(), c.alias.Width()) << c.file;
    EXPECT_EQ(bounds.Height(), c.alias.Height()) << c.file;
    const int bytes = c.format == k2vuyPixelFormat ? 2 : 4;
    const UInt8* worldBase = reinterpret_cast<UInt8*>(GetPixBaseAddr(world.GetPixMap()));
    const long rowBytes = GetPixRowBytes(world.GetPixMap());
    // The better world has no pixels of its own: its base lies inside the outer world's, 12 rows
    // down for the wide movie and at the very start for the others.
    EXPECT_EQ(reinterpret_cast<UInt8*>(GetPixBaseAddr(better.GetPixMap())),
              worldBase + c.alias.top * rowBytes + c.alias.left * bytes);
    Rect box;
    GetMovieBox(movie.GetMovie(), &box);
    // The box starts at 0, 0 because it is measured in the better world, not in the world around
    // it.
    EXPECT_EQ(QRect(box), QRect(0, 0, c.alias.Height(), c.alias.Width()));

    ASSERT_TRUE(RunUntil([&] { return !movie.mFrames.empty(); }));
    for (int y = 0; y < 48; ++y) {
      const bool inside = y >= c.alias.top && y < c.alias.bottom;
      // Looks at two bytes at the left end of the row, red and blue in ARGB or two lumas in 2vuy.
      // One changed byte is enough, since a drawn value may happen to equal the untouched one.
      EXPECT_EQ(worldBase[y * rowBytes + 3] != kUntouched || worldBase[y * rowBytes + 1] != kUntouched, inside)
          << c.file << " row " << y;
    }
  }
}

TEST_F(OffscreenMovieTest, FailedOpensLeaveItClosedAndReport) {
  QGWorld unconstructed;
  URL good(File("five.mov")), broken(File("broken.mov"));
  CFStringRef webText = CFStringCreateWithCString(nullptr, "http://127.0.0.1:9/five.mov", kCFStringEncodingUTF8);
  CFURLRef web = CFURLCreateWithString(nullptr, webText, nullptr);
  // The address of some other object, to stand for a reference that is not a visual context.
  QTVisualContextRef context = reinterpret_cast<QTVisualContextRef>(&good);
  const struct {
    const char* label;
    std::function<bool(FrameCollector&)> open;
    // Part of the text of the check expected to fail, so a case passes only when the open fails
    // for the intended reason.
    const char* quoted;
  } cases[] = {
      {"broken file", [&](FrameCollector& m) { return m.OpenURLForGWorld(broken.ref, mWorld, nullptr); },
       "result=::NewMovieFromProperties(inPropertyList.GetPropertyCount(), inPropertyList.GetPropertyArray() , 0, "
       "NULL, &mMovie)"},
      {"network URL", [&](FrameCollector& m) { return m.OpenURLForGWorld(web, mWorld, nullptr); }, "fOk"},
      {"no URL", [&](FrameCollector& m) { return m.OpenURLForGWorld(nullptr, mWorld, nullptr); }, "inMovieURL"},
      {"no GWorld", [&](FrameCollector& m) { return m.OpenURLForGWorld(good.ref, unconstructed, nullptr); },
       "inGWorld.IsConstructed()"},
      {"not a visual context", [&](FrameCollector& m) { return m.OpenURLForVisualContext(good.ref, context); },
       "NewMovieFromProperties(properties)"},
      {"no visual context", [&](FrameCollector& m) { return m.OpenURLForVisualContext(good.ref, nullptr); },
       "inVisualContextRef"},
  };
  for (const auto& c : cases) {
    // A port of its own for each case, because a failed open has to put the current port back just
    // as a successful one does.
    QGWorld other(8, 8, k32ARGBPixelFormat);
    SetGWorld(other.GetGWorldPtr(), nullptr);
    // Must exist before the open, whose reports it collects.
    Testing::ReportCapture reports;
    FrameCollector movie(mWorld);
    EXPECT_FALSE(c.open(movie)) << c.label;
    EXPECT_TRUE(reports.Quoted(c.quoted)) << c.label;
    EXPECT_FALSE(movie.IsOpen()) << c.label;
    EXPECT_EQ(movie.GetMovie(), nullptr) << c.label;
    EXPECT_EQ(movie.mOpened, 0) << c.label;
    // A closed player refuses to play, even when asked to loop.
    EXPECT_FALSE(movie.Play(true)) << c.label;
    CGrafPtr port = nullptr;
    GetGWorld(&port, nullptr);
    EXPECT_EQ(port, other.GetGWorldPtr()) << c.label;
    SetGWorld(nullptr, nullptr);
  }
  CFRelease(web);
  CFRelease(webText);
}

// A movie source that takes each new frame from a pixel-buffer visual context.
class ContextCollector : public QCVOffscreenMovie {
 public:
  ContextCollector() { QTPixelBufferContextCreate(nullptr, nullptr, &mContext); }
  // Closes the movie while the context and the lists still exist. The base class is destroyed
  // after these members, too late for a movie that still draws into the context.
  ~ContextCollector() override {
    Close();
    QTVisualContextRelease(mContext);
  }
  void OnMovieOpened() override { ++mOpened; }
  OSErr OnDrawingComplete() override {
    QTPixelBufferRef frame = nullptr;
    // Having no image to hand out is not an error for the player: the call is passed over and
    // nothing is recorded.
    if (QTVisualContextCopyImageForTime(mContext, nullptr, nullptr, &frame) != noErr || !frame) return noErr;
    // The same spot and the same scaling as for an ARGB world, so both collectors yield the same
    // indices.
    const UInt8* pixel = static_cast<const UInt8*>(QTPixelBufferGetBaseAddress(frame)) +
                         20 * QTPixelBufferGetBytesPerRow(frame) + 40;
    mFrames.push_back(FrameIndexOfLuma(int(std::lround(pixel[1] * 219.0 / 255.0 + 16))));
    mSizes.push_back({QTPixelBufferGetWidth(frame), QTPixelBufferGetHeight(frame)});
    // The copied image belongs to the caller, so leaving this out would leak one buffer a frame.
    QTPixelBufferRelease(frame);
    return noErr;
  }

  QTVisualContextRef mContext = nullptr;
  int mOpened = 0;
  std::vector<int> mFrames;
  std::vector<std::pair<size_t, size_t>> mSizes;
};

TEST_F(OffscreenMovieTest, PlaysIntoAVisualContext) {
  ContextCollector movie;
  ASSERT_NE(movie.mContext, nullptr);
  URL url(File("five.mov"));
  ASSERT_TRUE(movie.OpenURLForVisualContext(url.ref, movie.mContext));
  EXPECT_TRUE(movie.IsOpen());
  EXPECT_EQ(movie.mOpened, 1);
  ASSERT_TRUE(movie.Play(false));
  ASSERT_TRUE(RunUntil([&] { return IsMovieDone(movie.GetMovie()); }));
  RunCurrentEventLoop(0.1);
  EXPECT_EQ(movie.mFrames, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(movie.mSizes.front(), (std::pair<size_t, size_t>{64, 48}));
  // As large as the test's world with its row padding, to compare it in one go.
  std::vector<UInt8> untouched(size_t(GetPixRowBytes(mWorld.GetPixMap())) * 48, kUntouched);
  EXPECT_EQ(std::memcmp(GetPixBaseAddr(mWorld.GetPixMap()), untouched.data(), untouched.size()), 0)
      << "nothing drawn into the current port";

  // From a prepared list: the same, without the opened hook; the context passes to the new movie.
  CFURLRef location = url.ref;
  MoviePropertyList properties;
  properties.AddDataLocation(location);
  properties.AddVisualContext(movie.mContext);
  // Drops the frames of the first movie, so that the first entry below must come from the new one.
  movie.mFrames.clear();
  ASSERT_TRUE(movie.OpenPropertiesForVisualContext(properties));
  // Still 1, from the URL opened above: this way of opening does not call the hook.
  EXPECT_EQ(movie.mOpened, 1);
  // The first frame arrives without a call of Play.
  ASSERT_TRUE(RunUntil([&] { return !movie.mFrames.empty(); }));
  EXPECT_EQ(movie.mFrames.front(), 0);

  MoviePropertyList noContext;
  noContext.AddDataLocation(location);
  Testing::ReportCapture reports;
  EXPECT_FALSE(movie.OpenPropertiesForVisualContext(noContext));
  EXPECT_TRUE(reports.Quoted("inPropertyList.HasVisualContext()"));
  // A refused list also closes the movie that was open before the call.
  EXPECT_FALSE(movie.IsOpen());
}

TEST_F(OffscreenMovieTest, CloseStopsTheTimerAndAnotherOpenClosesFirst) {
  FrameCollector movie(mWorld);
  URL five(File("five.mov")), wide(File("wide.mov"));
  ASSERT_TRUE(movie.OpenURLForGWorld(five.ref, mWorld, nullptr));
  Movie first = movie.GetMovie();
  ASSERT_TRUE(movie.OpenURLForGWorld(wide.ref, mWorld, nullptr));
  EXPECT_NE(movie.GetMovie(), nullptr);
  // Once for each open; the implied close in between does not count.
  EXPECT_EQ(movie.mOpened, 2);
  (void)first;
  ASSERT_TRUE(movie.Play(true));
  ASSERT_TRUE(RunUntil([&] { return movie.mFrames.size() >= 2; }));
  EXPECT_TRUE(movie.Close());
  EXPECT_FALSE(movie.IsOpen());
  const size_t drawn = movie.mFrames.size();
  // More than the 0.2 s of one frame, so a timer still tasking the looping movie would add to the
  // list.
  RunCurrentEventLoop(0.3);
  EXPECT_EQ(movie.mFrames.size(), drawn);
  // Closing a closed player succeeds as well, so callers need not ask first.
  EXPECT_TRUE(movie.Close());
  // Play(true) above had turned looping on; it does not survive the close.
  EXPECT_FALSE(movie.IsLooping());
}

TEST_F(OffscreenMovieTest, DestroyingAPlayingMovieRemovesItsTimer) {
  {
    FrameCollector movie(mWorld);
    URL url(File("five.mov"));
    ASSERT_TRUE(movie.OpenURLForGWorld(url.ref, mWorld, nullptr));
    ASSERT_TRUE(movie.Play(true));
    // Lets the timer fire a few turns, so that the movie is really playing when the block ends.
    RunCurrentEventLoop(0.05);
  }
  RunCurrentEventLoop(0.05);  // a timer left behind would fire into the destroyed object
}

TEST_F(OffscreenMovieTest, StaticFrameRate) {
  const struct {
    const char* file;
    bool known;
    Float64 rate;
    const char* quoted;
  } cases[] = {
      {"five.mov", true, 5.0, nullptr},
      {"ntsc.mov", true, 30000.0 / 1001.0, nullptr},
      {"m.mpg", true, 25.0, nullptr},                  // MPEG media tell their encoded rate
      {"still.mov", false, 0, "displayDuration > 0"},  // no length: the rate would be infinite
  };
  for (const auto& c : cases) {
    FrameCollector movie(mWorld);
    URL url(File(c.file));
    // Declared ahead of the open, because the collector reads the rate inside the opened hook and
    // a failure is reported there.
    Testing::ReportCapture reports;
    ASSERT_TRUE(movie.OpenURLForGWorld(url.ref, mWorld, nullptr)) << c.file;
    EXPECT_EQ(movie.mRateKnown, c.known) << c.file;
    EXPECT_NEAR(movie.mFrameRate, c.rate, 1e-9) << c.file;
    if (c.quoted) {
      EXPECT_TRUE(reports.Quoted(c.quoted)) << c.file;
    }
  }

  Testing::ReportCapture reports;
  // Not 0, so the check below proves that a failed call writes the result too. The same is done
  // before the disabled track.
  Float64 rate = -1;
  EXPECT_FALSE(MovieGetStaticFrameRate(nullptr, rate));
  EXPECT_EQ(rate, 0);
  EXPECT_TRUE(reports.Quoted("inMovie != NULL"));

  FrameCollector movie(mWorld);
  URL url(File("five.mov"));
  ASSERT_TRUE(movie.OpenURLForGWorld(url.ref, mWorld, nullptr));
  // Track indices start at 1. With its video track disabled the movie has no track to take a rate
  // from, although the media is still there.
  SetTrackEnabled(GetMovieIndTrack(movie.GetMovie(), 1), false);
  rate = -1;
  EXPECT_FALSE(MovieGetStaticFrameRate(movie.GetMovie(), rate));
  EXPECT_EQ(rate, 0);
  EXPECT_TRUE(reports.Quoted("videoTrack"));
}

TEST_F(OffscreenMovieTest, TimeScrubWithoutAMovie) {
  QMovieTimeScrub scrub;
  Testing::ReportCapture reports;
  EXPECT_FALSE(scrub.SetMovie(nullptr));
  EXPECT_TRUE(reports.Quoted("mMovie = theMovie"));
  // Without a movie the scrubber answers with a fixed scale of 3000 and with times of 0, so a
  // caller can divide by the scale; setting a time fails.
  EXPECT_EQ(scrub.GetTimeScale(), 3000);
  EXPECT_EQ(scrub.GetDuration(), 0);
  EXPECT_EQ(scrub.GetCurrentTime(), 0);
  EXPECT_EQ(scrub.GetNormalTime(), 0);
  EXPECT_FALSE(scrub.SetCurrentTime(1));
  EXPECT_FALSE(scrub.SetNormalTime(0.5));
}

TEST_F(OffscreenMovieTest, TimeScrubSeeksBySecondsAndNormalValue) {
  FrameCollector movie(mWorld);
  URL url(File("five.mov"));  // 1 s, frames at 0, 0.2, 0.4, 0.6, 0.8
  ASSERT_TRUE(movie.OpenURLForGWorld(url.ref, mWorld, nullptr));
  // Declared after the movie it borrows, so it is gone before the movie is.
  QMovieTimeScrub scrub;
  ASSERT_TRUE(scrub.SetMovie(movie.GetMovie()));
  EXPECT_EQ(scrub.GetTimeScale(), GetMovieTimeScale(movie.GetMovie()));
  EXPECT_DOUBLE_EQ(scrub.GetDuration(), 1.0);

  const struct {
    bool normal;
    Float64 value;
    Float64 seconds;  // where the movie is afterwards
    // Each step lands on another frame than the one before, starting from frame 0 after the open:
    // 2, 3, 0, 1, 4, 0, 4. Two neighbouring steps on the same frame could not show that a seek
    // draws. For example 0.45 s falls into the frame from 0.4 to 0.6 s, which is index 2.
    int frame;
  } steps[] = {
      {false, 0.45, 0.45, 2}, {true, 0.75, 0.75, 3}, {false, 0.0, 0.0, 0},  // 0 goes to the beginning
      {true, 0.2, 0.2, 1},    {false, 9.0, 1.0, 4},  {true, -1.0, 0.0, 0},  // clamped into the movie
      {false, 1e300, 1.0, 4},
  };
  for (const auto& step : steps) {
    movie.mFrames.clear();
    EXPECT_TRUE(step.normal ? scrub.SetNormalTime(step.value) : scrub.SetCurrentTime(step.value)) << step.value;
    EXPECT_NEAR(scrub.GetCurrentTime(), step.seconds, 1e-3) << step.value;
    // The movie lasts 1 s, so the normal value and the seconds are the same number here.
    EXPECT_NEAR(scrub.GetNormalTime(), step.seconds, 1e-3) << step.value;
    // The new frame is drawn at once, without waiting for the timer.
    ASSERT_EQ(movie.mFrames.size(), 1u) << step.value;
    EXPECT_EQ(movie.mFrames.back(), step.frame) << step.value;
  }
  scrub.ClearMovie();
  EXPECT_EQ(scrub.GetTimeScale(), 3000);

  FrameCollector still(mWorld);
  URL stillURL(File("still.mov"));
  ASSERT_TRUE(still.OpenURLForGWorld(stillURL.ref, mWorld, nullptr));
  ASSERT_TRUE(scrub.SetMovie(still.GetMovie()));
  // With a length of 0 there is nothing to divide by: the position reads as 0 and a seek by normal
  // value is refused.
  EXPECT_EQ(scrub.GetNormalTime(), 0);
  EXPECT_FALSE(scrub.SetNormalTime(0.5));
}

}  // namespace

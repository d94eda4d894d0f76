/*
 * Exercises the QuickTime C API from outside: opening movies by property list, drawing into
 * GWorlds and pixel buffer contexts, track and media queries, and the movie controller. Each test
 * writes small grey movies to a temporary folder, in which a frame's luma tells its number, so a
 * single pixel shows which frame was drawn. Most drawing tests follow one path: open the movie,
 * give it a target, set its time, call MoviesTask, then read the target back. Nothing plays in
 * real time there; frames are picked by setting the movie time. Small owning types and explicit
 * releases keep movies, worlds and Core Foundation objects from leaking between cases.
 */
#include <QuickTime/QuickTime.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TestMovieWriter.h"

using namespace QuickTimeTest;

namespace {

// 0x5A is 90, which is neither the alpha of 255 nor the neutral chroma of 128 that drawing a grey
// frame leaves in a pixel's first byte. A drawn pixel therefore can't pass for an untouched one,
// even where its luma is 90.
constexpr UInt8 kUntouched = 0x5A;

// An owned GWorld filled with kUntouched.
class World {
 public:
  World(OSType format, short width, short height) {
    // A Rect lists top, left, bottom, right, so height comes before width.
    Rect bounds{0, 0, height, width};
    EXPECT_EQ(QTNewGWorld(&mWorld, format, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pixMap = GetGWorldPixMap(mWorld);
    // Fills whole rows by their row bytes, which may be more than the pixels need.
    std::memset(GetPixBaseAddr(pixMap), kUntouched, size_t(GetPixRowBytes(pixMap)) * size_t(height));
  }
  ~World() { DisposeGWorld(mWorld); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  GWorldPtr Get() const { return mWorld; }
  // Address of a pixel's first byte: alpha in ARGB, a chroma byte in '2vuy' (Cb at even x, Cr at
  // odd x). The second byte is red or luma. The coordinates are not checked, so they must lie
  // inside the world.
  const UInt8* Pixel(int x, int y) const {
    PixMapHandle pixMap = GetGWorldPixMap(mWorld);
    const int bytes = (**pixMap).pixelFormat == k2vuyPixelFormat ? 2 : 4;
    return reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixMap)) + y * GetPixRowBytes(pixMap) + x * bytes;
  }
  // Luma of a pixel: the Y byte of '2vuy', or taken back from the red of ARGB (grey frames).
  int Luma(int x, int y) const {
    if ((**GetGWorldPixMap(mWorld)).pixelFormat == k2vuyPixelFormat) return Pixel(x, y)[1];
    // Undoes the stretch of video range luma 16 to 235 onto 0 to 255: red 0 gives 16, and red 255
    // gives 219 + 16 = 235.
    return int(std::lround(Pixel(x, y)[1] * 219.0 / 255.0 + 16));
  }
  bool Untouched(int x, int y) const {
    const UInt8* p = Pixel(x, y);
    // Two bytes are the whole pixel in '2vuy', and alpha and red in ARGB.
    return p[0] == kUntouched && p[1] == kUntouched;
  }

 private:
  GWorldPtr mWorld = nullptr;
};

// Keeps the current port as the test found it.
struct PortGuard {
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  PortGuard() { GetGWorld(&port, &device); }
  ~PortGuard() { SetGWorld(port, device); }
};

// The caller owns the result and must release it.
CFStringRef String(const std::string& text) {
  return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// Opens a movie by its POSIX path; the caller owns the movie, and gets null if opening failed. The
// result code goes to status when one is given.
Movie OpenPath(const std::string& path, OSStatus* status = nullptr) {
  CFStringRef text = String(path);
  // The property's value is the address of the CFStringRef, with the size of the reference, so
  // text has to stay alive until the call returns.
  QTNewMoviePropertyElement property{kQTPropertyClass_DataLocation, kQTDataLocationPropertyID_CFStringPosixPath,
                                     sizeof(text), &text, 0};
  Movie movie = nullptr;
  const OSStatus result = NewMovieFromProperties(1, &property, 0, nullptr, &movie);
  if (status) *status = result;
  CFRelease(text);
  return movie;
}

// Disposes of its movie at the end of the scope, also when an ASSERT leaves the test early. A null
// movie from a failed open is skipped.
struct MovieCloser {
  Movie movie;
  ~MovieCloser() {
    if (movie) DisposeMovie(movie);
  }
};

class MoviesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestMovie movie;  // 64 x 48, 5 frames at 10 a second
    ASSERT_TRUE(WriteTestMovie(mFolder.File("five.mov"), movie));
  }
  std::string Path() const { return mFolder.File("five.mov"); }
  TemporaryFolder mFolder;
};

TEST_F(MoviesTest, OpensLocalFilesOnlyAndChecksItsProperties) {
  { std::ofstream(mFolder.File("broken.mov"), std::ios::binary) << std::string(3000, '\x17'); }
  // Every Core Foundation object made through keep lands here and is released once, after the last
  // case.
  std::vector<CFTypeRef> made;
  auto keep = [&](auto object) {
    made.push_back(object);
    return object;
  };
  auto fileURL = [&](const std::string& path) {
    return keep(CFURLCreateWithFileSystemPath(nullptr, keep(String(path)), kCFURLPOSIXPathStyle, false));
  };
  auto url = [&](const std::string& text) { return keep(CFURLCreateWithString(nullptr, keep(String(text)), nullptr)); };
  CFStringRef goodPath = keep(String(Path()));
  CFURLRef goodURL = fileURL(Path());
  CFURLRef brokenURL = fileURL(mFolder.File("broken.mov"));
  CFURLRef missingURL = fileURL(mFolder.File("none.mov"));
  // This URL and the next carry the path of the good movie. Code that dropped the scheme or the
  // host and used only the path would open it, and the case would fail.
  CFURLRef webURL = url("http://127.0.0.1:9" + Path());
  CFURLRef hostURL = url("file://elsewhere" + Path());
  ASSERT_TRUE(goodURL && brokenURL && missingURL && webURL && hostURL);
  Boolean yes = true;
  // A pointer to something that is no visual context; the call has to recognise that and answer
  // paramErr.
  QTVisualContextRef context = reinterpret_cast<QTVisualContextRef>(&yes);
  // Takes the URL by reference because the element stores its address. With a parameter taken by
  // value, the cases would hold pointers to a dead local.
  auto location = [](CFURLRef& url) {
    return QTNewMoviePropertyElement{kQTPropertyClass_DataLocation, kQTDataLocationPropertyID_CFURL, sizeof(url), &url,
                                     0};
  };
  const QTNewMoviePropertyElement active{kQTPropertyClass_NewMovieProperty, kQTNewMoviePropertyID_Active, 1, &yes, 0};

  const struct {
    const char* label;
    std::vector<QTNewMoviePropertyElement> properties;
    OSStatus result;
  } cases[] = {
      {"file URL", {location(goodURL), active}, noErr},
      {"posix path",
       {{kQTPropertyClass_DataLocation, kQTDataLocationPropertyID_CFStringPosixPath, sizeof(goodPath), &goodPath, 0}},
       noErr},
      {"missing file", {location(missingURL)}, couldNotResolveDataRef},
      {"not a movie", {location(brokenURL)}, noMovieFound},
      {"network URL", {location(webURL)}, couldNotResolveDataRef},
      {"file on another host", {location(hostURL)}, couldNotResolveDataRef},
      {"no location", {active}, paramErr},
      {"two locations", {location(goodURL), location(goodURL)}, paramErr},
      {"not a visual context",
       {location(goodURL),
        {kQTPropertyClass_Context, kQTContextPropertyID_VisualContext, sizeof(context), &context, 0}},
       paramErr},
      {"visual context of the wrong size",
       {location(goodURL), {kQTPropertyClass_Context, kQTContextPropertyID_VisualContext, 1, &context, 0}},
       kQTPropertyBadValueSizeErr},
      {"unknown property", {location(goodURL), {'what', 'ever', 1, &yes, 0}}, kQTPropertyNotSupportedErr},
      {"active of the wrong size",
       {location(goodURL), {kQTPropertyClass_NewMovieProperty, kQTNewMoviePropertyID_Active, 4, &yes, 0}},
       kQTPropertyBadValueSizeErr},
  };
  for (const auto& c : cases) {
    // The call writes propStatus into the elements, so it gets a copy of the constant case.
    std::vector<QTNewMoviePropertyElement> properties = c.properties;
    // Starts as a non-null dummy, so the null check below proves that a failed call clears it.
    Movie movie = reinterpret_cast<Movie>(1);
    EXPECT_EQ(NewMovieFromProperties(properties.size(), properties.data(), 0, nullptr, &movie), c.result) << c.label;
    EXPECT_EQ(GetMoviesError(), c.result) << c.label;
    EXPECT_EQ(movie != nullptr, c.result == noErr) << c.label;
    // Errors that concern one property must also be marked on an element. For paramErr, which
    // covers a missing or doubled location, the element status is not checked.
    if (c.result != noErr && c.result != paramErr) {
      bool flagged = false;
      for (const auto& p : properties) flagged |= p.propStatus == c.result;
      EXPECT_TRUE(flagged) << c.label;
    }
    if (movie) DisposeMovie(movie);
  }
  for (CFTypeRef object : made) CFRelease(object);
}

TEST_F(MoviesTest, NewMovieTakesTheCurrentPortTheMovieSizeAndItsTimes) {
  // Must come before SetGWorld, since it records the port to put back.
  PortGuard guard;
  World world(k32ARGBPixelFormat, 64, 48);
  SetGWorld(world.Get(), nullptr);
  // Opened while the world is the current port, which is what the movie should pick up. Declared
  // after the world, it is disposed of first.
  MovieCloser closer{OpenPath(Path())};
  ASSERT_TRUE(closer.movie);
  CGrafPtr port = nullptr;
  GetMovieGWorld(closer.movie, &port, nullptr);
  EXPECT_EQ(port, world.Get());
  Rect box;
  GetMovieBox(closer.movie, &box);
  EXPECT_TRUE((box.top == 0 && box.left == 0 && box.bottom == 48 && box.right == 64));
  EXPECT_GT(GetMovieTimeScale(closer.movie), 0);
  // Five frames of 0.1 s make 0.5 s, whatever time scale the movie has.
  EXPECT_DOUBLE_EQ(double(GetMovieDuration(closer.movie)) / GetMovieTimeScale(closer.movie), 0.5);
  EXPECT_EQ(GetMovieTime(closer.movie, nullptr), 0);
  EXPECT_FALSE(IsMovieDone(closer.movie));
  GoToEndOfMovie(closer.movie);
  // Being done depends on the position alone: the movie has never played here.
  EXPECT_TRUE(IsMovieDone(closer.movie));
  EXPECT_EQ(GetMovieTime(closer.movie, nullptr), GetMovieDuration(closer.movie));
  // A time before the start is clamped to 0.
  SetMovieTimeValue(closer.movie, -7);
  EXPECT_EQ(GetMovieTime(closer.movie, nullptr), 0);
}

TEST_F(MoviesTest, DrawsScaledIntoTheMovieBoxAndClipsToTheWorld) {
  TestMovie narrow;  // rows that are no whole number of the scaler's blocks
  narrow.width = 40;
  ASSERT_TRUE(WriteTestMovie(mFolder.File("narrow.mov"), narrow));
  const struct {
    const char* label;
    OSType format;
    Rect box;
    const char* file = "five.mov";
  } cases[] = {
      {"ARGB same size", k32ARGBPixelFormat, {10, 20, 58, 84}},
      {"ARGB scaled", k32ARGBPixelFormat, {0, 0, 80, 100}},
      {"ARGB partly outside", k32ARGBPixelFormat, {-10, -7, 38, 57}},
      {"2vuy same size", k2vuyPixelFormat, {10, 20, 58, 84}},
      {"2vuy scaled, odd left", k2vuyPixelFormat, {5, 11, 75, 95}},
      {"2vuy partly outside", k2vuyPixelFormat, {40, 61, 100, 131}},
      {"ARGB same size, 40 wide", k32ARGBPixelFormat, {10, 20, 58, 60}, "narrow.mov"},
      {"2vuy same size, 40 wide", k2vuyPixelFormat, {10, 20, 58, 60}, "narrow.mov"},
  };
  for (const auto& c : cases) {
    // The world is 100 wide and 80 high. Boxes are top, left, bottom, right, so {10, 20, 58, 84}
    // is 64 by 48, the movie's own size, while {40, 61, 100, 131} runs over the right and bottom
    // edges.
    World world(c.format, 100, 80);
    MovieCloser closer{OpenPath(mFolder.File(c.file))};
    ASSERT_TRUE(closer.movie);
    SetMovieGWorld(closer.movie, world.Get(), nullptr);
    SetMovieBox(closer.movie, &c.box);
    // Set before the first task, so that frame 3 is the only one drawn. Multiplying before
    // dividing keeps the integer exact where it can be: a scale of 600 gives 180, which is 0.3 s.
    SetMovieTimeValue(closer.movie, GetMovieTimeScale(closer.movie) * 3 / 10);  // frame 3
    MoviesTask(closer.movie, 0);
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 100; ++x) {
        // Leaves out the outermost pixel of the box on each side, where scaling may blend. With
        // left at 11, column 10 must be untouched, column 12 must show the frame, and column 11 is
        // not checked.
        const bool inside = y >= c.box.top + 1 && y < c.box.bottom - 1 && x >= c.box.left + 1 && x < c.box.right - 1;
        const bool outside = y < c.box.top || y >= c.box.bottom || x < c.box.left || x >= c.box.right;
        if (inside) {
          // ASSERT rather than EXPECT, so a bad picture stops at its first wrong pixel instead of
          // reporting thousands.
          ASSERT_NEAR(world.Luma(x, y), FrameLuma(3), 3) << c.label << " at " << x << "," << y;
          if (c.format == k32ARGBPixelFormat) {
            ASSERT_EQ(world.Pixel(x, y)[0], 255) << c.label;
          } else {
            // The first byte is Cb or Cr depending on x; both are neutral, about 128, in a grey
            // frame.
            ASSERT_NEAR(world.Pixel(x, y)[0], 128, 3) << c.label;
          }
        } else if (outside) {
          ASSERT_TRUE(world.Untouched(x, y)) << c.label << " at " << x << "," << y;
        }
      }
    }
  }
}

// Counts calls of a drawing complete proc. The callback is a plain function, so the counter's
// address travels through the long refCon and is cast back.
struct DrawCounter {
  int calls = 0;
  static OSErr Proc(Movie, long refCon) {
    ++reinterpret_cast<DrawCounter*>(refCon)->calls;
    return noErr;
  }
};

// Like OpenPath, but the movie is to draw into the given context from the start. The caller keeps
// its own reference to the context and still has to release it.
Movie OpenForContext(const std::string& path, QTVisualContextRef context, OSStatus* status = nullptr) {
  CFStringRef text = String(path);
  QTNewMoviePropertyElement properties[] = {
      {kQTPropertyClass_DataLocation, kQTDataLocationPropertyID_CFStringPosixPath, sizeof(text), &text, 0},
      {kQTPropertyClass_Context, kQTContextPropertyID_VisualContext, sizeof(context), &context, 0}};
  Movie movie = nullptr;
  const OSStatus result = NewMovieFromProperties(2, properties, 0, nullptr, &movie);
  if (status) *status = result;
  CFRelease(text);
  return movie;
}

// Luma of a pixel of a frame handed out by a context ('2vuy' or grey ARGB).
int BufferLuma(QTPixelBufferRef buffer, int x, int y) {
  const auto* row = static_cast<const UInt8*>(QTPixelBufferGetBaseAddress(buffer)) + y * QTPixelBufferGetBytesPerRow(buffer);
  if (QTPixelBufferGetPixelFormatType(buffer) == k2vuyPixelFormat) return row[x * 2 + 1];
  return int(std::lround(row[x * 4 + 1] * 219.0 / 255.0 + 16));
}

TEST_F(MoviesTest, DrawsIntoAPixelBufferContextThatHandsOutEachFrameOnce) {
  QTVisualContextRef context = nullptr;
  // Without attributes the context falls back to ARGB at the size of the movie, as the checks on
  // the first buffer show.
  ASSERT_EQ(QTPixelBufferContextCreate(nullptr, nullptr, &context), noErr);
  MovieCloser closer{OpenForContext(Path(), context)};
  ASSERT_TRUE(closer.movie);
  // A non-null dummy, so that null afterwards must have been written by the call.
  CGrafPtr port = reinterpret_cast<CGrafPtr>(1);
  GetMovieGWorld(closer.movie, &port, nullptr);
  EXPECT_EQ(port, nullptr) << "the context, not the current port";
  DrawCounter counter;
  SetMovieDrawingCompleteProc(closer.movie, movieDrawingCallWhenChanged, DrawCounter::Proc, long(&counter));

  QTPixelBufferRef none = reinterpret_cast<QTPixelBufferRef>(1);
  EXPECT_FALSE(QTVisualContextIsNewImageAvailable(context, nullptr));
  // Having no image is no error: the call returns noErr and sets the image to null.
  EXPECT_EQ(QTVisualContextCopyImageForTime(context, nullptr, nullptr, &none), noErr);
  EXPECT_EQ(none, nullptr) << "nothing drawn yet";

  SetMovieTimeValue(closer.movie, GetMovieTimeScale(closer.movie) * 3 / 10);  // frame 3
  MoviesTask(closer.movie, 0);
  EXPECT_EQ(counter.calls, 1);
  ASSERT_TRUE(QTVisualContextIsNewImageAvailable(context, nullptr));
  QTPixelBufferRef third = nullptr;
  ASSERT_EQ(QTVisualContextCopyImageForTime(context, nullptr, nullptr, &third), noErr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(QTPixelBufferGetPixelFormatType(third), k32ARGBPixelFormat);
  EXPECT_EQ(QTPixelBufferGetWidth(third), 64u);
  EXPECT_EQ(QTPixelBufferGetHeight(third), 48u);
  EXPECT_GE(QTPixelBufferGetBytesPerRow(third), 64u * 4);
  // The first and last pixels together show that the frame fills the buffer from corner to corner.
  EXPECT_NEAR(BufferLuma(third, 0, 0), FrameLuma(3), 3);
  EXPECT_NEAR(BufferLuma(third, 63, 47), FrameLuma(3), 3);
  EXPECT_FALSE(QTVisualContextIsNewImageAvailable(context, nullptr));
  EXPECT_EQ(QTVisualContextCopyImageForTime(context, nullptr, nullptr, &none), noErr);
  EXPECT_EQ(none, nullptr) << "each frame is handed out once";

  // The next frame goes into other memory while the last one is held.
  SetMovieTimeValue(closer.movie, GetMovieTimeScale(closer.movie) * 1 / 10);
  MoviesTask(closer.movie, 0);
  QTPixelBufferRef first = nullptr;
  ASSERT_EQ(QTVisualContextCopyImageForTime(context, nullptr, nullptr, &first), noErr);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(QTPixelBufferGetBaseAddress(first), QTPixelBufferGetBaseAddress(third));
  EXPECT_NEAR(BufferLuma(first, 10, 10), FrameLuma(1), 3);
  EXPECT_NEAR(BufferLuma(third, 10, 10), FrameLuma(3), 3);
  QTPixelBufferRelease(third);
  QTPixelBufferRelease(first);

  // One movie at a time: a second one is refused until the first lets go.
  OSStatus status = noErr;
  EXPECT_EQ(OpenForContext(Path(), context, &status), nullptr);
  EXPECT_EQ(status, paramErr);
  World world(k32ARGBPixelFormat, 64, 48);
  // Giving the movie a GWorld is what makes it let go of the context. The task then has to draw
  // frame 1 again, although the movie time has not changed, because the target is new.
  SetMovieGWorld(closer.movie, world.Get(), nullptr);
  MoviesTask(closer.movie, 0);
  EXPECT_NEAR(world.Luma(5, 5), FrameLuma(1), 3) << "drawn into the GWorld now";
  EXPECT_FALSE(QTVisualContextIsNewImageAvailable(context, nullptr));
  // The same open that failed with paramErr above now succeeds, since the context is free.
  MovieCloser second{OpenForContext(Path(), context)};
  EXPECT_NE(second.movie, nullptr);
  QTVisualContextRelease(context);  // the movie holds it still
  MoviesTask(second.movie, 0);
  EXPECT_TRUE(QTVisualContextIsNewImageAvailable(context, nullptr));
}

TEST_F(MoviesTest, PixelBufferContextAttributes) {
  auto number = [](SInt64 value) { return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value); };
  // Builds the nested dictionary that the context expects: pixel buffer attributes inside an outer
  // dictionary. It takes over the values passed in: the dictionary retains each one, so the
  // reference from its creation is released here. The caller owns the outer dictionary.
  auto attributes = [&](std::vector<std::pair<CFStringRef, CFTypeRef>> entries) {
    CFMutableDictionaryRef inner =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (auto& [key, value] : entries) {
      CFDictionarySetValue(inner, key, value);
      CFRelease(value);
    }
    CFMutableDictionaryRef outer =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(outer, kQTVisualContextPixelBufferAttributesKey, inner);
    CFRelease(inner);
    return outer;
  };
  // Failing cases leave format, width and height at zero; they are not read. An odd '2vuy' width
  // is refused, as two neighbouring pixels share one pair of chroma bytes, and a width without a
  // height is refused too.
  const struct {
    const char* label;
    CFDictionaryRef attributes;
    OSStatus result;
    OSType format;
    size_t width, height;
  } cases[] = {
      {"2vuy at the box's size", attributes({{kQTPixelBufferPixelFormatTypeKey, number(k2vuyPixelFormat)}}), noErr,
       k2vuyPixelFormat, 64, 48},
      {"ARGB of its own size",
       attributes({{kQTPixelBufferWidthKey, number(30)}, {kQTPixelBufferHeightKey, number(20)}}), noErr,
       k32ARGBPixelFormat, 30, 20},
      {"2vuy of its own size",
       attributes({{kQTPixelBufferPixelFormatTypeKey, number(k2vuyPixelFormat)},
                   {kQTPixelBufferWidthKey, number(32)},
                   {kQTPixelBufferHeightKey, number(24)}}),
       noErr, k2vuyPixelFormat, 32, 24},
      {"another format", attributes({{kQTPixelBufferPixelFormatTypeKey, number(k24RGBPixelFormat)}}), paramErr},
      {"width alone", attributes({{kQTPixelBufferWidthKey, number(30)}}), paramErr},
      {"odd 2vuy width",
       attributes({{kQTPixelBufferPixelFormatTypeKey, number(k2vuyPixelFormat)},
                   {kQTPixelBufferWidthKey, number(31)},
                   {kQTPixelBufferHeightKey, number(20)}}),
       paramErr},
      {"no size", attributes({{kQTPixelBufferWidthKey, number(0)}, {kQTPixelBufferHeightKey, number(20)}}),
       paramErr},
      {"a string for a number", attributes({{kQTPixelBufferPixelFormatTypeKey, String("2vuy")}}), paramErr},
  };
  for (const auto& c : cases) {
    // A dummy again, to show that a failed creation sets the context to null.
    QTVisualContextRef context = reinterpret_cast<QTVisualContextRef>(1);
    EXPECT_EQ(QTPixelBufferContextCreate(nullptr, c.attributes, &context), c.result) << c.label;
    CFRelease(c.attributes);
    if (c.result != noErr) {
      EXPECT_EQ(context, nullptr) << c.label;
      continue;
    }
    MovieCloser closer{OpenForContext(Path(), context)};
    // From here only the movie keeps the context alive. That is enough for the calls below,
    // because closer lasts until the end of the iteration.
    QTVisualContextRelease(context);
    ASSERT_TRUE(closer.movie) << c.label;
    SetMovieTimeValue(closer.movie, GetMovieTimeScale(closer.movie) * 2 / 10);
    MoviesTask(closer.movie, 0);
    QTPixelBufferRef frame = nullptr;
    ASSERT_EQ(QTVisualContextCopyImageForTime(context, nullptr, nullptr, &frame), noErr);
    ASSERT_NE(frame, nullptr) << c.label;
    EXPECT_EQ(QTPixelBufferGetPixelFormatType(frame), c.format) << c.label;
    EXPECT_EQ(QTPixelBufferGetWidth(frame), c.width) << c.label;
    EXPECT_EQ(QTPixelBufferGetHeight(frame), c.height) << c.label;
    // The last pixel shows that the frame was scaled to the whole buffer: in the 30 by 20 case it
    // is pixel 29, 19.
    EXPECT_NEAR(BufferLuma(frame, int(c.width) - 1, int(c.height) - 1), FrameLuma(2), 3) << c.label;
    QTPixelBufferRelease(frame);
  }
}

TEST_F(MoviesTest, DrawingCompleteProcFollowsWhatWasDrawn) {
  World world(k2vuyPixelFormat, 64, 48);
  MovieCloser closer{OpenPath(Path())};
  ASSERT_TRUE(closer.movie);
  Movie movie = closer.movie;
  SetMovieGWorld(movie, world.Get(), nullptr);
  DrawCounter counter;
  SetMovieDrawingCompleteProc(movie, movieDrawingCallWhenChanged, DrawCounter::Proc, reinterpret_cast<long>(&counter));
  // Length of one frame in movie time, so 2 * frame + frame / 2 is 0.25 s, still inside frame 2.
  const TimeValue frame = GetMovieTimeScale(movie) / 10;

  // The steps build on each other: each starts with the time, active state and track state the one
  // before left, so their order matters. calls is the number expected from that step's task alone,
  // and frameShown is what the world holds after it, drawn now or earlier.
  const struct {
    const char* step;
    std::function<void()> action;
    int calls;
    int frameShown;
  } steps[] = {
      {"first task draws the first frame", [] {}, 1, 0},
      {"nothing changed", [] {}, 0, 0},
      {"another frame", [&] { SetMovieTimeValue(movie, 2 * frame); }, 1, 2},
      {"same frame later on", [&] { SetMovieTimeValue(movie, 2 * frame + frame / 2); }, 0, 2},
      {"update", [&] { UpdateMovie(movie); }, 1, 2},
      {"inactive",
       [&] {
         // The time moves on to frame 4, but the world keeps frame 2 until the next step makes the
         // movie active again.
         SetMovieActive(movie, false);
         SetMovieTimeValue(movie, 4 * frame);
       },
       0, 2},
      {"active again", [&] { SetMovieActive(movie, true); }, 1, 4},
      {"disabled track",
       [&] {
         // The same idea with the track: the time goes back to the start while frame 4 stays in
         // the world, and frame 0 appears only once the track is enabled.
         SetTrackEnabled(GetMovieIndTrack(movie, 1), false);
         GoToBeginningOfMovie(movie);
       },
       0, 4},
      {"enabled track", [&] { SetTrackEnabled(GetMovieIndTrack(movie, 1), true); }, 1, 0},
      {"call always",
       [&] {
         // Only the flag differs. The world already shows frame 0 and nothing has changed, yet the
         // proc must be called.
         SetMovieDrawingCompleteProc(movie, movieDrawingCallAlways, DrawCounter::Proc,
                                     reinterpret_cast<long>(&counter));
       },
       1, 0},
  };
  for (const auto& step : steps) {
    step.action();
    // Read after the action, so only calls made during the task count. UpdateMovie, for one, has
    // to leave its redraw to the next task.
    const int before = counter.calls;
    MoviesTask(movie, 0);
    EXPECT_EQ(counter.calls - before, step.calls) << step.step;
    EXPECT_EQ(FrameIndexOfLuma(world.Luma(10, 10)), step.frameShown) << step.step;
  }
}

TEST_F(MoviesTest, TaskingWithoutAMovieServesEveryMovie) {
  World first(k32ARGBPixelFormat, 64, 48), second(k2vuyPixelFormat, 64, 48);
  MovieCloser a{OpenPath(Path())}, b{OpenPath(Path())};
  ASSERT_TRUE(a.movie && b.movie);
  SetMovieGWorld(a.movie, first.Get(), nullptr);
  SetMovieGWorld(b.movie, second.Get(), nullptr);
  // The movies stand at different frames, so a task that served only one, or mixed up their
  // targets, would show in the lumas.
  SetMovieTimeValue(b.movie, GetMovieTimeScale(b.movie) / 10);
  MoviesTask(nullptr, 0);
  EXPECT_EQ(FrameIndexOfLuma(first.Luma(5, 5)), 0);
  EXPECT_EQ(FrameIndexOfLuma(second.Luma(5, 5)), 1);
}

TEST_F(MoviesTest, TrackAndMediaQueries) {
  TestMovie mpeg;
  mpeg.codec = "mpeg1video";
  mpeg.rateNum = 25;
  mpeg.frames = 10;
  ASSERT_TRUE(WriteTestMovie(mFolder.File("m.mpg"), mpeg));
  TestMovie still;
  still.frames = 1;
  // A single frame without a duration: the movie must still open and count one sample, with a
  // display duration of 0.
  still.zeroDurations = true;
  ASSERT_TRUE(WriteTestMovie(mFolder.File("still.mov"), still));

  // The seconds follow from frames over rate: 10 frames at 25 a second last 0.4 s. Only the MPEG
  // file is expected to report an encoded frame rate.
  const struct {
    std::string file;
    long samples;
    double seconds;
    bool isMpeg;
    double encodedRate;  // 0: none
  } cases[] = {
      {"five.mov", 5, 0.5, false, 0},
      {"m.mpg", 10, 0.4, true, 25},
      {"still.mov", 1, 0, false, 0},
  };
  for (const auto& c : cases) {
    MovieCloser closer{OpenPath(mFolder.File(c.file))};
    ASSERT_TRUE(closer.movie) << c.file;
    Movie movie = closer.movie;
    EXPECT_EQ(GetMovieTrackCount(movie), 1);
    // The flags decide how the third argument is read, as a characteristic or as a media type. The
    // index starts at 1 and counts only the tracks that match.
    Track track = GetMovieIndTrackType(movie, 1, kCharacteristicHasVideoFrameRate,
                                       movieTrackCharacteristic | movieTrackEnabledOnly);
    ASSERT_TRUE(track) << c.file;
    EXPECT_EQ(GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType), track);
    EXPECT_EQ(GetMovieIndTrackType(movie, 2, VideoMediaType, movieTrackMediaType), nullptr);
    EXPECT_EQ(GetMovieIndTrackType(movie, 1, 'soun', movieTrackMediaType), nullptr);
    Media media = GetTrackMedia(track);
    MediaHandler handler = GetMediaHandler(media);
    ASSERT_TRUE(media && handler);
    EXPECT_EQ(GetMediaSampleCount(media), c.samples) << c.file;
    EXPECT_NEAR(double(GetMediaDisplayDuration(media)) / GetMediaTimeScale(media), c.seconds, 1e-3) << c.file;
    // Starts as the opposite of the expected answer, so a call that returns noErr without writing
    // it fails the test.
    Boolean isMpeg = !c.isMpeg;
    EXPECT_EQ(MediaHasCharacteristic(handler, kCharacteristicIsAnMpegTrack, &isMpeg), noErr);
    EXPECT_EQ(isMpeg, c.isMpeg) << c.file;
    Fixed rate = 0;
    Size size = sizeof(rate);
    const ComponentResult info = MediaGetPublicInfo(handler, kMHInfoEncodedFrameRate, &rate, &size);
    // Checks both ways: a file without an encoded rate must return an error, not a rate of 0.
    EXPECT_EQ(info == noErr, c.encodedRate > 0) << c.file;
    if (info == noErr) {
      // A Fixed has 16 fraction bits, so 25 is held exactly and can be compared without a
      // tolerance.
      EXPECT_DOUBLE_EQ(Fix2X(rate), c.encodedRate);
    }

    // Disabling the track hides it only from searches that ask for enabled tracks; the same search
    // without that flag still finds it.
    SetTrackEnabled(track, false);
    EXPECT_EQ(GetMovieIndTrackType(movie, 1, kCharacteristicHasVideoFrameRate,
                                   movieTrackCharacteristic | movieTrackEnabledOnly),
              nullptr);
    EXPECT_EQ(GetMovieIndTrackType(movie, 1, kCharacteristicHasVideoFrameRate, movieTrackCharacteristic), track);
  }
}

TEST_F(MoviesTest, ControllerPlaysLoopsAndOutlivingItsMovieIsSafe) {
  // Held as a plain Movie, not in a MovieCloser, because the test disposes of it itself before the
  // controller.
  Movie movie = OpenPath(Path());
  ASSERT_TRUE(movie);
  Rect box;
  GetMovieBox(movie, &box);
  MovieController controller = NewMovieController(movie, &box, mcTopLeftMovie | mcNotVisible);
  ASSERT_TRUE(controller);
  // All bits set, so the zero check below passes only if the call clears the playing and looping
  // bits.
  long flags = -1;
  ASSERT_EQ(MCGetControllerInfo(controller, &flags), noErr);
  EXPECT_EQ(flags & (mcInfoIsPlaying | mcInfoIsLooping), 0);

  // Setting takes the value itself in the pointer argument, while getting takes the address of a
  // Boolean to fill.
  EXPECT_EQ(MCDoAction(controller, mcActionSetLooping, reinterpret_cast<void*>(1)), noErr);
  Boolean looping = false;
  EXPECT_EQ(MCDoAction(controller, mcActionGetLooping, &looping), noErr);
  EXPECT_TRUE(looping);
  // The rate travels in the pointer as a Fixed: Long2Fix(1) is 65536. It is widened to intptr_t
  // first to match the size of a pointer.
  EXPECT_EQ(MCDoAction(controller, mcActionPrerollAndPlay, reinterpret_cast<void*>(intptr_t(Long2Fix(1)))), noErr);
  EXPECT_EQ(GetMovieRate(movie), Long2Fix(1));
  ASSERT_EQ(MCGetControllerInfo(controller, &flags), noErr);
  EXPECT_EQ(flags & (mcInfoIsPlaying | mcInfoIsLooping), mcInfoIsPlaying | mcInfoIsLooping);
  EXPECT_EQ(MCIdle(controller), noErr);

  // Stopped through the movie, not the controller, which must still report the change.
  StopMovie(movie);
  ASSERT_EQ(MCGetControllerInfo(controller, &flags), noErr);
  EXPECT_EQ(flags & mcInfoIsPlaying, 0);
  EXPECT_EQ(MCDoAction(controller, 9999, nullptr), paramErr);
  // Playing backwards is refused, as is the unknown action above.
  EXPECT_EQ(MCDoAction(controller, mcActionPlay, reinterpret_cast<void*>(intptr_t(Long2Fix(-1)))), paramErr);

  // The controller outlives its movie here. Its calls must answer invalidMovie from now on, and it
  // still has to be disposed of separately.
  DisposeMovie(movie);
  EXPECT_EQ(MCIdle(controller), invalidMovie);
  EXPECT_EQ(MCDoAction(controller, mcActionSetLooping, nullptr), invalidMovie);
  DisposeMovieController(controller);
}

}  // namespace

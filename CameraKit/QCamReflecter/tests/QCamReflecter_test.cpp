#include <QCamReflecter/QCamReflecter.h>

#include <CoreFoundation/CoreFoundation.h>
#include <LumivexQCamOutput/QCamOutputBase.h>
#include <QuickTime/QuickTime.h>
#include <QuickTime/VideoDigitizer.h>
#include <TestImages.h>
#include <TestMovieWriter.h>
#include <Testing/EventLoopPump.h>
#include <Testing/FileURL.h>
#include <Testing/ReportCapture.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TestPDF.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using QuickTimeTest::TemporaryFolder;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The private output of a camera, recording each commit.
class RecordingOutput : public QCamOutputBuffer {
 public:
  explicit RecordingOutput(SInt16 width = kWidth, SInt16 height = kHeight) {
    m_format._Width = width;
    m_format._Height = height;
    m_format._RowBytes = size_t(width) * 2;
    Q_2vuy_format format;
    GetOutputFormat(format);
  }
  bool SetReadBuffer(const Q_2vuy_buffer& data, bool notify) override {
    mNotifies.push_back(notify);
    return QCamOutputBuffer::SetReadBuffer(data, notify);
  }
  const Q_2vuy_data& Frame() const { return m_buffer; }
  // Cb, Y, Cr of the pixel (the Y of its own half of the pair).
  struct YCbCr {
    int y, cb, cr;
    bool operator==(const YCbCr&) const = default;
  };
  YCbCr At(int x, int y) const {
    const UInt8* pair = m_buffer.Row(y) + (x & ~1) * 2;
    return {pair[x & 1 ? 3 : 1], pair[0], pair[2]};
  }
  void Fill(UInt8 byte) { std::memset(m_buffer._PixelData, byte, m_buffer._PixelDataSize); }

  std::vector<bool> mNotifies;
};

std::ostream& operator<<(std::ostream& os, const RecordingOutput::YCbCr& c) {
  return os << "{Y " << c.y << ", Cb " << c.cb << ", Cr " << c.cr << "}";
}

// What the frame converters make of an opaque ARGB colour.
RecordingOutput::YCbCr Converted(UInt32 argb) {
  const UInt8 pixels[8] = {UInt8(argb >> 24), UInt8(argb >> 16), UInt8(argb >> 8), UInt8(argb),
                           UInt8(argb >> 24), UInt8(argb >> 16), UInt8(argb >> 8), UInt8(argb)};
  UInt8 pair[4];
  Q_2vuy_data::ConvertScanline_ARGB_to_2vuy<false>(pixels, pair, 2, 1.0f);
  return {pair[1], pair[0], pair[2]};
}

using URL = Testing::FileURL;
using Testing::RunUntil;

// A source wired as the camera view wires it: writing on, its output set, the camera opened (or, with
// no camera, the image source shown).
struct Source {
  explicit Source(RecordingOutput& output) {
    reflecter.SetCamOutput(&output);
    reflecter.SetCameraOutput(true);
    status = reflecter.OpenCameraOrShowImage(QRect(0, 0, kHeight, kWidth), k32ARGBPixelFormat, nullptr);
    if (status == noErr) status = reflecter.StartRecord();
    if (status == noErr) reflecter.SetPlayState(1);
  }
  QCamReflecter reflecter;
  OSErr status;
};

// A source on synthetic camera 1 (its frame buffer made, so that it has a preview).
struct SyntheticCameraSource {
  Testing::ScopedEnvironment camera{"LUMIVEX_SYNTHETIC_CAMERA", "1"};
  RecordingOutput output;
  Source source{output};
};

class CameraSourceTest : public ::testing::Test {
 protected:
  // No hardware: only the cameras a test asks for.
  CameraSourceTest() : mDevices("LUMIVEX_VIDEO_DEVICE_DIR", mFolder.Path().c_str()), mSynthetic("LUMIVEX_SYNTHETIC_CAMERA", nullptr) {}

  // A flat 'yuvs' frame as a camera hands it over.
  static std::vector<UInt8> FlatYUVS(int y, int cb, int cr, int width = kWidth, int height = kHeight) {
    std::vector<UInt8> bytes(size_t(width) * height * 2);
    for (size_t i = 0; i < bytes.size(); i += 4) {
      bytes[i] = UInt8(y), bytes[i + 1] = UInt8(cb), bytes[i + 2] = UInt8(y), bytes[i + 3] = UInt8(cr);
    }
    return bytes;
  }

  // The source as a camera whose frames are described by `format` (no camera is open: the frames are
  // handed in as the grabber would hand them).
  static void BecomeCamera(QCamReflecter& reflecter, const Q_2vuy_format& format) {
    reflecter.SetSource(kReflecterSourceCamera, true);
    reflecter.SetPlayState(1);
    QImageDescription description;
    ASSERT_TRUE(format.GetImageDescription(description));
    reflecter.mCameraImageDesc.Construct(description.GetHandle(), true);
  }

  TemporaryFolder mFolder;
  Testing::ScopedEnvironment mDevices;
  Testing::ScopedEnvironment mSynthetic;
};

// ---- camera frames: the adjusting copies, with known values

TEST_F(CameraSourceTest, CameraFramesGoThroughTheLevelsTableOrTheEqualisation) {
  RecordingOutput output;
  Source source(output);
  ASSERT_NE(source.status, noErr);  // no camera
  QCamReflecter& r = source.reflecter;
  BecomeCamera(r, Q_2vuy_format{kWidth, kHeight, kWidth * 2, Q_2vuy_format::kPixelFormat_yuvs});
  std::vector<UInt8> frame = FlatYUVS(100, 90, 200);

  auto deliver = [&] {
    output.mNotifies.clear();
    r.CameraFrameArrived(reinterpret_cast<Ptr>(frame.data()), long(frame.size()));
    EXPECT_EQ(output.mNotifies, std::vector<bool>{false}) << "camera frames never notify the mixer";
    return output.At(321, 240);
  };

  // Plain: 'yuvs' reordered into '2vuy', values unchanged.
  EXPECT_EQ(deliver(), (RecordingOutput::YCbCr{100, 90, 200}));

  // Brightness 0.75 is a factor of 1.5: 100 -> trunc(150 x 256 / 255) = 150; chroma unchanged.
  r.SetAdjustmentEnabled(true);
  r.SetBrightness(0.75f);
  EXPECT_EQ(deliver(), (RecordingOutput::YCbCr{150, 90, 200}));
  r.SetBrightness(0.5f);
  EXPECT_EQ(deliver(), (RecordingOutput::YCbCr{100, 90, 200})) << "neutral values give the identity";

  // Low light: the first frame meets an empty equalisation (every luma -> entry 15); the next one the
  // first frame's (all in one bin -> 240 + 15 = 255).
  r.SetLowLight(true);
  EXPECT_EQ(deliver(), (RecordingOutput::YCbCr{15, 90, 200}));
  EXPECT_EQ(deliver(), (RecordingOutput::YCbCr{255, 90, 200}));
  EXPECT_EQ(output.At(0, 0).y, 255);
  EXPECT_EQ(output.At(639, 479).y, 255);

  // Paused: frames are dropped and the output keeps its last one.
  r.SetLowLight(false);
  r.SetPlayState(0);
  output.mNotifies.clear();
  r.CameraFrameArrived(reinterpret_cast<Ptr>(frame.data()), long(frame.size()));
  EXPECT_TRUE(output.mNotifies.empty());
  EXPECT_EQ(output.At(321, 240).y, 255);
}

TEST_F(CameraSourceTest, ShortCameraFramesAreRefusedWithoutACommit) {
  RecordingOutput output;
  Source source(output);
  QCamReflecter& r = source.reflecter;
  struct Case {
    const char* what;
    Q_2vuy_format format;  // the camera's description
    long length;
  };
  const long whole = kWidth * 2 * kHeight;
  const Case cases[] = {
      {"one byte short", {kWidth, kHeight, kWidth * 2, Q_2vuy_format::kPixelFormat_2vuy}, whole - 1},
      {"half a frame", {kWidth, kHeight, kWidth * 2, Q_2vuy_format::kPixelFormat_yuvs}, whole / 2},
      {"no data", {kWidth, kHeight, kWidth * 2, Q_2vuy_format::kPixelFormat_2vuy}, 0},
      {"rows narrower than the picture", {kWidth, kHeight, kWidth, Q_2vuy_format::kPixelFormat_2vuy}, kWidth * kHeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BecomeCamera(r, c.format);
    // The frame lies at the end of its memory, so a read past its length is caught.
    std::vector<UInt8> memory(size_t(std::max(c.length, 1L)), 0x80);
    output.Fill(0x11);
    output.mNotifies.clear();
    Testing::ReportCapture reports;
    for (int i = 0; i < 3; ++i) r.CameraFrameArrived(reinterpret_cast<Ptr>(memory.data()), c.length);
    EXPECT_TRUE(output.mNotifies.empty());
    EXPECT_EQ(output.At(10, 10), (RecordingOutput::YCbCr{0x11, 0x11, 0x11}));
    EXPECT_EQ(reports.Count(), 1u) << "the mismatch is logged once";
    // A whole frame is taken again.
    std::vector<UInt8> good = FlatYUVS(50, 60, 70);
    BecomeCamera(r, Q_2vuy_format{kWidth, kHeight, kWidth * 2, Q_2vuy_format::kPixelFormat_yuvs});
    r.CameraFrameArrived(reinterpret_cast<Ptr>(good.data()), long(good.size()));
    EXPECT_EQ(output.At(10, 10), (RecordingOutput::YCbCr{50, 60, 70}));
  }
}

TEST_F(CameraSourceTest, AnOutputOfAnotherSizeGetsNoStaleFrames) {
  RecordingOutput output(320, 240);
  Source source(output);
  QCamReflecter& r = source.reflecter;
  output.Fill(0x22);
  Testing::ReportCapture reports;
  for (int i = 0; i < 4; ++i) r.GrabTick();  // the still source re-sends each tick
  EXPECT_TRUE(output.mNotifies.empty());
  EXPECT_EQ(output.At(5, 5), (RecordingOutput::YCbCr{0x22, 0x22, 0x22}));
  EXPECT_EQ(reports.Count(), 1u);
}

// ---- stills: no source, raster images, PDF pages

// The shared camera's readers expect frames to keep coming: it gets the still at every tick. A mixer's private
// buffer gets it when something changed (the still, the output, the post-processing, a frame another writer put
// there), as writing the same frame again would change nothing.
TEST_F(CameraSourceTest, WithoutACameraTheImageSourceSendsItsStillWhenItChangesAndEveryTickToTheSharedCamera) {
  struct SharedOutput : RecordingOutput {
    bool IsSharedCameraOutput() override { return true; }
  };
  struct TitledReflecter : QCamReflecter {
    uint64_t PostProcessSeed() const override { return mSeed; }
    uint64_t mSeed = 0;
  };
  RecordingOutput output;
  Source source(output);
  QCamReflecter& r = source.reflecter;
  EXPECT_NE(source.status, noErr);
  EXPECT_EQ(r.GetSource(), kReflecterSourceImage);
  EXPECT_EQ(r.GrabRate(30), 8.0);
  r.GrabTick();
  r.GrabTick();
  EXPECT_EQ(output.mNotifies, (std::vector<bool>{false}));
  EXPECT_EQ(output.At(100, 100), Converted(0xFF000000)) << "no image: black";
  EXPECT_EQ(r.mPreviewSource, kPreviewSourceImage);

  // No source at all: black as well, written at once.
  output.mNotifies.clear();
  r.SetSource(kReflecterSourceNone, false);
  EXPECT_EQ(output.mNotifies, std::vector<bool>{false});
  EXPECT_EQ(output.At(100, 100), Converted(0xFF000000));

  // Another writer's frame in the output is covered again, once.
  output.mNotifies.clear();
  output.Fill(0x80);
  Q_2vuy_buffer frame;
  ASSERT_TRUE(output.GetWriteBuffer(frame));
  output.SetReadBuffer(frame, true);
  r.GrabTick();
  r.GrabTick();
  EXPECT_EQ(output.mNotifies, (std::vector<bool>{true, false}));
  EXPECT_EQ(output.At(100, 100), Converted(0xFF000000));

  // Another output gets the still at the next tick; the shared camera at every tick.
  SharedOutput shared;
  r.SetCamOutput(&shared);
  r.GrabTick();
  r.GrabTick();
  EXPECT_EQ(shared.mNotifies, (std::vector<bool>{false, false}));
  EXPECT_EQ(shared.At(100, 100), Converted(0xFF000000));

  // A change of what the post-processing draws (a new title).
  RecordingOutput titled;
  TitledReflecter t;
  t.SetCamOutput(&titled);
  t.SetCameraOutput(true);
  EXPECT_NE(t.OpenCameraOrShowImage(QRect(0, 0, kHeight, kWidth), k32ARGBPixelFormat, nullptr), noErr);
  titled.mNotifies.clear();
  t.GrabTick();
  t.GrabTick();
  ++t.mSeed;
  t.GrabTick();
  t.GrabTick();
  EXPECT_EQ(titled.mNotifies, (std::vector<bool>{false, false}));
}

// The shared camera's two slots, as its file has them: a commit makes the slot written the one read.
class TwoSlotSharedOutput : public QCamOutputBase {
 public:
  TwoSlotSharedOutput() {
    for (Q_2vuy_data& slot : mSlots) slot.AllocateBuffer(m_format);
  }
  ~TwoSlotSharedOutput() override {
    for (Q_2vuy_data& slot : mSlots) slot.FreeBuffer();
  }
  bool IsSharedCameraOutput() override { return true; }
  bool IsMixedBuffer() override { return false; }
  bool GetOutputFormat(Q_2vuy_format& format) override {
    format = m_format;
    return true;
  }
  bool GetReadBuffer(Q_2vuy_buffer& out) override { return Slot(mRead, out); }
  bool GetWriteBuffer(Q_2vuy_buffer& out) override { return Slot(1 - mRead, out); }
  bool SetReadBuffer(const Q_2vuy_buffer& data, bool notify) override {
    mRead = 1 - mRead;
    ++mCommits;
    return QCamOutputBase::SetReadBuffer(data, notify);
  }
  bool TryLockFrameBuffer(const Q_2vuy_buffer&) override { return true; }
  bool LockFrameBuffer(const Q_2vuy_buffer&) override { return true; }
  bool UnLockFrameBuffer(const Q_2vuy_buffer&) override { return true; }
  bool CanTextureBufferInPlace() override { return false; }

  // The first byte of each slot, set behind the writer's back, tells whether a commit wrote the slot again.
  void Mark(UInt8 byte) {
    for (Q_2vuy_data& slot : mSlots) slot._PixelData[0] = byte;
  }
  UInt8 ReadMark() const { return mSlots[mRead]._PixelData[0]; }

  Q_2vuy_data mSlots[2];
  int mRead = 0;
  int mCommits = 0;

 private:
  bool Slot(int index, Q_2vuy_buffer& out) {
    out = mSlots[index];
    return mSlots[index].IsComplete();
  }
};

// Once both slots hold the still, the shared camera gets a frame at every tick without the still being written
// (its conversion and title are most of an idle mixer's cost); once a second, or when anything changed, it is
// written whole.
TEST_F(CameraSourceTest, TheSharedCameraGetsItsStillAgainWithoutItBeingWrittenEachTick) {
  struct TitledReflecter : QCamReflecter {
    uint64_t PostProcessSeed() const override { return mSeed; }
    uint64_t mSeed = 0;
  };
  TwoSlotSharedOutput shared;
  TitledReflecter r;
  r.SetCamOutput(&shared);
  r.SetCameraOutput(true);
  EXPECT_NE(r.OpenCameraOrShowImage(QRect(0, 0, kHeight, kWidth), k32ARGBPixelFormat, nullptr), noErr);
  const UInt8 black = UInt8(Converted(0xFF000000).cb);
  // Ticks until the still is written whole again, at most `limit`: 0 when the first tick wrote it.
  auto ticksUntilWritten = [&](int limit) {
    shared.Mark(0x5A);
    for (int tick = 0; tick < limit; ++tick) {
      const int commits = shared.mCommits;
      r.GrabTick();
      EXPECT_EQ(shared.mCommits, commits + 1) << "every tick commits a frame";
      if (shared.ReadMark() != 0x5A) return tick;
    }
    return limit;
  };
  r.GrabTick();
  r.GrabTick();
  EXPECT_EQ(shared.ReadMark(), black);
  EXPECT_EQ(ticksUntilWritten(20), 7) << "seven ticks go out as they are, the eighth writes the still";

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a new title", [&] { ++r.mSeed; }},
      {"another writer's frame",
       [&] {
         Q_2vuy_buffer frame;
         ASSERT_TRUE(shared.GetWriteBuffer(frame));
         shared.SetReadBuffer(frame, false);
       }},
      {"a new still", [&] { r.SetSource(kReflecterSourceNone, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r.GrabTick();
    r.GrabTick();
    c.change();
    EXPECT_EQ(ticksUntilWritten(3), 0);
    EXPECT_EQ(shared.ReadMark(), black);
  }
}

TEST_F(CameraSourceTest, RasterImagesAndPDFPagesBecomeStillFrames) {
  const TestImages::Picture quarters = TestImages::Quarters(kWidth, kHeight);
  const std::string png = TestImages::WriteFile(mFolder.Path(), "quarters.png",
                                                TestImages::EncodeFile('PNGf', quarters));
  const std::string pdf = mFolder.File("page.pdf");
  Testing::WriteTestPDF(pdf);

  RecordingOutput output;
  Source source(output);
  QCamReflecter& r = source.reflecter;

  URL pngURL(png);
  EXPECT_TRUE(r.OpenRasterImageURL(pngURL.ref));
  EXPECT_TRUE(r.IsImageContextDirty());
  EXPECT_TRUE(output.mNotifies.empty()) << "the canvas reaches the output at the next tick";
  r.GrabTick();
  EXPECT_FALSE(r.IsImageContextDirty());
  struct Probe {
    int x, y;
    UInt32 argb;
  };
  for (const Probe& p : {Probe{100, 100, 0xFFFF0000}, Probe{540, 100, 0xFF00FF00}, Probe{100, 380, 0xFF0000FF},
                         Probe{540, 380, 0xFFFFFFFF}})
    EXPECT_EQ(output.At(p.x, p.y), Converted(p.argb)) << p.x << "," << p.y;

  // The PDF's 200 x 100 page, red then blue, centred on grey 0.15 at its own size.
  URL pdfURL(pdf);
  EXPECT_TRUE(r.OpenVectorImageURL(pdfURL.ref));
  r.GrabTick();
  const UInt8 grey = UInt8(std::lround(0.15 * 255));
  EXPECT_EQ(output.At(20, 20), Converted(0xFF000000u | grey << 16 | grey << 8 | grey));
  EXPECT_EQ(output.At(260, 240), Converted(0xFFFF0000));
  EXPECT_EQ(output.At(380, 240), Converted(0xFF0000FF));

  // A file that is not there, or not of its kind: the caller hears of it, and the source keeps the page.
  URL missing(mFolder.File("missing.png"));
  EXPECT_FALSE(r.OpenRasterImageURL(missing.ref));
  URL notPDF(png);
  EXPECT_FALSE(r.OpenVectorImageURL(notPDF.ref));
  URL notPicture(pdf);
  EXPECT_FALSE(r.OpenRasterImageURL(notPicture.ref));
  r.GrabTick();
  EXPECT_EQ(output.At(260, 240), Converted(0xFFFF0000));
  EXPECT_EQ(r.GetSource(), kReflecterSourceImage);
}

// ---- movies

class MovieSourceTest : public CameraSourceTest {
 protected:
  void SetUp() override {
    QuickTimeTest::TestMovie movie;  // 64 x 48 (4:3, the whole frame), 5 frames at 10 a second
    ASSERT_TRUE(QuickTimeTest::WriteTestMovie(mFolder.File("five.mov"), movie));
  }
  static int FrameIndex(const RecordingOutput& output) {
    return QuickTimeTest::FrameIndexOfLuma(output.At(kWidth / 2, kHeight / 2).y);
  }
};

TEST_F(MovieSourceTest, PlaysPausesAndLoopsIntoTheOutputNotifyingTheMixer) {
  RecordingOutput output;
  Source source(output);
  QCamReflecter& r = source.reflecter;
  r.SetPlayState(1);
  std::vector<int> frames;
  // The frame in the output after each run of the event loop that wrote one.
  auto collect = [&] {
    if (output.mNotifies.empty()) return;
    for (bool notify : output.mNotifies) EXPECT_TRUE(notify) << "movie frames notify the mixer";
    output.mNotifies.clear();
    frames.push_back(FrameIndex(output));
  };

  URL url(mFolder.File("five.mov"));
  ASSERT_TRUE(r.OpenMovieURL(url.ref));
  EXPECT_EQ(r.GetSource(), kReflecterSourceMovie);
  EXPECT_TRUE(r.mMovieGWorld_is_2vuy) << "the movie draws straight into the still buffer";
  EXPECT_DOUBLE_EQ(r.mMovieOffscreen.mFrameRate, 10.0);
  EXPECT_EQ(r.GrabRate(30), 1.0);

  ASSERT_TRUE(RunUntil([&] {
    collect();
    return IsMovieDone(r.mMovieOffscreen.GetMovie());
  }));
  RunUntil([&] { collect(); return false; }, 0.1);
  // In order to the last one (a loaded machine may skip frames that are already past).
  ASSERT_GE(frames.size(), 2u);
  EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
  EXPECT_EQ(frames.back(), 4);

  // Pause: nothing more is written.
  r.SetPlayState(0);
  frames.clear();
  RunUntil([&] { collect(); return false; }, 0.3);
  EXPECT_TRUE(frames.empty());

  // Looping: playing again wraps from the last frame to the first.
  r.SetMovieLoopMode(true);
  r.SetPlayState(1);
  auto wraps = [&] {
    int count = 0;
    for (size_t i = 1; i < frames.size(); ++i) count += frames[i] < frames[i - 1];
    return count;
  };
  ASSERT_TRUE(RunUntil([&] {
    collect();
    return wraps() >= 2;
  }));
  EXPECT_TRUE(r.mMovieOffscreen.IsLooping());
  EXPECT_FALSE(IsMovieDone(r.mMovieOffscreen.GetMovie()));
}

TEST_F(MovieSourceTest, SwitchingToTheSameSourceNeedsForceAndForceReopensTheMovie) {
  RecordingOutput output;
  Source source(output);
  QCamReflecter& r = source.reflecter;
  URL url(mFolder.File("five.mov"));
  ASSERT_TRUE(r.OpenMovieURL(url.ref));
  const Movie first = r.mMovieOffscreen.GetMovie();
  r.SetSource(kReflecterSourceMovie, false);
  EXPECT_EQ(r.mMovieOffscreen.GetMovie(), first);
  r.SetSource(kReflecterSourceMovie, true);
  EXPECT_TRUE(r.mMovieOffscreen.IsOpen());
  EXPECT_NE(r.mMovieOffscreen.GetMovie(), nullptr);

  // Another source stops the movie; a movie that cannot be read changes nothing: no frame is written, the
  // source and the movie it had stay.
  r.SetSource(kReflecterSourceNone, false);
  EXPECT_FALSE(r.mMovieOffscreen.IsPlaying());
  const Movie stopped = r.mMovieOffscreen.GetMovie();
  std::ofstream(mFolder.File("broken.mov"), std::ios::binary) << std::string(4000, 'x');
  URL broken(mFolder.File("broken.mov"));
  output.mNotifies.clear();
  EXPECT_FALSE(r.OpenMovieURL(broken.ref));
  EXPECT_EQ(r.GetSource(), kReflecterSourceNone);
  EXPECT_EQ(r.mMovieOffscreen.GetMovie(), stopped);
  EXPECT_TRUE(CFEqual(r.mMovieURL, url.ref));
  EXPECT_TRUE(output.mNotifies.empty());
}

// A movie left for a page draws nothing more into the still buffer it shares with the page, not even the
// frame it was still due to draw when it stopped (here its first, left before the event loop ran); back to
// the movie, it draws again.
TEST_F(MovieSourceTest, AMovieLeftForAPageDrawsNothingOverIt) {
  RecordingOutput output;
  Source source(output);
  QCamReflecter& r = source.reflecter;
  r.SetPlayState(1);
  const std::string pdf = mFolder.File("page.pdf");
  Testing::WriteTestPDF(pdf);
  URL movie(mFolder.File("five.mov")), page(pdf);
  ASSERT_TRUE(r.OpenMovieURL(movie.ref));
  ASSERT_TRUE(r.OpenVectorImageURL(page.ref));
  RunUntil([] { return false; }, 0.2);  // the movie's timer runs
  r.GrabTick();
  EXPECT_EQ(output.At(260, 240), Converted(0xFFFF0000)) << "the page's red";

  output.mNotifies.clear();
  r.SetSource(kReflecterSourceMovie, false);
  EXPECT_TRUE(RunUntil([&] { return !output.mNotifies.empty(); })) << "the movie draws again";
}

// ---- live cameras (synthetic)

TEST_F(CameraSourceTest, SyntheticCamerasOfEachFormatDeliverFramesThroughTheGrabTick) {
  // 640 x 480 '2vuy' and 'yuvs' frames are wrapped; Motion JPEG is decompressed into the still buffer.
  for (const char* format : {"uyvy", "yuyv", "mjpeg"}) {
    SCOPED_TRACE(format);
    Testing::ScopedEnvironment camera("LUMIVEX_SYNTHETIC_CAMERA", format);
    RecordingOutput output;
    Source source(output);
    QCamReflecter& r = source.reflecter;
    ASSERT_EQ(source.status, noErr);
    EXPECT_EQ(r.GetSource(), kReflecterSourceCamera) << "the camera is chosen once decompression begins";
    EXPECT_EQ(r.GrabRate(30), 30.0);

    // The frame counter in the top band (16 blocks, most significant first) rises tick by tick.
    auto counter = [&] {
      int value = 0;
      for (int bit = 0; bit < 16; ++bit) value = value << 1 | (output.At(bit * kWidth / 16 + kWidth / 32, 8).y > 128);
      return value;
    };
    std::vector<int> counters;
    for (int i = 0; i < 3; ++i) {
      output.mNotifies.clear();
      r.GrabTick();
      ASSERT_EQ(output.mNotifies, std::vector<bool>{false});
      counters.push_back(counter());
    }
    EXPECT_LT(counters[0], counters[1]);
    EXPECT_LT(counters[1], counters[2]);
    EXPECT_EQ(r.mPreviewSource, kPreviewSourceCamera);

    // The picture below the band is the camera's, through the levels table: the brightest bars at
    // brightness 0 are black.
    r.SetAdjustmentEnabled(true);
    r.SetBrightness(0.0f);
    r.GrabTick();
    for (int x = 0; x < kWidth; x += 37) EXPECT_EQ(output.At(x, 300).y, 0) << x;
  }
}

TEST_F(CameraSourceTest, DigitizerSettingsReachTheCamera) {
  SyntheticCameraSource camera;
  QCamReflecter& r = camera.source.reflecter;
  ASSERT_EQ(camera.source.status, noErr);
  VideoDigitizerComponent digitizer = SGGetVideoDigitizerComponent(r.mVideoChannel);
  ASSERT_NE(digitizer, nullptr);
  auto read = [&](VideoDigitizerError (*get)(VideoDigitizerComponent, unsigned short*)) {
    unsigned short value = 0;
    EXPECT_EQ(get(digitizer, &value), noErr);
    return int(value);
  };
  EXPECT_EQ(r.mCameraDefaultSaturation, 32768) << "read when the channel was prepared";

  r.SetSaturation(0.25f);  // trunc(0.25 x 32767.5 + 6553)
  EXPECT_EQ(read(VDGetSaturation), 14744);
  r.SetAdjustmentEnabled(true);
  EXPECT_EQ(read(VDGetSaturation), 14744);
  r.SetAdjustmentEnabled(false);
  EXPECT_EQ(read(VDGetSaturation), 32768) << "the camera's own saturation is put back";

  EXPECT_TRUE(r.SetDigitizerContrast(0.0f));
  EXPECT_EQ(read(VDGetContrast), 6553);
  EXPECT_TRUE(r.SetDigitizerBrightness(1.0f));
  EXPECT_EQ(read(VDGetBrightness), 39320);
  EXPECT_NE(r.SetIIDCFeature(vdIIDCFeatureSaturation, 0.5f), noErr) << "not an IIDC camera: nothing is set";

  r.StopRecord();
  r.CloseCamera();
  EXPECT_FALSE(r.SetDigitizerContrast(0.5f));
}

TEST_F(CameraSourceTest, TheEndOfGrabbingLeavesNoPreviewDrawingIntoTheClosedFrameBuffer) {
  SyntheticCameraSource camera;
  QCamReflecter& r = camera.source.reflecter;
  ASSERT_EQ(camera.source.status, noErr);
  r.GrabTick();
  r.EndGrab();
  EXPECT_FALSE(r.HasFrameBuffer());
  for (SInt32 kind : {kPreviewSourceCamera, kPreviewSourceMovie}) {
    r.mPreviewSource = kind;
    r.mPreviewSourceDirty = true;
    r.UpdatePreview();
    EXPECT_EQ(r.CopyPreviewImage(), nullptr);
  }
}

// The preview is converted and scaled to the size it is shown at in one pass: what it shows matches the
// full-size preview picked pixel by pixel as drawing it scaled did (nearest pixel), within rounding.
TEST_F(CameraSourceTest, ThePreviewAtItsOwnSizeMatchesTheFullSizeOneScaled) {
  SyntheticCameraSource camera;
  QCamReflecter& r = camera.source.reflecter;
  ASSERT_EQ(camera.source.status, noErr);
  // A movie frame of gentle ramps: luma across, blue-difference down, red-difference across.
  Q_2vuy_data& frame = r.mStillBuffer;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; x += 2) {
      UInt8* pair = frame.Row(y) + x * 2;
      pair[0] = UInt8(64 + y * 128 / kHeight);
      pair[1] = UInt8(16 + x * 219 / kWidth);
      pair[2] = UInt8(192 - x * 128 / kWidth);
      pair[3] = UInt8(16 + (x + 1) * 219 / kWidth);
    }
  r.mPreviewSource = kPreviewSourceMovie;
  r.UpdatePreview(kWidth, kHeight);
  const CoreGraphics::QitmapContext& preview = r.mPreviewContext;
  ASSERT_TRUE(preview.IsComplete());
  const std::vector<UInt8> full(preview.mImageDataBytes, preview.mImageDataBytes + preview.mImageRowBytes * kHeight);
  const size_t fullRowBytes = preview.mImageRowBytes;

  for (const auto& [width, height] : {std::pair{320, 240}, std::pair{200, 150}, std::pair{640, 480}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    r.mPreviewSourceDirty = true;
    r.UpdatePreview(width, height);
    ASSERT_EQ(int(preview.mImageWidth), width);
    ASSERT_EQ(int(preview.mImageHeight), height);
    CGImageRef image = r.CopyPreviewImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(int(CGImageGetWidth(image)), width);
    CGImageRelease(image);
    int worst = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const UInt8* got = preview.mImageDataBytes + y * preview.mImageRowBytes + x * 4;
        const int sx = (2 * x + 1) * kWidth / (2 * width), sy = (2 * y + 1) * kHeight / (2 * height);
        const UInt8* scaled = full.data() + sy * fullRowBytes + sx * 4;
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(got[c]) - int(scaled[c])));
      }
    // The scaler averages what the picked pixel stands for: half a pixel of the ramps, besides the roundings.
    EXPECT_LE(worst, 3);
  }
}

TEST(QCamDigitizerValue, MapsNormalValuesOntoTheDigitizerRange) {
  struct Case {
    float n;
    int value;
  };
  for (const Case& c : {Case{0.0f, 6553}, Case{0.5f, 22936}, Case{1.0f, 39320}, Case{2.0f, 65535}, Case{-1.0f, 0},
                        Case{std::nanf(""), 0}})
    EXPECT_EQ(QCamDigitizerValue(c.n), c.value) << c.n;
}

// ---- IIDC feature settings: 24 big-endian bytes from the camera

struct FeatureSettings {
  UInt32 capabilityFlags;
  UInt16 rawMinimum, rawMaximum;
  UInt32 stateFlags;
  float value;
};

std::vector<UInt8> Encode(const FeatureSettings& s) {
  std::vector<UInt8> bytes(24, 0);
  auto put32 = [&](size_t at, UInt32 v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = UInt8(v >> (24 - 8 * i));
  };
  put32(0, s.capabilityFlags);
  bytes[4] = UInt8(s.rawMinimum >> 8), bytes[5] = UInt8(s.rawMinimum);
  bytes[6] = UInt8(s.rawMaximum >> 8), bytes[7] = UInt8(s.rawMaximum);
  put32(16, s.stateFlags);
  UInt32 bits;
  std::memcpy(&bits, &s.value, 4);
  put32(20, bits);
  return bytes;
}

TEST(QCamSetIIDCFeatureSettings, WritesTheStateAndRefusesDamagedRecords) {
  struct Case {
    const char* what;
    bool withFeature;
    std::vector<UInt8> settings;  // empty: no settings atom
    OSErr status;
    UInt32 stateFlags;  // expected afterwards
    float value;
  };
  const std::vector<UInt8> shortRecord(10, 0xFF);
  const Case cases[] = {
      {"no feature atom", false, {}, -2053, 0, 0},
      {"no settings atom", true, {}, cannotFindAtomErr, 0, 0},
      {"a short record", true, shortRecord, invalidAtomErr, 0, 0},
      {"no capability", true, Encode({0x02, 0, 1023, 7, 0.25f}), noErr, 7, 0.25f},
      {"a zero maximum", true, Encode({0x01, 0, 0, 7, 0.25f}), invalidAtomErr, 7, 0.25f},
      {"maximum above 256", true, Encode({0x01, 0, 1023, 0, 0}), noErr, 0x25, 0.5f * 256 / 1023},
      {"maximum below 256", true, Encode({0x20, 0, 100, 0, 0}), noErr, 0x25, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTAtomContainer container = nullptr;
    ASSERT_EQ(QTNewAtomContainer(&container), noErr);
    QTAtom feature = 0;
    if (c.withFeature) {
      ASSERT_EQ(QTInsertChild(container, kParentAtomIsContainer, vdIIDCAtomTypeFeature, 1, 0, 0, nullptr, &feature),
                noErr);
    }
    QTAtom settings = 0;
    if (!c.settings.empty()) {
      ASSERT_EQ(QTInsertChild(container, feature, vdIIDCAtomTypeFeatureSettings, 1, 0, long(c.settings.size()),
                              c.settings.data(), &settings),
                noErr);
    }
    EXPECT_EQ(QCamSetIIDCFeatureSettings(container, 0.5f), c.status);
    if (c.settings.size() == 24) {
      long size = 0;
      Ptr data = nullptr;
      ASSERT_EQ(QTGetAtomDataPtr(container, settings, &size, &data), noErr);
      ASSERT_EQ(size, 24);
      const UInt8* p = reinterpret_cast<const UInt8*>(data);
      const UInt32 flags = UInt32(p[16]) << 24 | UInt32(p[17]) << 16 | UInt32(p[18]) << 8 | p[19];
      const UInt32 bits = UInt32(p[20]) << 24 | UInt32(p[21]) << 16 | UInt32(p[22]) << 8 | p[23];
      float value;
      std::memcpy(&value, &bits, 4);
      EXPECT_EQ(flags, c.stateFlags);
      EXPECT_FLOAT_EQ(value, c.value);
    }
    QTDisposeAtomContainer(container);
  }
}

// ---- levels table from the normal values

TEST_F(CameraSourceTest, LevelsFollowTheNormalValues) {
  RecordingOutput output;
  QCamReflecter r;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(r.mCameraCLUT.mTable[i], i) << "a new source passes luma unchanged";
  r.SetAdjustmentEnabled(true);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(r.mCameraCLUT.mTable[i], i) << "neutral values are the identity";
  struct Case {
    float black, white;
    int blackLevel, whiteLevel;
    float stretch;
  };
  for (const Case& c : {Case{0.0f, 1.0f, -64, 255, 256.0f / 319}, Case{1.0f, 0.0f, 64, 65, 256.0f}}) {
    r.SetLevels(c.black, c.white);
    EXPECT_EQ(r.mCameraCLUT.mBlackLevel, c.blackLevel);
    EXPECT_EQ(r.mCameraCLUT.mWhiteLevel, c.whiteLevel);
    EXPECT_FLOAT_EQ(r.mCameraCLUT.mBlackWhiteStretch, c.stretch);
  }
  r.SetAdjustmentEnabled(false);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(r.mCameraCLUT.mTable[i], i) << "adjustments off: the identity";
}

}  // namespace

#include <QuickTime/MovieDecoder.h>

#include "TestMovieWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <vector>

using namespace QuickTimeEngine;
using namespace QuickTimeTest;

namespace {

struct Format {
  const char* name;
  const char* file;
  TestMovie movie;
};

std::ostream& operator<<(std::ostream& out, const Format& format) { return out << format.name; }

TestMovie Movie(const char* codec, int frames, int rateNum, int rateDen, int gop, int bFrames) {
  TestMovie movie;
  movie.codec = codec;
  movie.frames = frames;
  movie.rateNum = rateNum;
  movie.rateDen = rateDen;
  movie.gop = gop;
  movie.bFrames = bFrames;
  return movie;
}

const Format kFormats[] = {
    {"mpeg4_mov_bframes", "a.mov", Movie("mpeg4", 9, 10, 1, 4, 2)},
    {"mpeg1_mpg", "a.mpg", Movie("mpeg1video", 8, 25, 1, 3, 0)},
    {"mjpeg_avi", "a.avi", Movie("mjpeg", 6, 15, 1, 1, 0)},
    {"ffv1_mkv", "a.mkv", Movie("ffv1", 7, 30000, 1001, 1, 0)},
};

int LumaOfFrame(MovieDecoder& decoder) {
  std::vector<uint8_t> pixels(size_t(decoder.Width()) * decoder.Height() * 2);
  EXPECT_TRUE(decoder.ConvertFrame(PixelLayout::UYVY422, pixels.data(), size_t(decoder.Width()) * 2,
                                   decoder.Width(), decoder.Height()));
  return pixels[pixels.size() / 2 + 1];
}

class MovieDecoderFormats : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    mPath = mFolder.File(GetParam().file);
    std::string error;
    ASSERT_TRUE(WriteTestMovie(mPath, GetParam().movie, &error)) << error;
  }
  int64_t FrameStart(const MovieDecoder& decoder, int index) const {
    const TestMovie& movie = GetParam().movie;
    return std::llround(double(decoder.TimeScale()) * index * movie.rateDen / movie.rateNum);
  }
  TemporaryFolder mFolder;
  std::string mPath;
};

TEST_P(MovieDecoderFormats, ReportsSizeRateDurationAndFrameCount) {
  const TestMovie& movie = GetParam().movie;
  std::string error;
  auto decoder = MovieDecoder::Open(mPath, &error);
  ASSERT_TRUE(decoder) << error;
  EXPECT_EQ(decoder->Width(), movie.width);
  EXPECT_EQ(decoder->Height(), movie.height);
  EXPECT_EQ(decoder->DisplayWidth(), movie.width);
  EXPECT_NEAR(decoder->FrameRate().Value(), double(movie.rateNum) / movie.rateDen, 1e-6);
  EXPECT_NEAR(double(decoder->Duration()) / decoder->TimeScale(), double(movie.frames) * movie.rateDen / movie.rateNum,
              0.5 * movie.rateDen / movie.rateNum);
  EXPECT_EQ(decoder->FrameCount(), movie.frames);
  EXPECT_EQ(decoder->IsMpegVideo(), std::string(movie.codec) == "mpeg1video");
}

TEST_P(MovieDecoderFormats, DecodesEveryFrameInPresentationOrder) {
  const TestMovie& movie = GetParam().movie;
  auto decoder = MovieDecoder::Open(mPath);
  ASSERT_TRUE(decoder);
  EXPECT_FALSE(decoder->HasFrame());
  for (int i = 0; i < movie.frames; ++i) {
    ASSERT_TRUE(decoder->DecodeNextFrame()) << "frame " << i;
    EXPECT_EQ(decoder->FrameTime(), FrameStart(*decoder, i)) << "frame " << i;
    EXPECT_EQ(FrameIndexOfLuma(LumaOfFrame(*decoder)), i);
  }
  EXPECT_FALSE(decoder->DecodeNextFrame());
  EXPECT_TRUE(decoder->AtEnd());
  EXPECT_TRUE(decoder->HasFrame());  // the last frame stays current
  EXPECT_EQ(decoder->FrameTime(), FrameStart(*decoder, movie.frames - 1));
  EXPECT_EQ(FrameIndexOfLuma(LumaOfFrame(*decoder)), movie.frames - 1);
}

TEST_P(MovieDecoderFormats, AdvancesAndSeeksToTheFrameShownAtATime) {
  const TestMovie& movie = GetParam().movie;
  auto decoder = MovieDecoder::Open(mPath);
  ASSERT_TRUE(decoder);
  const int last = movie.frames - 1;
  const int64_t half = FrameStart(*decoder, 1) / 2;
  struct Step {
    int64_t time;
    int frame;
  };
  const Step steps[] = {
      {0, 0},
      {FrameStart(*decoder, 2), 2},         // forward, on a frame start
      {FrameStart(*decoder, 3) + half, 3},  // forward, between frames
      {FrameStart(*decoder, 1), 1},         // backward
      {FrameStart(*decoder, last) + half, last},
      {FrameStart(*decoder, last + 5), last},  // past the end stays on the last frame
      {0, 0},                                  // back to the start after the end
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(decoder->AdvanceTo(step.time)) << step.time;
    EXPECT_EQ(decoder->FrameTime(), FrameStart(*decoder, step.frame)) << "time " << step.time;
    EXPECT_EQ(FrameIndexOfLuma(LumaOfFrame(*decoder)), step.frame) << "time " << step.time;
  }
}

TEST_P(MovieDecoderFormats, SerialChangesOnlyWithTheFrame) {
  auto decoder = MovieDecoder::Open(mPath);
  ASSERT_TRUE(decoder);
  ASSERT_TRUE(decoder->AdvanceTo(0));
  const int64_t first = decoder->FrameSerial();
  ASSERT_TRUE(decoder->AdvanceTo(FrameStart(*decoder, 1) - 1));
  EXPECT_EQ(decoder->FrameSerial(), first);
  ASSERT_TRUE(decoder->AdvanceTo(FrameStart(*decoder, 1)));
  EXPECT_NE(decoder->FrameSerial(), first);
}

INSTANTIATE_TEST_SUITE_P(Containers, MovieDecoderFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Far jumps seek to a key frame instead of decoding every frame on the way.
TEST(MovieDecoderSeek, FarJumpsLandOnTheFrameShownAtThatTime) {
  TemporaryFolder folder;
  const std::string path = folder.File("long.mov");
  ASSERT_TRUE(WriteTestMovie(path, Movie("mpeg4", 60, 10, 1, 10, 2)));  // 6 s
  auto decoder = MovieDecoder::Open(path);
  ASSERT_TRUE(decoder);
  const int64_t frame = decoder->TimeScale() / 10;
  for (int target : {45, 12, 59, 0, 30}) {
    ASSERT_TRUE(decoder->AdvanceTo(target * frame + frame / 2)) << target;
    EXPECT_EQ(decoder->FrameTime(), target * frame) << target;
    EXPECT_EQ(FrameIndexOfLuma(LumaOfFrame(*decoder)), target % 10) << target;
  }
}

// A movie with reordered frames that counts its time in units of 6401 seconds (one unit a frame): a seek
// backwards that landed on a key frame shown later once stepped back by nothing, for ever, on the main
// thread. Every time of it is reached, from the end back to the start.
TEST(MovieDecoderSeek, CoarseTimeUnitsStillStepBackToTheFrameShown) {
  auto decoder = MovieDecoder::Open(std::string(QUICKTIME_TEST_FILES) + "/movies/h264-timebase-6401.avi");
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->TimeScale(), 1);
  // Its frames carry no presentation times: the first one shown, after a seek too, tells a later time.
  ASSERT_TRUE(decoder->AdvanceTo(0));
  const int64_t first = decoder->FrameTime();
  std::vector<uint8_t> rows(16 * 4 * 16);
  for (int64_t time = decoder->Duration(); time >= 0; time -= 397) {
    ASSERT_TRUE(decoder->AdvanceTo(time)) << time;
    EXPECT_LE(decoder->FrameTime(), std::max(time, first)) << time;
    EXPECT_TRUE(decoder->ConvertFrame(PixelLayout::ARGB32, rows.data(), 16 * 4, 16, 16)) << time;
  }
}

// Conversion: byte order of both layouts and scaling into another size.
TEST(MovieDecoderConvert, WritesArgbAnd2vuyByteOrderAndScales) {
  TemporaryFolder folder;
  TestMovie movie = Movie("ffv1", 1, 10, 1, 1, 0);
  movie.cb = 90;   // a red picture: Cr well above Cb
  movie.cr = 220;
  const std::string path = folder.File("red.mkv");
  ASSERT_TRUE(WriteTestMovie(path, movie));
  auto decoder = MovieDecoder::Open(path);
  ASSERT_TRUE(decoder && decoder->DecodeNextFrame());

  std::vector<uint8_t> uyvy(64 * 48 * 2);
  ASSERT_TRUE(decoder->ConvertFrame(PixelLayout::UYVY422, uyvy.data(), 128, 64, 48));
  EXPECT_EQ(uyvy[0], 90);
  EXPECT_EQ(uyvy[1], FrameLuma(0));
  EXPECT_EQ(uyvy[2], 220);
  EXPECT_EQ(uyvy[3], FrameLuma(0));

  // Scaled into a 20 x 10 window of a larger buffer whose margins must stay untouched.
  const size_t rowBytes = 40 * 4;
  std::vector<uint8_t> argb(rowBytes * 12, 7);
  ASSERT_TRUE(decoder->ConvertFrame(PixelLayout::ARGB32, argb.data() + rowBytes + 4, rowBytes, 20, 10));
  const uint8_t* pixel = argb.data() + 5 * rowBytes + 10 * 4;
  EXPECT_EQ(pixel[0], 255);      // A
  EXPECT_GT(pixel[1], 150);      // R
  EXPECT_LT(pixel[3], pixel[1]); // B below R
  EXPECT_EQ(argb[0], 7);
  EXPECT_EQ(argb[rowBytes + 21 * 4], 7);
  EXPECT_EQ(argb[11 * rowBytes + 4], 7);

  EXPECT_FALSE(decoder->ConvertFrame(PixelLayout::ARGB32, argb.data(), 10, 20, 10));  // rows too short
  EXPECT_FALSE(decoder->ConvertFrame(PixelLayout::ARGB32, nullptr, rowBytes, 20, 10));
}

// Files and names that must not open, and must fail without touching anything else.
// Damaged movies that once left an emptied frame current (the fuzz target's steps): whatever frame is
// current can be drawn.
TEST(MovieDecoderDamaged, TheCurrentFrameCanAlwaysBeDrawn) {
  for (const char* file : {"mpeg1-damaged.mpg"}) {
    auto decoder = MovieDecoder::Open(std::string(QUICKTIME_TEST_FILES) + "/movies/" + file);
    ASSERT_TRUE(decoder) << file;
    std::vector<uint8_t> rows(28 * 4 * 36);
    auto drawable = [&] { return !decoder->HasFrame() || decoder->ConvertFrame(PixelLayout::ARGB32, rows.data(), 28 * 4, 28, 36); };
    for (int i = 0; i < 8; ++i) {
      decoder->DecodeNextFrame();
      EXPECT_TRUE(drawable()) << file << " after decoding " << i;
    }
    for (const int64_t time : {decoder->Duration() / 2, int64_t(0)}) {
      decoder->AdvanceTo(time);
      EXPECT_TRUE(drawable()) << file << " at " << time;
    }
  }
}

TEST(MovieDecoderRefuses, BrokenFilesOtherProtocolsAndPlaylists) {
  TemporaryFolder folder;
  const std::string good = folder.File("good.mov");
  ASSERT_TRUE(WriteTestMovie(good, Movie("mpeg4", 5, 10, 1, 4, 0)));
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder.File(name), std::ios::binary) << bytes;
    return folder.File(name);
  };
  std::string goodBytes;
  {
    std::ifstream in(good, std::ios::binary);
    goodBytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Neither waits for a writer or reads for ever.
  const std::string fifo = folder.File("fifo.mov");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string garbage(4096, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919) >> 3);

  const std::pair<const char*, std::string> cases[] = {
      {"empty path", ""},
      {"missing file", folder.File("missing.mov")},
      {"folder", folder.Path()},
      {"empty file", write("empty.mov", "")},
      {"text", write("notes.mov", "this is not a movie\n")},
      {"garbage", write("garbage.mov", garbage)},
      {"truncated", write("truncated.mov", goodBytes.substr(0, 64))},
      {"FIFO", fifo},
      {"device", "/dev/zero"},
      {"network url", "http://127.0.0.1:9/movie.mov"},
      {"other protocol", "pipe:0"},
      {"hls playlist of a local movie",
       write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + good + "\n#EXT-X-ENDLIST\n")},
      {"concat list of a local movie", write("list.ffconcat", "ffconcat version 1.0\nfile '" + good + "'\n")},
  };
  for (const auto& [label, path] : cases) {
    std::string error;
    EXPECT_EQ(MovieDecoder::Open(path, &error), nullptr) << label;
    EXPECT_FALSE(error.empty()) << label;
  }
  EXPECT_NE(MovieDecoder::Open(good), nullptr);
}

}  // namespace

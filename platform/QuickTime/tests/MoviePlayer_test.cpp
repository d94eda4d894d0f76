/*
 * Tests a movie player against a clock that moves only when the test moves it, so the frames drawn
 * do not depend on real time. The fixture writes a short movie, opens it with a callback that
 * returns mNow, and steps mNow between calls to Task. When Task reports a draw, the frame is read
 * back through the decoder and recognised by its luma, which turns a run into a list of frame
 * numbers.
 */
#include <QuickTime/MoviePlayer.h>

#include "TestMovieWriter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace QuickTimeEngine;
using namespace QuickTimeTest;

namespace {

// Five frames at 10 per second: half a second, a frame every 0.1 s.
class MoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestMovie movie;
    movie.frames = 5;
    movie.gop = 2;
    ASSERT_TRUE(WriteTestMovie(mFolder.File("m.mov"), movie));
    mPlayer = MoviePlayer::Open(mFolder.File("m.mov"), nullptr, [this] { return mNow; });
    ASSERT_TRUE(mPlayer);
  }

  int Frame() {
    MovieDecoder& decoder = mPlayer->Decoder();
    std::vector<uint8_t> pixels(size_t(decoder.Width()) * decoder.Height() * 2);
    // UYVY has two bytes a pixel with luma in the second, so pixels[1] is the luma of the top left
    // pixel.
    EXPECT_TRUE(decoder.ConvertFrame(PixelLayout::UYVY422, pixels.data(), size_t(decoder.Width()) * 2,
                                     decoder.Width(), decoder.Height()));
    return FrameIndexOfLuma(pixels[1]);
  }

  // Runs the clock in steps, tasking after each; the frames that had to be drawn, in order.
  std::vector<int> Run(double seconds, double step = 0.01) {
    std::vector<int> drawn;
    // The 1e-9 keeps rounding in the repeated additions from adding a step: 0.5 s in steps of 0.25
    // gives exactly two.
    for (double end = mNow + seconds - 1e-9; mNow < end;) {
      mNow += step;
      if (mPlayer->Task()) drawn.push_back(Frame());
    }
    return drawn;
  }

  TemporaryFolder mFolder;
  double mNow = 100.0;
  std::unique_ptr<MoviePlayer> mPlayer;
};

TEST_F(MoviePlayerTest, StoppedPlayerDrawsItsFirstFrameOnceAndThenNothing) {
  EXPECT_TRUE(mPlayer->Task());
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(Run(0.3), std::vector<int>{});
  EXPECT_EQ(mPlayer->CurrentTime(), 0);
}

TEST_F(MoviePlayerTest, PlaysEachFrameOnceAndStopsAtTheEnd) {
  mPlayer->SetRate(1);
  EXPECT_EQ(Run(0.7), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(mPlayer->IsDone());
  EXPECT_EQ(mPlayer->Rate(), 0);
  EXPECT_EQ(mPlayer->CurrentTime(), mPlayer->Duration());
  EXPECT_EQ(Run(0.2), std::vector<int>{});
}

TEST_F(MoviePlayerTest, LoopingWrapsToTheStartWithoutLosingTime) {
  mPlayer->SetLooping(true);
  mPlayer->SetRate(1);
  EXPECT_EQ(Run(1.25), (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2}));
  EXPECT_FALSE(mPlayer->IsDone());
  // 1.25 s is two loops of 0.5 s plus 0.25 s; the tolerance is just over one clock step.
  EXPECT_NEAR(double(mPlayer->CurrentTime()) / mPlayer->TimeScale(), 0.25, 0.011);
}

TEST_F(MoviePlayerTest, LateTasksSkipFramesAndDrawOnlyTheDueOne) {
  mPlayer->SetRate(1);
  // The tasks fall at 0.25 s, inside frame 2, and at 0.5 s, the end, where the last frame stays
  // due.
  EXPECT_EQ(Run(0.5, 0.25), (std::vector<int>{2, 4}));
}

TEST_F(MoviePlayerTest, RateScalesTheClock) {
  mPlayer->SetRate(2);
  EXPECT_EQ(Run(0.2), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(mPlayer->IsDone());
  Run(0.05);
  EXPECT_TRUE(mPlayer->IsDone());
}

TEST_F(MoviePlayerTest, SetTimeShowsThatFrameAndInvalidateRedraws) {
  // Uses up the first draw, so that each step below draws only if its SetTime changed the frame.
  ASSERT_TRUE(mPlayer->Task());
  const int64_t frame = mPlayer->TimeScale() / 10;
  const struct {
    int64_t time;
    bool draws;
    int frame;
  } steps[] = {
      {3 * frame, true, 3},
      {3 * frame + frame / 2, false, 3},  // same frame: nothing to draw
      {1 * frame, true, 1},                // backwards
      {-5, true, 0},                       // clamped to the start
      {100 * frame, true, 4},              // clamped to the end
  };
  for (const auto& step : steps) {
    mPlayer->SetTime(step.time);
    EXPECT_EQ(mPlayer->Task(), step.draws) << step.time;
    EXPECT_EQ(Frame(), step.frame) << step.time;
  }
  EXPECT_TRUE(mPlayer->IsDone());
  mPlayer->Invalidate();
  EXPECT_TRUE(mPlayer->Task());
  EXPECT_FALSE(mPlayer->Task());
}

}  // namespace

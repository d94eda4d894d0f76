/*
 * Turns clock readings into movie time and tells when the decoder's current frame is due for
 * drawing. Time is held as an anchor, a movie time paired with the clock reading at which it was
 * true, and CurrentTime extrapolates from it at the present rate. Changing the rate or looping
 * therefore first settles the time under the old setting and anchors there. Asking for the time
 * can change state, since it wraps or stops the movie at its end.
 */
#include "MoviePlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace QuickTimeEngine {

namespace {
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::unique_ptr<MoviePlayer> MoviePlayer::Open(const std::string& path, std::string* outError, Clock clock) {
  auto decoder = MovieDecoder::Open(path, outError);
  if (!decoder) return nullptr;
  return std::unique_ptr<MoviePlayer>(new MoviePlayer(std::move(decoder), clock ? std::move(clock) : SteadySeconds));
}

MoviePlayer::MoviePlayer(std::unique_ptr<MovieDecoder> decoder, Clock clock)
    : mDecoder(std::move(decoder)), mClock(std::move(clock)) {
  Anchor(0);
}

void MoviePlayer::Anchor(int64_t time) {
  mAnchorTime = time;
  mAnchorClock = mClock();
}

int64_t MoviePlayer::CurrentTime() {
  if (mRate <= 0) return mAnchorTime;
  const int64_t duration = Duration();
  const double elapsed = (mClock() - mAnchorClock) * mRate * double(TimeScale());
  int64_t time = mAnchorTime + int64_t(std::floor(elapsed));
  if (time < duration) return time;
  if (mLooping && duration > 0) {
    // Re-anchored at the clock reading where the current pass began, so no time is lost.
    const int64_t passes = time / duration;
    // With a duration of 600 and an anchor at 100, a time of 1300 makes 2 passes: the clock anchor
    // moves on by 1100 units and 100 is returned.
    mAnchorClock += double(passes * duration - mAnchorTime) / (mRate * double(TimeScale()));
    mAnchorTime = 0;
    return time - passes * duration;
  }
  mRate = 0;
  mAnchorTime = std::max<int64_t>(duration, 0);
  return mAnchorTime;
}

void MoviePlayer::SetTime(int64_t time) {
  Anchor(std::clamp<int64_t>(time, 0, std::max<int64_t>(Duration(), 0)));
}

void MoviePlayer::SetRate(double rate) {
  const int64_t now = CurrentTime();
  // The comparison is false for NaN, so NaN, infinite and negative rates all become a stop.
  mRate = rate > 0 && std::isfinite(rate) ? rate : 0;
  Anchor(now);
}

void MoviePlayer::SetLooping(bool looping) {
  Anchor(CurrentTime());
  mLooping = looping;
}

bool MoviePlayer::IsDone() { return CurrentTime() >= Duration() && !(mLooping && mRate > 0); }

bool MoviePlayer::Preroll() { return mDecoder->AdvanceTo(CurrentTime()); }

bool MoviePlayer::Task() {
  if (!mDecoder->AdvanceTo(CurrentTime())) return false;
  const int64_t serial = mDecoder->FrameSerial();
  if (serial == mDrawnSerial && !mInvalid) return false;
  mDrawnSerial = serial;
  mInvalid = false;
  return true;
}

}  // namespace QuickTimeEngine

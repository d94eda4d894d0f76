/*
 * Converts between a borrowed movie's own time units and seconds or a 0..1 position. The
 * normal-position calls build on the ones in seconds, which divide or multiply by the movie's time
 * scale. Without a movie the getters give 0 and the setters false.
 */
#include "QMovieTimeScrub.h"

#include <CoreX/CoreMachDebugLog.h>

#include <cmath>
#include <cstdint>

namespace {
// Truncated toward zero like a plain conversion, but never outside what a TimeValue holds.
TimeValue ToTimeValue(Float64 value) {
  // These tests come before the cast, because converting a double outside the integer's range is
  // undefined.
  if (std::isnan(value)) return 0;
  if (value >= Float64(INT32_MAX)) return INT32_MAX;
  if (value <= Float64(INT32_MIN)) return INT32_MIN;
  return TimeValue(value);
}
}  // namespace

QMovieTimeScrub::QMovieTimeScrub() : mMovie(nullptr) {}

// The movie belongs to its player: nothing is disposed here.
QMovieTimeScrub::~QMovieTimeScrub() { mMovie = nullptr; }

SInt32 QMovieTimeScrub::GetTimeScale() { return mMovie ? ::GetMovieTimeScale(mMovie) : kDefaultTimeScale; }

bool QMovieTimeScrub::SetMovie(Movie theMovie) {
  // The assignment is inside VERIFY, so the macro has to evaluate its argument in every build.
  VERIFY(mMovie = theMovie);
  return mMovie != nullptr;
}

void QMovieTimeScrub::ClearMovie() { mMovie = nullptr; }

Float64 QMovieTimeScrub::GetDuration() {
  if (!mMovie) return 0;
  return Float64(::GetMovieDuration(mMovie)) / Float64(GetTimeScale());
}

Float64 QMovieTimeScrub::GetCurrentTime() {
  if (!mMovie) return 0;
  return Float64(::GetMovieTime(mMovie, nullptr)) / Float64(GetTimeScale());
}

Float64 QMovieTimeScrub::GetNormalTime() {
  const Float64 duration = GetDuration();
  return duration > 0 ? GetCurrentTime() / duration : 0;
}

bool QMovieTimeScrub::SetCurrentTime(Float64 inSeconds) {
  if (!mMovie) return false;
  const TimeValue value = ToTimeValue(Float64(GetTimeScale()) * inSeconds);
  // Times shorter than one unit also land here: 0.001 s x 600 = 0.6, truncated to 0.
  if (value != 0)
    ::SetMovieTimeValue(mMovie, value);
  else
    ::GoToBeginningOfMovie(mMovie);
  if (VERIFY_OSERR(::GetMoviesError())) return false;
  ::UpdateMovie(mMovie);
  ::MoviesTask(mMovie, 0);
  return VERIFY_OSERR(::GetMoviesError()) == noErr;
}

bool QMovieTimeScrub::SetNormalTime(Float64 inNormal) {
  const Float64 duration = GetDuration();
  // In a 20 s movie 0.25 asks for 5 s, which is value 3000 at time scale 600.
  return duration > 0 && SetCurrentTime(duration * inNormal);
}

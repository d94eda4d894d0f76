// Playback state of one movie: its clock, rate, looping and which frame is due, over a MovieDecoder.
// The Movie Toolbox functions are a thin layer over this; it knows nothing of GWorlds.
#pragma once

#include "MovieDecoder.h"

#include <functional>
#include <memory>
#include <string>

namespace QuickTimeEngine {

class MoviePlayer {
 public:
  using Clock = std::function<double()>;  // seconds, monotonic

  // A player stopped at time 0. Without a clock, the steady clock is used.
  static std::unique_ptr<MoviePlayer> Open(const std::string& path, std::string* outError = nullptr,
                                           Clock clock = {});

  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  MovieDecoder& Decoder() { return *mDecoder; }
  int64_t TimeScale() const { return mDecoder->TimeScale(); }
  int64_t Duration() const { return mDecoder->Duration(); }

  // The movie time now: it runs with the clock while the rate is above 0, wraps at the end while
  // looping and otherwise stops there.
  int64_t CurrentTime();
  void SetTime(int64_t time);  // clamped into 0 .. Duration(); the rate is kept
  double Rate() const { return mRate; }
  void SetRate(double rate);   // 0 stops; negative rates are not played
  bool Looping() const { return mLooping; }
  void SetLooping(bool looping);
  bool IsDone();               // stopped at the end

  // Decodes the frame for the current time ahead of drawing it.
  bool Preroll();
  // The next Task draws even when the frame has not changed.
  void Invalidate() { mInvalid = true; }
  // Brings the frame due at the current time forward. True when it differs from the frame drawn
  // last (or the player was invalidated) and so must be drawn now; the frame then counts as drawn.
  bool Task();

 private:
  MoviePlayer(std::unique_ptr<MovieDecoder> decoder, Clock clock);
  void Anchor(int64_t time);

  std::unique_ptr<MovieDecoder> mDecoder;
  Clock mClock;
  double mRate = 0;
  bool mLooping = false;
  bool mInvalid = true;   // nothing drawn yet
  int64_t mAnchorTime = 0;
  double mAnchorClock = 0;
  int64_t mDrawnSerial = -1;
};

}  // namespace QuickTimeEngine

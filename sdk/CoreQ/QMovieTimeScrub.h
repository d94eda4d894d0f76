// Movie time in seconds and as a normal position 0..1, for the movie slider.
#pragma once

#include <QuickTime/Movies.h>

class QTimeScaleBase {
 public:
  virtual ~QTimeScaleBase() = default;
};

class QTimeScale : public QTimeScaleBase {
 public:
  ~QTimeScale() override = default;
  virtual SInt32 GetTimeScale() = 0;
};

// Borrows the movie of a player; the player must ClearMovie here before it disposes the movie.
class QMovieTimeScrub : public QTimeScale {
 public:
  static constexpr SInt32 kDefaultTimeScale = 3000;

  QMovieTimeScrub();
  ~QMovieTimeScrub() override;
  QMovieTimeScrub(const QMovieTimeScrub&) = delete;
  QMovieTimeScrub& operator=(const QMovieTimeScrub&) = delete;

  SInt32 GetTimeScale() override;

  bool SetMovie(Movie theMovie);
  void ClearMovie();
  Movie GetMovie() const { return mMovie; }

  Float64 GetDuration();
  Float64 GetCurrentTime();
  Float64 GetNormalTime();
  bool SetCurrentTime(Float64 inSeconds);
  bool SetNormalTime(Float64 inNormal);

 protected:
  Movie mMovie;
};

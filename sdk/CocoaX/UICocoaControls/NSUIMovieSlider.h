// NSUIMovieSlider: a clear slider that follows and drives a movie's time; its value is a normal value (0 at
// the start, 1 at the end). Without a movie it is a plain normal-value slider.
#pragma once

#include "NSUISliderBase.h"

#include <CoreQ/QMovieTimeScrub.h>

bool import_NSUIMovieSlider();

class NSUIMovieSlider : public NSUIClearSlider {
  NS_DECLARE_CLASS(NSUIMovieSlider, NSUIClearSlider)

public:
  // NO when the movie is bound already.
  BOOL setMovie(Movie movie);
  void clearMovie();
  double normalSliderValue();
  double normalTimeValue();
  double normalValue();
  void setNormalValue(double value);
  void setMovieTimeToNormalValue(double value);
  void takeNormalValueFromMovie(id sender);

private:
  QMovieTimeScrub mMovie;
};

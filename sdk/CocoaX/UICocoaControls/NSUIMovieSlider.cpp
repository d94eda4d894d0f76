/*
 * Joins a slider to a movie's time: setting the value moves both the knob and the movie, while
 * reading it prefers the movie's time whenever a movie is bound. Nothing here moves the knob while
 * the movie plays; takeNormalValueFromMovie has to be called to copy the time to it.
 */
#include "NSUIMovieSlider.h"

#include "NSControl_NormalValue.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_NSUIMovieSlider() {
  const bool ok = import_NSControl_NormalValue() && import_NSUISliderBase();
  if (!ok)
    _CoreMachDebugVerifyBody("import_NSUIMovieSlider", __FILE__, 7,
                             " code : import_NSControl_NormalValue() && import_NSUISliderBase()");
  return ok;
}

NS_DEFINE_CLASS(NSUIMovieSlider, c) {
  c.property("normalValue", &NSUIMovieSlider::normalValue, &NSUIMovieSlider::setNormalValue);
  c.method("normalSliderValue", &NSUIMovieSlider::normalSliderValue);
  c.method("normalTimeValue", &NSUIMovieSlider::normalTimeValue);
  c.method("takeNormalValueFromMovie:", &NSUIMovieSlider::takeNormalValueFromMovie);
  c.method("clearMovie", &NSUIMovieSlider::clearMovie);
}

BOOL NSUIMovieSlider::setMovie(Movie movie) {
  // NO also comes back when SetMovie fails, so NO alone does not tell a movie already bound from
  // one that was refused.
  if (mMovie.GetMovie() == movie) return NO;
  return mMovie.SetMovie(movie) ? YES : NO;
}

void NSUIMovieSlider::clearMovie() { mMovie.ClearMovie(); }

double NSUIMovieSlider::normalSliderValue() { return NSSlider_GetNormalValue(this); }

double NSUIMovieSlider::normalTimeValue() { return mMovie.GetMovie() ? mMovie.GetNormalTime() : 0; }

double NSUIMovieSlider::normalValue() { return mMovie.GetMovie() ? normalTimeValue() : normalSliderValue(); }

void NSUIMovieSlider::setNormalValue(double value) {
  NSSlider_SetNormalValue(this, value);
  if (mMovie.GetMovie()) setMovieTimeToNormalValue(value);
}

void NSUIMovieSlider::setMovieTimeToNormalValue(double value) {
  if (mMovie.GetMovie()) mMovie.SetNormalTime(value);
}

// Sets the slider directly, since setNormalValue would write the time just read back into the
// movie. Without a movie the time is 0 and the knob goes to the start.
void NSUIMovieSlider::takeNormalValueFromMovie(id) { NSSlider_SetNormalValue(this, normalTimeValue()); }

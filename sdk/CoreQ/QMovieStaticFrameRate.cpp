/*
 * Works out one frame rate from the first enabled track that has a video frame rate. MPEG media
 * are asked for their encoded rate; for others the rate is the average of samples over the media's
 * duration.
 */
#include "QMovieStaticFrameRate.h"

#include <CoreX/CoreMachDebugLog.h>

bool MovieGetStaticFrameRate(Movie inMovie, Float64& outStaticFrameRate) {
  outStaticFrameRate = 0;
  if (!VERIFY(inMovie != NULL)) return false;

  Media movieMedia = nullptr;
  MediaHandler movieMediaHandler = nullptr;
  Track videoTrack = ::GetMovieIndTrackType(inMovie, 1, kCharacteristicHasVideoFrameRate,
                                            movieTrackCharacteristic | movieTrackEnabledOnly);
  if (VERIFY(videoTrack) && VERIFY(movieMedia = ::GetTrackMedia(videoTrack)))
    movieMediaHandler = ::GetMediaHandler(movieMedia);
  if (!VERIFY(movieMedia && movieMediaHandler)) return false;

  Boolean isMPEG = false;
  if (::MediaHasCharacteristic(movieMediaHandler, kCharacteristicIsAnMpegTrack, &isMPEG) != noErr) return false;

  if (isMPEG) {
    Fixed staticFrameRate = 0;
    // Passed by address, as the call takes the buffer's size through it.
    Size dataSize = sizeof(staticFrameRate);
    if (VERIFY_OSERR(::MediaGetPublicInfo(movieMediaHandler, kMHInfoEncodedFrameRate, &staticFrameRate, &dataSize)))
      return false;
    // Fixed is 16.16, so 0x001E0000 becomes 30.0.
    outStaticFrameRate = Fix2X(staticFrameRate);
    return true;
  }

  const long sampleCount = ::GetMediaSampleCount(movieMedia);
  if (VERIFY_OSERR(sampleCount ? noErr : paramErr)) return false;
  const TimeValue64 displayDuration = ::GetMediaDisplayDuration(movieMedia);
  // The duration comes back without an error code, so the toolbox's error is asked for separately.
  if (VERIFY_OSERR(::GetMoviesError())) return false;
  const TimeScale timeScale = ::GetMediaTimeScale(movieMedia);
  if (VERIFY_OSERR(::GetMoviesError())) return false;
  // A media of no length would give an infinite rate.
  if (!VERIFY(displayDuration > 0)) return false;
  // 300 samples over 6000 units at 600 units a second: 300 x 600 / 6000 = 30.
  outStaticFrameRate = Float64(sampleCount) * Float64(timeScale) / Float64(displayDuration);
  return true;
}

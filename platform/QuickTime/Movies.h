// Movie Toolbox and movie controllers: movies opened from local files, played on the event loop's
// time and drawn into a GWorld in 32-bit ARGB or '2vuy'. There is no sound. A movie belongs to the
// thread that made it.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreFoundation/CFURL.h>
#include <CarbonCore/MacErrors.h>

#include "Components.h"
#include "FixMath.h"
#include "QuickDraw.h"
#include "VisualContext.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MovieType* Movie;
typedef struct TrackType* Track;
typedef struct MediaType* Media;
typedef struct MediaHandlerType* MediaHandler;
typedef struct MovieControllerType* MovieController;

typedef SInt32 TimeValue;
typedef SInt32 TimeScale;
typedef SInt64 TimeValue64;
typedef struct TimeBaseRecord* TimeBase;

struct TimeRecord {
  SInt64 value;
  TimeScale scale;
  TimeBase base;
};
typedef struct TimeRecord TimeRecord;

// Properties of a new movie.
typedef OSType QTPropertyClass;
typedef OSType QTPropertyID;
typedef void* QTPropertyValuePtr;

struct QTNewMoviePropertyElement {
  QTPropertyClass propClass;
  QTPropertyID propID;
  ByteCount propValueSize;
  QTPropertyValuePtr propValueAddress;
  OSStatus propStatus;
};
typedef struct QTNewMoviePropertyElement QTNewMoviePropertyElement;

enum : OSType {
  kQTPropertyClass_DataLocation = 'dloc',
  kQTDataLocationPropertyID_CFStringPosixPath = 'cfpp',
  kQTDataLocationPropertyID_CFURL = 'cfur',
  kQTPropertyClass_NewMovieProperty = 'mprp',
  kQTNewMoviePropertyID_Active = 'actv',
  kQTNewMoviePropertyID_DontInteractWithUser = 'intn',
  kQTPropertyClass_Context = 'ctxt',
  kQTContextPropertyID_VisualContext = 'visu',
};

// Track and media queries.
enum : OSType {
  VideoMediaType = 'vide',
  VisualMediaCharacteristic = 'eyes',
  kCharacteristicHasVideoFrameRate = 'vfrr',
  kCharacteristicIsAnMpegTrack = 'mpeg',
  kMHInfoEncodedFrameRate = 'orat',
};
enum : long {
  movieTrackMediaType = 1 << 0,
  movieTrackCharacteristic = 1 << 1,
  movieTrackEnabledOnly = 1 << 2,
};

// Drawing-complete procedures.
typedef OSErr (*MovieDrawingCompleteProcPtr)(Movie theMovie, long refCon);
typedef MovieDrawingCompleteProcPtr MovieDrawingCompleteUPP;
enum : long {
  movieDrawingCallWhenChanged = 0,
  movieDrawingCallAlways = 1,
};
MovieDrawingCompleteUPP NewMovieDrawingCompleteUPP(MovieDrawingCompleteProcPtr userRoutine);
void DisposeMovieDrawingCompleteUPP(MovieDrawingCompleteUPP userUPP);

OSErr EnterMovies(void);
void ExitMovies(void);
// The result of the last Movie Toolbox call on this thread.
OSErr GetMoviesError(void);

// Opens a movie from a data location: a 'file' CFURL or a POSIX path. Only local files are read.
// With 'actv' false the movie is inactive and draws nothing. The movie draws into the current
// GWorld until SetMovieGWorld says otherwise, or, given a visual context ('ctxt' 'visu'), into that
// context (a nil context: nowhere) until SetMovieGWorld; the movie holds the context meanwhile. A
// context that another movie draws into is refused.
OSStatus NewMovieFromProperties(ItemCount inputPropertyCount, QTNewMoviePropertyElement* inputProperties,
                                ItemCount outputPropertyCount, QTNewMoviePropertyElement* outputProperties,
                                Movie* theMovieOut);
void DisposeMovie(Movie theMovie);

void GetMovieBox(Movie theMovie, Rect* boxRect);
void SetMovieBox(Movie theMovie, const Rect* boxRect);
void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh);
void GetMovieGWorld(Movie theMovie, CGrafPtr* port, GDHandle* gdh);
void SetMovieDrawingCompleteProc(Movie theMovie, long flags, MovieDrawingCompleteUPP proc, long refCon);
void SetMovieActive(Movie theMovie, Boolean active);
Boolean GetMovieActive(Movie theMovie);

// Gives time to one movie, or to every movie when theMovie is nil: brings its time forward and
// draws the frame due, calling the drawing-complete procedure after each drawing.
void MoviesTask(Movie theMovie, long maxMilliSecToUse);
// Draws the current frame again at the next MoviesTask.
OSErr UpdateMovie(Movie theMovie);
OSErr PrerollMovie(Movie theMovie, TimeValue time, Fixed rate);

void StartMovie(Movie theMovie);
void StopMovie(Movie theMovie);
Boolean IsMovieDone(Movie theMovie);
void GoToBeginningOfMovie(Movie theMovie);
void GoToEndOfMovie(Movie theMovie);
Fixed GetMovieRate(Movie theMovie);
void SetMovieRate(Movie theMovie, Fixed rate);

TimeScale GetMovieTimeScale(Movie theMovie);
TimeValue GetMovieDuration(Movie theMovie);
TimeValue GetMovieTime(Movie theMovie, TimeRecord* currentTime);
void SetMovieTimeValue(Movie theMovie, TimeValue newtime);

long GetMovieTrackCount(Movie theMovie);
Track GetMovieIndTrack(Movie theMovie, long index);
Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags);
void SetTrackEnabled(Track theTrack, Boolean isEnabled);
Boolean GetTrackEnabled(Track theTrack);
Media GetTrackMedia(Track theTrack);
MediaHandler GetMediaHandler(Media theMedia);
ComponentResult MediaHasCharacteristic(MediaHandler mh, OSType characteristic, Boolean* hasIt);
ComponentResult MediaGetPublicInfo(MediaHandler mh, OSType infoSelector, void* infoDataPtr, Size* ioDataSize);
long GetMediaSampleCount(Media theMedia);
TimeValue64 GetMediaDisplayDuration(Media theMedia);
TimeScale GetMediaTimeScale(Media theMedia);
// When sample logicalSampleNum (1 to the sample count) is decoded, and for how long, in the media's
// time scale. Frames are taken as evenly spaced over the media's duration. paramErr for a sample
// number outside the media.
void SampleNumToMediaDecodeTime(Media theMedia, SInt64 logicalSampleNum, TimeValue64* sampleDecodeTime,
                                TimeValue64* sampleDecodeDuration);

// Movie controllers. The controller is never drawn here; it plays, loops and gives its movie time.
enum : long {
  mcTopLeftMovie = 1 << 0,
  mcScaleMovieToFit = 1 << 1,
  mcWithBadge = 1 << 2,
  mcNotVisible = 1 << 3,
  mcWithFrame = 1 << 4,
};
enum : short {
  mcActionPlay = 8,          // params: Fixed rate, 0 stops
  mcActionSetLooping = 21,   // params: Boolean
  mcActionGetLooping = 22,   // params: Boolean*
  mcActionPrerollAndPlay = 55,  // params: Fixed rate
};
enum : long {
  mcInfoIsPlaying = 1 << 6,
  mcInfoIsLooping = 1 << 7,
};

MovieController NewMovieController(Movie theMovie, const Rect* movieRect, long someFlags);
void DisposeMovieController(MovieController mc);
ComponentResult MCDoAction(MovieController mc, short action, void* params);
ComponentResult MCGetControllerInfo(MovieController mc, long* someFlags);
ComponentResult MCIdle(MovieController mc);

#ifdef __cplusplus
}
#endif

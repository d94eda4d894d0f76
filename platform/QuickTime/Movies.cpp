/*
 * Implements the C calls that open, play and draw movies, each movie owning one MoviePlayer.
 * NewMovieFromProperties turns a property list into a MovieType and enters it in a list kept per
 * thread. Playing only changes the player's state; pixels move when MoviesTask or MCIdle reaches
 * Task, which asks the player whether a frame is due, has the decoder convert it into the port or
 * the visual context, and then calls the drawing procedure. Many calls also leave their result in
 * a per-thread error that GetMoviesError reads. Tracks, media and handlers live inside their movie
 * and end with it.
 */
#include "Movies.h"

#include "MoviePlayer.h"
#include "QDOffscreen.h"
#include "VisualContextDrawing.h"

#include <CarbonCore/CarbonEvents.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using QuickTimeEngine::MoviePlayer;
using QuickTimeEngine::PixelLayout;

struct TrackType {
  MovieType* movie = nullptr;
  bool enabled = true;
};
struct MediaType {
  MovieType* movie = nullptr;
};
struct MediaHandlerType {
  MovieType* movie = nullptr;
};

// The track, media and handler are members by value and their addresses are handed to callers,
// while each points back at the movie. A MovieType must therefore stay at one address for life: it
// is made with new and must not be copied or moved.
struct MovieType {
  std::unique_ptr<MoviePlayer> player;
  TrackType track;
  MediaType media;
  MediaHandlerType handler;
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  QTVisualContextRef context = nullptr;  // held; drawn into in place of the port
  Rect box = {};
  bool active = true;
  MovieDrawingCompleteUPP drawingProc = nullptr;
  long drawingFlags = movieDrawingCallWhenChanged;
  long drawingRefCon = 0;
  // Not owned. The list exists so that DisposeMovie can clear the movie pointer in each controller
  // that outlives it.
  std::vector<MovieControllerType*> controllers;
  std::vector<uint8_t> scratch;  // frames that must be clipped are drawn here first
};

struct MovieControllerType {
  Movie movie = nullptr;
  long flags = 0;
};

namespace {

// Movies belong to the thread that made them, and MoviesTask(nil) serves that thread's movies.
std::vector<Movie>& AllMovies() {
  thread_local std::vector<Movie> movies;
  return movies;
}

thread_local OSErr sMoviesError = noErr;

OSErr SetError(OSErr err) {
  sMoviesError = err;
  return err;
}

// Also resets the error to noErr for a movie that is not null, so a caller that finds a further
// problem must call SetError after this, not before.
bool Check(Movie movie) {
  SetError(movie ? OSErr(noErr) : OSErr(invalidMovie));
  return movie != nullptr;
}

// Player times have 64 bits and a TimeValue is held to 32, so a longer time sticks at the limit
// instead of wrapping to a negative one.
TimeValue ClampTime(int64_t value) {
  return TimeValue(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The local path a data-location property names; false when it names none or not a local file.
bool LocationPath(const QTNewMoviePropertyElement& element, std::string* path, OSStatus* status) {
  *status = noErr;
  if (element.propID == kQTDataLocationPropertyID_CFURL) {
    if (element.propValueSize != sizeof(CFURLRef) || !element.propValueAddress) {
      *status = kQTPropertyBadValueSizeErr;
      return false;
    }
    // The property's address points at a variable holding the reference, not at the object itself,
    // which is why the size check above compares with the size of a reference.
    CFURLRef url = *static_cast<CFURLRef*>(element.propValueAddress);
    // Local files only: any other scheme, or a file URL naming another host, is refused here.
    UInt8 buffer[4096];
    // The type check comes first because the caller's pointer may be some other CF object. The
    // conversion also fails when the path does not fit the buffer, so a path is never cut short.
    if (!url || CFGetTypeID(url) != CFURLGetTypeID() ||
        !CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer)) {
      *status = couldNotResolveDataRef;
      return false;
    }
    *path = reinterpret_cast<const char*>(buffer);
    return true;
  }
  if (element.propID == kQTDataLocationPropertyID_CFStringPosixPath) {
    if (element.propValueSize != sizeof(CFStringRef) || !element.propValueAddress) {
      *status = kQTPropertyBadValueSizeErr;
      return false;
    }
    CFStringRef text = *static_cast<CFStringRef*>(element.propValueAddress);
    if (!text) {
      *status = paramErr;
      return false;
    }
    const CFIndex length = CFStringGetLength(text);
    // Sized for the worst case of the encoding; the resize below trims it to the bytes really
    // written.
    std::string buffer(size_t(CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8)), '\0');
    CFIndex used = 0;
    // With a loss byte of 0 the conversion stops at the first character it can't encode, such as a
    // lone surrogate. The count returned is then smaller than the length, and the path is refused
    // instead of being shortened.
    const bool converted = CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                                            reinterpret_cast<UInt8*>(buffer.data()), CFIndex(buffer.size()),
                                            &used) == length;
    buffer.resize(size_t(used));
    // A NUL would end the path early and name another file.
    if (!converted || buffer.empty() || buffer.find('\0') != std::string::npos) {
      *status = paramErr;
      return false;
    }
    *path = buffer;
    return true;
  }
  *status = kQTPropertyNotSupportedErr;
  return false;
}

// Bounds the scratch buffer: at 4 bytes per pixel the largest box takes 8192 x 8192 x 4 bytes, or
// 256 MiB.
constexpr int kMaxClippedBoxSide = 8192;

struct PortPixels {
  uint8_t* base = nullptr;
  size_t rowBytes = 0;
  Rect bounds = {};
  OSType pixelFormat = 0;
};

bool GetPortPixels(CGrafPtr port, PortPixels* out) {
  PixMapHandle pixMap = GetPortPixMap(port);
  if (!pixMap || !*pixMap || !GetPixBaseAddr(pixMap)) return false;
  out->base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pixMap));
  out->rowBytes = size_t(GetPixRowBytes(pixMap));
  GetPixBounds(pixMap, &out->bounds);
  // A pixel map without a format is judged by its depth. A depth of 32 equals k32ARGBPixelFormat,
  // so such a map is drawn as ARGB; other depths find no layout in LayoutOf and are not drawn.
  out->pixelFormat = (*pixMap)->pixelFormat ? (*pixMap)->pixelFormat : OSType((*pixMap)->pixelSize);
  return true;
}

bool LayoutOf(OSType format, PixelLayout* layout, int* bytesPerPixel) {
  if (format == k32ARGBPixelFormat) {
    *layout = PixelLayout::ARGB32;
    *bytesPerPixel = 4;
    return true;
  }
  if (format == k2vuyPixelFormat) {
    *layout = PixelLayout::UYVY422;
    *bytesPerPixel = 2;
    return true;
  }
  return false;
}

// Copies the visible part of a frame drawn at full box size in `scratch` into the port. For '2vuy'
// the port's pixel pairs are whole: a pair gets the luma of its two pixels and the chroma of the
// frame pair that holds its first pixel.
void CopyVisible(const std::vector<uint8_t>& scratch, size_t scratchRow, const Rect& box, const Rect& visible,
                 const PortPixels& port, PixelLayout layout) {
  for (int y = visible.top; y < visible.bottom; ++y) {
    const uint8_t* source = scratch.data() + size_t(y - box.top) * scratchRow;
    // The base address belongs to the top left corner of the port's bounds, which need not be 0,
    // 0, so rows and columns are counted from there.
    uint8_t* target = port.base + size_t(y - port.bounds.top) * port.rowBytes;
    if (layout == PixelLayout::ARGB32) {
      std::memcpy(target + size_t(visible.left - port.bounds.left) * 4, source + size_t(visible.left - box.left) * 4,
                  size_t(visible.right - visible.left) * 4);
      continue;
    }
    for (int x = visible.left; x < visible.right; x += 2) {
      // With the box starting at -3 and the visible part at 0, sx is 3: the chroma comes from the
      // frame pair at pixel 2 (bytes 4 and 6) and the lumas from pixels 3 and 4 (bytes 7 and 9).
      // The visible width is even here, so sx + 1 stays inside the box.
      const int sx = x - box.left;
      const uint8_t* pair = source + size_t(sx & ~1) * 2;
      uint8_t* out = target + size_t(x - port.bounds.left) * 2;
      out[0] = pair[0];
      out[2] = pair[2];
      out[1] = source[size_t(sx) * 2 + 1];
      out[3] = source[size_t(sx + 1) * 2 + 1];
    }
  }
}

// Draws the current frame scaled into the movie box of the movie's port.
bool DrawFrame(MovieType& movie) {
  PortPixels port;
  PixelLayout layout;
  int bytesPerPixel = 0;
  if (!movie.port || !GetPortPixels(movie.port, &port) || !LayoutOf(port.pixelFormat, &layout, &bytesPerPixel))
    return false;
  const Rect& box = movie.box;
  const int boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
  if (boxWidth <= 0 || boxHeight <= 0) return false;
  // The fields of a Rect run top, left, bottom, right, and this list depends on that order.
  Rect visible = {std::max(box.top, port.bounds.top), std::max(box.left, port.bounds.left),
                  std::min(box.bottom, port.bounds.bottom), std::min(box.right, port.bounds.right)};
  if (layout == PixelLayout::UYVY422) {
    // Whole pixel pairs of the port only.
    if ((visible.left - port.bounds.left) & 1) ++visible.left;
    // For a port that starts at 0, a box from 3 to 11 is trimmed to 4 to 10. A single column at an
    // odd edge is left undrawn, since writing it would change the chroma of a neighbour outside
    // the box.
    if ((visible.right - port.bounds.left) & 1) --visible.right;
  }
  if (visible.right <= visible.left || visible.bottom <= visible.top) return false;

  auto& decoder = movie.player->Decoder();
  // Compared after the trimming above, so a '2vuy' box that starts or ends inside a pixel pair
  // takes the scratch route even when it lies wholly within the port.
  const bool whole = visible.left == box.left && visible.right == box.right && visible.top == box.top &&
                     visible.bottom == box.bottom;
  if (whole) {
    uint8_t* target = port.base + size_t(box.top - port.bounds.top) * port.rowBytes +
                      size_t(box.left - port.bounds.left) * size_t(bytesPerPixel);
    return decoder.ConvertFrame(layout, target, port.rowBytes, boxWidth, boxHeight);
  }
  // A box mostly outside the world is still scaled whole; beyond this it is not drawn at all.
  if (boxWidth > kMaxClippedBoxSide || boxHeight > kMaxClippedBoxSide) return false;
  // '2vuy' rows hold whole pairs, so a box 7 pixels wide is scaled to 8 and each row takes 16
  // bytes. CopyVisible then reads only the columns that are visible.
  const int scratchWidth = layout == PixelLayout::UYVY422 ? (boxWidth + 1) & ~1 : boxWidth;
  const size_t scratchRow = size_t(scratchWidth) * size_t(bytesPerPixel);
  // The buffer stays with the movie, so later frames of the same box size need no new allocation.
  movie.scratch.resize(scratchRow * size_t(boxHeight));
  if (!decoder.ConvertFrame(layout, movie.scratch.data(), scratchRow, scratchWidth, boxHeight)) return false;
  CopyVisible(movie.scratch, scratchRow, box, visible, port, layout);
  return true;
}

// The visual context picks the layout, memory and size, and the callback fills them from the
// decoder's current frame. The frame must already have been brought forward by the player's Task.
bool DrawIntoContext(MovieType& movie) {
  auto& decoder = movie.player->Decoder();
  return QuickTimeEngine::DrawIntoVisualContext(
      movie.context, movie.box.right - movie.box.left, movie.box.bottom - movie.box.top,
      [&](PixelLayout layout, uint8_t* base, size_t rowBytes, int width, int height) {
        return decoder.ConvertFrame(layout, base, rowBytes, width, height);
      });
}

// Without a port or a context the player is not asked, so a pending redraw waits until there is
// somewhere to draw. Once asked, the player counts the frame as drawn whatever the drawing
// returns. With movieDrawingCallAlways the procedure runs even when nothing was drawn. It may
// dispose the movie, so its call must stay the last use of the movie here.
void Task(Movie movie) {
  if (!movie->active || !movie->track.enabled) return;
  const bool changed = (movie->port || movie->context) && movie->player->Task();
  const bool drawn = changed && (movie->context ? DrawIntoContext(*movie) : DrawFrame(*movie));
  if (movie->drawingProc && (drawn || (movie->drawingFlags & movieDrawingCallAlways)))
    movie->drawingProc(movie, movie->drawingRefCon);
}

}  // namespace

extern "C" {

// A UPP is just the function pointer here, so there is nothing to allocate or to free.
MovieDrawingCompleteUPP NewMovieDrawingCompleteUPP(MovieDrawingCompleteProcPtr userRoutine) { return userRoutine; }
void DisposeMovieDrawingCompleteUPP(MovieDrawingCompleteUPP) {}

OSErr EnterMovies(void) { return SetError(noErr); }
void ExitMovies(void) { SetError(noErr); }
OSErr GetMoviesError(void) { return sMoviesError; }

// Elements are taken in order and the first that fails ends the call, with its code both in
// propStatus and in the result. Later elements keep the status they came with. The output movie is
// nulled before any element is read, so a failure there or later leaves it null.
OSStatus NewMovieFromProperties(ItemCount inputPropertyCount, QTNewMoviePropertyElement* inputProperties,
                                ItemCount, QTNewMoviePropertyElement*, Movie* theMovieOut) {
  if (!theMovieOut || (inputPropertyCount > 0 && !inputProperties)) return SetError(paramErr);
  *theMovieOut = nullptr;
  std::string path;
  QTNewMoviePropertyElement* location = nullptr;
  QTNewMoviePropertyElement* contextElement = nullptr;
  QTVisualContextRef context = nullptr;
  bool active = true;
  for (ItemCount i = 0; i < inputPropertyCount; ++i) {
    QTNewMoviePropertyElement& element = inputProperties[i];
    OSStatus status = noErr;
    if (element.propClass == kQTPropertyClass_DataLocation) {
      if (location)
        status = paramErr;  // one location only
      else if (LocationPath(element, &path, &status))
        location = &element;
    } else if (element.propClass == kQTPropertyClass_NewMovieProperty &&
               (element.propID == kQTNewMoviePropertyID_Active ||
                element.propID == kQTNewMoviePropertyID_DontInteractWithUser)) {
      if (element.propValueSize != sizeof(Boolean) || !element.propValueAddress)
        status = kQTPropertyBadValueSizeErr;
      else if (element.propID == kQTNewMoviePropertyID_Active)
        active = *static_cast<const Boolean*>(element.propValueAddress) != 0;
    } else if (element.propClass == kQTPropertyClass_Context && element.propID == kQTContextPropertyID_VisualContext) {
      if (element.propValueSize != sizeof(QTVisualContextRef) || !element.propValueAddress) {
        status = kQTPropertyBadValueSizeErr;
      } else {
        context = *static_cast<QTVisualContextRef*>(element.propValueAddress);
        // A null context is accepted and still recorded as an element. That keeps "no context
        // wanted, and no port either" apart from a property that was not given at all, which
        // matters when the drawing target is chosen below.
        if (contextElement || (context && !QuickTimeEngine::IsVisualContext(context)))
          status = paramErr;
        else
          contextElement = &element;
      }
    } else {
      status = kQTPropertyNotSupportedErr;
    }
    element.propStatus = status;
    if (status != noErr) return SetError(OSErr(status));
  }
  if (!location) return SetError(paramErr);

  struct stat info;
  // A path that does not exist is reported apart from a file that exists but can't be opened as a
  // movie. The nested assignment stores the same code in the location element.
  if (stat(path.c_str(), &info) != 0) return SetError(OSErr(location->propStatus = couldNotResolveDataRef));
  // Movie time runs on the event clock here, not on the player's own default.
  auto player = MoviePlayer::Open(path, nullptr, GetCurrentEventTime);
  if (!player) return SetError(OSErr(location->propStatus = noMovieFound));

  auto* movie = new MovieType;
  movie->player = std::move(player);
  movie->track.movie = movie->media.movie = movie->handler.movie = movie;
  auto& decoder = movie->player->Decoder();
  // The fields of a Rect have 16 bits, so both sides are capped at 32767. The width is the
  // displayed one: 720 coded pixels with a sample aspect of 8:9 give a box 640 wide.
  movie->box = Rect{0, 0, SInt16(std::min(decoder.Height(), 32767)), SInt16(std::min(decoder.DisplayWidth(), 32767))};
  movie->active = active;
  // There are three cases: no context property takes the current port, a null context leaves the
  // movie without a target until SetMovieGWorld, and a real one is attached to this movie.
  if (!contextElement) {
    GetGWorld(&movie->port, &movie->device);
  } else if (context) {
    // Done before the movie enters the thread's list, so deleting it is all the undoing a refusal
    // needs.
    if (!QuickTimeEngine::AttachVisualContext(context, movie)) {
      delete movie;
      return SetError(OSErr(contextElement->propStatus = paramErr));  // another movie draws there
    }
    movie->context = context;
  }
  AllMovies().push_back(movie);
  *theMovieOut = movie;
  return SetError(noErr);
}

// Must run on the thread that made the movie, as only that thread's list is searched. The
// controllers are cut loose, not deleted: they answer invalidMovie from then on, and the caller
// still disposes them.
void DisposeMovie(Movie theMovie) {
  if (!Check(theMovie)) return;
  for (MovieControllerType* controller : theMovie->controllers) controller->movie = nullptr;
  QuickTimeEngine::DetachVisualContext(theMovie->context, theMovie);
  auto& movies = AllMovies();
  movies.erase(std::remove(movies.begin(), movies.end(), theMovie), movies.end());
  delete theMovie;
}

void GetMovieBox(Movie theMovie, Rect* boxRect) {
  if (!Check(theMovie) || !boxRect) return;
  *boxRect = theMovie->box;
}

void SetMovieBox(Movie theMovie, const Rect* boxRect) {
  if (!Check(theMovie)) return;
  if (!boxRect) {
    SetError(paramErr);
    return;
  }
  theMovie->box = *boxRect;
  // The frame itself has not changed, so without this the next Task would not draw it in the new
  // box.
  theMovie->player->Invalidate();
}

void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh) {
  if (!Check(theMovie)) return;
  if (!port) GetGWorld(&port, &gdh);  // nil means the current port
  QuickTimeEngine::DetachVisualContext(theMovie->context, theMovie);
  // Task prefers a context to a port, so it has to be cleared before the new port can take effect.
  theMovie->context = nullptr;
  theMovie->port = port;
  theMovie->device = gdh;
  theMovie->player->Invalidate();
}

void GetMovieGWorld(Movie theMovie, CGrafPtr* port, GDHandle* gdh) {
  if (!Check(theMovie)) return;
  if (port) *port = theMovie->port;
  if (gdh) *gdh = theMovie->device;
}

void SetMovieDrawingCompleteProc(Movie theMovie, long flags, MovieDrawingCompleteUPP proc, long refCon) {
  if (!Check(theMovie)) return;
  theMovie->drawingFlags = flags;
  theMovie->drawingProc = proc;
  theMovie->drawingRefCon = refCon;
}

void SetMovieActive(Movie theMovie, Boolean active) {
  if (!Check(theMovie)) return;
  // Only the step from inactive to active asks for a redraw; setting an active movie active again
  // costs nothing.
  if (active && !theMovie->active) theMovie->player->Invalidate();
  theMovie->active = active;
}

Boolean GetMovieActive(Movie theMovie) { return Check(theMovie) && theMovie->active; }

void MoviesTask(Movie theMovie, long) {
  SetError(noErr);
  if (theMovie) {
    Task(theMovie);
    return;
  }
  // A drawing procedure may dispose movies: walk a copy, skipping any that went away.
  const std::vector<Movie> movies = AllMovies();
  // Movies that a drawing procedure opens during the walk are not in the copy and wait for the
  // next call.
  for (Movie movie : movies)
    if (std::find(AllMovies().begin(), AllMovies().end(), movie) != AllMovies().end()) Task(movie);
}

// Draws nothing itself; the redraw happens at the next Task of this movie.
OSErr UpdateMovie(Movie theMovie) {
  if (!Check(theMovie)) return invalidMovie;
  theMovie->player->Invalidate();
  return noErr;
}

OSErr PrerollMovie(Movie theMovie, TimeValue, Fixed) {
  if (!Check(theMovie)) return invalidMovie;
  theMovie->player->Preroll();
  return noErr;
}

// Plays on from the current time without rewinding. A movie that does not loop and stands at its
// end stops again as soon as its time is read.
void StartMovie(Movie theMovie) {
  if (!Check(theMovie)) return;
  theMovie->active = true;
  theMovie->player->SetRate(1.0);
}

void StopMovie(Movie theMovie) {
  if (Check(theMovie)) theMovie->player->SetRate(0);
}

Boolean IsMovieDone(Movie theMovie) { return Check(theMovie) && theMovie->player->IsDone(); }

void GoToBeginningOfMovie(Movie theMovie) {
  if (Check(theMovie)) theMovie->player->SetTime(0);
}

void GoToEndOfMovie(Movie theMovie) {
  if (Check(theMovie)) theMovie->player->SetTime(theMovie->player->Duration());
}

// A Fixed has 16 fraction bits, so normal speed, 1.0, is returned as 0x00010000.
Fixed GetMovieRate(Movie theMovie) { return Check(theMovie) ? X2Fix(theMovie->player->Rate()) : 0; }

void SetMovieRate(Movie theMovie, Fixed rate) {
  if (!Check(theMovie)) return;
  if (rate < 0) {
    SetError(paramErr);  // movies play forward only
    return;
  }
  theMovie->player->SetRate(Fix2X(rate));
}

TimeScale GetMovieTimeScale(Movie theMovie) {
  return Check(theMovie) ? TimeScale(std::min<int64_t>(theMovie->player->TimeScale(), INT32_MAX)) : 0;
}

TimeValue GetMovieDuration(Movie theMovie) { return Check(theMovie) ? ClampTime(theMovie->player->Duration()) : 0; }

TimeValue GetMovieTime(Movie theMovie, TimeRecord* currentTime) {
  if (!Check(theMovie)) return 0;
  const int64_t now = theMovie->player->CurrentTime();
  // The record carries the full 64-bit time, while the function result is clamped to 32 bits.
  if (currentTime) *currentTime = TimeRecord{now, GetMovieTimeScale(theMovie), nullptr};
  return ClampTime(now);
}

void SetMovieTimeValue(Movie theMovie, TimeValue newtime) {
  if (Check(theMovie)) theMovie->player->SetTime(newtime);
}

long GetMovieTrackCount(Movie theMovie) { return Check(theMovie) ? 1 : 0; }

Track GetMovieIndTrack(Movie theMovie, long index) {
  if (!Check(theMovie)) return nullptr;
  // Tracks are numbered from 1, and a movie has just the one.
  if (index != 1) {
    SetError(invalidTrack);
    return nullptr;
  }
  return &theMovie->track;
}

Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags) {
  if (!Check(theMovie)) return nullptr;
  // The one track is a video track, with a frame rate.
  const bool matches = (flags & movieTrackCharacteristic)
                           ? trackType == VisualMediaCharacteristic || trackType == kCharacteristicHasVideoFrameRate
                           : trackType == VideoMediaType;
  // Finding no match is an ordinary answer: the result is null while the error stays noErr, unlike
  // a bad index in GetMovieIndTrack.
  if (index != 1 || !matches || ((flags & movieTrackEnabledOnly) && !theMovie->track.enabled)) return nullptr;
  return &theMovie->track;
}

void SetTrackEnabled(Track theTrack, Boolean isEnabled) {
  SetError(theTrack ? OSErr(noErr) : OSErr(invalidTrack));
  if (!theTrack) return;
  theTrack->enabled = isEnabled != 0;
  // Task returns early for a disabled track, so the redraw asked for here stays pending until the
  // track is enabled again.
  theTrack->movie->player->Invalidate();
}

Boolean GetTrackEnabled(Track theTrack) {
  SetError(theTrack ? OSErr(noErr) : OSErr(invalidTrack));
  return theTrack && theTrack->enabled;
}

Media GetTrackMedia(Track theTrack) {
  SetError(theTrack ? OSErr(noErr) : OSErr(invalidTrack));
  return theTrack ? &theTrack->movie->media : nullptr;
}

MediaHandler GetMediaHandler(Media theMedia) {
  SetError(theMedia ? OSErr(noErr) : OSErr(invalidMedia));
  return theMedia ? &theMedia->movie->handler : nullptr;
}

// The component calls report through their result alone and leave the error behind GetMoviesError
// untouched.
ComponentResult MediaHasCharacteristic(MediaHandler mh, OSType characteristic, Boolean* hasIt) {
  if (!mh || !hasIt) return paramErr;
  auto& decoder = mh->movie->player->Decoder();
  *hasIt = characteristic == VisualMediaCharacteristic || characteristic == kCharacteristicHasVideoFrameRate ||
           (characteristic == kCharacteristicIsAnMpegTrack && decoder.IsMpegVideo());
  return noErr;
}

ComponentResult MediaGetPublicInfo(MediaHandler mh, OSType infoSelector, void* infoDataPtr, Size* ioDataSize) {
  if (!mh || !infoDataPtr || !ioDataSize) return paramErr;
  auto& decoder = mh->movie->player->Decoder();
  // Only MPEG media know the rate they were encoded at.
  if (infoSelector != kMHInfoEncodedFrameRate || !decoder.IsMpegVideo() || decoder.FrameRate().num <= 0)
    return paramErr;
  // The size is the room in the caller's buffer on entry and the bytes written on return. A rate
  // of 25 frames per second is stored as 25 x 65536, or 0x00190000.
  if (*ioDataSize < Size(sizeof(Fixed))) return paramErr;
  const Fixed rate = X2Fix(decoder.FrameRate().Value());
  std::memcpy(infoDataPtr, &rate, sizeof rate);
  *ioDataSize = sizeof rate;
  return noErr;
}

long GetMediaSampleCount(Media theMedia) {
  SetError(theMedia ? OSErr(noErr) : OSErr(invalidMedia));
  return theMedia ? long(theMedia->movie->player->Decoder().FrameCount()) : 0;
}

TimeValue64 GetMediaDisplayDuration(Media theMedia) {
  SetError(theMedia ? OSErr(noErr) : OSErr(invalidMedia));
  return theMedia ? theMedia->movie->player->Duration() : 0;
}

TimeScale GetMediaTimeScale(Media theMedia) {
  SetError(theMedia ? OSErr(noErr) : OSErr(invalidMedia));
  return theMedia ? GetMovieTimeScale(theMedia->movie) : 0;
}

// Movie controllers

MovieController NewMovieController(Movie theMovie, const Rect*, long someFlags) {
  if (!Check(theMovie)) return nullptr;
  auto* controller = new MovieControllerType;
  controller->movie = theMovie;
  controller->flags = someFlags;
  // Listing the controller with its movie is what lets the two be disposed in either order.
  theMovie->controllers.push_back(controller);
  return controller;
}

void DisposeMovieController(MovieController mc) {
  if (!mc) return;
  // The movie is null when it was disposed first; otherwise the controller must leave the movie's
  // list before it is deleted, or DisposeMovie would write to freed memory.
  if (Movie movie = mc->movie) {
    auto& controllers = movie->controllers;
    controllers.erase(std::remove(controllers.begin(), controllers.end(), mc), controllers.end());
  }
  delete mc;
}

// What params means depends on the action: the play actions and mcActionSetLooping carry the value
// in the pointer itself, while mcActionGetLooping takes it as the address of a Boolean to fill.
ComponentResult MCDoAction(MovieController mc, short action, void* params) {
  if (!mc) return paramErr;
  Movie movie = mc->movie;
  if (!movie) return invalidMovie;
  MoviePlayer& player = *movie->player;
  switch (action) {
    case mcActionPrerollAndPlay:
      movie->active = true;
      player.Preroll();
      [[fallthrough]];
    case mcActionPlay: {
      // The pointer's bits are a Fixed rate: 0x00010000 plays at normal speed and 0 stops the
      // movie.
      const Fixed rate = Fixed(reinterpret_cast<intptr_t>(params));
      if (rate < 0) return paramErr;
      player.SetRate(Fix2X(rate));
      return noErr;
    }
    case mcActionSetLooping:
      player.SetLooping(reinterpret_cast<intptr_t>(params) != 0);
      return noErr;
    case mcActionGetLooping:
      if (!params) return paramErr;
      *static_cast<Boolean*>(params) = player.Looping();
      return noErr;
    default:
      return paramErr;
  }
}

ComponentResult MCGetControllerInfo(MovieController mc, long* someFlags) {
  if (!mc || !someFlags) return paramErr;
  if (!mc->movie) return invalidMovie;
  // Rate alone is not enough, because it keeps its value past the end until the time is next read.
  // IsDone reads the time and so notices the end.
  MoviePlayer& player = *mc->movie->player;
  *someFlags = (player.Rate() > 0 && !player.IsDone() ? long(mcInfoIsPlaying) : 0L) |
               (player.Looping() ? long(mcInfoIsLooping) : 0L);
  return noErr;
}

ComponentResult MCIdle(MovieController mc) {
  if (!mc) return paramErr;
  if (!mc->movie) return invalidMovie;
  Task(mc->movie);
  return noErr;
}

}  // extern "C"

// Spreads the samples evenly over the duration instead of reading their real times. Sample numbers
// start at 1, and either output may be null.
void SampleNumToMediaDecodeTime(Media theMedia, SInt64 logicalSampleNum, TimeValue64* sampleDecodeTime,
                                TimeValue64* sampleDecodeDuration) {
  if (!theMedia) {
    SetError(invalidMedia);
    return;
  }
  const int64_t count = theMedia->movie->player->Decoder().FrameCount();
  const int64_t duration = theMedia->movie->player->Duration();
  if (logicalSampleNum < 1 || logicalSampleNum > count || duration <= 0) {
    SetError(paramErr);
    return;
  }
  // Each start rounded down, so that the durations add up to the media's duration.
  auto start = [&](int64_t sample) { return int64_t((__int128(sample - 1) * duration) / count); };
  if (sampleDecodeTime) *sampleDecodeTime = start(logicalSampleNum);
  if (sampleDecodeDuration) *sampleDecodeDuration = start(logicalSampleNum + 1) - start(logicalSampleNum);
  SetError(noErr);
}

/*
 * Opens a QuickTime movie from a property list and plays it into a GWorld or a visual context. The
 * openers close what was open, build or check the list, and go through NewMovieFromProperties,
 * which makes the movie, its controller and the timer. From then on the timer drives MoviesTask,
 * QuickTime draws, and the drawing procedure finds this object through its reference constant.
 * mMovie and mMovieController are the shared state: playback calls need both, while Close also
 * clears up when just one exists.
 */
#include "QCVOffscreenMovie.h"

#include <CoreQ/QAspectRatio.h>
#include <CoreX/CoreMachDebugLog.h>

namespace {
// These have static storage because a property element keeps the address of its value, and a local
// Boolean would be gone by the time the list is used.
const Boolean kPropertyTrue = true;
const Boolean kPropertyFalse = false;

QTPropertyValuePtr BooleanValue(bool inValue) {
  return const_cast<Boolean*>(inValue ? &kPropertyTrue : &kPropertyFalse);
}

// Puts the port back as it was when the scope began.
class SavedGWorld {
 public:
  // Port and device are saved as a pair because SetGWorld sets both at once.
  SavedGWorld() { ::GetGWorld(&mPort, &mDevice); }
  ~SavedGWorld() { ::SetGWorld(mPort, mDevice); }
  SavedGWorld(const SavedGWorld&) = delete;
  SavedGWorld& operator=(const SavedGWorld&) = delete;

 private:
  CGrafPtr mPort = nullptr;
  GDHandle mDevice = nullptr;
};
}  // namespace

// MoviePropertyList

void MoviePropertyList::Add(QTPropertyClass inClass, QTPropertyID inID, ByteCount inSize, QTPropertyValuePtr inValue) {
  // The last member is the element's status, which starts as noErr for QuickTime to fill in.
  mProperties.push_back(QTNewMoviePropertyElement{inClass, inID, inSize, inValue, noErr});
}

// The reference is needed because the element stores the address of the caller's variable. That
// variable, and not just the URL object, has to outlive the use of the list.
void MoviePropertyList::AddDataLocation(CFURLRef& inURL) {
  Add(kQTPropertyClass_DataLocation, kQTDataLocationPropertyID_CFURL, sizeof(inURL), &inURL);
}

void MoviePropertyList::AddNewMovieActive(bool inActive) {
  AddBoolean(kQTPropertyClass_NewMovieProperty, kQTNewMoviePropertyID_Active, inActive);
}

void MoviePropertyList::AddVisualContext(QTVisualContextRef& inVisualContext) {
  Add(kQTPropertyClass_Context, kQTContextPropertyID_VisualContext, sizeof(inVisualContext), &inVisualContext);
}

void MoviePropertyList::AddBoolean(QTPropertyClass inClass, QTPropertyID inID, bool inValue) {
  Add(inClass, inID, sizeof(Boolean), BooleanValue(inValue));
}

bool MoviePropertyList::HasClass(QTPropertyClass inClass) const {
  for (const QTNewMoviePropertyElement& element : mProperties)
    if (element.propClass == inClass) return true;
  return false;
}

// QCVOffscreenMovie

QCVOffscreenMovie::QCVOffscreenMovie()
    : mTimer(this, &QCVOffscreenMovie::MoviesTask), mMovie(nullptr), mMovieController(nullptr) {}

QCVOffscreenMovie::~QCVOffscreenMovie() { Close(); }

void QCVOffscreenMovie::OnMovieOpened() {}

OSErr QCVOffscreenMovie::OnDrawingComplete() { return noErr; }

// The reference constant is the address given to SetMovieDrawingCompleteProc, cast back to the
// object.
OSErr QCVOffscreenMovie::DrawingCompleteProc(Movie, long inRefCon) {
  QCVOffscreenMovie* movie = reinterpret_cast<QCVOffscreenMovie*>(inRefCon);
  return movie ? movie->OnDrawingComplete() : OSErr(paramErr);
}

OSErr QCVOffscreenMovie::NewMovieFromProperties(MoviePropertyList& inPropertyList) {
  OSStatus result = noErr;
  // VERIFY_OSERR passes the error through, so this branch runs on failure. The movie is cleared so
  // that nothing later disposes a value left by a failed call.
  if (VERIFY_OSERR(result=::NewMovieFromProperties(inPropertyList.GetPropertyCount(), inPropertyList.GetPropertyArray() , 0, NULL, &mMovie))) {
    mMovie = nullptr;
    return OSErr(result);
  }
  Rect bounds = {};
  ::GetMovieBox(mMovie, &bounds);
  ::SetMovieDrawingCompleteProc(mMovie, movieDrawingCallWhenChanged, DrawingCompleteProc, reinterpret_cast<long>(this));
  // If this fails, the movie is kept without a controller: IsOpen() is then false, but Close()
  // still disposes the movie.
  if (!VERIFY(mMovieController = ::NewMovieController(mMovie, &bounds, mcTopLeftMovie | mcNotVisible)))
    return paramErr;
  // The timer starts last because MoviesTask does nothing until both movie and controller exist.
  mTimer.InstallTimer(0.01f);
  return noErr;
}

bool QCVOffscreenMovie::OpenURLForGWorld(CFURLRef inMovieURL, QGWorld& inGWorld, QGWorld* outBetterWorld) {
  if (!VERIFY(inMovieURL)) return false;
  MoviePropertyList properties;
  properties.AddDataLocation(inMovieURL);
  properties.AddNewMovieActive(true);
  const bool fOk = OpenPropertiesForGWorld(properties, inGWorld, outBetterWorld);
  // The hook runs once the movie has its GWorld and box. The openers that take a property list do
  // not call it; the two that take a URL do.
  if (VERIFY(fOk)) OnMovieOpened();
  return fOk;
}

bool QCVOffscreenMovie::OpenPropertiesForGWorld(MoviePropertyList& inPropertyList, QGWorld& inGWorld,
                                                QGWorld* outBetterWorld) {
  // Either pointer is enough to need closing, since a failed open can leave a movie with no
  // controller.
  if (mMovie || mMovieController) Close();
  if (!VERIFY(inPropertyList.HasLocation()) || !VERIFY(inGWorld.IsConstructed())) return false;

  // The movie is made for the current port; the caller's port is put back afterwards, so that it
  // never keeps pointing at a GWorld that may go away before the next drawing.
  SavedGWorld savedPort;
  ::SetGWorld(inGWorld.GetGWorldPtr(), nullptr);
  if (NewMovieFromProperties(inPropertyList) != noErr) return false;

  // The box is read before SetMovieBox changes it, so the ratio is that of the movie's own size.
  Rect movieBox = {};
  ::GetMovieBox(mMovie, &movieBox);
  const QAspectRatio movieRatio{QRect(movieBox)};
  // Without a second world, the movie keeps its own box and is not scaled to the GWorld.
  if (!outBetterWorld) {
    ::SetMovieGWorld(mMovie, inGWorld.GetGWorldPtr(), nullptr);
    return true;
  }
  QGWorld* useWorld = outBetterWorld;
  // If the alias cannot be made, the movie fills the whole of inGWorld and may be stretched, but
  // opening still succeeds.
  if (!VERIFY(outBetterWorld->ConstructAliasWithAspectRatio(inGWorld, movieRatio))) useWorld = &inGWorld;
  ::SetMovieGWorld(mMovie, useWorld->GetGWorldPtr(), nullptr);
  const Rect useBounds = useWorld->GetBounds();
  ::SetMovieBox(mMovie, &useBounds);
  return true;
}

bool QCVOffscreenMovie::OpenURLForVisualContext(CFURLRef inMovieURL, QTVisualContextRef inVisualContextRef) {
  if (mMovie || mMovieController) Close();
  if (!VERIFY(inMovieURL) || !VERIFY(inVisualContextRef)) return false;
  MoviePropertyList properties;
  properties.AddDataLocation(inMovieURL);
  properties.AddNewMovieActive(true);
  properties.AddVisualContext(inVisualContextRef);
  if (VERIFY_OSERR(NewMovieFromProperties(properties))) return false;
  OnMovieOpened();
  return true;
}

bool QCVOffscreenMovie::OpenPropertiesForVisualContext(MoviePropertyList& inPropertyList) {
  if (mMovie || mMovieController) Close();
  if (!VERIFY(inPropertyList.HasLocation()) || !VERIFY(inPropertyList.HasVisualContext())) return false;
  return NewMovieFromProperties(inPropertyList) == noErr;
}

bool QCVOffscreenMovie::Play(bool inLooping) {
  if (!IsOpen()) return false;
  // A movie at its end has nothing left to play, so it is rewound first.
  if (::IsMovieDone(mMovie)) ::GoToBeginningOfMovie(mMovie);
  // Looping is only turned on here: Play(false) leaves an earlier SetLooping(true) in force.
  if (inLooping) SetLooping(true);
  // The controller takes the rate as a Fixed value inside the pointer argument, not as an address;
  // 1 becomes 0x00010000.
  void* rate = reinterpret_cast<void*>(intptr_t(Long2Fix(1)));
  return VERIFY_OSERR(::MCDoAction(mMovieController, mcActionPrerollAndPlay, rate)) == noErr;
}

void QCVOffscreenMovie::Stop() {
  if (IsOpen()) ::StopMovie(mMovie);
}

void QCVOffscreenMovie::SetLooping(bool inLooping) {
  if (!IsOpen()) return;
  void* looping = reinterpret_cast<void*>(intptr_t(inLooping != 0));
  VERIFY_OSERR(::MCDoAction(mMovieController, mcActionSetLooping, looping));
}

bool QCVOffscreenMovie::IsLooping() {
  if (!IsOpen()) return false;
  long flags = 0;
  return VERIFY_OSERR(::MCGetControllerInfo(mMovieController, &flags)) == noErr && (flags & mcInfoIsLooping) != 0;
}

bool QCVOffscreenMovie::Close() {
  if (IsOpen()) ::StopMovie(mMovie);
  // The timer goes first so that no fire reaches a disposed movie, then the controller, which
  // refers to the movie, and the movie last. Each pointer is cleared, so closing twice does
  // nothing more.
  mTimer.RemoveTimer();
  if (mMovieController) {
    ::DisposeMovieController(mMovieController);
    mMovieController = nullptr;
  }
  if (mMovie) {
    ::DisposeMovie(mMovie);
    mMovie = nullptr;
  }
  return true;
}

void QCVOffscreenMovie::MoviesTask() {
  if (!IsOpen()) return;
  ::MoviesTask(mMovie, 0);
  ::MCIdle(mMovieController);
}

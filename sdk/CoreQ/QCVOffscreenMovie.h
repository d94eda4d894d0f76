// A movie played without a window into an offscreen GWorld: an invisible controller plays it and an
// event-loop timer gives it time every 0.01 s; each newly drawn frame reaches OnDrawingComplete.
#pragma once

#include <CoreQ/CarbTimer.h>
#include <CoreQ/QGWorld.h>
#include <QuickTime/Movies.h>

#include <vector>

// The properties a movie is made from. Values are addressed, not copied: what an element points to
// must live as long as the list.
class MoviePropertyList {
 public:
  MoviePropertyList() = default;

  void Add(QTPropertyClass inClass, QTPropertyID inID, ByteCount inSize, QTPropertyValuePtr inValue);
  void AddDataLocation(CFURLRef& inURL);
  void AddNewMovieActive(bool inActive);
  void AddVisualContext(QTVisualContextRef& inVisualContext);
  void AddBoolean(QTPropertyClass inClass, QTPropertyID inID, bool inValue);

  bool HasClass(QTPropertyClass inClass) const;
  bool HasLocation() const { return HasClass(kQTPropertyClass_DataLocation); }
  bool HasVisualContext() const { return HasClass(kQTPropertyClass_Context); }

  ItemCount GetPropertyCount() const { return mProperties.size(); }
  QTNewMoviePropertyElement* GetPropertyArray() { return mProperties.empty() ? nullptr : mProperties.data(); }

 private:
  std::vector<QTNewMoviePropertyElement> mProperties;
};

class QCVOffscreenMovie {
 public:
  QCVOffscreenMovie();
  virtual ~QCVOffscreenMovie();
  // The timer and the movie's drawing procedure hold this object's address.
  QCVOffscreenMovie(const QCVOffscreenMovie&) = delete;
  QCVOffscreenMovie& operator=(const QCVOffscreenMovie&) = delete;

  virtual void OnMovieOpened();
  virtual OSErr OnDrawingComplete();

  // Opens the movie at inMovieURL to draw into inGWorld. With outBetterWorld, the movie is drawn
  // into the largest centred part of inGWorld with the movie's aspect ratio, which outBetterWorld
  // then aliases.
  bool OpenURLForGWorld(CFURLRef inMovieURL, QGWorld& inGWorld, QGWorld* outBetterWorld);
  bool OpenURLForVisualContext(CFURLRef inMovieURL, QTVisualContextRef inVisualContextRef);
  bool OpenPropertiesForGWorld(MoviePropertyList& inPropertyList, QGWorld& inGWorld, QGWorld* outBetterWorld);
  bool OpenPropertiesForVisualContext(MoviePropertyList& inPropertyList);
  OSErr NewMovieFromProperties(MoviePropertyList& inPropertyList);

  bool IsOpen() const { return mMovie && mMovieController; }
  Movie GetMovie() const { return mMovie; }

  bool Play(bool inLooping);
  void Stop();
  void SetLooping(bool inLooping);
  bool IsLooping();
  bool Close();

  // The timer's action: gives the movie and its controller time.
  void MoviesTask();

 protected:
  T_ThisCarbTimer<QCVOffscreenMovie> mTimer;
  Movie mMovie;
  MovieController mMovieController;

 private:
  static OSErr DrawingCompleteProc(Movie inMovie, long inRefCon);
};

// One source of the mixer (camera A or B). Whatever it shows (nothing, a still image or PDF page, a
// live camera, a movie) becomes 640 x 480 '2vuy' frames written into its output. Live camera frames go
// through the levels table or, in low light, histogram equalisation; every frame written passes
// PostProcessFrame (where the title is drawn) before the commit. An ARGB preview picture is kept for
// the camera view. Main thread only.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreG/Q_2vuy_data.h>
#include <CoreG/namespace_CoreGeometry_T_clamped_value.h>
#include <CoreG/namespace_CoreGraphics_QitmapContext.h>
#include <CoreGraphics/CoreGraphics.h>
#include <CoreQ/QCVOffscreenMovie.h>
#include <CoreQ/QCameraGrabCGContext.h>
#include <CoreQ/QGWorld.h>
#include <CoreQ/QImageSequence.h>
#include <QuickTime/QTAtoms.h>

class NSView;
class QCamOutputBase;
class QCamReflecter;

// The end-of-grab resource shown while the mixer is stopped.
extern const char* const kCamGrabEndResourceName;  // "BRB OP"

enum : SInt32 {
  kReflecterSourceNone = 0,
  kReflecterSourceImage = 1,  // raster image or PDF page
  kReflecterSourceCamera = 2,
  kReflecterSourceMovie = 3,
};

enum : SInt32 {
  kPreviewSourceNone = 0,
  kPreviewSourceCamera = 2,  // the output's read buffer
  kPreviewSourceMovie = 3,   // the still buffer
  kPreviewSourceImage = 4,   // the image canvas itself
};

// The movie player of a camera source: its frames go to the source as they are drawn.
class QCamOffscreenMovie : public QCVOffscreenMovie {
public:
  explicit QCamOffscreenMovie(QCamReflecter* owner);
  ~QCamOffscreenMovie() override;

  // 30.0, or the movie's own static rate when it has one.
  void OnMovieOpened() override;
  OSErr OnDrawingComplete() override;

  bool IsPlaying();

  QCamReflecter* mThis;
  Float64 mFrameRate = 30.0;
};

class QCamReflecter : public QCameraGrabCGContext {
public:
  typedef T_normal_value<CoreGeometry::T_clamped_value<float> > NormalValue;

  QCamReflecter();
  ~QCamReflecter() override;

  // ---- Grabber hooks ----
  OSErr OnThisDataProc(SGChannel channel, Ptr data, long length, long* offset, long chRefCon, TimeValue time,
                       short writeType) override;
  void ChannelStateChanged(int state) override;
  bool OnFrameBufferCreated() override;
  // Reads the digitizer's own saturation; always noErr.
  OSErr OnPrepared() override;
  OSErr DecompressSequenceBegin(ImageDescriptionHandle description, const QRect& sourceRect,
                                const QRect& destinationRect) override;
  // The preview decompression draws into the frame buffer: it ends with it.
  void DestroyFrameBuffer() override;

  // A 32-bit ARGB canvas of that size for stills, PDF pages and ARGB movies.
  virtual bool ConstructSourceOverImage(UInt32 width, UInt32 height);
  // Every frame written, after its pixels are in the write buffer and before the commit.
  virtual void PostProcessFrame(Q_2vuy_data& frame);
  // Changes whenever PostProcessFrame would draw something else into the same frame.
  virtual uint64_t PostProcessSeed() const { return 0; }

  // ---- Wiring ----
  void SetCamView(NSView* view) { mCamView = view; }
  bool SetCamOutput(QCamOutputBase* output);
  void SetCameraOutput(bool on) { mCameraOutput = on; }
  void SetCameraPreview(bool on) { mCameraPreview = on; }

  // ---- Sources ----
  // Switches to `kind`; the same kind again does nothing unless forced (a forced movie reloads).
  void SetSource(SInt32 kind, bool force);
  SInt32 GetSource() const { return mReflecterSource; }
  void SetPlayState(SInt32 state);
  SInt32 GetPlayState() const { return mReflecterPlayState; }
  void SetMovieLoopMode(bool loop);
  // Opens the camera; when that fails, the image source is shown. The grabber's status.
  OSErr OpenCameraOrShowImage(const QRect& rect, OSType pixelFormat, const InputIterator* input);
  // These answer whether the file could be shown; a file that cannot be shown changes nothing.
  bool OpenMovieURL(CFURLRef url);
  bool OpenRasterImageURL(CFURLRef url);
  bool OpenVectorImageURL(CFURLRef url);
  // A resource of the main bundle by name: PDF, then movie, PNG, JPEG. Nothing changes when none exists.
  void OpenBundleResource(const char* name);
  void OpenBundleMovie(const char* name);
  void SetImageURL(CFURLRef url, bool isRaster);
  // Shows the end-of-grab resource, stops recording and closes the camera.
  void EndGrab();
  // The camera when the grabber is open, else no source.
  void SelectCameraSource();

  // ---- Pacing (the camera view's timer) ----
  void GrabTick();
  // Frames per second the view's timer should allow, given the mixer's rate.
  Float64 GrabRate(Float64 frameRate);
  // The movie, when it is the source, draws the frame due now (its own timer does so up to 0.01 s later).
  void MovieTask();

  // ---- Preview ----
  // The preview of a camera or movie at `width` x `height` pixels, the size it is shown at: the last frame
  // converted and scaled in one pass (no full-size picture scaled again when drawn).
  void UpdatePreview(int width = 640, int height = 480);
  // The caller releases the image; null when there is nothing to show.
  CGImageRef CopyPreviewImage();

  // ---- Adjustments (values 0..1; 0.5 is neutral for brightness, contrast and gamma) ----
  void SetBrightness(float n);
  void SetContrast(float n);
  void SetGamma(float n);
  void SetLevels(float black, float white);
  void SetAdjustmentEnabled(bool on);
  void SetLowLight(bool on) { mCameraLowLightConditions = on; }
  void SetSaturation(float n);
  void SetImageContextDirty(bool on) { mImageContextDirty = on; }
  bool IsImageContextDirty() const { return mImageContextDirty; }
  // On the camera's own digitizer: false without one or when it refused.
  bool SetDigitizerContrast(float n);
  bool SetDigitizerBrightness(float n);
  // 'satu', 'gmma' or 'brit' on an IIDC camera; other digitizers are left alone.
  OSErr SetIIDCFeature(OSType feature, float n);

  // ---- Frame paths (called from the grabber and the movie player) ----
  // Each frame is written under its output buffer's lock; a buffer that cannot be had drops the frame.
  bool WriteAdjustedFrame(const Q_2vuy_data& source);
  // `written`, when given, gets the slot the still went into.
  bool WriteStillFrame(bool notify, const void** written = nullptr);
  bool WriteFrameBufferFrame();
  void CameraFrameArrived(Ptr data, long length);
  bool DecompressCameraFrame(Ptr data, long length);
  void ResendStill();
  void MovieFrameDrawn();
  void UpdateCameraCLUT();
  void DrawStillImage(bool isRaster, CFURLRef url);
  bool OpenImageURL(CFURLRef url, bool isRaster);
  // The picture or PDF page over grey 0.15, scaled to the canvas; false when the file could not be drawn.
  static bool DrawImageFile(CoreGraphics::QitmapContext& canvas, bool isRaster, CFURLRef url);
  static bool MovieOpens(CFURLRef url);
  void ShowNoSource();
  void ActivateMovie(bool reload);
  bool OpenMovie(CFURLRef url);
  void ApplyPlayState();
  bool PrepareOutputFormat();
  // Into the preview picture, made at that size.
  OSErr BeginPreviewDecompression(int width, int height);
  OSErr BeginCameraTo2vuyDecompression(ImageDescriptionHandle description);
  void RequestPreviewRedraw();
  // Both frames hold their rows and have one size, and the target is '2vuy'; otherwise the mismatch is
  // logged (once until a frame fits again) and nothing may be committed.
  bool CanWriteFrame(const Q_2vuy_data& target, const Q_2vuy_data& source);
  void ReportFrameMismatch(int width, int height, size_t rowBytes, size_t size, const Q_2vuy_data& target);

  NSView* mCamView = nullptr;
  bool mCameraPreview = false;
  QCamOutputBase* mCamOutput = nullptr;
  Q_2vuy_format m_reflector_format{0, 0, 0, Q_2vuy_format::kPixelFormat_2vuy};
  SInt32 mReflecterSource = kReflecterSourceNone;
  SInt32 mReflecterPlayState = 0;
  bool mCameraOutput = false;
  bool mCameraLowLightConditions = false;
  bool mCameraAdjustmentEnabled = false;
  Q_2vuy_data::LevelsTable mCameraCLUT;
  Q_2vuy_data::EqualizationTable mCameraHistogram;
  NormalValue mCameraBrightness;
  NormalValue mCameraContrast;
  NormalValue mCameraGamma;
  NormalValue mCameraWhiteLevel;
  NormalValue mCameraBlackLevel;
  NormalValue mCameraSaturation;
  UInt16 mCameraDefaultSaturation = 0;
  QCamOffscreenMovie mMovieOffscreen;
  QGWorld mMovieOffscreenWorld;
  bool mMovieGWorld_is_2vuy = false;
  bool mMovieLoopMode = false;
  CFURLRef mMovieURL = nullptr;
  CoreGraphics::QitmapContext mImageContext;
  CFURLRef mImageURL = nullptr;
  bool mImageURL_isRaster = false;
  bool mImageContextDirty = false;
  Q_2vuy_data mStillBuffer;
  QGWorld mStillBufferGWorld;
  QImageSequence mDecompress_2vuy_to_ARGB;
  CoreGraphics::QitmapContext mPreviewContext;  // what the preview decompression draws into
  QImageSequence mDecompress_VCAM_to_2vuy;
  SInt32 mPreviewSource = kPreviewSourceNone;
  bool mPreviewSourceDirty = true;
  SInt32 mFramesFlushed = 0;
  const CoreGraphics::QitmapContext* mDrawnImage = nullptr;  // an image an open drew aside, for DrawStillImage
  bool mFrameMismatchLogged = false;
  // Where the still went last, for resending only what changed: the output, its frame count after the commit
  // and the post-processing's seed; no output once the still has changed. For the shared camera, also the slots
  // that hold the still as resent and how many resends went out since the last whole write.
  struct StillResent {
    QCamOutputBase* output = nullptr;
    uint64_t frames = 0;
    uint64_t postProcessSeed = 0;
    const void* slots[2] = {};
    int recommits = 0;
  } mStillResent;
  // A mixer's private buffer still holds the still as it was resent: writing it again would change nothing.
  bool StillIsInItsOutput() const;
  // The shared camera's readers expect frames to keep coming: a slot that holds the still as resent goes out
  // again as it is. Every eighth resend writes the still whole, so that a slot changed behind our back (a camera
  // file made again) is not repeated for more than a second.
  bool RecommitStill();
  void NoteStillWritten(const void* slot, uint64_t framesBefore);
};

// The 16-bit digitizer value of a normal value: trunc(n x 32767.5 + 6553.0).
UInt16 QCamDigitizerValue(float n);
// Writes `n` into the feature settings of the first 'feat' atom of an IIDC feature container (the
// 'fstg' atom: 24 big-endian bytes); -2053 without a 'feat' atom.
OSErr QCamSetIIDCFeatureSettings(QTAtomContainer container, float n);

bool import_QCamReflecter();

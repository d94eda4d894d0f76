// The view of one camera source: it owns the source, paces its grabbing for the mixer, shows its
// preview (or a PDF placeholder), offers the four source buttons and the movie slider, and opens files
// dropped on it. Main thread only.
#pragma once

#include <AppKit/AppKit.h>
#include <CoreX/CoreElapsedTime.h>
#include <QCamReflecter/QCamReflecter.h>

#include <string>

bool import_QCamReflecterView();

class NSUIMovieSlider;
class NSUIScrubControl;
class QCamPlayController;

// The PDF resource shown while preview is off, unless the view is given another.
extern const char* const kQCamReflecterViewDefaultImagePDF;  // "CameraIn"

class QCamReflecterView : public NSView, public NSDraggingDestination {
  NS_DECLARE_CLASS(QCamReflecterView, NSView)

public:
  ~QCamReflecterView() override;

  id initWithFrame(NSRect frame) override;
  id initWithCoder(NSCoder* coder) override;
  // Makes the source (deleted with the view) and sets __camReflecter; a subclass that embeds its own sets
  // __camReflecter to it instead. YES when there is one.
  virtual BOOL constructQCamReflecter();
  QCamReflecter* camReflecter() const { return __camReflecter; }
  BOOL isOpaque() const override { return YES; }

  // ---- Grabbing, driven by the mixer ----
  // The first failing status of opening and starting the camera, else 0 (never narrowed). A rate of 0 or
  // less paces as if no camera were open.
  OSStatus cameraGrabBegin_frameRate_activeCamera(QCamOutputBase* output, double frameRate, BOOL activeCamera);
  void cameraGrabTimer_(BOOL force);
  void cameraGrabTimer();
  void cameraGrabSetCamOutput_(QCamOutputBase* output);
  void cameraGrabEnd();
  // A playing movie draws the frame due now into the output (the mixer asks before each mix).
  void cameraMovieTask();
  void oneSecondTimer();

  // ---- Preview ----
  void setActivePreview_(BOOL flag);
  BOOL isPreview();
  // The caller releases the image.
  CGImageRef copyPreviewImageRef();
  CoreGraphics::QitmapContext* backgroundImageContext();

  // ---- Forwarded to the play controller ----
  void savePreferences();
  void loadPreferences();
  BOOL openFile_(NSString* path);
  // Only file URLs are opened; NO for any other.
  BOOL openFileURL_(CFURLRef url);

  // ---- Source buttons and controls ----
  void cameraSourceButtonChanged_(id sender);
  void setSourceButton_(id button);
  SInt32 camReflecterSourceButton();
  void setCamReflecterSourceButton_(SInt32 kind);
  void QCamReflecterSourceChanged_(NSNumber* kind);
  void movieSliderChanged_(id sender);
  void movieScrubControlChanged_(id sender);
  void cameraControlsChanged_(id sender);
  void previewButtonChanged_(id sender);
  BOOL dropHighlight() const { return _dropHighlight; }
  void setDropHighlight_(BOOL flag);
  const char* camImagePDF() const;
  void setCamImagePDF_(const char* name);

  // ---- Drawing ----
  static NSRect aspectRatioCorrectedBounds_(NSRect bounds);
  void eraseBackground_(NSRect rect);
  void drawImageResource_inRect_withOpacity(const char* name, NSRect rect, CGFloat opacity);
  void drawImageRef_inRect_withOpacity_withTransparencyLayer(CGImageRef image, NSRect rect, CGFloat opacity,
                                                             BOOL layer);
  void drawImageRef_inRect_withOpacity(CGImageRef image, NSRect rect, CGFloat opacity);
  void drawRectCameraPreview_(NSRect rect);
  void drawRect(NSRect dirtyRect) override;

  // ---- Dropped files ----
  NSDragOperation draggingEntered(NSDraggingInfo* info) override;
  void draggingExited(NSDraggingInfo* info) override;
  BOOL prepareForDragOperation(NSDraggingInfo* info) override;
  BOOL performDragOperation(NSDraggingInfo* info) override;

  void awakeFromNib() override;

  // Outlets (not retained).
  QCamPlayController* _camController = nullptr;
  NSButton* _previewButton = nullptr;
  NSUIMovieSlider* _movieSlider = nullptr;
  NSButton* _sourceNone = nullptr;
  NSButton* _sourceImage = nullptr;
  NSButton* _sourceLive = nullptr;
  NSButton* _sourceMovie = nullptr;
  NSUIScrubControl* _scrubControl = nullptr;

  BOOL _activePreview = NO;
  BOOL _dropHighlight = NO;
  std::string _camImagePDF;  // a copy: the name may come from a string that goes away
  CoreElapsedTime _camFrameTime;
  double _camFrameRate = 0;
  float _camFrameDuration_s = 0;
  NSButton* _sourceType = nullptr;
  QCamReflecter* __camReflecter = nullptr;

protected:
  // The source made by constructQCamReflecter, deleted with the view; a subclass that embeds its own
  // leaves it null.
  QCamReflecter* mOwnedReflecter = nullptr;
};

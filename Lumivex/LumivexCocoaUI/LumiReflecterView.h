// LumiReflecterView: the application's camera view (cameras A and B), a QCamReflecterView whose source is
// the embedded LumiReflecter. It keeps the camera's title field, its title check box and its title
// background well, draws the title text of the title design (its "$(TITLE)" token replaced by the title
// field) into the source's title image and blurs the band through Core Image. Main thread only.
#pragma once

#include <CameraUI/QCamReflecterView.h>
#include <CocoaGL/CocoaOpenGL/CIImageRenderer.h>
#include <CoreImage/CoreImage.h>

#include "LumiReflecter.h"
#include "LumiTitleDesign.h"
#include "NSUIHistogramView.h"
#include "NUColorWellWithTransparency.h"

bool import_LumiReflecterView();

class LumiReflecterView : public QCamReflecterView {
  NS_DECLARE_CLASS(LumiReflecterView, QCamReflecterView)

public:
  ~LumiReflecterView() override;  // destroyCIImageRendererPath, then the base

  // The embedded source becomes the view's source. YES.
  BOOL constructQCamReflecter() override;
  LumiReflecter* lumiReflecter() { return &_LumiReflecter; }

  // The title field's string. A title of exactly one blank " " is stored as the empty string.
  NSString* title() const;
  void setTitle(NSString* title);
  // The check box is on / set on or off.
  BOOL titleEnabled() const;
  void setTitleEnabled(BOOL enabled);
  // The design's text with "$(TITLE)" replaced by the title field; nil without design or text storage.
  NSAttributedString* titleAttributedString() const;
  // colorWithAlpha of the background well; nil without one.
  NSColor* titleBackgroundColor() const;

  // Each redraws the title (updateLumiReflecterTitle).
  void updateTitle(id sender);
  void textDidChange(NSNotification* notification);
  void titleTextChanged(id sender);
  void titleBackgroundChanged(id sender);
  // The design's height factor into the source (rebuilding its title image), then the title is redrawn.
  void titleHeightChanged(id sender);

  // Once: a renderer of that pixel size and a "CIGaussianBlur" filter of radius 0.5.
  void createCIImageRendererPath(NSSize size);
  void destroyCIImageRendererPath();
  // Blurs the whole title image with radius n x 3 (n in 0..1); a failed CIImage gives a VERIFY report
  // " code : inputImage" and leaves the title unblurred.
  void blurContextWithCIBlurFilterNormalValue(float n);
  // Enable state, background, text and blur into the source's title image; then the view is redrawn.
  void updateLumiReflecterTitle();
  // The source's equalisation state into the histogram view when it differs from what the view shows.
  void updateHistogramView();

  // The inherited preview, then the title band for sources other than the camera.
  void drawRectCameraPreview_(NSRect rect);
  // The base's drawing; where it showed the preview, the title band over it as drawRectCameraPreview_ does.
  void drawRect(NSRect dirtyRect) override;
  // The title image over the bottom of rect at opacity 0.75, while titles are on.
  void drawRectTitlePreview(NSRect rect);

  void awakeFromNib() override;
  void windowBecameKeyWindow(NSNotification* notification) {}
  void windowResignedKeyWindow(NSNotification* notification) {}
  // Nothing: the inherited movie-slider refresh is not wanted here.
  void oneSecondTimer() {}

  // Outlets (not retained).
  NSTextField* _titleText = nullptr;
  LumiTitleDesign* _titleDesign = nullptr;
  NSButton* _titleEnable = nullptr;
  NUColorWellWithTransparency* titleBackgroundColorWell = nullptr;
  NSUIHistogramView* histogramView = nullptr;  // fed after every frame the source writes

  LumiReflecter _LumiReflecter;
  CIFilter* _blurFilter = nullptr;       // retained
  CIImageRenderer* _renderer = nullptr;  // retained
};

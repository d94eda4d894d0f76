// NSOGL_2vuy_TextureView: an OpenGL view that draws a subclass's '2vuy' texture at 4:3 in any view shape
// (constrainVideo 0: the rectangle as given, 1: fitted by the width, 2: by the height) and can redraw
// itself on a timer.
#pragma once

#include "NSOGL_2vuy_Texture.h"

#include <CocoaGL/CocoaOpenGLUserInterface/NSUIOGLOrthoUnitView.h>

class NSTimer;

bool import_NSOGL_2vuy_TextureView();

class NSOGL_2vuy_TextureView : public NSUIOGLOrthoUnitView {
  NS_DECLARE_CLASS(NSOGL_2vuy_TextureView, NSUIOGLOrthoUnitView)

public:
  ~NSOGL_2vuy_TextureView() override;
  id initWithFrame(NSRect frame) override;
  id initWithCoder(NSCoder* coder) override;
  virtual void initTextureView();

  int constrainVideo() const { return _constrainVideo; }
  void setConstrainVideo(int constrain) { _constrainVideo = constrain; }
  NSTimer* renderTimer() const { return _renderTimer; }
  void setRenderTimer(NSTimer* timer);  // the previous timer is invalidated

  // None here; subclasses answer their texture.
  virtual NSOGL_2vuy_Texture* currentTexture() const { return nil; }
  // Whether the render erases first; subclasses may ask for it in more cases than the base's switch.
  virtual BOOL clearDrawableBeforeRender() const { return super::clearDrawableBeforeRender(); }
  void renderSceneBegin() override;
  void renderSceneSelf() override;
  virtual void renderSceneDrawTexture(NSRect rect);
  virtual void renderSceneEraseBackground(NSRect rect);
  NSRect textureRect();
  // The 4:3 picture's rectangle within `rect` (render coordinates) for the view's shape.
  NSRect aspectRatioCorrectedBounds(NSRect rect);

  // A repeating timer of the view's redraw in the default, modal-panel and event-tracking modes.
  NSTimer* setRenderTimerWithFrameRate_fps(double fps);
  virtual void renderSceneTimer(NSTimer* timer);

private:
  NSTimer* _renderTimer = nullptr;  // retained
  int _constrainVideo = 2;
};

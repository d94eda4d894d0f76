/*
 * Draws the texture that currentTexture() answers as one quad, uploading it first when it is
 * marked for update and fitting it to 4:3 by the view's shape. The base view supplies the context
 * and the render coordinates; renderSceneBegin settles the erasing and renderSceneSelf draws the
 * picture or, without one, a black ground. A timer made by setRenderTimerWithFrameRate_fps runs
 * the whole render through renderSceneTimer, and setRenderTimer is the one place where a timer is
 * taken over or stopped.
 */
#include "NSOGL_2vuy_TextureView.h"

#include <AppKit/NSColor.h>
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>

#include <cmath>

bool import_NSOGL_2vuy_TextureView() { return import_NSOGL_2vuy_Texture() && import_NSUIOGLOrthoUnitView(); }

NS_DEFINE_CLASS(NSOGL_2vuy_TextureView, c) {
  c.property("constrainVideo", &NSOGL_2vuy_TextureView::constrainVideo, &NSOGL_2vuy_TextureView::setConstrainVideo);
  c.property("renderTimer", &NSOGL_2vuy_TextureView::renderTimer, &NSOGL_2vuy_TextureView::setRenderTimer);
  c.method("renderSceneTimer:", &NSOGL_2vuy_TextureView::renderSceneTimer);
}

// The timer's block holds a bare pointer to this view, so the timer must be stopped before the
// view is gone; nil invalidates and releases it.
NSOGL_2vuy_TextureView::~NSOGL_2vuy_TextureView() { setRenderTimer(nil); }

id NSOGL_2vuy_TextureView::initWithFrame(NSRect frame) {
  if (!NSUIOGLOrthoUnitView::initWithFrame(frame)) return nil;
  initTextureView();
  return this;
}

id NSOGL_2vuy_TextureView::initWithCoder(NSCoder* coder) {
  if (!NSUIOGLOrthoUnitView::initWithCoder(coder)) return nil;
  initTextureView();
  return this;
}

void NSOGL_2vuy_TextureView::initTextureView() { setConstrainVideo(2); }

void NSOGL_2vuy_TextureView::setRenderTimer(NSTimer* timer) {
  // Setting the held timer again must change nothing: going on would invalidate the very timer
  // that is to be kept.
  if (timer == _renderTimer) return;
  if (timer) timer->retain();
  if (_renderTimer) {
    // A run loop keeps its own reference to a scheduled timer, so releasing it alone would leave
    // it firing.
    _renderTimer->invalidate();
    _renderTimer->release();
  }
  _renderTimer = timer;
}

void NSOGL_2vuy_TextureView::renderSceneBegin() {
  // The base erases by its own switch: it is set to this view's answer for the begin only.
  const BOOL own = super::clearDrawableBeforeRender();
  // This call is virtual and may differ from the base's switch read above. With the switch at NO
  // and a subclass answering YES, the base erases in this begin and the switch is NO again
  // afterwards.
  const BOOL clear = clearDrawableBeforeRender();
  if (clear != own) setClearDrawableBeforeRender(clear);
  super::renderSceneBegin();
  if (clear != own) setClearDrawableBeforeRender(own);
}

void NSOGL_2vuy_TextureView::renderSceneSelf() {
  if (!renderContext()) return;
  OpenGL::CGLContextState guard(renderContext());
  if (NSOGL_2vuy_Texture* texture = currentTexture()) {
    if (texture->textureUpdateNeeded()) texture->textureUpdate();
    renderSceneDrawTexture(textureRect());
  } else if (!clearDrawableBeforeRender()) {
    // Black is drawn here only if the begin was not asked to erase, so a view without a texture is
    // not filled twice.
    renderSceneEraseBackground(renderCoordsFrom(bounds()));
  }
}

void NSOGL_2vuy_TextureView::renderSceneDrawTexture(NSRect rect) { renderDrawQuad_texture(rect, currentTexture()); }

void NSOGL_2vuy_TextureView::renderSceneEraseBackground(NSRect rect) { renderDrawQuad_color(rect, NSColor::blackColor()); }

NSRect NSOGL_2vuy_TextureView::textureRect() { return aspectRatioCorrectedBounds(renderCoordsFrom(bounds())); }

NSRect NSOGL_2vuy_TextureView::aspectRatioCorrectedBounds(NSRect rect) {
  constexpr double kVideoAspect = 1.3333334;
  if (_constrainVideo == 0) return rect;
  const NSRect b = bounds();
  // A view with no area has no shape to fit to.
  if (!(b.size.width > 0) || !(b.size.height > 0)) return rect;
  // The view's own shape is needed because render coordinates need not have square units. For a
  // 1600 x 900 view shown as a 2 x 2 rectangle at (-1, -1), choice 2 gives a width of 2 / 1.7778 *
  // 1.3333 = 1.5 from x = -0.75, which is 1200 x 900 on screen. Choice 1 gives a height of 2.6667
  // from y = -1.3333, so the top and bottom fall outside the view.
  const double aspect = b.size.width / b.size.height;
  // Shapes from 1.333 up to just under 1.334 count as 4:3 already, so 640 x 480 fills the
  // rectangle without rounding errors.
  if (std::trunc(1000 * aspect) == 1333) return rect;
  if (_constrainVideo == 2) {
    const double width = rect.size.height / aspect * kVideoAspect;
    rect.origin.x += (rect.size.width - width) * 0.5;
    rect.size.width = width;
  } else {
    const double height = rect.size.width * aspect / kVideoAspect;
    rect.origin.y += (rect.size.height - height) * 0.5;
    rect.size.height = height;
  }
  return rect;
}

NSTimer* NSOGL_2vuy_TextureView::setRenderTimerWithFrameRate_fps(double fps) {
  // A block timer: the view is not kept alive by its own timer, and its teardown invalidates it.
  NSTimer* timer = NSTimer::timerWithTimeInterval_repeats_block(1.0 / fps, YES,
                                                                [this](NSTimer* fired) { renderSceneTimer(fired); });
  // The ticks arrive on the calling thread, whose run loop must be running for the view to redraw.
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  for (NSString* mode : {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode})
    loop->addTimer_forMode(timer, mode);
  // The view takes its own reference here, and a timer from an earlier call stops.
  setRenderTimer(timer);
  return timer;
}

void NSOGL_2vuy_TextureView::renderSceneTimer(NSTimer*) {
  if (!renderContext()) return;
  OpenGL::CGLContextState guard(renderContext());
  renderScene();
}

/*
 * Draws the current output texture as a quad, with the matrix and flips of the texture-matrix
 * controller, and draws nothing while that controller or the texture is missing or the texture is
 * switched off. The texture comes from the texture controller at each draw, so the view keeps no
 * frame itself. The same matrix controller decides whether the background is cleared first. Mouse
 * releases take a separate path, to the delegate or else the window.
 */
#include "QCamOutView.h"

#include "QCamOutTextureController.h"
#include "QCamOutTextureMatrixController.h"

#include <AppKit/AppKit.h>
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>

bool import_QCamOutView() {
  return import_NSOGL_2vuy_TextureView() && import_QCamOutTextureController() && import_QCamOutTextureMatrixController();
}

NS_DEFINE_CLASS(QCamOutView, c) {
  c.property("delegate", &QCamOutView::delegate, &QCamOutView::setDelegate);
  c.property("textureController", &QCamOutView::textureController, &QCamOutView::setTextureController);
  c.property("textureMatrixController", &QCamOutView::textureMatrixController, &QCamOutView::setTextureMatrixController);
  c.property("allowCamUpdates", &QCamOutView::allowCamUpdates, &QCamOutView::setAllowCamUpdates);
  c.property("matrixClearDrawableBeforeRender", &QCamOutView::matrixClearDrawableBeforeRender,
             &QCamOutView::setMatrixClearDrawableBeforeRender);
  c.method("forwardDoubleClick:", &QCamOutView::forwardDoubleClick);
}

void QCamOutView::initTextureView() {
  setMatrixClearDrawableBeforeRender(NO);
  // No timer of its own: the monitor panel draws it when there is something new to show.
  super::initTextureView();
}

void QCamOutView::awakeFromNib() {
  setAllowCamUpdates(YES);
  // The view makes itself the window's delegate, replacing one set earlier.
  if (NSWindow* w = window()) w->setDelegate(this);
}

NSOGL_2vuy_Texture* QCamOutView::currentTexture() const {
  return mTextureController ? mTextureController->currentTexture() : nil;
}

void QCamOutView::renderSceneDrawTexture(NSRect rect) {
  OpenGL::CGLContextState guard(renderContext());
  QCamOutTextureMatrixController* matrix = mTextureMatrixController;
  if (!matrix || !matrix->textureEnabled()) return;
  NSOGL_2vuy_Texture* texture = currentTexture();
  if (!texture) return;
  // This must stay a named local: the flips have to last through the draw call below. Locals end
  // in reverse order, so the texture gets its old flips back before the context guard ends.
  QCamOutTextureFlips flips(texture, *matrix);
  renderDrawQuad_texture_quadMatrix(rect, texture, matrix->textureQuadMatrix());
}

BOOL QCamOutView::clearDrawableBeforeRender() const {
  // The matrix as it is now: the view is drawn at any time, not only by its timer.
  return super::clearDrawableBeforeRender() || _matrixClearDrawableBeforeRender ||
         (mTextureMatrixController && !mTextureMatrixController->textureCoversUnitRectCompletely());
}

void QCamOutView::mouseUp(NSEvent* event) { forwardDoubleClick(event); }

void QCamOutView::forwardDoubleClick(NSEvent* event) {
  // A count of 2 or more passes, so a triple click is forwarded on its second and again on its
  // third release.
  if (!event || event->clickCount() < 2) return;
  const SEL selector = "camDoubleClick:event:"_sel;
  // The window is asked only when there is no delegate or the delegate does not answer the
  // selector, so one event never reaches both.
  if (mDelegate && mDelegate->respondsToSelector(selector)) mDelegate->performSelector_withObject_withObject(selector, this, event);
  else if (NSWindow* w = window(); w && w->respondsToSelector(selector)) w->performSelector_withObject_withObject(selector, this, event);
}

/*
 * Specialises the base view's frame sequence to draw in unit-cube coordinates. Begin sets up the
 * ortho cube and blending, self hands the scene to the delegate, and end closes the cube before
 * the base class flushes and swaps. The renderDrawQuad methods forward to the shared drawable
 * functions with this view as the drawable, and are meant to be called while a frame is being
 * drawn. The clear colour sits behind a mutex because it can be set from one thread and read from
 * another.
 */
#include "NSUIOGLOrthoUnitView.h"

#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>
#include <CoreX/CoreMachDebugLog.h>
#include <OpenGL/gl.h>

using namespace NSObject_NSOGLDrawable;

NS_DEFINE_CLASS(NSUIOGLOrthoUnitView, c) {}

NSUIOGLOrthoUnitView::~NSUIOGLOrthoUnitView() { setClearDrawableColor(nil); }

id NSUIOGLOrthoUnitView::initWithFrame(NSRect frame) {
  if (!NSUIOGLCGContextView::initWithFrame(frame)) return nil;
  // Must follow the base initialiser, whose renders run while the flag still has its initial NO
  // and therefore erase nothing.
  setClearDrawableBeforeRender(YES);
  setClearDrawableColor(nil);
  return this;
}

id NSUIOGLOrthoUnitView::initWithCoder(NSCoder* coder) {
  if (!NSUIOGLCGContextView::initWithCoder(coder)) return nil;
  setClearDrawableBeforeRender(YES);
  setClearDrawableColor(nil);
  return this;
}

NSColor* NSUIOGLOrthoUnitView::clearDrawableColor() const {
  std::lock_guard<std::mutex> lock(mColorMutex);
  return _clearDrawableColor;
}

void NSUIOGLOrthoUnitView::setClearDrawableColor(NSColor* color) {
  std::lock_guard<std::mutex> lock(mColorMutex);
  if (color == _clearDrawableColor) return;
  // Retaining before releasing keeps the new colour alive even if the old one held its last
  // reference; the lock makes the compare and the swap one step for other threads.
  if (color) color->retain();
  if (_clearDrawableColor) _clearDrawableColor->release();
  _clearDrawableColor = color;
}

void NSUIOGLOrthoUnitView::renderSceneReshape() {
  CGLContextObj context = renderContext();
  if (!context) return;
  // No guard is used here, so the view's context is still current after the reshape returns.
  CGLSetCurrentContext(context);
  const NSRect bounds = renderBounds();
  glContext()->update();
  // Set before renderScene, which draws with this viewport. Fractions are dropped, so bounds of
  // 300.5 by 200 give 300 by 200.
  glViewport(0, 0, GLsizei(bounds.size.width), GLsizei(bounds.size.height));
  renderScene();
  namespace_OpenGL_DrainErrors();
}

void NSUIOGLOrthoUnitView::renderSceneBegin() {
  CGLContextObj context = renderContext();
  if (!context) return;
  CGLSetCurrentContext(context);
  // This override does not call the base version; renderScene_ drains the GL errors right after it
  // returns.
  drawableOrthoCubeViewBegin_eraseColor(this, _clearDrawableBeforeRender, clearDrawableColor());
  renderSceneBlend();
}

void NSUIOGLOrthoUnitView::renderSceneBlend() {
  CGLContextObj context = renderContext();
  if (!context) return;
  // Lets this be called outside a frame too: the caller's context comes back afterwards. Inside
  // renderSceneBegin it only selects the same context again.
  OpenGL::CGLContextState guard(context);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void NSUIOGLOrthoUnitView::renderSceneSelf() {
  // Without a delegate the frame still goes through begin and end, so it shows just the erased
  // background. The delegate's answer is not used.
  if (protocol_NSOGLRenderSceneDelegate* delegate = mRenderSceneDelegate)
    delegate->renderScene_drawableRect(this, drawableRectFromRenderBoundsRect(this, renderBounds()));
}

BOOL NSUIOGLOrthoUnitView::renderSceneEnd_(BOOL updateFlush) {
  if (CGLContextObj context = renderContext()) {
    CGLSetCurrentContext(context);
    // Has to come before the base call, because that one flushes and swaps the buffers and so
    // finishes the frame.
    drawableOrthoCubeViewEnd(this);
  }
  return NSUIOGLCGContextView::renderSceneEnd_(updateFlush);
}

void NSUIOGLOrthoUnitView::renderDrawQuad_texture(NSRect rect, NSOGLTextureBase* texture) {
  // A nil matrix stands for no quad matrix, so this is the plain case of the call below.
  drawableDrawQuad_texture_quadMatrix(this, rect, texture, nil);
}
void NSUIOGLOrthoUnitView::renderDrawQuad_texture_quadMatrix(NSRect rect, NSOGLTextureBase* texture,
                                                             NSOGLNormalQuadMatrixBase* matrix) {
  drawableDrawQuad_texture_quadMatrix(this, rect, texture, matrix);
}
void NSUIOGLOrthoUnitView::renderDrawQuad_texture_textureMatrix(NSRect rect, NSOGLTextureBase* texture,
                                                                NSOGLNormalQuadMatrixBase* matrix) {
  // Makes the same call as renderDrawQuad_texture_quadMatrix: the texture matrix travels in the
  // quadMatrix argument.
  drawableDrawQuad_texture_quadMatrix(this, rect, texture, matrix);
}
void NSUIOGLOrthoUnitView::renderDrawQuad_color(NSRect rect, NSColor* color) { drawableDrawQuad_color(this, rect, color); }
void NSUIOGLOrthoUnitView::renderDrawQuad_texture_maskTexture(NSRect rect, NSOGLTextureBase* texture,
                                                              NSOGLTextureBase* maskTexture) {
  // Neither matrix is given here; the two variants below fill in the mask matrix, or both.
  drawableDrawQuad_texture_quadMatrix_maskTexture_maskMatrix(this, rect, texture, nil, maskTexture, nullptr);
}
void NSUIOGLOrthoUnitView::renderDrawQuad_texture_maskTexture_maskMatrix(NSRect rect, NSOGLTextureBase* texture,
                                                                         NSOGLTextureBase* maskTexture,
                                                                         const NSOGLNormalMatrix* maskMatrix) {
  drawableDrawQuad_texture_quadMatrix_maskTexture_maskMatrix(this, rect, texture, nil, maskTexture, maskMatrix);
}
void NSUIOGLOrthoUnitView::renderDrawQuad_texture_textureMatrix_maskTexture_maskMatrix(
    NSRect rect, NSOGLTextureBase* texture, NSOGLNormalQuadMatrixBase* matrix, NSOGLTextureBase* maskTexture,
    const NSOGLNormalMatrix* maskMatrix) {
  drawableDrawQuad_texture_quadMatrix_maskTexture_maskMatrix(this, rect, texture, matrix, maskTexture, maskMatrix);
}
// Lets callers turn a rectangle in view bounds into the coordinates that the renderDrawQuad
// methods draw in. The full bounds give the rectangle that renderSceneSelf passes to the delegate.
NSRect NSUIOGLOrthoUnitView::renderCoordsFrom(NSRect rect) { return drawableRectFromRenderBoundsRect(this, rect); }

bool import_NSUIOGLOrthoUnitView() {
  VERIFY(import_NSObject_NSOGLDrawable());
  return import_NSUIOGLCGContextView();
}

/*
 * Draws a delegate's scene into the framebuffer of an IOSurface-backed texture. An update marks
 * the texture as needing one, locks the rendering context, and runs begin, delegate and end, with
 * mWasRendered carrying the delegate's answer back to the caller. The end step runs even when the
 * drawing throws, so the framebuffer and view set up at the start are closed again. The rendering
 * context is retained and guarded by a mutex, while the delegate is only borrowed.
 */
#include "NSOGLGlobalSurfaceTextureFBO.h"

#include "NSOGLSharingContext.h"
#include "namespace_OpenGL_CGLContextState.h"

#include <AppKit/NSOpenGL.h>
#include <Foundation/NSException.h>
#include <Foundation/NSString.h>
#include <OpenGL/gl.h>

#include <exception>

using namespace NSObject_NSOGLDrawable;

NS_DEFINE_CLASS(NSOGLGlobalSurfaceTextureFBO, c) {}

NSOGLGlobalSurfaceTextureFBO::~NSOGLGlobalSurfaceTextureFBO() {
  setRenderingOpenGLContext(nil);
  setDelegate(nullptr);
}

NSOGLGlobalSurfaceTextureFBO* NSOGLGlobalSurfaceTextureFBO::textureWithIOSurface(IOSurfaceRef surface) {
  auto* texture = static_cast<NSOGLGlobalSurfaceTextureFBO*>(alloc()->initWithIOSurface(surface));
  return texture ? texture->autorelease() : nil;
}

NSOGLTextureIOSurface* NSOGLGlobalSurfaceTextureFBO::initWithIOSurface(IOSurfaceRef surface) {
  // Held until this method returns, so the base initialisation, the change of context and the zero
  // fill all run under it.
  OpenGL::CGLContextStateLock guard(NSOGLSharingContext::rootSharingContext());
  if (!NSOGLTextureIOSurfaceFBO::initWithIOSurface(surface)) return nil;
  setDelegate(nullptr);
  // Until this line glContext() is nil and renderContext() falls back to the current context,
  // which is what a render during the base initialisation uses.
  setRenderingOpenGLContext(NSOGLSharingContext::offscreenPoolContext());
  if (this->surface()) setSurfacePixelsInitialValue(0);
  return this;
}

BOOL NSOGLGlobalSurfaceTextureFBO::textureUpdateWithRenderSceneDelegate(protocol_NSOGLRenderSceneDelegate* delegate) {
  if (!delegate) return NO;
  setTextureUpdateNeeded(YES);
  // Stays set after the call and is not retained, so the delegate must outlive its use here or be
  // replaced.
  setDelegate(delegate);
  return textureUpdate();
}

BOOL NSOGLGlobalSurfaceTextureFBO::textureUpdate() {
  if (!textureUpdateNeeded()) return NO;
  setWasRendered(NO);
  renderScene();
  // Cleared whether or not the delegate drew, so an answer of NO is not retried by itself. An
  // exception rethrown by renderScene_ skips this line and leaves the update pending.
  setTextureUpdateNeeded(NO);
  return wasRendered();
}

void NSOGLGlobalSurfaceTextureFBO::renderScene() {
  // Reset first, so a render that stops early, for want of a context or through an exception,
  // reads as not rendered.
  setWasRendered(NO);
  renderScene_(YES);
}

void NSOGLGlobalSurfaceTextureFBO::renderScene_(BOOL updateFlush) {
  CGLContextObj context = renderContext();
  if (!context) return;
  CGLLockContext(context);
  // Keeps a foreign exception until the frame is closed and the context unlocked. An NS::Exception
  // is logged and goes no further.
  std::exception_ptr held;
  try {
    OpenGL::CGLContextState guard(context);
    renderSceneBegin();
    renderSceneSelf();
  } catch (const NS::Exception& e) {
    NSLog("%@::renderScene:updateFlush: exception:%@\n"_ns, className(), e.exception());
  } catch (...) {
    held = std::current_exception();
  }
  {
    // The first guard ended with the try block, so the closing steps need one of their own.
    OpenGL::CGLContextState guard(context);
    renderSceneEnd_(updateFlush);
  }
  CGLUnlockContext(context);
  // Rethrown only after the unlock; otherwise the context would stay locked for other threads.
  if (held) std::rethrow_exception(held);
}

void NSOGLGlobalSurfaceTextureFBO::renderSceneBegin() {
  // Comes first, so that the erase and the drawing land in the surface's framebuffer.
  beginRenderToFrameBuffer();
  drawableEraseTransparent(this);
  glViewport(0, 0, GLsizei(textureWidth()), GLsizei(textureHeight()));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The pooled contexts keep a pixel ortho on their model-view from their set-up; the scene is drawn in
  // unit coordinates, coloured quads included.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Selects the projection again, now that both matrices are identity, before the cube view is set
  // up.
  glMatrixMode(GL_PROJECTION);
  drawableOrthoCubeViewBegin_(this, NO);
}

void NSOGLGlobalSurfaceTextureFBO::renderSceneSelf() {
  protocol_NSOGLRenderSceneDelegate* delegate = mDelegate;
  // Without a delegate the frame is only erased and wasRendered() stays NO.
  if (!renderContext() || !delegate) return;
  const NSRect rect = drawableRectFromRenderBoundsRect(this, renderBounds());
  setWasRendered(delegate->renderScene_drawableRect(this, rect));
}

BOOL NSOGLGlobalSurfaceTextureFBO::renderSceneEnd_(BOOL updateFlush) {
  // Undoes the steps of renderSceneBegin in reverse order: the view first, then the framebuffer.
  drawableOrthoCubeViewEnd(this);
  // Flushed while the surface's framebuffer is still bound: that is when our GL hands the frame to the
  // surface (a plain glFlush afterwards would leave the surface behind).
  return endRenderToFrameBuffer(updateFlush);
}

NSOpenGLContext* NSOGLGlobalSurfaceTextureFBO::glSharingContext() const {
  return NSOGLSharingContext::rootSharingContext();
}

CGLContextObj NSOGLGlobalSurfaceTextureFBO::renderContext() {
  NSOpenGLContext* context = glContext();
  // The fallback can be null too, in which case renderScene_ returns without drawing.
  return context ? context->CGLContextObj() : CGLGetCurrentContext();
}

NSRect NSOGLGlobalSurfaceTextureFBO::renderBounds() {
  return NSMakeRect(0, 0, textureWidth(), textureHeight());
}

// The answer is borrowed: the reference stays with this object, and the mutex covers only the
// read.
NSOpenGLContext* NSOGLGlobalSurfaceTextureFBO::renderingOpenGLContext() const {
  std::lock_guard<std::mutex> lock(mContextMutex);
  return mRenderingOpenGLContext;
}

void NSOGLGlobalSurfaceTextureFBO::setRenderingOpenGLContext(NSOpenGLContext* context) {
  std::lock_guard<std::mutex> lock(mContextMutex);
  if (context == mRenderingOpenGLContext) return;
  // The new context is retained before the old one is released, and setting the same context again
  // changes no count.
  if (context) context->retain();
  if (mRenderingOpenGLContext) mRenderingOpenGLContext->release();
  mRenderingOpenGLContext = context;
}

bool import_NSOGLGlobalSurfaceTextureFBO() {
  return import_NSOGLTextureIOSurfaceFBO() && import_NSObject_NSOGLDrawable() && import_NSOGLSharingContext();
}

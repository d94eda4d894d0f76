/*
 * Attaches a p-buffer to a newly made CGL context so that its drawing lands there. Creation runs
 * from the superclass's context through making the p-buffer to selecting it for the context's
 * virtual screen. The context is returned even if the p-buffer steps fail.
 */
#include "NSOGLOffscreenContextWithCGLPBufferBacking.h"

#include "Apple_CGL_OffscreenDrawable.h"
#include "namespace_OpenGL_CGLContextState.h"

#include <OpenGL/gl.h>

NS_DEFINE_CLASS(NSOGLOffscreenContextWithCGLPBufferBacking, c) {}

NSOGLOffscreenContextWithCGLPBufferBacking::~NSOGLOffscreenContextWithCGLPBufferBacking() {
  CGLReleasePBuffer(mPBuffer);  // the context keeps its own reference while it lives
  mPBuffer = nullptr;
}

CGLPixelFormatObj NSOGLOffscreenContextWithCGLPBufferBacking::pixelFormatObjForDisplay_offscreenContextRole(
    CGDirectDisplayID, int32_t) {
  return Apple_CGL::GetMainDisplayPixelFormatForRole3();
}

CGLContextObj NSOGLOffscreenContextWithCGLPBufferBacking::copyNewOffscreenCGLContextObject(CGLPixelFormatObj format) {
  CGLContextObj context = NSOGLOffscreenContextBaseCGL::copyNewOffscreenCGLContextObject(format);
  if (!context) return nullptr;
  OpenGL::CGLContextStateLock guard(context);
  createOffscreenCGLPBufferObject(context);
  return context;
}

bool NSOGLOffscreenContextWithCGLPBufferBacking::createOffscreenCGLPBufferObject(CGLContextObj context) {
  // One p-buffer for the object's life: a second call answers false and does not select the
  // existing one again; selectOpenGLContextPBuffer() does that.
  if (mPBuffer) return false;
  const NSRect target = openGLTargetRect();
  if (CGLCreatePBuffer(GLint32(target.size.width), GLint32(target.size.height), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, 0,
                       &mPBuffer) != kCGLNoError)
    return false;
  // The p-buffer is kept if selecting fails, so the selection alone can be repeated.
  return selectOpenGLContextPBuffer(context);
}

bool NSOGLOffscreenContextWithCGLPBufferBacking::selectOpenGLContextPBuffer(CGLContextObj context) {
  GLint32 screen = 0;
  // The p-buffer is attached for the renderer the context uses now, hence the query just before.
  if (CGLGetVirtualScreen(context, &screen) != kCGLNoError) return false;
  if (!mPBuffer) return false;
  return CGLSetPBuffer(context, mPBuffer, 0, 0, screen) == kCGLNoError;
}

bool import_NSOGLOffscreenContextWithCGLPBufferBacking() { return true; }

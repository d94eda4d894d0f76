/*
 * Wraps a texture in a framebuffer with a depth buffer, working on a state record that the caller
 * owns. Construct fills the record, begin and end bracket the rendering, and destruct deletes the
 * GL objects and empties the record. The calls after construct turn away a null or invalid record,
 * so a failed construct makes them return false. GL errors are drained between steps, which keeps
 * an earlier error from being read as the result of a later one.
 */
#include "NSOGLTextureBase_NSOGLTextureFBOState.h"

#include "NSOGLTextureBase.h"
#include "namespace_OpenGL_FlushFn.h"

#include <OpenGL/gl.h>

namespace {

void Drain() { namespace_OpenGL_DrainErrors(); }

// Zero and kNSOGLNoName both stand for "no object", so neither may reach a GL delete or attach
// call.
bool Named(uint32_t name) { return name != 0 && name != kNSOGLNoName; }

// The framebuffer and depth buffer of a state that never became complete.
void DeleteIncomplete(NSOGLTextureFBOState* state) {
  state->DeleteDepthBuffer();
  if (Named(state->mFrameBufferName)) glDeleteFramebuffersEXT(1, &state->mFrameBufferName);
  Drain();
  // Reset comes last because the deletes above still read their names from the state.
  state->Reset();
}

}  // namespace

namespace NSOGLTextureBase_NSOGLTextureFBOState {

bool constructFrameBufferObject(NSOGLTextureBase* texture, NSOGLTextureFBOState* state) {
  if (!texture || !state || !Named(texture->textureName())) return false;
  const uint32_t target = texture->textureTarget(), name = texture->textureName();
  const uint32_t width = texture->textureWidth(), height = texture->textureHeight();

  state->Reset();
  tagOpenGL_FBOState saved;
  namespace_OpenGL_SaveFBOState(&saved);
  glBindTexture(target, 0);
  Drain();

  // Framebuffer names are their own namespace: borrowing the texture's name would take over whatever
  // framebuffer already has that number in the share group.
  glGenFramebuffersEXT(1, &state->mFrameBufferName);
  Drain();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, state->mFrameBufferName);
  Drain();
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, name, 0);
  Drain();

  glGenRenderbuffersEXT(1, &state->mDepthBufferName);
  Drain();
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, state->mDepthBufferName);
  Drain();
  // The EXT framebuffer rules ask for attachments of equal size, so the depth storage takes the
  // texture's width and height.
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT, GLsizei(width), GLsizei(height));
  Drain();
  // Attaching goes by name, so the renderbuffer need not stay bound.
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  Drain();
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                               state->mDepthBufferName);
  Drain();

  const bool complete = state->CheckIsComplete();
  if (complete) {
    state->mDrawableWidth = width;
    state->mDrawableHeight = height;
    state->Clear(0, 0, 0, 1);
  } else {
    DeleteIncomplete(state);
  }
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  Drain();
  namespace_OpenGL_RestoreFBOState(&saved);
  return complete;
}

bool destructFrameBufferObject(NSOGLTextureBase*, NSOGLTextureFBOState* state) {
  if (!state || !state->IsValid()) return false;
  bool deleted = state->DeleteDepthBuffer();
  if (Named(state->mFrameBufferName)) {
    glDeleteFramebuffersEXT(1, &state->mFrameBufferName);
    // The error is read before Drain would swallow it. An earlier depth buffer failure keeps the
    // result false even when this delete succeeds.
    deleted = glGetError() == GL_NO_ERROR && deleted;
    Drain();
  }
  state->Reset();
  return deleted;
}

bool beginRenderToFrameBufferObject(NSOGLTextureBase*, NSOGLTextureFBOState* state) {
  return state && state->IsValid() && state->Begin();
}

bool isRenderingToFrameBufferObject(NSOGLTextureBase*, NSOGLTextureFBOState* state) {
  return state && state->IsValid() && state->mRecursionBlocker != 0;
}

bool endRenderToFrameBufferObject_flush(NSOGLTextureBase*, NSOGLTextureFBOState* state, bool flush) {
  return state && state->IsValid() && state->End(flush);
}

}  // namespace NSOGLTextureBase_NSOGLTextureFBOState

bool import_NSOGLTextureBase_NSOGLTextureFBOState() {
  return import_NSOGLTextureBase() && import_NSOGLFrameBufferObjectState();
}

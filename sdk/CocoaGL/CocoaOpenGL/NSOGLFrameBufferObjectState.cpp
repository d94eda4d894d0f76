/*
 * Manages the life of an EXT framebuffer object: building it with its renderbuffers, redirecting
 * drawing into it and deleting it. ConstructDrawable builds and checks the object, and only a
 * complete one gets a size and so passes IsValid, which guards Begin, End and DestructDrawable.
 * Begin saves the caller's framebuffer state and End restores it, with the blocker marking the
 * time between. The same GL context must be current throughout, as the names mean nothing in an
 * unrelated one.
 */
#include "NSOGLFrameBufferObjectState.h"

#include <Foundation/NSString.h>
#include <OpenGL/gl.h>

namespace {

void Drain() { namespace_OpenGL_DrainErrors(); }

// Whether the queue held no error; it is empty afterwards.
bool DrainFoundNoError() {
  // Errors queued before the step of interest count as well, so callers drain first if the answer
  // is to speak for one call.
  bool none = true;
  while (glGetError() != GL_NO_ERROR) none = false;
  return none;
}

// Name 0 stands for the default binding in GL and kNSOGLNoName for nothing generated; neither may
// be deleted.
bool Named(uint32_t name) { return name != 0 && name != kNSOGLNoName; }

}  // namespace

// Forgets the names without deleting the GL objects, and leaves the saved state and the blocker as
// they are.
void NSOGLFrameBufferObjectState::Reset() {
  mDrawableWidth = mDrawableHeight = 0;
  mFrameBufferName = mDepthBufferName = kNSOGLNoName;
  mIsComplete = 0;
}

// Uses the stored completeness answer, so it makes no GL call and needs no bound framebuffer.
bool NSOGLFrameBufferObjectState::IsValid() const {
  return mDrawableWidth != 0 && mDrawableHeight != 0 && mIsComplete == GL_FRAMEBUFFER_COMPLETE_EXT &&
         mFrameBufferName != kNSOGLNoName;
}

// Asks about the framebuffer bound at the moment, not about mFrameBufferName, so the own one must
// be bound first.
bool NSOGLFrameBufferObjectState::CheckIsComplete() {
  mIsComplete = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  Drain();
  if (mIsComplete != GL_FRAMEBUFFER_COMPLETE_EXT)
    NSLog("NSOGLFrameBufferObjectState::CheckIsComplete\n%d=glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT)\n"_ns,
          int(mIsComplete));
  return mIsComplete == GL_FRAMEBUFFER_COMPLETE_EXT;
}

bool NSOGLFrameBufferObjectState::Bind() {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFrameBufferName);
  return DrainFoundNoError();
}

bool NSOGLFrameBufferObjectState::Begin() {
  // A nested Begin is refused because it would overwrite mStateFBO with this framebuffer's own
  // binding, and End could no longer return to the caller's.
  if (!IsValid() || mRecursionBlocker != 0) return false;
  mRecursionBlocker = 1;
  namespace_OpenGL_SaveFBOState(&mStateFBO);
  // If the bind fails, the state is already saved and the blocker set, so End is still needed to
  // restore them.
  return Bind();
}

bool NSOGLFrameBufferObjectState::End(bool flush) {
  if (!IsValid()) return false;
  // Without a Begin there is no saved state to restore, and the call counts as a success.
  if (mRecursionBlocker == 0) return true;
  --mRecursionBlocker;
  // Flushed before the restore, while this framebuffer is still the bound one.
  if (flush) {
    glFlushRenderAPPLE();
    Drain();
  }
  namespace_OpenGL_RestoreFBOState(&mStateFBO);
  Drain();
  return true;
}

void NSOGLFrameBufferObjectState::Clear(float red, float green, float blue, float alpha) {
  glClearColor(red, green, blue, alpha);
  Drain();
  glClear(GL_COLOR_BUFFER_BIT);
  Drain();
  glClear(GL_DEPTH_BUFFER_BIT);
  Drain();
}

// One unit is one pixel with the origin at the bottom left. The texture matrix is not touched, and
// the model-view matrix stays selected.
void NSOGLFrameBufferObjectState::SetupOrthoView(bool clear) {
  if (clear) Clear(0, 0, 0, 1);
  glViewport(0, 0, GLsizei(mDrawableWidth), GLsizei(mDrawableHeight));
  Drain();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, mDrawableWidth, 0, mDrawableHeight, -1, 1);
  Drain();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Drain();
}

bool NSOGLFrameBufferObjectState::DeleteDepthBuffer() {
  if (Named(mDepthBufferName)) {
    glDeleteRenderbuffersEXT(1, &mDepthBufferName);
    mDepthBufferName = kNSOGLNoName;
  }
  return DrainFoundNoError();
}

void NSOGLDrawableFBOState::InitDrawable() {
  Reset();
  mRenderBufferName = kNSOGLNoName;
}

bool NSOGLDrawableFBOState::ConstructDrawable(uint32_t width, uint32_t height) {
  // A local copy, since mStateFBO belongs to the Begin and End pair.
  tagOpenGL_FBOState saved;
  namespace_OpenGL_SaveFBOState(&saved);
  // Drops any names still held without deleting them, so a live drawable must go through
  // DestructDrawable first.
  InitDrawable();

  glGenRenderbuffersEXT(1, &mDepthBufferName);
  Drain();
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, mDepthBufferName);
  Drain();
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, GLsizei(width), GLsizei(height));
  Drain();

  glGenRenderbuffersEXT(1, &mRenderBufferName);
  Drain();
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, mRenderBufferName);
  Drain();
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, GLsizei(width), GLsizei(height));
  Drain();

  glGenFramebuffersEXT(1, &mFrameBufferName);
  Drain();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFrameBufferName);
  Drain();
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, mRenderBufferName);
  Drain();
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, mDepthBufferName);
  Drain();

  bool complete = CheckIsComplete();
  if (complete) {
    // Set before SetupOrthoView, which reads them; glOrtho rejects a range of zero width. An
    // incomplete framebuffer keeps the size 0 and IsValid answers false.
    mDrawableWidth = width;
    mDrawableHeight = height;
    SetupOrthoView(true);
  }
  namespace_OpenGL_RestoreFBOState(&saved);
  return complete;
}

bool NSOGLDrawableFBOState::BeginDrawable() {
  if (!IsValid()) return false;
  const bool begun = Begin();
  SetupOrthoView(true);
  return begun;
}

bool NSOGLDrawableFBOState::EndDrawable(bool flush) { return IsValid() ? End(flush) : false; }

bool NSOGLDrawableFBOState::DestructDrawable() {
  if (!IsValid()) return false;
  // Deletion needs the names, so the reset comes after it. A second call then finds the state
  // invalid and answers false.
  const bool deleted = DeleteDrawableBuffers();
  InitDrawable();
  return deleted;
}

bool NSOGLDrawableFBOState::DeleteDrawableBuffers() {
  bool result = DeleteDepthBuffer();
  if (Named(mRenderBufferName)) {
    glDeleteRenderbuffersEXT(1, &mRenderBufferName);
    mRenderBufferName = kNSOGLNoName;
    result = DrainFoundNoError();
  }
  // The framebuffer is unbound before its name is deleted.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  Drain();
  if (Named(mFrameBufferName)) {
    glDeleteFramebuffersEXT(1, &mFrameBufferName);
    mFrameBufferName = kNSOGLNoName;
    // DrainFoundNoError stands first so that the queue is emptied even when result is already
    // false.
    return DrainFoundNoError() && result;
  }
  return result;
}

bool import_NSOGLFrameBufferObjectState() { return import_namespace_OpenGL_FlushFn(); }

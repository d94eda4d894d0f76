/*
 * Chooses CGL pixel formats and runs offscreen drawables on contexts made from them. The base
 * drawable owns one reference to a context; the framebuffer form adds colour and depth
 * renderbuffers attached to a framebuffer object. Use runs from Create through BeginDrawing, the
 * caller's GL calls and EndDrawing, and those GL calls reach whichever context is current on the
 * calling thread. GL errors are drained between steps so that a later check counts only its own.
 * One drawable that lives as long as the process supplies the root context for sharing.
 */
#include "Apple_CGL_OffscreenDrawable.h"

#include "namespace_OpenGL_FlushFn.h"

#include <OpenGL/gl.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace Apple_CGL {
namespace {

void Drain() { namespace_OpenGL_DrainErrors(); }

// Taken by value, so the terminating 0 that CGL requires is added without touching the caller's
// list. Null comes back both for an error and for a call that succeeds but matches no format.
CGLPixelFormatObj Choose(std::vector<int32_t> list) {
  list.push_back(0);
  std::vector<CGLPixelFormatAttribute> attributes;
  for (int32_t value : list) attributes.push_back(CGLPixelFormatAttribute(value));
  CGLPixelFormatObj format = nullptr;
  GLint32 screens = 0;
  if (CGLChoosePixelFormat(attributes.data(), &format, &screens) != kCGLNoError) return nullptr;
  return format;
}

// Marks a name that was never generated, equal to the header's initial values; the destructor
// skips such names.
constexpr uint32_t kNone = 0xFFFFFFFFu;

}  // namespace

CGLPixelFormatObj ChoosePixelFormatForDisplayRole(CGDirectDisplayID display, int32_t role) {
  std::vector<int32_t> list = {kCGLPFANoRecovery, kCGLPFAAccelerated, kCGLPFADoubleBuffer, kCGLPFABackingStore,
                               kCGLPFAColorSize,  24,                 kCGLPFAAlphaSize,    8,
                               kCGLPFADepthSize,  8};
  // Role 0 ignores the display; other roles tie the format to it. The mask must directly follow
  // its key, so role 3 ends with the mask key, the mask, the p-buffer flag and then the 0 that
  // Choose adds.
  if (role != 0) {
    list.push_back(kCGLPFADisplayMask);
    list.push_back(int32_t(CGDisplayIDToOpenGLDisplayMask(display)));
  }
  if (role == 3) list.push_back(kCGLPFAPBuffer);
  return Choose(list);
}

// The function static is initialised once even when threads race here, and a null from a failed
// choice is kept as well.
CGLPixelFormatObj GetMainDisplayPixelFormatForRole0() {
  static const CGLPixelFormatObj format = ChoosePixelFormatForDisplayRole(CGMainDisplayID(), 0);
  return format;
}
CGLPixelFormatObj GetMainDisplayPixelFormatForRole2() {
  static const CGLPixelFormatObj format = ChoosePixelFormatForDisplayRole(CGMainDisplayID(), 2);
  return format;
}
CGLPixelFormatObj GetMainDisplayPixelFormatForRole3() {
  static const CGLPixelFormatObj format = ChoosePixelFormatForDisplayRole(CGMainDisplayID(), 3);
  return format;
}

OffscreenDrawable::~OffscreenDrawable() { SetContext(nullptr); }

// Fractions of a pixel are dropped: a width of 255.9 is stored as 255.
bool OffscreenDrawable::Create(float width, float height, CGLContextObj share, CGLPixelFormatObj format) {
  mWidth = int32_t(width);
  mHeight = int32_t(height);
  CGLContextObj made = nullptr;
  if (CGLCreateContext(format ? format : GetMainDisplayPixelFormatForRole0(), share, &made) == kCGLNoError && made)
    Hold(made, false);  // the creator's reference becomes the drawable's
  return mContext != nullptr;
}

bool OffscreenDrawable::MakeCurrent() { return mContext && CGLSetCurrentContext(mContext) == kCGLNoError; }

bool OffscreenDrawable::BeginDrawing(bool clear) {
  if (!mContext) return false;
  const bool current = MakeCurrent();
  if (clear) Clear(0, 0, 0, 1);
  return current;
}

bool OffscreenDrawable::EndDrawing(bool flush) {
  if (flush && mContext) glFlush();
  return false;
}

void OffscreenDrawable::Clear(float red, float green, float blue, float alpha) {
  glClearColor(red, green, blue, alpha);
  Drain();
  glClear(GL_COLOR_BUFFER_BIT);
  Drain();
  glClear(GL_DEPTH_BUFFER_BIT);
  Drain();
}

// Maps one unit to one pixel with the origin at the bottom left: at a width of 256, x = 128 lands
// in the middle. Does nothing unless the held context is current, since the calls would otherwise
// change another context's matrices. Leaves the model-view matrix selected.
void OffscreenDrawable::SetupOrthoViewport(bool clear) {
  if (!mContext || mContext != CGLGetCurrentContext()) return;
  Drain();
  glViewport(0, 0, mWidth, mHeight);
  Drain();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, mWidth, 0, mHeight, -1, 1);
  Drain();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  Drain();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Drain();
  if (clear) Clear(0, 0, 0, 1);
}

void OffscreenDrawable::SetContext(CGLContextObj context) { Hold(context, true); }

// With retain false the caller's reference is taken over; with true a further one is added. Only
// this thread's current context can be seen and cleared here, so the old context must not be in
// use on another thread.
void OffscreenDrawable::Hold(CGLContextObj context, bool retain) {
  if (mContext) {
    if (CGLGetCurrentContext() == mContext) CGLSetCurrentContext(nullptr);
    CGLReleaseContext(mContext);
  }
  mContext = retain ? CGLRetainContext(context) : context;
}

// The lock is taken before BeginDrawing and kept even when that answers false, so each call needs
// its EndDrawingAndUnlock, with the same context still held.
bool OffscreenDrawable::LockAndBeginDrawing(bool clear) {
  CGLLockContext(mContext);
  return BeginDrawing(clear);
}

bool OffscreenDrawable::EndDrawingAndUnlock(bool flush) {
  // The flush and any unbinding happen while the lock is still held.
  const bool ended = EndDrawing(flush);
  CGLUnlockContext(mContext);
  return ended;
}

OffscreenDrawableFBO::OffscreenDrawableFBO(float width, float height) { Create(width, height, nullptr, nullptr); }

OffscreenDrawableFBO::~OffscreenDrawableFBO() {
  if (!mContext) return;
  // The names belong to this context, so it has to be current for the deletes to reach them.
  MakeCurrent();
  if (mColorRenderbuffer != kNone) glDeleteRenderbuffersEXT(1, &mColorRenderbuffer);
  if (mDepthRenderbuffer != kNone) glDeleteRenderbuffersEXT(1, &mDepthRenderbuffer);
  // Flushes and binds framebuffer 0, so the framebuffer is no longer bound when it is deleted. The
  // base destructor releases the context afterwards.
  EndDrawing(true);
  if (mFramebuffer != kNone) glDeleteFramebuffersEXT(1, &mFramebuffer);
  Drain();
  mFramebuffer = mColorRenderbuffer = mDepthRenderbuffer = kNone;
}

// Each renderbuffer is bound before its storage is set, because the storage call works on the
// bound one. When a step after the context fails, the context and names stay with the drawable
// until its destructor deletes them.
bool OffscreenDrawableFBO::Create(float width, float height, CGLContextObj share, CGLPixelFormatObj format) {
  if (!OffscreenDrawable::Create(width, height, share, format)) return false;
  MakeCurrent();
  glGenRenderbuffersEXT(1, &mDepthRenderbuffer);
  Drain();
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, mDepthRenderbuffer);
  Drain();
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, mWidth, mHeight);
  Drain();
  glGenRenderbuffersEXT(1, &mColorRenderbuffer);
  Drain();
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, mColorRenderbuffer);
  Drain();
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, mWidth, mHeight);
  Drain();
  glGenFramebuffersEXT(1, &mFramebuffer);
  Drain();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFramebuffer);
  Drain();
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, mColorRenderbuffer);
  Drain();
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, mDepthRenderbuffer);
  Drain();
  const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  // Needed before BeginDrawing, which would take a leftover error for a failed bind.
  Drain();
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT || !BeginDrawing(false)) return false;
  SetupOrthoViewport(true);
  return true;
}

bool OffscreenDrawableFBO::BeginDrawing(bool clear) {
  // Passes false so that nothing is cleared before the own framebuffer is bound; the clear follows
  // below.
  if (!OffscreenDrawable::BeginDrawing(false)) return false;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFramebuffer);
  bool bound = true;
  while (glGetError() != GL_NO_ERROR) bound = false;
  if (clear) Clear(0, 0, 0, 1);
  return bound;
}

bool OffscreenDrawableFBO::EndDrawing(bool flush) {
  // Another context may have become current since BeginDrawing; the flush and the unbinding are
  // meant for this one.
  if (mContext && CGLGetCurrentContext() != mContext) MakeCurrent();
  OffscreenDrawable::EndDrawing(flush);
  // Asked again because MakeCurrent can fail, and the unbinding would then hit a different
  // context.
  if (mContext && CGLGetCurrentContext() == mContext) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    Drain();
  }
  return false;
}

CGLContextObj GetRootDrawableContext() {
  // Never destroyed: contexts of the process share with it until the end.
  static OffscreenDrawableFBO* sRootOffscreenDrawable = new OffscreenDrawableFBO;
  static std::once_flag created;
  // Threads arriving during the first call wait until the drawable is made. Later calls only
  // return the context and do not make it current.
  std::call_once(created, [] { sRootOffscreenDrawable->Create(256, 256, nullptr, GetMainDisplayPixelFormatForRole0()); });
  return sRootOffscreenDrawable->context();
}

// Asks the context current on the calling thread, so one must be current. A null string from
// glGetString leads to the indexed query.
bool IsFramebufferObjectSupported() {
  const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (extensions) return std::strstr(extensions, "GL_EXT_framebuffer_object") != nullptr;
  // Core profiles list extensions one by one.
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i)
    if (!std::strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))), "GL_EXT_framebuffer_object"))
      return true;
  return false;
}

}  // namespace Apple_CGL

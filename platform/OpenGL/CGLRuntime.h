// The insides of our CGL: the EGL display, contexts, pixel formats and share groups.
#pragma once

#include <OpenGL/OpenGL.h>

#include <EGL/egl.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace CGLRuntime {

// The one EGL display (Mesa's surfaceless platform), initialised on first use; EGL_NO_DISPLAY when
// EGL cannot give one.
EGLDisplay Display();

class PixelFormat {
public:
  std::atomic<uint32_t> mReferences{1};
  std::vector<CGLPixelFormatAttribute> mAttributes;  // as given, without the final 0
  std::map<int32_t, GLint32> mValues;                // every attribute given, booleans as 1
};

// A texture of the share group filled from a surface (<OpenGL/CGLIOSurface.h>).
struct SurfaceBinding {
  IOSurfaceRef mSurface = nullptr;  // retained
  GLint32 mWidth = 0, mHeight = 0;
  uint32_t mFormat = 0, mType = 0;
  std::string mLabel;  // the texture object's label: a reused name of a deleted texture has none
};

// A p-buffer: an EGL pbuffer surface that the contexts it is set on render into.
class PBuffer {
public:
  std::atomic<uint32_t> mReferences{1};
  EGLSurface mSurface = EGL_NO_SURFACE;
  GLint32 mWidth = 0, mHeight = 0;
  uint32_t mTarget = 0, mInternalFormat = 0;
  GLint32 mMaxLevel = 0;
};

class ShareGroup {
public:
  ~ShareGroup();
  std::mutex mMutex;
  std::map<uint32_t, SurfaceBinding> mBindings;  // by texture name
};

class Context {
public:
  std::atomic<uint32_t> mReferences{1};
  EGLContext mEGLContext = EGL_NO_CONTEXT;
  PixelFormat* mPixelFormat = nullptr;  // retained
  std::shared_ptr<ShareGroup> mShareGroup;
  std::recursive_mutex mLock;  // CGLLockContext
  std::mutex mStateMutex;      // the parameters and switches below
  std::map<int32_t, std::array<GLint32, 4>> mParameters;
  // The drawable (<OpenGL/CGLDrawable.h>); changed only while the context is not current elsewhere.
  // One at a time: an own pbuffer (mDrawable) or a p-buffer set on the context (mPBuffer, retained).
  EGLSurface mDrawable = EGL_NO_SURFACE;
  GLint32 mDrawableWidth = 0, mDrawableHeight = 0;
  PBuffer* mPBuffer = nullptr;
  GLint32 mPBufferFace = 0, mPBufferLevel = 0;
  // Where a flush copies the own drawable: caller memory (CGLSetOffScreen) or a surface (retained).
  void* mOffScreenBase = nullptr;
  size_t mOffScreenRowBytes = 0;
  IOSurfaceRef mDrawableSurface = nullptr;
  std::set<int32_t> mEnabled;
  // The thread this context is current on (guarded by the registry's mutex), and whether the refusal
  // to make it current elsewhere has been reported.
  std::thread::id mCurrentThread;
  bool mReportedBusy = false;
};

// The current context of this thread, without a reference.
Context* Current();

// Guards the thread each context is current on, and its drawable.
std::mutex& CurrentRegistryMutex();

// The surface framebuffer 0 renders into while the context is current (or none).
EGLSurface DrawSurface(const Context* context);

// An EGL config for pbuffers of 8-bit colour with depth and stencil, with or without alpha.
EGLConfig DrawableConfig(bool alpha);

// A new pbuffer surface of that size, or none.
EGLSurface NewDrawableSurface(GLint32 width, GLint32 height, bool alpha);

// Gives the context `surface` (owned; or none) of that size as its own drawable, or the p-buffer
// (retained by the caller for the context) in its place; what it had is let go, and so is a memory or
// surface target. The registry mutex is held; kCGLBadContext (nothing changed, `surface` destroyed) when
// the context is current on another thread.
CGLError ReplaceDrawable(Context* context, EGLSurface surface, GLint32 width, GLint32 height, PBuffer* pbuffer);

// The surface named by {surface id, target, internal format, 0} becomes the context's drawable (id 0:
// none); flushes copy the drawable into it.
CGLError SetSurfaceTarget(Context* context, const GLint32* values);

// Copies the own drawable of this thread's context into its memory or surface target, top row first.
void WriteBackDrawableTarget();

// Writes the framebuffer bound for drawing on this thread's context into its surface when its colour
// attachment is a surface-backed texture.
void WriteBackBoundSurface();

}  // namespace CGLRuntime

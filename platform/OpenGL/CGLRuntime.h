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
  EGLSurface mDrawable = EGL_NO_SURFACE;
  GLint32 mDrawableWidth = 0, mDrawableHeight = 0;
  std::set<int32_t> mEnabled;
  // The thread this context is current on (guarded by the registry's mutex), and whether the refusal
  // to make it current elsewhere has been reported.
  std::thread::id mCurrentThread;
  bool mReportedBusy = false;
};

// The current context of this thread, without a reference.
Context* Current();

// Writes the framebuffer bound for drawing on this thread's context into its surface when its colour
// attachment is a surface-backed texture.
void WriteBackBoundSurface();

}  // namespace CGLRuntime

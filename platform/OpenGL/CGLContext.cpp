// Contexts, the current context of each thread, context locks, parameters.
#include "CGLRuntime.h"

#include <OpenGL/gl.h>

#include <EGL/eglext.h>

#include <cstdio>

namespace CGLRuntime {
namespace {

// Guards which thread each context is current on.
std::mutex& CurrentRegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

// The thread's current context, holding a reference; released (and the thread's EGL state with it)
// when the thread ends.
struct CurrentSlot {
  Context* mContext = nullptr;
  ~CurrentSlot() {
    if (!mContext) return;
    eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    {
      std::lock_guard<std::mutex> registry(CurrentRegistryMutex());
      mContext->mCurrentThread = std::thread::id();
    }
    CGLReleaseContext(mContext);
    mContext = nullptr;
    eglReleaseThread();
  }
};
thread_local CurrentSlot tCurrent;

bool ValidContext(CGLContextObj context) { return context && context->mEGLContext != EGL_NO_CONTEXT; }

}  // namespace

EGLDisplay Display() {
  static const EGLDisplay display = [] {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    EGLDisplay candidate = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (candidate == EGL_NO_DISPLAY || !eglInitialize(candidate, &major, &minor)) {
      std::fprintf(stderr, "OpenGL: no EGL display on the surfaceless platform (EGL error 0x%x)\n", eglGetError());
      return EGL_NO_DISPLAY;
    }
    // Not terminated: contexts may be in use until the process ends.
    return candidate;
  }();
  return display;
}

Context* Current() { return tCurrent.mContext; }

ShareGroup::~ShareGroup() {
  for (auto& [name, binding] : mBindings) CFRelease(binding.mSurface);
}

}  // namespace CGLRuntime

using CGLRuntime::Context;

CGLError CGLCreateContext(CGLPixelFormatObj pixelFormat, CGLContextObj share, CGLContextObj* context) {
  if (!context) return kCGLBadAddress;
  *context = nullptr;
  if (!pixelFormat) return kCGLBadPixelFormat;
  if (share && !CGLRuntime::ValidContext(share)) return kCGLBadContext;
  EGLDisplay display = CGLRuntime::Display();
  if (display == EGL_NO_DISPLAY) return kCGLBadConnection;
  if (!eglBindAPI(EGL_OPENGL_API)) return kCGLBadConnection;
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  EGLContext egl = eglCreateContext(display, EGL_NO_CONFIG_KHR, share ? share->mEGLContext : EGL_NO_CONTEXT,
                                    attributes);
  if (egl == EGL_NO_CONTEXT) return share ? kCGLBadMatch : kCGLBadAlloc;
  auto* made = new Context;
  made->mEGLContext = egl;
  made->mPixelFormat = CGLRetainPixelFormat(pixelFormat);
  made->mShareGroup = share ? share->mShareGroup : std::make_shared<CGLRuntime::ShareGroup>();
  *context = made;
  return kCGLNoError;
}

CGLContextObj CGLRetainContext(CGLContextObj context) {
  if (context) context->mReferences.fetch_add(1, std::memory_order_relaxed);
  return context;
}

void CGLReleaseContext(CGLContextObj context) {
  if (!context || context->mReferences.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Not current anywhere: a current context is held by its thread.
  eglDestroyContext(CGLRuntime::Display(), context->mEGLContext);
  CGLReleasePixelFormat(context->mPixelFormat);
  delete context;
}

uint32_t CGLGetContextRetainCount(CGLContextObj context) {
  return context ? context->mReferences.load(std::memory_order_relaxed) : 0;
}

CGLError CGLDestroyContext(CGLContextObj context) {
  if (!context) return kCGLBadContext;
  CGLReleaseContext(context);
  return kCGLNoError;
}

CGLPixelFormatObj CGLGetPixelFormat(CGLContextObj context) { return context ? context->mPixelFormat : nullptr; }

bool CGLContextsShareObjects(CGLContextObj a, CGLContextObj b) {
  return a && b && a->mShareGroup == b->mShareGroup;
}

CGLContextObj CGLGetCurrentContext() { return CGLRuntime::tCurrent.mContext; }

CGLError CGLSetCurrentContext(CGLContextObj context) {
  auto& slot = CGLRuntime::tCurrent;
  if (context == slot.mContext) return kCGLNoError;
  if (context && !CGLRuntime::ValidContext(context)) return kCGLBadContext;
  const auto self = std::this_thread::get_id();
  if (context) {
    std::lock_guard<std::mutex> registry(CGLRuntime::CurrentRegistryMutex());
    if (context->mCurrentThread != std::thread::id() && context->mCurrentThread != self) {
      if (!context->mReportedBusy) {
        context->mReportedBusy = true;
        std::fprintf(stderr, "CGLSetCurrentContext: context %p is current on another thread; it stays there\n",
                     static_cast<void*>(context));
      }
      return kCGLBadContext;
    }
    context->mCurrentThread = self;
  }
  eglBindAPI(EGL_OPENGL_API);
  if (!eglMakeCurrent(CGLRuntime::Display(), EGL_NO_SURFACE, EGL_NO_SURFACE,
                      context ? context->mEGLContext : EGL_NO_CONTEXT)) {
    if (context) {
      std::lock_guard<std::mutex> registry(CGLRuntime::CurrentRegistryMutex());
      context->mCurrentThread = std::thread::id();
    }
    // EGL keeps the previous context current when the switch fails.
    return kCGLBadContext;
  }
  if (Context* previous = slot.mContext) {
    {
      std::lock_guard<std::mutex> registry(CGLRuntime::CurrentRegistryMutex());
      previous->mCurrentThread = std::thread::id();
    }
    slot.mContext = nullptr;
    CGLReleaseContext(previous);
  }
  slot.mContext = CGLRetainContext(context);
  return kCGLNoError;
}

CGLError CGLLockContext(CGLContextObj context) {
  if (!context) return kCGLBadContext;
  context->mLock.lock();
  return kCGLNoError;
}

CGLError CGLUnlockContext(CGLContextObj context) {
  if (!context) return kCGLBadContext;
  context->mLock.unlock();
  return kCGLNoError;
}

CGLError CGLSetParameter(CGLContextObj context, CGLContextParameter parameter, const GLint32* values) {
  if (!context) return kCGLBadContext;
  if (!values) return kCGLBadAddress;
  std::array<GLint32, 4> stored{};
  const int count = parameter == kCGLCPSurfaceTexture ? 4 : 1;
  for (int i = 0; i < count; ++i) stored[i] = values[i];
  std::lock_guard<std::mutex> state(context->mStateMutex);
  context->mParameters[parameter] = stored;
  return kCGLNoError;
}

CGLError CGLGetParameter(CGLContextObj context, CGLContextParameter parameter, GLint32* values) {
  if (!context) return kCGLBadContext;
  if (!values) return kCGLBadAddress;
  std::lock_guard<std::mutex> state(context->mStateMutex);
  auto found = context->mParameters.find(parameter);
  const int count = parameter == kCGLCPSurfaceTexture ? 4 : 1;
  for (int i = 0; i < count; ++i) values[i] = found == context->mParameters.end() ? 0 : found->second[i];
  return kCGLNoError;
}

CGLError CGLEnable(CGLContextObj context, CGLContextEnable setting) {
  if (!context) return kCGLBadContext;
  std::lock_guard<std::mutex> state(context->mStateMutex);
  context->mEnabled.insert(setting);
  return kCGLNoError;
}

CGLError CGLDisable(CGLContextObj context, CGLContextEnable setting) {
  if (!context) return kCGLBadContext;
  std::lock_guard<std::mutex> state(context->mStateMutex);
  context->mEnabled.erase(setting);
  return kCGLNoError;
}

CGLError CGLIsEnabled(CGLContextObj context, CGLContextEnable setting, GLint32* enabled) {
  if (!context) return kCGLBadContext;
  if (!enabled) return kCGLBadAddress;
  std::lock_guard<std::mutex> state(context->mStateMutex);
  *enabled = context->mEnabled.count(setting) ? 1 : 0;
  return kCGLNoError;
}

CGLError CGLSetVirtualScreen(CGLContextObj context, GLint32 screen) {
  if (!context) return kCGLBadContext;
  return screen == 0 ? kCGLNoError : kCGLBadValue;
}

CGLError CGLGetVirtualScreen(CGLContextObj context, GLint32* screen) {
  if (!context) return kCGLBadContext;
  if (!screen) return kCGLBadAddress;
  *screen = 0;
  return kCGLNoError;
}

CGLError CGLFlushDrawable(CGLContextObj context) {
  if (!context) return kCGLBadContext;
  if (context != CGLGetCurrentContext()) return kCGLBadContext;
  glFlush();
  CGLRuntime::WriteBackBoundSurface();
  return kCGLNoError;
}

const char* CGLErrorString(CGLError error) {
  switch (error) {
    case kCGLNoError: return "no error";
    case kCGLBadAttribute: return "invalid pixel format attribute";
    case kCGLBadProperty: return "invalid renderer property";
    case kCGLBadPixelFormat: return "invalid pixel format";
    case kCGLBadRendererInfo: return "invalid renderer info";
    case kCGLBadContext: return "invalid context";
    case kCGLBadDrawable: return "invalid drawable";
    case kCGLBadDisplay: return "invalid display";
    case kCGLBadState: return "invalid context state";
    case kCGLBadValue: return "invalid numerical value";
    case kCGLBadMatch: return "invalid share context";
    case kCGLBadEnumeration: return "invalid enumerant";
    case kCGLBadOffScreen: return "invalid offscreen drawable";
    case kCGLBadFullScreen: return "invalid fullscreen drawable";
    case kCGLBadWindow: return "invalid window";
    case kCGLBadAddress: return "invalid pointer";
    case kCGLBadCodeModule: return "invalid code module";
    case kCGLBadAlloc: return "memory allocation failure";
    case kCGLBadConnection: return "no connection to the GL";
  }
  return "unknown error";
}

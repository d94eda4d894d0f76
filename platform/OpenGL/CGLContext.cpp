// Contexts, the current context of each thread, context locks, parameters.
#include "CGLRuntime.h"

#include <OpenGL/gl.h>

#include <EGL/eglext.h>

#include <cstdio>

namespace CGLRuntime {

// One lock for the process, guarding which thread a context is current on and which drawable it
// has. It is not recursive: ReplaceDrawable runs with it held, so nothing called from there may
// take it again.
std::mutex& CurrentRegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

// An attached pbuffer takes the place of the context's own drawable. With neither, the result is
// EGL_NO_SURFACE and the context becomes current without a surface.
EGLSurface DrawSurface(const Context* context) {
  return context->mPBuffer ? context->mPBuffer->mSurface : context->mDrawable;
}

namespace {

// The thread's current context, holding a reference; released (and the thread's EGL state with it)
// when the thread ends.
struct CurrentSlot {
  Context* mContext = nullptr;
  // The order matters. EGL lets go first, because once mCurrentThread is cleared another thread
  // may claim the context, and EGL would refuse it while it is still current here. The reference
  // goes after that, since dropping it may delete the context.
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

// How many integers the caller's array must hold. Setting and getting both use it, so they agree:
// 4 for the surface texture, 2 for the backing size, 1 for anything else.
int ValueCount(CGLContextParameter parameter) {
  if (parameter == kCGLCPSurfaceTexture) return 4;
  return parameter == kCGLCPSurfaceBackingSize ? 2 : 1;
}

}  // namespace

// Opened once, on first use by whichever thread comes first. A failure is kept too: later calls
// get EGL_NO_DISPLAY without another try or another message.
EGLDisplay Display() {
  static const EGLDisplay display = [] {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // The entry point belongs to an extension, so it is looked up at run time and may be absent.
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

// Borrowed from the thread's slot: the caller gets no reference of its own and must retain the
// context to keep it beyond the next switch.
Context* Current() { return tCurrent.mContext; }

// Each binding owns a reference to its surface. Contexts that share objects hold the group through
// a shared pointer, so this runs when the last holder is gone.
ShareGroup::~ShareGroup() {
  for (auto& [name, binding] : mBindings) CFRelease(binding.mSurface);
}

}  // namespace CGLRuntime

using CGLRuntime::Context;

// Clears the result before the other checks, so a caller that ignores the error finds null. The
// new context keeps its own reference to the pixel format, which CGLReleaseContext gives back.
CGLError CGLCreateContext(CGLPixelFormatObj pixelFormat, CGLContextObj share, CGLContextObj* context) {
  if (!context) return kCGLBadAddress;
  *context = nullptr;
  if (!pixelFormat) return kCGLBadPixelFormat;
  if (share && !CGLRuntime::ValidContext(share)) return kCGLBadContext;
  EGLDisplay display = CGLRuntime::Display();
  if (display == EGL_NO_DISPLAY) return kCGLBadConnection;
  // The bound API is state of the calling thread, and EGL starts out with OpenGL ES, so it has to
  // be chosen here before the context is made.
  if (!eglBindAPI(EGL_OPENGL_API)) return kCGLBadConnection;
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  // Made without a config, so the same context can later be used with drawables of different
  // configs, with or without alpha.
  EGLContext egl = eglCreateContext(display, EGL_NO_CONFIG_KHR, share ? share->mEGLContext : EGL_NO_CONTEXT,
                                    attributes);
  // EGL's reason is not examined: with a share context the failure is reported as a mismatch,
  // without one as lack of memory.
  if (egl == EGL_NO_CONTEXT) return share ? kCGLBadMatch : kCGLBadAlloc;
  auto* made = new Context;
  made->mEGLContext = egl;
  made->mPixelFormat = CGLRetainPixelFormat(pixelFormat);
  // Copying the pointer is what makes two contexts sharers; CGLContextsShareObjects just compares
  // it.
  made->mShareGroup = share ? share->mShareGroup : std::make_shared<CGLRuntime::ShareGroup>();
  *context = made;
  return kCGLNoError;
}

CGLContextObj CGLRetainContext(CGLContextObj context) {
  // Relaxed order is enough here because the caller already holds a reference, so the count cannot
  // reach zero meanwhile.
  if (context) context->mReferences.fetch_add(1, std::memory_order_relaxed);
  return context;
}

void CGLReleaseContext(CGLContextObj context) {
  // fetch_sub returns the count before the subtraction: 2 means another holder remains, 1 means
  // this was the last. Acquire and release order makes the other holders' writes visible before
  // the deletion.
  if (!context || context->mReferences.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Not current anywhere: a current context is held by its thread.
  eglDestroyContext(CGLRuntime::Display(), context->mEGLContext);
  if (context->mDrawable != EGL_NO_SURFACE) eglDestroySurface(CGLRuntime::Display(), context->mDrawable);
  CGLReleasePBuffer(context->mPBuffer);
  if (context->mDrawableSurface) CFRelease(context->mDrawableSurface);
  CGLReleasePixelFormat(context->mPixelFormat);
  delete context;
}

uint32_t CGLGetContextRetainCount(CGLContextObj context) {
  return context ? context->mReferences.load(std::memory_order_relaxed) : 0;
}

// Gives up one reference, no more. A context that is still current on a thread lives on until that
// thread switches away or ends.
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

// Claims the context for this thread under the registry lock, switches EGL, then moves the slot's
// reference from the old context to the new one. Null makes nothing current.
CGLError CGLSetCurrentContext(CGLContextObj context) {
  auto& slot = CGLRuntime::tCurrent;
  // Asking again for the current context costs no EGL call and adds no reference, so repeated
  // calls need no matching release.
  if (context == slot.mContext) return kCGLNoError;
  if (context && !CGLRuntime::ValidContext(context)) return kCGLBadContext;
  const auto self = std::this_thread::get_id();
  EGLSurface drawable = EGL_NO_SURFACE;
  if (context) {
    std::lock_guard<std::mutex> registry(CGLRuntime::CurrentRegistryMutex());
    // A default thread id means current nowhere. The claim is checked and set under one lock, so
    // two threads cannot both take the context.
    if (context->mCurrentThread != std::thread::id() && context->mCurrentThread != self) {
      // The flag stays set, so a thread that keeps trying prints one line per context instead of
      // flooding the output.
      if (!context->mReportedBusy) {
        context->mReportedBusy = true;
        std::fprintf(stderr, "CGLSetCurrentContext: context %p is current on another thread; it stays there\n",
                     static_cast<void*>(context));
      }
      return kCGLBadContext;
    }
    context->mCurrentThread = self;
    // Read under the same lock that CGLSetDrawableSize holds while it replaces the drawable.
    drawable = CGLRuntime::DrawSurface(context);
  }
  eglBindAPI(EGL_OPENGL_API);
  if (!eglMakeCurrent(CGLRuntime::Display(), drawable, drawable, context ? context->mEGLContext : EGL_NO_CONTEXT)) {
    if (context) {
      // Takes the claim back, or the context would count as busy on a thread that never got it.
      // The slot is untouched and still matches what EGL has current.
      std::lock_guard<std::mutex> registry(CGLRuntime::CurrentRegistryMutex());
      context->mCurrentThread = std::thread::id();
    }
    // EGL keeps the previous context current when the switch fails.
    return kCGLBadContext;
  }
  // The old context is let go only after EGL has switched, since this may drop its last reference.
  // Its thread id is cleared under the lock, and the release runs outside it.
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

// A lock for callers who need several calls to stay together. The other functions here do not take
// it; parameters and switches are guarded by mStateMutex instead.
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
  // This parameter takes effect at once, before the state lock is taken. If that fails nothing is
  // stored, so CGLGetParameter goes on returning the earlier values.
  if (parameter == kCGLCPSurfaceTexture) {
    const CGLError error = CGLRuntime::SetSurfaceTarget(context, values);
    if (error != kCGLNoError) return error;
  }
  // Places the parameter does not use stay 0: a backing size of 640 by 480 is kept as 640, 480, 0,
  // 0.
  std::array<GLint32, 4> stored{};
  const int count = CGLRuntime::ValueCount(parameter);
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
  const int count = CGLRuntime::ValueCount(parameter);
  // A parameter that was never set reads as zeros, not as an error.
  for (int i = 0; i < count; ++i) values[i] = found == context->mParameters.end() ? 0 : found->second[i];
  return kCGLNoError;
}

CGLError CGLEnable(CGLContextObj context, CGLContextEnable setting) {
  if (!context) return kCGLBadContext;
  std::lock_guard<std::mutex> state(context->mStateMutex);
  // A set, not a count: enabling twice and disabling once leaves the setting off.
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

// There is a single virtual screen, number 0, so there is nothing to store.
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
  // The flush and both write-backs act on the calling thread's current context, so another one
  // cannot be served from here.
  if (context != CGLGetCurrentContext()) return kCGLBadContext;
  glFlush();
  CGLRuntime::WriteBackBoundSurface();
  CGLRuntime::WriteBackDrawableTarget();
  return kCGLNoError;
}

namespace CGLRuntime {
namespace {

// 8-bit colour with depth and stencil; without alpha it reads back as 255, as an opaque surface shows.
EGLConfig ChooseDrawableConfig(bool withAlpha) {
  // EGL treats these sizes as minimums, so the list may also return deeper formats. The loop below
  // picks the exact one.
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                           EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
  EGLint count = 0;
  EGLDisplay display = Display();
  // With no array given, this call reports just the number of matches, which sizes the vector for
  // the second call.
  if (display == EGL_NO_DISPLAY || !eglChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0)
    return EGLConfig(nullptr);
  std::vector<EGLConfig> configs(size_t(count), nullptr);
  eglChooseConfig(display, wanted, configs.data(), count, &count);
  // Larger colour depths sort first: take exactly 8 bits a channel.
  for (EGLConfig candidate : configs) {
    EGLint red = 0, alpha = -1, buffer = 0;
    eglGetConfigAttrib(display, candidate, EGL_RED_SIZE, &red);
    eglGetConfigAttrib(display, candidate, EGL_ALPHA_SIZE, &alpha);
    eglGetConfigAttrib(display, candidate, EGL_BUFFER_SIZE, &buffer);
    // The total must match as well: 3 * 8 = 24 bits without alpha, 32 with it. If no config fits
    // exactly, the first match is used.
    if (red == 8 && alpha == (withAlpha ? 8 : 0) && buffer == (withAlpha ? 32 : 24)) return candidate;
  }
  return configs.empty() ? EGLConfig(nullptr) : configs.front();
}

}  // namespace

EGLConfig DrawableConfig(bool alpha) {
  // Both configs are chosen on the first call, whichever is asked for, and kept for the life of
  // the process.
  static const EGLConfig opaque = ChooseDrawableConfig(false);
  static const EGLConfig withAlpha = ChooseDrawableConfig(true);
  return alpha ? withAlpha : opaque;
}

// Swaps what the context draws into and takes over surface and pbuffer: on failure both are given
// up here, so the caller must not touch them again. Call it with the registry lock held, since it
// reads mCurrentThread.
CGLError ReplaceDrawable(Context* context, EGLSurface surface, GLint32 width, GLint32 height, PBuffer* pbuffer) {
  EGLDisplay display = Display();
  const bool currentHere = context->mCurrentThread == std::this_thread::get_id();
  // A context current on another thread is refused. One current here is moved to the new surface
  // first, while the old one still exists. One current nowhere just gets new fields, which the
  // next CGLSetCurrentContext picks up.
  if ((context->mCurrentThread != std::thread::id() && !currentHere) ||
      (currentHere && !eglMakeCurrent(display, pbuffer ? pbuffer->mSurface : surface,
                                      pbuffer ? pbuffer->mSurface : surface, context->mEGLContext))) {
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    CGLReleasePBuffer(pbuffer);
    return currentHere ? kCGLBadDrawable : kCGLBadContext;
  }
  // Past this point EGL no longer uses the old surface through this context, so the old drawable,
  // pbuffer and surface reference can go.
  if (context->mDrawable != EGL_NO_SURFACE) eglDestroySurface(display, context->mDrawable);
  CGLReleasePBuffer(context->mPBuffer);
  if (context->mDrawableSurface) CFRelease(context->mDrawableSurface);
  context->mDrawable = surface;
  // With a pbuffer these stay 0, and CGLGetDrawableSize reads the pbuffer's own size instead.
  context->mDrawableWidth = pbuffer ? 0 : width;
  context->mDrawableHeight = pbuffer ? 0 : height;
  context->mPBuffer = pbuffer;
  context->mPBufferFace = context->mPBufferLevel = 0;
  context->mOffScreenBase = nullptr;
  context->mOffScreenRowBytes = 0;
  context->mDrawableSurface = nullptr;
  return kCGLNoError;
}

}  // namespace CGLRuntime

CGLError CGLSetDrawableSize(CGLContextObj context, GLint32 width, GLint32 height) {
  if (!CGLRuntime::ValidContext(context)) return kCGLBadContext;
  // 0 by 0 is allowed and removes the drawable; one zero side alone, such as 0 by 480, is refused.
  if (width < 0 || height < 0 || (width == 0) != (height == 0)) return kCGLBadValue;
  std::lock_guard<std::mutex> registry(CGLRuntime::CurrentRegistryMutex());
  const bool currentHere = context->mCurrentThread == std::this_thread::get_id();
  if (context->mCurrentThread != std::thread::id() && !currentHere) return kCGLBadContext;
  // The pbuffer test matters: with one attached the stored size is 0 by 0, so a request for 0 by 0
  // would look unchanged and leave the pbuffer in place.
  if (!context->mPBuffer && width == context->mDrawableWidth && height == context->mDrawableHeight)
    return kCGLNoError;
  EGLSurface made = EGL_NO_SURFACE;
  if (width > 0) {
    made = CGLRuntime::NewDrawableSurface(width, height, false);
    if (made == EGL_NO_SURFACE) return kCGLBadAlloc;
  }
  return CGLRuntime::ReplaceDrawable(context, made, width, height, nullptr);
}

CGLError CGLGetDrawableSize(CGLContextObj context, GLint32* width, GLint32* height) {
  if (!context) return kCGLBadContext;
  if (!width || !height) return kCGLBadAddress;
  std::lock_guard<std::mutex> registry(CGLRuntime::CurrentRegistryMutex());
  *width = context->mPBuffer ? context->mPBuffer->mWidth : context->mDrawableWidth;
  *height = context->mPBuffer ? context->mPBuffer->mHeight : context->mDrawableHeight;
  return kCGLNoError;
}

// Copies a rectangle of the drawable as four-byte BGRA pixels, top row first. It sets the pack
// state it needs and puts the caller's values back, whether or not the read succeeds.
CGLError CGLReadDrawablePixels(CGLContextObj context, GLint32 x, GLint32 y, GLint32 width, GLint32 height,
                               void* pixels, size_t rowBytes) {
  if (!context || context != CGLGetCurrentContext()) return kCGLBadContext;
  // The row length is handed to GL in pixels of 4 bytes, so a stride that is not a multiple of 4
  // cannot be expressed.
  if (!pixels || rowBytes % 4 != 0) return kCGLBadAddress;
  GLint32 drawableWidth = 0, drawableHeight = 0;
  // Takes the registry lock itself, so this function must not be called with that lock held.
  CGLGetDrawableSize(context, &drawableWidth, &drawableHeight);
  if (drawableWidth == 0 || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > drawableWidth ||
      y + height > drawableHeight || rowBytes < size_t(width) * 4)
    return kCGLBadDrawable;
  constexpr GLenum kPackInvert = 0x8758;  // GL_PACK_INVERT_MESA: rows come top first
  GLint readFramebuffer = 0, packBuffer = 0, rowLength = 0, alignment = 4, skipRows = 0, skipPixels = 0, invert = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
  glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
  glGetIntegerv(kPackInvert, &invert);
  // Framebuffer 0 is the drawable itself, whatever framebuffer object the caller has bound for
  // reading.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // With a pack buffer bound, GL would take the pixels pointer as an offset into that buffer.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // For a width of 100 and rowBytes of 512 this is 128, so GL steps over the last 28 pixels of
  // each row and leaves them as they were.
  glPixelStorei(GL_PACK_ROW_LENGTH, GLint(rowBytes / 4));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(kPackInvert, 1);
  // Empties the error queue, so that the check after the read sees that call's result and not an
  // older error.
  while (glGetError() != GL_NO_ERROR) {
  }
  glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  const bool read = glGetError() == GL_NO_ERROR;
  glPixelStorei(kPackInvert, invert);
  glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
  glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(packBuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
  return read ? kCGLNoError : kCGLBadDrawable;
}

// Returns string literals, which the caller must not free. Values outside the listed ones fall
// through to the last line.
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

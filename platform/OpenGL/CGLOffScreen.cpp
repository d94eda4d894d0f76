// P-buffers, and the own drawables whose pixels a flush copies into caller memory (CGLSetOffScreen) or
// into a surface (kCGLCPSurfaceTexture).
#include "CGLRuntime.h"

#include <OpenGL/gl.h>

namespace CGLRuntime {

// The caller owns the surface until it hands it to ReplaceDrawable or stores it in a p-buffer.
// EGL_NO_SURFACE covers both a missing config and a failed creation.
EGLSurface NewDrawableSurface(GLint32 width, GLint32 height, bool alpha) {
  EGLConfig config = DrawableConfig(alpha);
  if (!config) return EGL_NO_SURFACE;
  const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  return eglCreatePbufferSurface(Display(), config, size);
}

// Takes a snapshot of the target under the registry mutex, then reads the pixels after letting the
// mutex go. Caller memory and a surface are alternatives; a context with neither gets no copy.
void WriteBackDrawableTarget() {
  Context* context = Current();
  if (!context) return;
  void* base = nullptr;
  size_t rowBytes = 0;
  GLint32 width = 0, height = 0;
  IOSurfaceRef surface = nullptr;
  {
    std::lock_guard<std::mutex> registry(CurrentRegistryMutex());
    // A p-buffer has no copy target; its pixels stay in its own surface.
    if (context->mPBuffer || context->mDrawable == EGL_NO_SURFACE) return;
    base = context->mOffScreenBase;
    rowBytes = context->mOffScreenRowBytes;
    width = context->mDrawableWidth;
    height = context->mDrawableHeight;
    surface = context->mDrawableSurface;
    // This reference keeps the surface alive after the mutex is released, even if the context's
    // own reference goes away.
    if (surface) CFRetain(surface);
  }
  if (base) {
    CGLReadDrawablePixels(context, 0, 0, width, height, base, rowBytes);
  } else if (surface) {
    if (IOSurfaceLock(surface, 0, nullptr) == kIOReturnSuccess) {
      // The top row of the drawable lands in the surface's first row. This is the reverse of
      // WriteBackBoundSurface, which puts GL's row 0 there.
      CGLReadDrawablePixels(context, 0, 0, width, height, IOSurfaceGetBaseAddress(surface),
                            IOSurfaceGetBytesPerRow(surface));
      IOSurfaceUnlock(surface, 0, nullptr);
    }
  }
  if (surface) CFRelease(surface);
}

// The surface named by the values {surface id, texture target, internal format, 0} becomes the
// context's drawable; id 0 removes it. The id finds a global surface or a private one of this process.
CGLError SetSurfaceTarget(Context* context, const GLint32* values) {
  // Id 0 removes the drawable only when it came from a surface; a memory drawable, a p-buffer or a
  // plain drawable stays in place.
  if (values[0] == 0) {
    std::lock_guard<std::mutex> registry(CurrentRegistryMutex());
    if (!context->mDrawableSurface) return kCGLNoError;
    return ReplaceDrawable(context, EGL_NO_SURFACE, 0, 0, nullptr);
  }
  // The target is only checked here, while the internal format also decides below whether the
  // drawable has alpha: GL_RGB gives none, GL_RGBA and GL_RGBA8 do.
  if ((values[1] != GL_TEXTURE_RECTANGLE_ARB && values[1] != GL_TEXTURE_2D) ||
      (values[2] != GL_RGBA && values[2] != GL_RGB && values[2] != GL_RGBA8))
    return kCGLBadValue;
  // The lookup hands over a reference, so each failure path below has to release it.
  IOSurfaceRef surface = IOSurfaceLookup(IOSurfaceID(values[0]));
  if (!surface) return kCGLBadValue;
  const size_t width = IOSurfaceGetWidth(surface), height = IOSurfaceGetHeight(surface);
  if (IOSurfaceGetBytesPerElement(surface) != 4 || IOSurfaceGetBytesPerRow(surface) % 4 != 0 || width == 0 ||
      height == 0 || width > 16384 || height > 16384) {
    CFRelease(surface);
    return kCGLBadValue;
  }
  EGLSurface made = NewDrawableSurface(GLint32(width), GLint32(height), values[2] != GL_RGB);
  if (made == EGL_NO_SURFACE) {
    CFRelease(surface);
    return kCGLBadAlloc;
  }
  std::lock_guard<std::mutex> registry(CurrentRegistryMutex());
  // ReplaceDrawable expects the registry mutex to be held and, on refusal, destroys `made` itself,
  // which leaves only the surface reference to release here.
  const CGLError error = ReplaceDrawable(context, made, GLint32(width), GLint32(height), nullptr);
  if (error != kCGLNoError) {
    CFRelease(surface);
    return error;
  }
  // Set after the replacement, because ReplaceDrawable lets go of any memory or surface target and
  // would drop this one too.
  context->mDrawableSurface = surface;  // the lookup's reference
  return kCGLNoError;
}

}  // namespace CGLRuntime

using CGLRuntime::Context;
using CGLRuntime::PBuffer;

// Gives the context a fresh drawable with alpha and then records the caller's memory as its copy
// target. Nothing is written to that memory here; WriteBackDrawableTarget does it later.
CGLError CGLSetOffScreen(CGLContextObj context, GLint32 width, GLint32 height, GLint32 rowBytes, void* baseAddress) {
  if (!context || context->mEGLContext == EGL_NO_CONTEXT) return kCGLBadContext;
  if (!baseAddress) {
    // A null address means removal and is accepted only with 0 x 0. Removal takes away whatever
    // drawable the context has, not just a memory one.
    if (width != 0 || height != 0) return kCGLBadAddress;
    std::lock_guard<std::mutex> registry(CGLRuntime::CurrentRegistryMutex());
    return CGLRuntime::ReplaceDrawable(context, EGL_NO_SURFACE, 0, 0, nullptr);
  }
  // A width of 100 needs rows of at least 400 bytes: 396 is too short and 402 is not a whole
  // number of pixels. A negative row length fails the comparison as well, so the later conversion
  // to size_t cannot wrap.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || rowBytes % 4 != 0 ||
      int64_t(rowBytes) < int64_t(width) * 4)
    return kCGLBadValue;
  EGLSurface made = CGLRuntime::NewDrawableSurface(width, height, true);
  if (made == EGL_NO_SURFACE) return kCGLBadAlloc;
  std::lock_guard<std::mutex> registry(CGLRuntime::CurrentRegistryMutex());
  const CGLError error = CGLRuntime::ReplaceDrawable(context, made, width, height, nullptr);
  if (error != kCGLNoError) return error;
  // The target is recorded only after the replacement succeeded, since replacing clears the
  // earlier target and a refused call must keep it.
  context->mOffScreenBase = baseAddress;
  context->mOffScreenRowBytes = size_t(rowBytes);
  return kCGLNoError;
}

CGLError CGLGetOffScreen(CGLContextObj context, GLint32* width, GLint32* height, GLint32* rowBytes,
                         void** baseAddress) {
  if (!context) return kCGLBadContext;
  if (!width || !height || !rowBytes || !baseAddress) return kCGLBadAddress;
  std::lock_guard<std::mutex> registry(CGLRuntime::CurrentRegistryMutex());
  // The drawable's size is also set for surface-backed drawables, so it is reported only when
  // there is caller memory; otherwise the answer is 0 x 0.
  const bool memory = context->mOffScreenBase != nullptr;
  *width = memory ? context->mDrawableWidth : 0;
  *height = memory ? context->mDrawableHeight : 0;
  *rowBytes = GLint32(context->mOffScreenRowBytes);
  *baseAddress = context->mOffScreenBase;
  return kCGLNoError;
}

CGLError CGLCreatePBuffer(GLint32 width, GLint32 height, uint32_t target, uint32_t internalFormat, GLint32 maxLevel,
                          CGLPBufferObj* pbuffer) {
  if (!pbuffer) return kCGLBadAddress;
  *pbuffer = nullptr;
  // The result is already null at this point, so each failure below leaves the caller with a null
  // p-buffer.
  if (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE_ARB && target != GL_TEXTURE_CUBE_MAP)
    return kCGLBadEnumeration;
  if (internalFormat != GL_RGB && internalFormat != GL_RGBA) return kCGLBadEnumeration;
  // Rectangle textures have no mipmap levels and cube faces are square, so a rectangle with
  // maxLevel 1 or a 256 x 128 cube is refused.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || maxLevel < 0 ||
      (target == GL_TEXTURE_RECTANGLE_ARB && maxLevel != 0) || (target == GL_TEXTURE_CUBE_MAP && width != height))
    return kCGLBadValue;
  if (CGLRuntime::Display() == EGL_NO_DISPLAY) return kCGLBadConnection;
  EGLSurface surface = CGLRuntime::NewDrawableSurface(width, height, internalFormat == GL_RGBA);
  if (surface == EGL_NO_SURFACE) return kCGLBadAlloc;
  // The object starts with a count of 1, which is the creator's reference, given back through
  // CGLDestroyPBuffer or CGLReleasePBuffer.
  auto* made = new PBuffer;
  made->mSurface = surface;
  made->mWidth = width;
  made->mHeight = height;
  made->mTarget = target;
  made->mInternalFormat = internalFormat;
  made->mMaxLevel = maxLevel;
  *pbuffer = made;
  return kCGLNoError;
}

CGLPBufferObj CGLRetainPBuffer(CGLPBufferObj pbuffer) {
  // Relaxed order is enough because the caller must already hold a reference, so the count cannot
  // reach zero at the same time.
  if (pbuffer) pbuffer->mReferences.fetch_add(1, std::memory_order_relaxed);
  return pbuffer;
}

void CGLReleasePBuffer(CGLPBufferObj pbuffer) {
  // fetch_sub returns the count before the subtraction, so 1 marks the last reference.
  // Acquire-release order makes what other threads did to the object before their release visible
  // before it is deleted.
  if (!pbuffer || pbuffer->mReferences.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Not set on any context (each holds a reference); EGL frees it once no thread has it current.
  eglDestroySurface(CGLRuntime::Display(), pbuffer->mSurface);
  delete pbuffer;
}

uint32_t CGLGetPBufferRetainCount(CGLPBufferObj pbuffer) {
  return pbuffer ? pbuffer->mReferences.load(std::memory_order_relaxed) : 0;
}

// Drops one reference rather than freeing outright, so a p-buffer still set on a context lives on
// until that context lets it go.
CGLError CGLDestroyPBuffer(CGLPBufferObj pbuffer) {
  if (!pbuffer) return kCGLBadAddress;
  CGLReleasePBuffer(pbuffer);
  return kCGLNoError;
}

// Each output may be null here and is then skipped, unlike CGLGetPBuffer, which requires all of
// them.
CGLError CGLDescribePBuffer(CGLPBufferObj pbuffer, GLint32* width, GLint32* height, uint32_t* target,
                            uint32_t* internalFormat, GLint32* maxLevel) {
  if (!pbuffer) return kCGLBadAddress;
  if (width) *width = pbuffer->mWidth;
  if (height) *height = pbuffer->mHeight;
  if (target) *target = pbuffer->mTarget;
  if (internalFormat) *internalFormat = pbuffer->mInternalFormat;
  if (maxLevel) *maxLevel = pbuffer->mMaxLevel;
  return kCGLNoError;
}

CGLError CGLSetPBuffer(CGLContextObj context, CGLPBufferObj pbuffer, uint32_t face, GLint32 level, GLint32 screen) {
  if (!context || context->mEGLContext == EGL_NO_CONTEXT) return kCGLBadContext;
  if (!pbuffer) return kCGLBadAddress;
  if (screen != 0) return kCGLBadValue;
  const bool cube = pbuffer->mTarget == GL_TEXTURE_CUBE_MAP;
  // The six cube faces are consecutive enum values, so a range check covers them. For the other
  // targets the face must be 0.
  if (level < 0 || level > pbuffer->mMaxLevel ||
      (cube ? face < GL_TEXTURE_CUBE_MAP_POSITIVE_X || face > GL_TEXTURE_CUBE_MAP_NEGATIVE_Z : face != 0))
    return kCGLBadValue;
  std::lock_guard<std::mutex> registry(CGLRuntime::CurrentRegistryMutex());
  // Setting the same p-buffer again only moves the face and level. The context already holds its
  // reference, so taking another would leave one too many.
  if (context->mPBuffer == pbuffer) {
    context->mPBufferFace = GLint32(face);
    context->mPBufferLevel = level;
    return kCGLNoError;
  }
  // The context needs a reference of its own, and ReplaceDrawable expects the caller to have taken
  // it.
  const CGLError error = CGLRuntime::ReplaceDrawable(context, EGL_NO_SURFACE, 0, 0, CGLRetainPBuffer(pbuffer));
  if (error != kCGLNoError) return error;
  // Written only after the replacement succeeded, so a refused call keeps the earlier face and
  // level.
  context->mPBufferFace = GLint32(face);
  context->mPBufferLevel = level;
  return kCGLNoError;
}

// The p-buffer is handed back without an extra reference; a caller that keeps it beyond its time
// on the context must retain it. With no p-buffer set the answer is null.
CGLError CGLGetPBuffer(CGLContextObj context, CGLPBufferObj* pbuffer, uint32_t* face, GLint32* level,
                       GLint32* screen) {
  if (!context) return kCGLBadContext;
  if (!pbuffer || !face || !level || !screen) return kCGLBadAddress;
  std::lock_guard<std::mutex> registry(CGLRuntime::CurrentRegistryMutex());
  *pbuffer = context->mPBuffer;
  *face = uint32_t(context->mPBufferFace);
  *level = context->mPBufferLevel;
  *screen = 0;
  return kCGLNoError;
}

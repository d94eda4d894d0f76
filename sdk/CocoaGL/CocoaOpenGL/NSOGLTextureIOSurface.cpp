/*
 * Puts IOSurface memory behind a rectangle texture and lets Core Graphics draw into that same
 * memory. setSurface swaps the held surface and its use count under mSurfaceMonitor, while
 * binding, filling and bitmap contexts take a reference of their own through surfaceCopy. A bitmap
 * context keeps its surface locked from creation to destruction, and mContextSurfaces remembers
 * which surface belongs to it. The Core Graphics texture class adds a lock around that pair, so
 * its lock and unlock calls must be matched.
 */
#include "NSOGLTextureIOSurface.h"

#include "UIOSurfaceAPI.h"
#include "namespace_OpenGL_CGLContextState.h"
#include "namespace_OpenGL_FlushFn.h"

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreX/CoreMachDebugLog.h>
#include <OpenGL/gl.h>

#include <cstring>

NS_DEFINE_CLASS(NSOGLTextureIOSurface, c) {}
NS_DEFINE_CLASS(NSOGLCGContextTextureIOSurface, c) {}

namespace {

void SetNumber(CFMutableDictionaryRef dictionary, CFStringRef key, long value) {
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberLongType, &value);
  CFDictionarySetValue(dictionary, key, number);
  // The dictionary's callbacks retain the number, so this gives up the local reference alone.
  CFRelease(number);
}

}  // namespace

uint32_t NSOGLTextureIOSurface::textureTexImageIOSurface2D_internal_format() const { return GL_RGBA; }
uint32_t NSOGLTextureIOSurface::textureTexImageIOSurface2D_format() const { return GL_BGRA; }
// GL_BGRA with the reversed packed type reads B, G, R, A bytes on a little-endian machine, which
// is the 'BGRA' layout that surfaceProperties asks for. The two must change together.
uint32_t NSOGLTextureIOSurface::textureTexImageIOSurface2D_type() const { return GL_UNSIGNED_INT_8_8_8_8_REV; }

// The caller owns the dictionary and adds the width and height before creating a surface from it.
CFMutableDictionaryRef NSOGLTextureIOSurface::surfaceProperties() {
  CFMutableDictionaryRef properties =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (!properties) return nullptr;
  SetNumber(properties, kIOSurfacePixelFormat, long('BGRA'));
  SetNumber(properties, kIOSurfaceBytesPerElement, 4);
  return properties;
}

IOSurfaceRef NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight_globalShared(long width, long height,
                                                                                      bool global) {
  CFMutableDictionaryRef properties = surfaceProperties();
  if (!properties) return nullptr;
  SetNumber(properties, kIOSurfaceWidth, width);
  SetNumber(properties, kIOSurfaceHeight, height);
  // A global surface can be looked up by its ID from other processes.
  CFDictionarySetValue(properties, kIOSurfaceIsGlobal, global ? kCFBooleanTrue : kCFBooleanFalse);
  CFDictionaryRef copy = CFDictionaryCreateCopy(nullptr, properties);
  IOSurfaceRef surface = copy ? IOSurfaceCreate(copy) : nullptr;
  if (copy) CFRelease(copy);
  CFRelease(properties);
  // The surface comes from IOSurfaceCreate with a reference that the caller must release; it is
  // null if any step failed.
  return surface;
}

IOSurfaceRef NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight(long width, long height) {
  return surfaceWithSurfaceWidth_surfaceHeight_globalShared(width, height, false);
}

NSOGLTextureIOSurface* NSOGLTextureIOSurface::textureWithIOSurface(IOSurfaceRef surface) {
  NSOGLTextureIOSurface* texture = alloc()->initWithIOSurface(surface);
  return texture ? texture->autorelease() : nil;
}

// The result is not autoreleased, unlike that of textureWithIOSurface: the caller owns it.
NSOGLTextureIOSurface* NSOGLTextureIOSurface::copyTextureWithIOSurfaceWithManagedUseCount(IOSurfaceRef surface) {
  return alloc()->initWithIOSurface_manageUseCount(surface, true);
}

NSOGLTextureIOSurface* NSOGLTextureIOSurface::initWithIOSurface_manageUseCount(IOSurfaceRef surface, bool manage) {
  // Must be set before the surface is taken. setSurface reads it on both taking and dropping a
  // surface, so setting it later would bring a decrement without its increment.
  mManageSurfaceUseCount = manage;
  return initWithIOSurface(surface);
}

NSOGLTextureIOSurface* NSOGLTextureIOSurface::initWithIOSurface(IOSurfaceRef surface) {
  if (!surface) {
    if (!NSObject::init()) return nil;
    setTextureName(0);  // neither surface nor texture
    return this;
  }
  // The surface first: the base initialiser binds it while it sets the new texture up.
  setSurface(surface);
  return static_cast<NSOGLTextureIOSurface*>(initWithTextureTarget_textureWidth_textureHeight(
      GL_TEXTURE_RECTANGLE_ARB, uint32_t(IOSurfaceGetWidth(surface)), uint32_t(IOSurfaceGetHeight(surface))));
}

// Going through setSurface gives back the reference and, where managed, the use count.
NSOGLTextureIOSurface::~NSOGLTextureIOSurface() { setSurface(nullptr); }

void NSOGLTextureIOSurface::initTextureProperties() {
  NSOGLTextureBase::initTextureProperties();
  textureUpdateWithSurface();
}

// Attaches the surface to whichever texture is bound to the target, so the right one must be bound
// beforehand; textureUpdate and setSurface do that themselves. The texture then shares the
// surface's memory, with no copy of the pixels.
BOOL NSOGLTextureIOSurface::bindSurface(IOSurfaceRef surface) {
  CGLContextObj context = CGLGetCurrentContext();
  if (!surface || !context) return NO;
  OpenGL::CGLContextState guard;
  const CGLError error = CGLTexImageIOSurface2D(
      context, textureTarget(), textureTexImageIOSurface2D_internal_format(), GLint32(IOSurfaceGetWidth(surface)),
      GLint32(IOSurfaceGetHeight(surface)), textureTexImageIOSurface2D_format(), textureTexImageIOSurface2D_type(),
      surface, 0);
  return VERIFY(error == kCGLNoError);
}

BOOL NSOGLTextureIOSurface::textureUpdateWithSurface() {
  // The extra reference keeps the surface alive during the bind even if another thread calls
  // setSurface meanwhile. A null surface makes bindSurface return NO.
  IOSurfaceRef held = surfaceCopy();
  const BOOL bound = bindSurface(held);
  if (held) CFRelease(held);
  return bound;
}

BOOL NSOGLTextureIOSurface::textureUpdate() {
  if (!textureUpdateNeeded()) return YES;
  setTextureUpdateNeeded(NO);
  // Without a texture or a current context there is nothing to bind, and the update counts as
  // done.
  if (textureName() == 0 || textureName() == kNSOGLTextureNoName || !CGLGetCurrentContext()) return YES;
  GLint saved = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &saved);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, textureName());
  const BOOL bound = textureUpdateWithSurface();
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, GLuint(saved));
  namespace_OpenGL_DrainErrors();
  return bound;
}

void NSOGLTextureIOSurface::setSurface(IOSurfaceRef surface) {
  std::lock_guard<std::recursive_mutex> monitor(mSurfaceMonitor);
  // Setting the same surface again must change nothing. The old surface is released below before
  // the new one is retained, which could free it if both were the same.
  if (surface == mSurface) return;
  if (mSurface) {
    // The use count goes down first, while the reference still guarantees that the surface exists.
    if (mManageSurfaceUseCount) UIOSurfaceAPI::surfaceDecrementUseCount(mSurface);
    CFRelease(mSurface);
  }
  mSurface = surface;
  if (!surface) return;
  CFRetain(surface);
  if (mManageSurfaceUseCount) UIOSurfaceAPI::surfaceIncrementUseCount(surface);
  // A texture that exists samples and renders the new surface from now on.
  if (textureName() != 0 && textureName() != kNSOGLTextureNoName && CGLGetCurrentContext()) {
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &saved);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, textureName());
    // Width and height follow only after a successful bind, so a failed one does not change the
    // recorded size.
    if (bindSurface(surface)) {
      setTextureWidth(uint32_t(IOSurfaceGetWidth(surface)));
      setTextureHeight(uint32_t(IOSurfaceGetHeight(surface)));
    }
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, GLuint(saved));
    namespace_OpenGL_DrainErrors();
  }
}

// The pointer comes without a reference and may go stale once another thread replaces the surface;
// use surfaceCopy to hold on to it.
IOSurfaceRef NSOGLTextureIOSurface::surface() {
  std::lock_guard<std::recursive_mutex> monitor(mSurfaceMonitor);
  return mSurface;
}

// Retains inside the monitor, so no setSurface can release the surface between reading and
// retaining it. The caller must release a non-null result.
IOSurfaceRef NSOGLTextureIOSurface::surfaceCopy() {
  std::lock_guard<std::recursive_mutex> monitor(mSurfaceMonitor);
  if (mSurface) CFRetain(mSurface);
  return mSurface;
}

// Fills the whole allocation, row padding included, with the low byte of value: 0x1FF writes 0xFF
// everywhere. The second argument is ignored.
BOOL NSOGLTextureIOSurface::setSurfacePixelsValue_withSyncLock(long value, BOOL) {
  IOSurfaceRef surface = surfaceCopy();
  if (!surface) return NO;
  BOOL filled = NO;
  if (IOSurfaceLock(surface, 0, nullptr) == kIOReturnSuccess) {
    if (void* base = IOSurfaceGetBaseAddress(surface)) {
      std::memset(base, int(value & 0xFF), IOSurfaceGetAllocSize(surface));
      filled = YES;
    }
    // Unlock takes the same options as the lock, and runs even if there was no base address.
    IOSurfaceUnlock(surface, 0, nullptr);
  }
  CFRelease(surface);
  return filled;
}

BOOL NSOGLTextureIOSurface::setSurfacePixelsInitialValue(long value) {
  return setSurfacePixelsValue_withSyncLock(value, NO);
}

// The context draws straight into the surface's memory, so the surface must stay locked for as
// long as the context lives. A non-null result has to go back through
// destroySurfacePixelsCGContext.
CGContextRef NSOGLTextureIOSurface::createSurfacePixelsCGContext() {
  IOSurfaceRef surface = surfaceCopy();
  if (!surface) return nullptr;
  if (IOSurfaceLock(surface, 0, nullptr) != kIOReturnSuccess) {
    CFRelease(surface);
    return nullptr;
  }
  CGContextRef context = nullptr;
  if (void* base = IOSurfaceGetBaseAddress(surface)) {
    if (CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB)) {
      // Little-endian 32-bit pixels with alpha first lie in memory as B, G, R, A, matching the
      // surface's pixel format. The surface's own bytes per row are passed because its rows may be
      // padded.
      context = CGBitmapContextCreate(base, IOSurfaceGetWidth(surface), IOSurfaceGetHeight(surface), 8,
                                      IOSurfaceGetBytesPerRow(surface), space,
                                      kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst);
      CGColorSpaceRelease(space);
    }
  }
  // No context means nobody will call destroy, so the lock and the reference are given back here.
  if (!context) {
    IOSurfaceUnlock(surface, 0, nullptr);
    CFRelease(surface);
    return nullptr;
  }
  // The lock and the reference are kept until destroySurfacePixelsCGContext, for the surface locked now:
  // the texture may hold another one by then.
  std::lock_guard<std::recursive_mutex> monitor(mSurfaceMonitor);
  // Keyed by context, so several contexts can be open at once and each finds its own surface
  // again.
  mContextSurfaces[context] = surface;
  return context;
}

void NSOGLTextureIOSurface::destroySurfacePixelsCGContext(CGContextRef context) {
  if (!context) return;
  IOSurfaceRef surface = nullptr;
  {
    // The monitor covers the map lookup alone; releasing and unlocking need no access to shared
    // members.
    std::lock_guard<std::recursive_mutex> monitor(mSurfaceMonitor);
    auto found = mContextSurfaces.find(context);
    if (found != mContextSurfaces.end()) {
      surface = found->second;
      mContextSurfaces.erase(found);
    }
  }
  // The context points into the surface's memory, so it goes before the surface is unlocked and
  // released.
  CGContextRelease(context);
  if (!surface) return;  // not a context of ours: no lock of ours to give back
  IOSurfaceUnlock(surface, 0, nullptr);
  CFRelease(surface);
}

NSOGLCGContextTextureIOSurface*
NSOGLCGContextTextureIOSurface::textureContextWithTextureWidth_textureHeight_globalSharedSurface(unsigned width,
                                                                                                 unsigned height,
                                                                                                 bool global) {
  IOSurfaceRef surface = surfaceWithSurfaceWidth_surfaceHeight_globalShared(long(width), long(height), global);
  if (!surface) return nil;
  auto* texture = static_cast<NSOGLCGContextTextureIOSurface*>(alloc()->initWithIOSurface(surface));
  CFRelease(surface);  // the texture holds it
  return texture ? texture->autorelease() : nil;
}

// On success the texture's lock stays held until unlockSurfacePixelsCGContext. A null result means
// that nothing is held, so there is nothing to unlock.
CGContextRef NSOGLCGContextTextureIOSurface::lockSurfacePixelsCGContext() {
  if (!surface()) return nullptr;
  lock();
  CGContextRef context = createSurfacePixelsCGContext();
  if (!context) unlock();
  return context;
}

// Pass only a context obtained from lockSurfacePixelsCGContext, since the lock is given up for any
// non-null one. Null is ignored, so the result of a failed lock may be passed in.
void NSOGLCGContextTextureIOSurface::unlockSurfacePixelsCGContext(CGContextRef context) {
  if (!context) return;
  destroySurfacePixelsCGContext(context);
  unlock();
}

BOOL NSOGLCGContextTextureIOSurface::eraseTransparent() {
  CGContextRef context = lockSurfacePixelsCGContext();
  if (!context) return NO;
  const NSRect rect = extent();
  // Clearing a bitmap context sets its pixels to transparent, alpha included, where filling with a
  // clear colour would blend and change nothing.
  CGContextClearRect(context, CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height));
  unlockSurfacePixelsCGContext(context);
  return YES;
}

// Measured in the surface's pixels; without a surface the size is 0 by 0.
NSSize NSOGLCGContextTextureIOSurface::size() {
  IOSurfaceRef held = surface();
  return held ? NSMakeSize(CGFloat(IOSurfaceGetWidth(held)), CGFloat(IOSurfaceGetHeight(held))) : NSMakeSize(0, 0);
}

NSRect NSOGLCGContextTextureIOSurface::extent() {
  const NSSize extentSize = size();
  return NSMakeRect(0, 0, extentSize.width, extentSize.height);
}

bool import_NSOGLTextureIOSurface() { return import_UIOSurfaceAPI() && import_NSOGLTextureBase(); }
bool import_NSOGLTextureIOSurface_CGContextTexture() { return import_NSOGLTextureIOSurface(); }
bool import_NSOGLCGContextTextureIOSurface() {
  // The first import runs again inside the second, so it has to tolerate repeated calls.
  return import_NSOGLTextureIOSurface() && import_NSOGLTextureIOSurface_CGContextTexture();
}

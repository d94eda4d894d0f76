// NSOGLTextureIOSurface: a rectangle texture whose storage is a shared surface ('BGRA', 4 bytes an
// element), optionally pinning the surface's use count while it holds it. On our GL the texture keeps
// a copy (<OpenGL/CGLIOSurface.h>): it is filled from the surface when bound and when its update flag
// is raised, and a render into it reaches the surface when the render is flushed.
// NSOGLCGContextTextureIOSurface adds a Quartz context drawing into the locked surface.
#pragma once

#include "NSOGLTextureBase.h"

#include <CoreGraphics/CGContext.h>
#include <IOSurface/IOSurface.h>

#include <map>
#include <mutex>

class NSOGLTextureIOSurface : public NSOGLTextureBase {
  NS_DECLARE_CLASS(NSOGLTextureIOSurface, NSOGLTextureBase)

public:
  ~NSOGLTextureIOSurface() override;

  // The surface format; a subclass may answer others.
  virtual uint32_t surfaceCVPixelBufferPixelFormatType() const { return 'BGRA'; }
  virtual int surfaceCVPixelBufferPixelFormatTypeBytesPerElement() const { return 4; }
  virtual uint32_t textureTexImageIOSurface2D_internal_format() const;
  virtual uint32_t textureTexImageIOSurface2D_format() const;
  virtual uint32_t textureTexImageIOSurface2D_type() const;

  // A new mutable dictionary of the format's keys, owned by the caller.
  static CFMutableDictionaryRef surfaceProperties();
  // A new surface owned by the caller, or null.
  static IOSurfaceRef surfaceWithSurfaceWidth_surfaceHeight_globalShared(long width, long height, bool global);
  static IOSurfaceRef surfaceWithSurfaceWidth_surfaceHeight(long width, long height);

  static NSOGLTextureIOSurface* textureWithIOSurface(IOSurfaceRef surface);  // autoreleased
  static NSOGLTextureIOSurface* copyTextureWithIOSurfaceWithManagedUseCount(IOSurfaceRef surface);

  NSOGLTextureIOSurface* initWithIOSurface_manageUseCount(IOSurfaceRef surface, bool manage);
  virtual NSOGLTextureIOSurface* initWithIOSurface(IOSurfaceRef surface);

  bool manageSurfaceUseCount() const { return mManageSurfaceUseCount; }
  void initTextureProperties() override;
  // Binds the texture bound now to the surface; NO (with a report) when the GL refuses.
  BOOL textureUpdateWithSurface();
  // Reads the surface again when the update flag is raised (the CPU wrote it).
  BOOL textureUpdate() override;

  // Keeps `surface` (or none) and, with a current context, binds the texture to it (its size follows).
  void setSurface(IOSurfaceRef surface);
  IOSurfaceRef surface();      // borrowed
  IOSurfaceRef surfaceCopy();  // retained for the caller
  BOOL setSurfacePixelsValue_withSyncLock(long value, BOOL syncLock);
  BOOL setSurfacePixelsInitialValue(long value);

  // Category CGContextTexture: a context over the locked surface, owned by the caller; that surface stays
  // locked and retained until destroySurfacePixelsCGContext, even when the texture takes another meanwhile.
  CGContextRef createSurfacePixelsCGContext();
  void destroySurfacePixelsCGContext(CGContextRef context);

protected:
  std::recursive_mutex mSurfaceMonitor;

private:
  BOOL bindSurface(IOSurfaceRef surface);

  IOSurfaceRef mSurface = nullptr;  // retained
  std::map<CGContextRef, IOSurfaceRef> mContextSurfaces;  // each locked and retained for its context
  bool mManageSurfaceUseCount = false;
};

class NSOGLCGContextTextureIOSurface : public NSOGLTextureIOSurface {
  NS_DECLARE_CLASS(NSOGLCGContextTextureIOSurface, NSOGLTextureIOSurface)

public:
  static NSOGLCGContextTextureIOSurface* textureContextWithTextureWidth_textureHeight_globalSharedSurface(
      unsigned width, unsigned height, bool global);  // autoreleased

  CGContextRef lockSurfacePixelsCGContext();
  void unlockSurfacePixelsCGContext(CGContextRef context);
  BOOL eraseTransparent();
  NSSize size();
  NSRect extent();
};

bool import_NSOGLTextureIOSurface();
bool import_NSOGLTextureIOSurface_CGContextTexture();
bool import_NSOGLCGContextTextureIOSurface();

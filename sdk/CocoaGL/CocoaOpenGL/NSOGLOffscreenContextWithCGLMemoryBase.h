// Offscreen contexts whose pixels land in memory: a heap block of the target size (4 bytes a pixel,
// top row first), filled by CGL at every flush of the drawable (NSOGLOffscreenContextWithCGLMemoryBacking),
// or a private surface the context renders into (NSOGLOffscreenContextWithCGLMemoryTexture).
#pragma once

#include "NSOGLOffscreenContextBase.h"

#include <IOSurface/IOSurface.h>

class NSOGLOffscreenContextWithCGLMemoryBase : public NSOGLOffscreenContextBaseCGL {
  NS_DECLARE_CLASS(NSOGLOffscreenContextWithCGLMemoryBase, NSOGLOffscreenContextBaseCGL)

public:
  ~NSOGLOffscreenContextWithCGLMemoryBase() override;

  CGLPixelFormatObj pixelFormatObjForDisplay_offscreenContextRole(CGDirectDisplayID display, int32_t role) override;
  // The block for the size (whole pixels, 4 bytes each); false when there is no memory for it.
  bool createMemoryBackingBufferSizePixels(NSSize size);

  void* offscreenMemoryBuffer() const { return mBuffer; }
  uint32_t offscreenWidth() const { return mWidth; }
  uint32_t offscreenHeight() const { return mHeight; }
  uint32_t offscreenRowBytes() const { return mRowBytes; }
  uint32_t offscreenSizeBytes() const { return mSizeBytes; }

protected:
  void freeMemoryBackingBuffer();
  // Lets go of the block without freeing it (something may still write into it).
  void abandonMemoryBackingBuffer();

private:
  void* mBuffer = nullptr;  // owned
  uint32_t mWidth = 0, mHeight = 0, mRowBytes = 0, mSizeBytes = 0;
};

class NSOGLOffscreenContextWithCGLMemoryBacking : public NSOGLOffscreenContextWithCGLMemoryBase {
  NS_DECLARE_CLASS(NSOGLOffscreenContextWithCGLMemoryBacking, NSOGLOffscreenContextWithCGLMemoryBase)

public:
  ~NSOGLOffscreenContextWithCGLMemoryBacking() override;

  // Its own format (offscreen, 24-bit colour, 8-bit alpha), chosen once.
  CGLPixelFormatObj pixelFormatObjForDisplay_offscreenContextRole(CGDirectDisplayID display, int32_t role) override;
  CGLContextObj copyNewOffscreenCGLContextObject(CGLPixelFormatObj format) override;
  // Never shares.
  NSOpenGLContext* rootGLContext() const override { return nil; }

  // What the context drew (flushed first) as a new image, top row first, owned by the caller; NULL
  // without memory.
  CGImageRef copyCGImageDrawableContents();
};

class NSOGLOffscreenContextWithCGLMemoryTexture : public NSOGLOffscreenContextWithCGLMemoryBase {
  NS_DECLARE_CLASS(NSOGLOffscreenContextWithCGLMemoryTexture, NSOGLOffscreenContextWithCGLMemoryBase)

public:
  ~NSOGLOffscreenContextWithCGLMemoryTexture() override;

  CGLPixelFormatObj pixelFormatObjForDisplay_offscreenContextRole(CGDirectDisplayID display, int32_t role) override;
  CGLContextObj copyNewOffscreenCGLContextObject(CGLPixelFormatObj format) override;

  // Makes the surface and gives it to the context as its drawable texture, with the root current
  // meanwhile.
  bool createTexture(CGLContextObj context);
  // A private 'BGRA' surface of the size, owned by the caller.
  virtual IOSurfaceRef createSurfaceWithSizePixels(NSSize size);

  uint32_t textureTarget() const { return mTextureTarget; }
  uint32_t textureName() const { return mTextureName; }
  IOSurfaceRef surface() const { return mSurface; }
  IOSurfaceID surfaceID() const { return mSurface ? IOSurfaceGetID(mSurface) : 0; }

private:
  uint32_t mTextureTarget = 0;
  uint32_t mTextureName = 0;
  IOSurfaceRef mSurface = nullptr;  // owned
};

bool import_NSOGLOffscreenContextWithCGLMemoryBase();
bool import_NSOGLOffscreenContextWithCGLMemoryBacking();
bool import_NSOGLOffscreenContextWithCGLMemoryTexture();

// Render-target textures: a rectangle texture with a framebuffer object of its own, in plain GL
// storage (NSOGLTextureFBO) or on a surface (NSOGLTextureIOSurfaceFBO, whose renders reach the surface
// when they are flushed). The framebuffer goes with the texture.
#pragma once

#include "NSOGLTextureBase_NSOGLTextureFBOState.h"
#include "NSOGLTextureIOSurface.h"

class NSOGLTextureFBO : public NSOGLTextureBase {
  NS_DECLARE_CLASS(NSOGLTextureFBO, NSOGLTextureBase)

public:
  ~NSOGLTextureFBO() override;
  static NSOGLTextureFBO* textureWithTextureWidth_textureHeight(unsigned width, unsigned height);  // autoreleased
  NSOGLTextureFBO* initWithTextureWidth_textureHeight(unsigned width, unsigned height);

  void initTextureProperties() override;
  BOOL textureUpdate() override { return YES; }  // the renders are the content

  BOOL beginRenderToFrameBuffer();
  BOOL endRenderToFrameBuffer(BOOL flush);
  BOOL isRenderingToFrameBuffer();
  // The framebuffer's name, all bits one while there is no complete framebuffer.
  uint32_t frameBufferObject() const;

private:
  NSOGLTextureFBOState mFBO;
};

class NSOGLTextureIOSurfaceFBO : public NSOGLTextureIOSurface {
  NS_DECLARE_CLASS(NSOGLTextureIOSurfaceFBO, NSOGLTextureIOSurface)

public:
  ~NSOGLTextureIOSurfaceFBO() override;
  NSOGLTextureIOSurface* initWithIOSurface(IOSurfaceRef surface) override;

  void initTextureProperties() override;

  BOOL beginRenderToFrameBuffer();
  BOOL endRenderToFrameBuffer(BOOL flush);
  BOOL isRenderingToFrameBuffer();
  uint32_t frameBufferObject() const;

private:
  NSOGLTextureFBOState mFBO;
};

bool import_NSOGLTextureFBO();
bool import_NSOGLTextureIOSurfaceFBO();

// NSOGLGlobalSurfaceTextureFBO: a render target on a (global) surface, the kind the output frame ring
// keeps. Each textureUpdateWithRenderSceneDelegate: erases the surface's framebuffer to transparent,
// sets up the unit-cube view and lets the delegate draw, on a context of the sharing pool, under that
// context's lock; the flushed frame is then in the surface for every process that looks it up.
#pragma once

#include "NSOGLTextureFBO.h"
#include "NSObject_NSOGLDrawable.h"
#include "protocol_NSOGLRenderSceneDelegate.h"

class NSOpenGLContext;

class NSOGLGlobalSurfaceTextureFBO : public NSOGLTextureIOSurfaceFBO,
                                     public protocol_NSOGLRenderContext,
                                     public protocol_NSOGLRenderBounds {
  NS_DECLARE_CLASS(NSOGLGlobalSurfaceTextureFBO, NSOGLTextureIOSurfaceFBO)

public:
  ~NSOGLGlobalSurfaceTextureFBO() override;
  static NSOGLGlobalSurfaceTextureFBO* textureWithIOSurface(IOSurfaceRef surface);  // autoreleased
  // Made on the root sharing context (its framebuffer cleared, one render without a delegate), then
  // given the next context of the pool; the surface's bytes are all 0 afterwards.
  NSOGLTextureIOSurface* initWithIOSurface(IOSurfaceRef surface) override;

  // The per-frame entry: NO at once for nil; otherwise keeps the delegate, renders and answers its answer.
  BOOL textureUpdateWithRenderSceneDelegate(protocol_NSOGLRenderSceneDelegate* delegate);
  // Renders when an update is needed (NO otherwise) and answers whether the delegate drew.
  BOOL textureUpdate() override;

  void renderScene();
  void renderSceneInit() { renderScene(); }
  void renderScene_(BOOL updateFlush);
  void renderSceneBegin();
  void renderSceneSelf();
  BOOL renderSceneEnd_(BOOL updateFlush);
  void renderSceneReshape() {}

  NSOpenGLContext* glContext() const { return renderingOpenGLContext(); }
  void setGlContext(NSOpenGLContext*) {}
  NSOpenGLContext* glSharingContext() const;

  // The rendering context's, or the current one without a rendering context.
  CGLContextObj renderContext() override;
  NSRect renderBounds() override;  // (0, 0, texture width, texture height)

  protocol_NSOGLRenderSceneDelegate* delegate() const { return mDelegate; }
  void setDelegate(protocol_NSOGLRenderSceneDelegate* delegate) { mDelegate = delegate; }  // not retained
  BOOL wasRendered() const { return mWasRendered; }
  void setWasRendered(BOOL rendered) { mWasRendered = rendered; }
  NSOpenGLContext* renderingOpenGLContext() const;
  void setRenderingOpenGLContext(NSOpenGLContext* context);  // retained

private:
  protocol_NSOGLRenderSceneDelegate* mDelegate = nullptr;
  BOOL mWasRendered = NO;
  mutable std::mutex mContextMutex;  // the atomic property
  NSOpenGLContext* mRenderingOpenGLContext = nullptr;
};

bool import_NSOGLGlobalSurfaceTextureFBO();

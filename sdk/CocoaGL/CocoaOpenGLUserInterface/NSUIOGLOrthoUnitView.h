// NSUIOGLOrthoUnitView: a GL view drawing in unit-cube coordinates (the whole view is (-0.5, -0.5, 1, 1)):
// each render erases (when asked) to the clear colour, or to (0, 0, 0, 0) without one, blends with the
// source alpha, and lets its render-scene delegate draw, so the same scene code draws into a view and into
// an output surface.
#pragma once

#include "NSUIOGLCGContextView.h"

#include <CocoaGL/CocoaOpenGL/protocol_NSOGLRenderSceneDelegate.h>

class NSOGLNormalQuadMatrixBase;
class NSOGLTextureBase;
struct NSOGLNormalMatrix;

class NSUIOGLOrthoUnitView : public NSUIOGLCGContextView {
  NS_DECLARE_CLASS(NSUIOGLOrthoUnitView, NSUIOGLCGContextView)

public:
  ~NSUIOGLOrthoUnitView() override;
  // The base initialiser renders twice (reshape, then init) before erasing is switched on.
  id initWithFrame(NSRect frame) override;
  id initWithCoder(NSCoder* coder) override;

  protocol_NSOGLRenderSceneDelegate* renderSceneDelegate() const { return mRenderSceneDelegate; }
  void setRenderSceneDelegate(protocol_NSOGLRenderSceneDelegate* delegate) { mRenderSceneDelegate = delegate; }
  BOOL clearDrawableBeforeRender() const { return _clearDrawableBeforeRender; }
  void setClearDrawableBeforeRender(BOOL clear) { _clearDrawableBeforeRender = clear; }
  NSColor* clearDrawableColor() const;
  void setClearDrawableColor(NSColor* color);  // retained

  // The drawable follows the view; the viewport is the bounds in whole pixels; then a render.
  void renderSceneReshape() override;
  void renderSceneBegin() override;
  void renderSceneBlend();
  void renderSceneSelf() override;
  BOOL renderSceneEnd_(BOOL updateFlush) override;

  void renderDrawQuad_texture(NSRect rect, NSOGLTextureBase* texture);
  void renderDrawQuad_texture_quadMatrix(NSRect rect, NSOGLTextureBase* texture, NSOGLNormalQuadMatrixBase* matrix);
  void renderDrawQuad_texture_textureMatrix(NSRect rect, NSOGLTextureBase* texture,
                                            NSOGLNormalQuadMatrixBase* matrix);
  void renderDrawQuad_color(NSRect rect, NSColor* color);
  void renderDrawQuad_texture_maskTexture(NSRect rect, NSOGLTextureBase* texture, NSOGLTextureBase* maskTexture);
  void renderDrawQuad_texture_maskTexture_maskMatrix(NSRect rect, NSOGLTextureBase* texture,
                                                     NSOGLTextureBase* maskTexture,
                                                     const NSOGLNormalMatrix* maskMatrix);
  void renderDrawQuad_texture_textureMatrix_maskTexture_maskMatrix(NSRect rect, NSOGLTextureBase* texture,
                                                                   NSOGLNormalQuadMatrixBase* matrix,
                                                                   NSOGLTextureBase* maskTexture,
                                                                   const NSOGLNormalMatrix* maskMatrix);
  NSRect renderCoordsFrom(NSRect rect);

private:
  protocol_NSOGLRenderSceneDelegate* mRenderSceneDelegate = nullptr;  // not retained
  BOOL _clearDrawableBeforeRender = NO;
  mutable std::mutex mColorMutex;  // the atomic property
  NSColor* _clearDrawableColor = nullptr;
};

bool import_NSUIOGLOrthoUnitView();

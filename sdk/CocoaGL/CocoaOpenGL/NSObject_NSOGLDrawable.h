// NSObject(protocol_NSOGLDrawable): the drawing primitives of the GL layer, performed by any object that
// renders into a GL context: a unit-cube orthographic set-up (x and y from -0.5 to 0.5, so a picture
// filling the drawable is (-0.5, -0.5, 1, 1) whatever its pixel size), erases, and quads: coloured,
// textured through a quad matrix, or textured and masked by a second texture through an ARB fragment
// program made once per process (image x mask.x).
//
// A receiver answers renderContext and renderBounds by deriving from the protocols below; the operations
// use each only when the receiver answers it. Every GL step runs with the receiver's context current (the
// previous one is put back), and draws nothing without a context. The GL state left behind is part of the
// contract: blending after the view set-up, the colour and the enabled rectangle target after a coloured
// quad, unit 1's texture matrix after a masked quad.
#pragma once

#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>
#include <OpenGL/OpenGL.h>

#include <cstdint>

class NSColor;
class NSOGLNormalQuadMatrixBase;
class NSOGLTextureBase;
struct NSOGLNormalMatrix;

class protocol_NSOGLRenderContext {
public:
  virtual ~protocol_NSOGLRenderContext() = default;
  virtual CGLContextObj renderContext() = 0;
};

class protocol_NSOGLRenderBounds {
public:
  virtual ~protocol_NSOGLRenderBounds() = default;
  virtual NSRect renderBounds() = 0;
};

namespace NSObject_NSOGLDrawable {

// The receiver's context, or null (reported) when it answers none.
CGLContextObj drawableRenderContext(id self);
// The rectangle in unit coordinates of the receiver's bounds (the bounds are (-0.5, -0.5, 1, 1)); the
// rectangle itself when the receiver has no bounds.
NSRect drawableRectFromRenderBoundsRect(id self, NSRect rect);

// Erase (optionally), blending on, white colour, the unit-cube projection pushed and a pushed model-view
// matrix, which stays selected. Without a colour the erase is to (0, 0, 0, 0).
void drawableOrthoCubeViewBegin_eraseColor(id self, BOOL erase, NSColor* color);
void drawableOrthoCubeViewBegin_(id self, BOOL erase);  // black
void drawableOrthoCubeViewBegin(id self);
// Blending off (function GL_ONE, GL_ONE), both matrices popped; the projection matrix stays selected.
void drawableOrthoCubeViewEnd(id self);

void drawableErase_R_G_B_A(id self, float red, float green, float blue, float alpha);
void drawableEraseColor(id self, NSColor* color);
void drawableEraseBlack(id self);
void drawableEraseTransparent(id self);  // alpha 0.001, which an 8-bit buffer stores as 0

void drawableDrawQuad_color_R_G_B_A(id self, NSRect rect, float red, float green, float blue, float alpha);
void drawableDrawQuad_color(id self, NSRect rect, NSColor* color);  // nil: black at half transparency
void drawableApplyQuadModelViewMatrix(id self, NSOGLNormalQuadMatrixBase* matrix);

// An unusable texture (nil, no name, neither 2D nor rectangle) is drawn as a red rectangle.
void drawableDrawQuad_texture_quadMatrix(id self, NSRect rect, NSOGLTextureBase* texture,
                                         NSOGLNormalQuadMatrixBase* matrix);
void drawableDrawQuad_texture_textureMatrix(id self, NSRect rect, NSOGLTextureBase* texture,
                                            NSOGLNormalQuadMatrixBase* matrix);
void drawableDrawQuad_texture(id self, NSRect rect, NSOGLTextureBase* texture);

// An unusable image or mask texture is drawn as a blue rectangle.
void drawableDrawQuad_texture_quadMatrix_maskTexture_maskMatrix(id self, NSRect rect, NSOGLTextureBase* texture,
                                                                NSOGLNormalQuadMatrixBase* matrix,
                                                                NSOGLTextureBase* maskTexture,
                                                                const NSOGLNormalMatrix* maskMatrix);
void drawableDrawQuad_texture_textureMatrix_maskTexture_maskMatrix(id self, NSRect rect, NSOGLTextureBase* texture,
                                                                   NSOGLNormalQuadMatrixBase* matrix,
                                                                   NSOGLTextureBase* maskTexture,
                                                                   const NSOGLNormalMatrix* maskMatrix);
void drawableDrawQuad_texture_maskTexture_maskMatrix(id self, NSRect rect, NSOGLTextureBase* texture,
                                                     NSOGLTextureBase* maskTexture,
                                                     const NSOGLNormalMatrix* maskMatrix);
void drawableDrawQuad_texture_maskTexture(id self, NSRect rect, NSOGLTextureBase* texture,
                                          NSOGLTextureBase* maskTexture);

// The mask program: compiled from the text into the process-wide name (its GL errors are logged); enabled
// for the next quad, compiled on first use. A failed compilation is not tried again.
void drawableCreateMaskFragmentShader(id self, const char* shaderProgramText);
void drawableEnableMaskFragmentShader(id self);
// The process-wide program name (all bits one before the first masked quad).
uint32_t drawableMaskProgramName();

}  // namespace NSObject_NSOGLDrawable

bool import_NSObject_NSOGLDrawable();

/*
 * Issues immediate-mode GL for a receiver that supplies its own context. The drawing, erasing and
 * program functions take that context from the receiver, hold it current with a scoped guard for
 * their own duration and return early when there is none; nested calls simply take a second guard.
 * The shorter overloads fill in defaults and funnel into one textured and one masked routine,
 * which fall back to a coloured quad for textures they cannot use. A view begin must be paired
 * with a view end, since the two push and pop the same matrix stacks. The mask program's name is
 * the one piece of state shared by all receivers.
 */
#include "NSObject_NSOGLDrawable.h"

#include "NSOGLNormalQuadMatrix.h"
#include "NSOGLTextureBase.h"
#include "namespace_OpenGL_CGLContextState.h"
#include "namespace_OpenGL_FlushFn.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSGraphics.h>
#include <CoreX/CoreMachDebugLog.h>
#include <OpenGL/gl.h>

#include <GL/glu.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// Differs from 0, the value a name keeps if glGenProgramsARB yields nothing, so "not tried yet"
// and "tried without result" stay apart.
constexpr uint32_t kNoProgram = 0xFFFFFFFFu;
constexpr GLbitfield kClearAll = 0x4500;  // colour, depth and stencil

// The image (unit 0) times the mask's first component (unit 1), both rectangle textures.
const std::string sMaskProgramText =
    "!!ARBfp1.0\r\n"
    "TEMP image;\r\n"
    "TEMP mask;\r\n"
    "TEX image, fragment.texcoord[0], texture[0], RECT;\r\n"
    "TEX mask, fragment.texcoord[1], texture[1], RECT;\r\n"
    "MUL result.color, image, mask.x;\r\n"
    "END\r\n";

std::atomic<uint32_t> sMaskProgramName{kNoProgram};

void Drain() { namespace_OpenGL_DrainErrors(); }

// glGetError hands back one recorded error and clears it, so the loop runs until none is left.
// Callers hold the context guard while it runs.
void LogGLErrors(const char* operation, const char* file, int line) {
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
    CoreMachDebugLog("OpenGL Error: %s (%d) %s {%s} (%s,%d)\n",
                     reinterpret_cast<const char*>(gluErrorString(error)), int(error), "", operation, file, line);
}

// The drawing routines test this before any GL state is touched. Limiting the target to two values
// is what lets BindingOf decide with a single comparison.
bool Usable(NSOGLTextureBase* texture) {
  return texture && texture->textureName() != kNSOGLTextureNoName &&
         (texture->textureTarget() == GL_TEXTURE_2D || texture->textureTarget() == GL_TEXTURE_RECTANGLE_ARB);
}

// Whatever is not GL_TEXTURE_2D counts as a rectangle, which holds because the caller has already
// passed the texture through Usable.
GLenum BindingOf(uint32_t target) {
  return target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE_ARB;
}

// Read before a quad switches modes so that the caller's mode can be selected again afterwards.
// GL_MODELVIEW, the GL's own initial mode, is the fallback when the query reports an error.
GLint CurrentMatrixMode() {
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  if (glGetError() != GL_NO_ERROR) mode = GL_MODELVIEW;
  return mode;
}

// Calibrated RGB components, or false when the colour has none.
bool Components(NSColor* color, CGFloat components[4]) {
  // A colour that cannot be converted, such as a pattern, gives nil here just as a nil colour
  // does; the components are then left untouched and the caller picks its own fallback.
  NSColor* rgb = color ? color->colorUsingColorSpaceName(NSCalibratedRGBColorSpace) : nil;
  if (!rgb) return false;
  rgb->getRed_green_blue_alpha(&components[0], &components[1], &components[2], &components[3]);
  return true;
}

// The context only when the receiver answers one: without it nothing is drawn, not even into whatever
// context happens to be current.
CGLContextObj ContextOf(id self) { return NSObject_NSOGLDrawable::drawableRenderContext(self); }

// The corners run counter-clockwise from the origin for positive sizes. Depth 0 lies in the middle
// of the -0.5 to 0.5 range that the view set-up projects.
void Quad(NSRect r) {
  const float x = float(r.origin.x), y = float(r.origin.y), w = float(r.size.width), h = float(r.size.height);
  glBegin(GL_QUADS);
  glVertex3f(x, y, 0);
  glVertex3f(x + w, y, 0);
  glVertex3f(x + w, y + h, 0);
  glVertex3f(x, y + h, 0);
  glEnd();
}

}  // namespace

namespace NSObject_NSOGLDrawable {

CGLContextObj drawableRenderContext(id self) {
  CGLContextObj cgl_ctx = nullptr;
  // The cast goes sideways from the object to the protocol, so it yields null both for a nil
  // receiver and for one that does not derive from the protocol.
  if (auto* answering = dynamic_cast<protocol_NSOGLRenderContext*>(self)) cgl_ctx = answering->renderContext();
  VERIFY(cgl_ctx!=NULL);
  return cgl_ctx;
}

NSRect drawableRectFromRenderBoundsRect(id self, NSRect rect) {
  auto* answering = dynamic_cast<protocol_NSOGLRenderBounds*>(self);
  if (!answering) return rect;
  const NSRect b = answering->renderBounds();
  // The centre of the bounds is subtracted before scaling. With bounds (0, 0, 800, 600), the
  // rectangle (200, 150, 400, 300) gives x = (200 - 400) / 800 = -0.25, y = (150 - 300) / 600 =
  // -0.25, and a size of 0.5 by 0.5. The bounds need a non-zero width and height.
  return NSMakeRect((rect.origin.x - (b.origin.x + b.size.width * 0.5)) / b.size.width,
                    (rect.origin.y - (b.size.height * 0.5 + b.origin.y)) / b.size.height, rect.size.width / b.size.width,
                    rect.size.height / b.size.height);
}

void drawableOrthoCubeViewBegin_eraseColor(id self, BOOL erase, NSColor* color) {
  CGLContextObj context = ContextOf(self);
  if (!context) return;
  OpenGL::CGLContextState guard(context);
  if (erase) {
    if (color) {
      drawableEraseColor(self, color);
    } else {
      // Nil is handled here because drawableEraseColor would turn it into opaque black. The
      // overload without a colour passes black, so this branch serves direct callers that pass
      // nil.
      glClearColor(0, 0, 0, 0);
      glClear(kClearAll);
    }
  }
  glEnable(GL_BLEND);
  // Expects colours not premultiplied by alpha: red 1 at alpha 0.5 over red 0 gives 0.5.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  // glOrtho multiplies the pushed copy of the projection instead of replacing it, so the plain
  // unit-cube mapping assumes that an identity projection was there before.
  glOrtho(-0.5, 0.5, -0.5, 0.5, -0.5, 0.5);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  Drain();
}

void drawableOrthoCubeViewBegin_(id self, BOOL erase) {
  drawableOrthoCubeViewBegin_eraseColor(self, erase, NSColor::blackColor());
}

void drawableOrthoCubeViewBegin(id self) { drawableOrthoCubeViewBegin_(self, YES); }

// Needs an earlier begin on the same context: the pops take off the two matrices pushed there, and
// without them the stacks would underflow or lose a caller's matrix.
void drawableOrthoCubeViewEnd(id self) {
  CGLContextObj context = ContextOf(self);
  if (!context) return;
  OpenGL::CGLContextState guard(context);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  Drain();
}

void drawableErase_R_G_B_A(id self, float red, float green, float blue, float alpha) {
  CGLContextObj context = ContextOf(self);
  if (!context) return;
  OpenGL::CGLContextState guard(context);
  // The clear colour is lasting GL state and is not put back; a later glClear that sets none of
  // its own will use it.
  glClearColor(red, green, blue, alpha);
  glClear(kClearAll);
  Drain();
}

void drawableEraseColor(id self, NSColor* color) {
  CGFloat c[4];
  // A nil or unconvertible colour erases to opaque black, so an erase is still carried out
  // whatever colour is given.
  if (Components(color, c)) drawableErase_R_G_B_A(self, float(c[0]), float(c[1]), float(c[2]), float(c[3]));
  else drawableEraseBlack(self);
}

void drawableEraseBlack(id self) { drawableErase_R_G_B_A(self, 0, 0, 0, 1); }
// 0.001 * 255 is about 0.26, which rounds to 0 in an 8-bit channel.
void drawableEraseTransparent(id self) { drawableErase_R_G_B_A(self, 0, 0, 0, 0.001f); }

void drawableDrawQuad_color_R_G_B_A(id self, NSRect rect, float red, float green, float blue, float alpha) {
  CGLContextObj context = ContextOf(self);
  if (!context) return;
  OpenGL::CGLContextState guard(context);
  Drain();
  glColor4f(red, green, blue, alpha);
  // An enabled rectangle target takes precedence over the 2D target, and texture 0 without an
  // image is incomplete, so the fixed pipeline does no texturing on this unit. The quad then shows
  // the plain colour even if the caller had left a 2D texture enabled.
  glEnable(GL_TEXTURE_RECTANGLE_ARB);
  Drain();
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  Drain();
  Quad(rect);
  Drain();
}

void drawableDrawQuad_color(id self, NSRect rect, NSColor* color) {
  CGFloat c[4] = {0, 0, 0, 0.5};
  if (!Components(color, c)) {
    c[0] = c[1] = c[2] = 0;
    c[3] = 0.5;
  }
  drawableDrawQuad_color_R_G_B_A(self, rect, float(c[0]), float(c[1]), float(c[2]), float(c[3]));
}

// Acts on whichever matrix stack is selected, so the caller must select GL_MODELVIEW and push
// first; a nil matrix replaces the top with identity and does not leave it as it was.
void drawableApplyQuadModelViewMatrix(id self, NSOGLNormalQuadMatrixBase* matrix) {
  CGLContextObj context = ContextOf(self);
  if (!context) return;
  OpenGL::CGLContextState guard(context);
  if (matrix) matrix->applyModelViewMatrix();
  else glLoadIdentity();
}

// Sets up unit 0, draws one quad and undoes the matrix, binding and enable changes in reverse. The
// model-view matrix places the quad, while the texture matrix adjusts the coordinates taken from
// the texture.
void drawableDrawQuad_texture_quadMatrix(id self, NSRect rect, NSOGLTextureBase* texture,
                                         NSOGLNormalQuadMatrixBase* matrix) {
  // Tested before the context is fetched; the coloured quad fetches it for itself.
  if (!Usable(texture)) {
    drawableDrawQuad_color(self, rect, NSColor::redColor());
    return;
  }
  CGLContextObj context = ContextOf(self);
  if (!context) return;
  OpenGL::CGLContextState guard(context);
  const GLint mode = CurrentMatrixMode();
  const GLenum target = texture->textureTarget();

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  drawableApplyQuadModelViewMatrix(self, matrix);
  glEnable(target);
  Drain();
  // Each unit has its own texture matrix stack, so the unit must be chosen before the push below,
  // and the pop must happen with the same unit active.
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  texture->textureWithMatrix(matrix);
  Drain();
  GLint saved = 0;
  // Remembers the texture bound to this target so the caller's binding can return after the quad.
  glGetIntegerv(BindingOf(target), &saved);
  Drain();
  glBindTexture(target, texture->textureName());
  Drain();
  NSOGLTextureBase::textureClampToTransparentBorder_context(texture, guard.context());
  // GL_REPLACE takes the texel's colour without multiplying it by the current colour, so a colour
  // left by an earlier coloured quad does not tint an RGBA picture.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  Drain();

  // The texture supplies its own coordinate range because the two targets differ: rectangle
  // textures are addressed in texels, 2D textures from 0 to 1.
  const float s0 = texture->textureCoordSMin(), s1 = texture->textureCoordSMax();
  const float t0 = texture->textureCoordTMin(), t1 = texture->textureCoordTMax();
  const float x = float(rect.origin.x), y = float(rect.origin.y);
  const float w = float(rect.size.width), h = float(rect.size.height);
  glBegin(GL_QUADS);
  glTexCoord2f(s0, t0);
  glVertex3f(x, y, 0);
  glTexCoord2f(s1, t0);
  glVertex3f(x + w, y, 0);
  glTexCoord2f(s1, t1);
  glVertex3f(x + w, y + h, 0);
  glTexCoord2f(s0, t1);
  glVertex3f(x, y + h, 0);
  glEnd();

  glBindTexture(target, GLuint(saved));
  glDisable(target);
  Drain();
  // GL_TEXTURE is still the selected mode here, so this pop removes the texture matrix; the mode
  // has to change before the model-view pop.
  glPopMatrix();  // texture
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GLenum(mode));
  Drain();
}

// The matrix reaches both the model-view and the texture step of the shared routine, so this name
// draws exactly as the quadMatrix one does.
void drawableDrawQuad_texture_textureMatrix(id self, NSRect rect, NSOGLTextureBase* texture,
                                            NSOGLNormalQuadMatrixBase* matrix) {
  drawableDrawQuad_texture_quadMatrix(self, rect, texture, matrix);
}

void drawableDrawQuad_texture(id self, NSRect rect, NSOGLTextureBase* texture) {
  // A nil matrix loads an identity model-view, so the rectangle is placed by the projection alone,
  // whatever model-view the caller had set.
  drawableDrawQuad_texture_quadMatrix(self, rect, texture, nil);
}

void drawableDrawQuad_texture_quadMatrix_maskTexture_maskMatrix(id self, NSRect rect, NSOGLTextureBase* texture,
                                                                NSOGLNormalQuadMatrixBase* matrix,
                                                                NSOGLTextureBase* maskTexture,
                                                                const NSOGLNormalMatrix* maskMatrix) {
  // A missing mask would leave unit 1 sampling whatever was bound there: shown like a missing image.
  if (!Usable(texture) || !Usable(maskTexture)) {
    drawableDrawQuad_color(self, rect, NSColor::blueColor());
    return;
  }
  CGLContextObj context = ContextOf(self);
  if (!context) return;
  OpenGL::CGLContextState guard(context);
  // Must come before glBegin, since the program is what multiplies the two units. It is enabled
  // for this quad and disabled again at the end.
  drawableEnableMaskFragmentShader(self);
  const GLint mode = CurrentMatrixMode();
  const GLenum target = texture->textureTarget(), maskTarget = maskTexture->textureTarget();

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  drawableApplyQuadModelViewMatrix(self, matrix);

  glActiveTextureARB(GL_TEXTURE0_ARB);
  glEnable(target);
  Drain();
  glBindTexture(target, texture->textureName());
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  texture->textureWithMatrix(matrix);
  NSOGLTextureBase::textureClampToTransparentBorder_context(texture, guard.context());
  // An enabled fragment program bypasses the texture environment, so this mode and the one for
  // unit 1 matter only to drawing by the fixed pipeline.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

  glActiveTextureARB(GL_TEXTURE1_ARB);
  glEnable(maskTarget);
  glBindTexture(maskTarget, maskTexture->textureName());
  // The mode is still GL_TEXTURE and unit 1 is now active, so it is that unit's texture matrix
  // that changes. It is not pushed first; a null mask matrix resets it to identity, which keeps an
  // earlier mask's matrix from carrying over.
  if (maskMatrix) NSOGLNormalQuadMatrixBase::applyNormalMatrix_normalMatrix(maskTexture, maskMatrix);
  else glLoadIdentity();
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  const float s[2] = {texture->textureCoordSMin(), texture->textureCoordSMax()};
  const float t[2] = {texture->textureCoordTMin(), texture->textureCoordTMax()};
  const float ms[2] = {maskTexture->textureCoordSMin(), maskTexture->textureCoordSMax()};
  const float mt[2] = {maskTexture->textureCoordTMin(), maskTexture->textureCoordTMax()};
  const float x = float(rect.origin.x), y = float(rect.origin.y);
  const float w = float(rect.size.width), h = float(rect.size.height);
  // The first two numbers pick the minimum (0) or maximum (1) of each coordinate range: {1, 0} is
  // the corner at x + w, y and takes s[1], t[0] for the image and ms[1], mt[0] for the mask.
  const struct {
    int si, ti;
    float x, y;
  } corners[4] = {{0, 0, x, y}, {1, 0, x + w, y}, {1, 1, x + w, y + h}, {0, 1, x, y + h}};
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  for (const auto& corner : corners) {
    // Both coordinates must be set before glVertex3f, which emits the vertex with the values
    // current at that moment. They arrive in the program as texcoord[0] and texcoord[1].
    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, s[corner.si], t[corner.ti]);
    glMultiTexCoord2fARB(GL_TEXTURE1_ARB, ms[corner.si], mt[corner.ti]);
    glVertex3f(corner.x, corner.y, 0);
  }
  glEnd();

  // Enables are kept per unit, so the mask target is switched off while unit 1 is active; unit 0
  // must be active again before its own target and matrix are undone.
  glDisable(maskTarget);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glDisable(target);
  glPopMatrix();  // unit 0's texture matrix
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GLenum(mode));
  // Left enabled, the program would go on replacing the fixed pipeline for whatever is drawn next.
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  Drain();
}

void drawableDrawQuad_texture_textureMatrix_maskTexture_maskMatrix(id self, NSRect rect, NSOGLTextureBase* texture,
                                                                   NSOGLNormalQuadMatrixBase* matrix,
                                                                   NSOGLTextureBase* maskTexture,
                                                                   const NSOGLNormalMatrix* maskMatrix) {
  drawableDrawQuad_texture_quadMatrix_maskTexture_maskMatrix(self, rect, texture, matrix, maskTexture, maskMatrix);
}

void drawableDrawQuad_texture_maskTexture_maskMatrix(id self, NSRect rect, NSOGLTextureBase* texture,
                                                     NSOGLTextureBase* maskTexture,
                                                     const NSOGLNormalMatrix* maskMatrix) {
  drawableDrawQuad_texture_quadMatrix_maskTexture_maskMatrix(self, rect, texture, nil, maskTexture, maskMatrix);
}

void drawableDrawQuad_texture_maskTexture(id self, NSRect rect, NSOGLTextureBase* texture,
                                          NSOGLTextureBase* maskTexture) {
  // With neither matrix given, model-view and mask coordinates both use identity, so the mask's
  // full range is stretched over the same rectangle as the image's.
  drawableDrawQuad_texture_quadMatrix_maskTexture_maskMatrix(self, rect, texture, nil, maskTexture, nullptr);
}

void drawableCreateMaskFragmentShader(id self, const char* shaderProgramText) {
  if (!VERIFY(shaderProgramText)) return;
  CGLContextObj context = ContextOf(self);
  if (!context) return;
  OpenGL::CGLContextState guard(context);
  GLuint name = 0;
  glGenProgramsARB(1, &name);
  // Stored before the text is compiled, so the name no longer equals kNoProgram even if
  // compilation fails, and later masked quads do not compile again. A direct call with another
  // text changes the program that later masked quads use.
  sMaskProgramName = name;
  // glProgramStringARB loads into the program currently bound to the target, so the bind has to
  // come first. The length excludes the terminating zero.
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, name);
  glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(std::strlen(shaderProgramText)),
                     shaderProgramText);
  LogGLErrors(__func__, __FILE__, __LINE__);
}

void drawableEnableMaskFragmentShader(id self) {
  CGLContextObj context = ContextOf(self);
  if (!context) return;
  OpenGL::CGLContextState guard(context);
  if (sMaskProgramName == kNoProgram && !sMaskProgramText.empty())
    drawableCreateMaskFragmentShader(self, sMaskProgramText.c_str());
  const uint32_t name = sMaskProgramName;
  // Still unset when creation returned early; the fragment program then stays as the caller had
  // it.
  if (name == kNoProgram) return;
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, name);
  LogGLErrors(__func__, __FILE__, __LINE__);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  Drain();
}

uint32_t drawableMaskProgramName() { return sMaskProgramName; }

}  // namespace NSObject_NSOGLDrawable

bool import_NSObject_NSOGLDrawable() { return import_NSOGLTextureBase() && import_NSOGLNormalQuadMatrix(); }

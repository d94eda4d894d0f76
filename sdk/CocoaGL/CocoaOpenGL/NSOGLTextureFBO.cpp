/*
 * Ties the life of a framebuffer to two kinds of texture, one with plain GL storage and one on a
 * surface. Each class prepares its storage in initTextureProperties and then builds the
 * framebuffer on it; begin, end and the queries pass the class's own mFBO to the shared functions.
 * The destructors delete the framebuffer before the base classes are torn down.
 */
#include "NSOGLTextureFBO.h"

#include "namespace_OpenGL_CGLContextState.h"

#include <OpenGL/gl.h>

using namespace NSOGLTextureBase_NSOGLTextureFBOState;

NS_DEFINE_CLASS(NSOGLTextureFBO, c) {}
NS_DEFINE_CLASS(NSOGLTextureIOSurfaceFBO, c) {}

namespace {

// The framebuffer is deleted in the texture's own share group, whichever context is current.
void Destruct(NSOGLTextureBase* texture, NSOGLTextureFBOState* state) {
  if (!state->IsValid() || !texture->ownerContext()) return;
  OpenGL::CGLContextStateLock guard(texture->ownerContext());
  // Checks that the switch to the owner context took effect, since the same framebuffer number
  // could belong to something else in another share group.
  if (CGLGetCurrentContext() == texture->ownerContext()) destructFrameBufferObject(texture, state);
}

}  // namespace

// The base destructor runs after this body, so the owner context can still be asked for here.
NSOGLTextureFBO::~NSOGLTextureFBO() { Destruct(this, &mFBO); }

NSOGLTextureFBO* NSOGLTextureFBO::textureWithTextureWidth_textureHeight(unsigned width, unsigned height) {
  NSOGLTextureFBO* texture = alloc()->initWithTextureWidth_textureHeight(width, height);
  return texture ? texture->autorelease() : nil;
}

NSOGLTextureFBO* NSOGLTextureFBO::initWithTextureWidth_textureHeight(unsigned width, unsigned height) {
  return static_cast<NSOGLTextureFBO*>(
      initWithTextureTarget_textureWidth_textureHeight(GL_TEXTURE_RECTANGLE_ARB, width, height));
}

void NSOGLTextureFBO::initTextureProperties() {
  NSOGLTextureBase::initTextureProperties();
  textureUpdateNull();
  // Comes last because the completeness check needs a texture that already has storage. On failure
  // mFBO stays invalid: begin returns NO and frameBufferObject returns kNSOGLNoName.
  constructFrameBufferObject(this, &mFBO);
}

BOOL NSOGLTextureFBO::beginRenderToFrameBuffer() { return beginRenderToFrameBufferObject(this, &mFBO); }
BOOL NSOGLTextureFBO::endRenderToFrameBuffer(BOOL flush) {
  return endRenderToFrameBufferObject_flush(this, &mFBO, flush);
}
BOOL NSOGLTextureFBO::isRenderingToFrameBuffer() { return isRenderingToFrameBufferObject(this, &mFBO); }
uint32_t NSOGLTextureFBO::frameBufferObject() const {
  return mFBO.IsValid() ? mFBO.mFrameBufferName : kNSOGLNoName;
}

NSOGLTextureIOSurfaceFBO::~NSOGLTextureIOSurfaceFBO() { Destruct(this, &mFBO); }

NSOGLTextureIOSurface* NSOGLTextureIOSurfaceFBO::initWithIOSurface(IOSurfaceRef surface) {
  // A function-local static runs the import once, at the first initialisation, even if several
  // threads arrive together.
  static const bool imported = import_NSOGLTextureIOSurfaceFBO();
  (void)imported;
  return NSOGLTextureIOSurface::initWithIOSurface(surface);
}

void NSOGLTextureIOSurfaceFBO::initTextureProperties() {
  NSOGLTextureIOSurface::initTextureProperties();
  // The superclass has attached the surface by now, so the framebuffer is built on the surface's
  // memory.
  constructFrameBufferObject(this, &mFBO);
}

BOOL NSOGLTextureIOSurfaceFBO::beginRenderToFrameBuffer() { return beginRenderToFrameBufferObject(this, &mFBO); }
BOOL NSOGLTextureIOSurfaceFBO::endRenderToFrameBuffer(BOOL flush) {
  return endRenderToFrameBufferObject_flush(this, &mFBO, flush);
}
BOOL NSOGLTextureIOSurfaceFBO::isRenderingToFrameBuffer() { return isRenderingToFrameBufferObject(this, &mFBO); }
uint32_t NSOGLTextureIOSurfaceFBO::frameBufferObject() const {
  return mFBO.IsValid() ? mFBO.mFrameBufferName : kNSOGLNoName;
}

bool import_NSOGLTextureFBO() { return import_NSOGLTextureBase_NSOGLTextureFBOState(); }

bool import_NSOGLTextureIOSurfaceFBO() {
  return import_NSOGLTextureIOSurface() && import_NSOGLTextureBase_NSOGLTextureFBOState();
}

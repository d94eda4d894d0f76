/*
 * Manages the life of a GL texture: naming it, setting its sampling, filling it and deleting it.
 * Initialising with a supported target generates a name in the current context, remembers that
 * context as owner, and runs the virtual textureUpdate(), which by default uploads transparent
 * black. The GL helpers save and restore the caller's texture binding where they bind. Destruction
 * goes back to the owner context, since a name means something only within its share group.
 */
#include "NSOGLTextureBase.h"

#include "NSOGLNormalQuadMatrix.h"
#include "namespace_OpenGL_CGLContextState.h"
#include "namespace_OpenGL_FlushFn.h"

#include <AppKit/NSBitmapImageRep.h>
#include <CoreX/CoreMachDebugLog.h>
#include <OpenGL/gl.h>

#include <vector>

NS_DEFINE_CLASS(NSOGLTextureBase, c) {}

namespace {

void Drain() { namespace_OpenGL_DrainErrors(); }

// Other targets get no name at initialisation and keep kNSOGLTextureNoName.
bool MakesGLObject(uint32_t target) { return target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE_ARB; }

GLenum BindingOf(uint32_t target) {
  return target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE_ARB;
}

}  // namespace

NSOGLTextureBase::~NSOGLTextureBase() {
  // A name adopted through initWithTextureName... is deleted here as well, provided a context was
  // current when it was adopted.
  if (mTextureName != 0 && mTextureName != kNSOGLTextureNoName && mOwnerContext) {
    const bool noneCurrent = CGLGetCurrentContext() == nullptr;
    {
      // Deleted in its own share group: the current context may belong to another.
      OpenGL::CGLContextStateLock guard(mOwnerContext);
      // If the owner could not be made current, deleting would hit an unrelated texture with the
      // same number in another share group, so the name is left alone.
      if (CGLGetCurrentContext() == mOwnerContext) glDeleteTextures(1, &mTextureName);
      Drain();
    }
    // The owner must not stay current on this thread: no other thread could draw with it then.
    if (noneCurrent) CGLSetCurrentContext(nullptr);
  }
  CGLReleaseContext(mOwnerContext);
}

id NSOGLTextureBase::init() { return initWithTextureTarget_textureWidth_textureHeight(GL_TEXTURE_2D, 0, 0); }

NSOGLTextureBase* NSOGLTextureBase::initWithTextureTarget_textureWidth_textureHeight(uint32_t target, uint32_t width,
                                                                                    uint32_t height) {
  if (!NSObject::init()) return nil;
  mTextureName = kNSOGLTextureNoName;
  mTextureTarget = target;
  mTextureWidth = width;
  mTextureHeight = height;
  if (MakesGLObject(target)) {
    createTextureID();
    // Set before the update, because only an upload that happens clears it. A 0 x 0 texture, as
    // from init(), therefore stays marked. textureUpdate() is virtual, so an override already runs
    // during initialisation.
    setTextureUpdateNeeded(YES);
    textureUpdate();
  }
  return this;
}

// The context argument is ignored; the name is made in whichever context is current.
NSOGLTextureBase* NSOGLTextureBase::initWithTextureTarget_textureWidth_textureHeight_openGLContext(
    uint32_t target, uint32_t width, uint32_t height, id) {
  return initWithTextureTarget_textureWidth_textureHeight(target, width, height);
}

NSOGLTextureBase* NSOGLTextureBase::initWithTextureName_textureTarget_textureWidth_textureHeight_needsUpdate(
    uint32_t name, uint32_t target, uint32_t width, uint32_t height, BOOL needsUpdate) {
  if (!NSObject::init()) return nil;
  mTextureName = name;
  mTextureTarget = target;
  mTextureWidth = width;
  mTextureHeight = height;
  // The caller must have the name's own context, or one sharing with it, current here. With none
  // current the owner stays null and the destructor does not delete the name.
  mOwnerContext = CGLRetainContext(CGLGetCurrentContext());
  setTextureUpdateNeeded(needsUpdate);
  if (needsUpdate) textureUpdate();
  return this;
}

NSSize NSOGLTextureBase::textureSize() const { return NSMakeSize(mTextureWidth, mTextureHeight); }

// Rectangle textures are addressed in texels, two-dimensional ones from 0 to 1: a width of 640
// gives 640.0 or 1.0.
float NSOGLTextureBase::targetTextureCoordSMax() const {
  return mTextureTarget == GL_TEXTURE_RECTANGLE_ARB ? float(mTextureWidth) : 1.0f;
}
float NSOGLTextureBase::targetTextureCoordTMax() const {
  return mTextureTarget == GL_TEXTURE_RECTANGLE_ARB ? float(mTextureHeight) : 1.0f;
}
// Flipping swaps the ends of the range: a flipped rectangle texture 640 wide runs from 640 down to
// 0.
float NSOGLTextureBase::textureCoordSMin() const {
  return mFlipHorizontal ? targetTextureCoordSMax() : targetTextureCoordSMin();
}
float NSOGLTextureBase::textureCoordSMax() const {
  return mFlipHorizontal ? targetTextureCoordSMin() : targetTextureCoordSMax();
}
float NSOGLTextureBase::textureCoordTMin() const {
  return mFlipVertical ? targetTextureCoordTMax() : targetTextureCoordTMin();
}
float NSOGLTextureBase::textureCoordTMax() const {
  return mFlipVertical ? targetTextureCoordTMin() : targetTextureCoordTMax();
}

void NSOGLTextureBase::createTextureID() {
  CGLContextObj context = CGLGetCurrentContext();
  if (!context) return;
  CGLLockContext(context);
  Drain();
  glGenTextures(1, &mTextureName);
  Drain();
  // Retained before the old owner is released, so that the count cannot reach zero when both are
  // the same context.
  CGLRetainContext(context);
  CGLReleaseContext(mOwnerContext);
  mOwnerContext = context;
  GLint saved = 0;
  glGetIntegerv(BindingOf(mTextureTarget), &saved);
  glBindTexture(mTextureTarget, mTextureName);
  Drain();
  // Works on the bound texture, so it must run between the two binds.
  initTextureProperties();
  glBindTexture(mTextureTarget, GLuint(saved));
  Drain();
  CGLUnlockContext(context);
}

void NSOGLTextureBase::initTextureProperties() {
  if (!CGLGetCurrentContext()) return;
  // Rectangle textures do not support GL_REPEAT.
  const GLint wrap = mTextureTarget == GL_TEXTURE_RECTANGLE_ARB ? GL_CLAMP_TO_BORDER : GL_REPEAT;
  glTexParameteri(mTextureTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(mTextureTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(mTextureTarget, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(mTextureTarget, GL_TEXTURE_WRAP_T, wrap);
  Drain();
}

// Reserves storage of the texture's size without pixels; its contents are undefined until a later
// upload. The update flag is cleared, yet the answer is NO in either case.
BOOL NSOGLTextureBase::textureUpdateNull() {
  CGLContextObj context = CGLGetCurrentContext();
  if (!context) return NO;
  CGLLockContext(context);
  GLint saved = 0;
  glGetIntegerv(BindingOf(mTextureTarget), &saved);
  glBindTexture(mTextureTarget, mTextureName);
  glTexImage2D(mTextureTarget, 0, GL_RGBA, GLsizei(mTextureWidth), GLsizei(mTextureHeight), 0, GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  Drain();
  glBindTexture(mTextureTarget, GLuint(saved));
  Drain();
  setDirty(NO);
  CGLUnlockContext(context);
  return NO;
}

// Only the target is taken from the texture: the parameters go to whatever is bound to that target
// in the given context, so the caller must have bound the texture there.
void NSOGLTextureBase::textureClampToTransparentBorder_context(NSOGLTextureBase* texture, CGLContextObj context) {
  if (!texture || !context) return;
  OpenGL::CGLContextState guard(context);
  const GLfloat transparent[4] = {0, 0, 0, 0};
  glTexParameterfv(texture->mTextureTarget, GL_TEXTURE_BORDER_COLOR, transparent);
  glTexParameteri(texture->mTextureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(texture->mTextureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  Drain();
}

void NSOGLTextureBase::textureWithMatrix(NSOGLNormalQuadMatrixBase* matrix) {
  if (!CGLGetCurrentContext()) return;
  if (matrix) matrix->applyTextureMatrix(this);
  else glLoadIdentity();
}

BOOL NSOGLTextureBase::textureUpdate() { return textureUpdateDefault(); }
BOOL NSOGLTextureBase::textureUpdateDefault() { return textureUpdateTransparent_GL_RGBA(); }
BOOL NSOGLTextureBase::textureUpdate_(id) { return textureUpdate(); }
// The timed and object forms both end in the virtual textureUpdate(), so overriding that one
// changes them all.
BOOL NSOGLTextureBase::textureUpdateWithTime(double) { return textureUpdate_(nil); }

// Transparent black of the texture's size.
BOOL NSOGLTextureBase::textureUpdateTransparent_GL_RGBA() {
  if (mTextureWidth == 0 || mTextureHeight == 0) return NO;
  // Widened to size_t before multiplying, as the product may exceed 32 bits: 40000 x 40000 x 4 is
  // 6400000000.
  std::vector<uint8_t> clear(size_t(mTextureWidth) * mTextureHeight * 4, 0);
  return uploadPixelData(clear.data(), size_t(mTextureWidth) * 4, 32, 4, YES, NO);
}

void NSOGLTextureBase::lock() {
  std::recursive_mutex* mutex;
  {
    std::lock_guard<std::mutex> guard(mOptionalMutexGuard);
    if (!mOptionalMutex) mOptionalMutex = std::make_unique<std::recursive_mutex>();
    mutex = mOptionalMutex.get();
  }
  // The guard covers only the creation of the mutex. Were it still held while waiting here, the
  // holder could not get through unlock() and both threads would hang.
  mutex->lock();
}

// After YES the caller owes an unlock(). The mutex is recursive, so the thread already holding it
// succeeds again.
BOOL NSOGLTextureBase::tryLock() {
  std::recursive_mutex* mutex;
  {
    std::lock_guard<std::mutex> guard(mOptionalMutexGuard);
    if (!mOptionalMutex) mOptionalMutex = std::make_unique<std::recursive_mutex>();
    mutex = mOptionalMutex.get();
  }
  return mutex->try_lock();
}

// Must be called by the thread that holds the lock, once for each successful lock() or tryLock().
// Before the first of those there is no mutex and nothing happens.
void NSOGLTextureBase::unlock() {
  std::lock_guard<std::mutex> guard(mOptionalMutexGuard);
  if (mOptionalMutex) mOptionalMutex->unlock();
}

bool import_NSOGLTextureBase() {
  VERIFY(import_NSOGLTextureBase_textureUpdate());
  return true;
}

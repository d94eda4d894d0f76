/*
 * Creates GL contexts that need no window and reads their pixels back into images or image files.
 * Initialization runs in a fixed order: display and role are stored, a virtual method picks the
 * pixel format, another creates the context, and setOpenGLContextObj keeps it, wraps it and sets
 * up its viewport and matrices. Subclasses change only the format or the creation step. The static
 * read-back methods work on the current context, while the instance methods first put a guard on
 * their own. The mutex covers replacing and reading the raw format and context pointers, not the
 * GL work.
 */
#include "NSOGLOffscreenContextBase.h"

#include "Apple_CGL_OffscreenDrawable.h"
#include "namespace_OpenGL_CGLContextState.h"

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <Foundation/NSString.h>
#include <OpenGL/gl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

NS_DEFINE_CLASS(NSOGLOffscreenContextBase, c) {}
NS_DEFINE_CLASS(NSOGLOffscreenContextBaseCGL, c) {}
NS_DEFINE_CLASS(NSOGLOffscreenContextWithCGLNoBacking, c) {}
NS_DEFINE_CLASS(NSOGLOffscreenContextWithCGLDrawableFBO, c) {}

namespace {

void Drain() { namespace_OpenGL_DrainErrors(); }

// The wrapper comes back owned by the caller: the class-wide formats below keep theirs, and
// setOpenGLPixelFormatObj releases its own on replacement.
NSOpenGLPixelFormat* FormatObject(CGLPixelFormatObj format) {
  return format ? NSOpenGLPixelFormat::alloc()->initWithCGLPixelFormatObj(format) : nil;
}

}  // namespace

// Class state: made once, kept for the life of the process.

NSOpenGLContext* NSOGLOffscreenContextBase::rootSharedOpenGLContext() {
  // The static is initialized once, even with several threads calling. A nil from a failed first
  // attempt is kept too, so later calls do not try again. The three shared formats below work the
  // same way.
  static NSOpenGLContext* const root = [] {
    CGLContextObj context = Apple_CGL::GetRootDrawableContext();
    return context ? NSOpenGLContext::alloc()->initWithCGLContextObj(context) : nil;
  }();
  return root;
}

NSOpenGLPixelFormat* NSOGLOffscreenContextBase::sharedOpenGLPixelFormat() {
  static NSOpenGLPixelFormat* const format = FormatObject(Apple_CGL::GetMainDisplayPixelFormatForRole0());
  return format;
}

NSOpenGLPixelFormat* NSOGLOffscreenContextBase::defaultTexturePixelFormat() {
  static NSOpenGLPixelFormat* const format = FormatObject(Apple_CGL::GetMainDisplayPixelFormatForRole2());
  return format;
}

NSOpenGLPixelFormat* NSOGLOffscreenContextBase::defaultPBufferPixelFormat() {
  static NSOpenGLPixelFormat* const format = FormatObject(Apple_CGL::GetMainDisplayPixelFormatForRole3());
  return format;
}

NSSize NSOGLOffscreenContextBase::displaySizePixels(CGDirectDisplayID display) {
  return NSMakeSize(CGFloat(CGDisplayPixelsWide(display)), CGFloat(CGDisplayPixelsHigh(display)));
}

// A fixed size that depends on no display, unlike openGLTargetRect.
NSRect NSOGLOffscreenContextBase::defaultOpenGLTargetRect() { return NSMakeRect(0, 0, 1280, 800); }

CGLPixelFormatObj NSOGLOffscreenContextBase::pixelFormatObjForDisplay_offscreenContextRole(CGDirectDisplayID, int32_t) {
  return Apple_CGL::GetMainDisplayPixelFormatForRole0();
}

// Runs after the subclass destructors, so a context is released before the format it was made
// from.
NSOGLOffscreenContextBase::~NSOGLOffscreenContextBase() {
  CGLReleasePixelFormat(mPixelFormatObj);
  if (mPixelFormat) mPixelFormat->release();
}

// The call is virtual, so in a CGL subclass plain init also creates the context.
id NSOGLOffscreenContextBase::init() { return initWithDisplayID_openGLSharingContextRole(CGMainDisplayID(), 1); }

NSOGLOffscreenContextBase* NSOGLOffscreenContextBase::initWithMainDisplayID() {
  return initWithDisplayID_openGLSharingContextRole(CGMainDisplayID(), 1);
}

NSOGLOffscreenContextBase* NSOGLOffscreenContextBase::initWithDisplayID_openGLSharingContextRole(
    CGDirectDisplayID display, int32_t role) {
  if (!NSObject::init()) return nil;
  // Both must be stored before a subclass goes on to create its context: the role decides the
  // sharing and the display gives the target size.
  mDisplayID = display;
  mRole = role;
  setOpenGLPixelFormatObj(pixelFormatObjForDisplay_offscreenContextRole(display, role));
  return this;
}

CGLPixelFormatObj NSOGLOffscreenContextBase::openGLPixelFormatObj() const {
  // The lock covers only the read. The pointer is borrowed, so a caller that keeps it past a
  // replacement must retain it.
  std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(mMutex));
  return mPixelFormatObj;
}

void NSOGLOffscreenContextBase::setOpenGLPixelFormatObj(CGLPixelFormatObj format) {
  std::lock_guard<std::mutex> lock(mMutex);
  // Retaining first keeps the format alive when the same one is set again.
  CGLRetainPixelFormat(format);
  CGLReleasePixelFormat(mPixelFormatObj);
  mPixelFormatObj = format;
  if (mPixelFormat) mPixelFormat->release();
  mPixelFormat = FormatObject(format);
}

NSRect NSOGLOffscreenContextBase::openGLTargetRect() const {
  // The division is on integers, so the size is always whole: 2560 x 1600 gives 1280 x 800, and a
  // width of 1365 gives 682.
  return NSMakeRect(0, 0, CGFloat(CGDisplayPixelsWide(mDisplayID) / 2), CGFloat(CGDisplayPixelsHigh(mDisplayID) / 2));
}

CGImageRef NSOGLOffscreenContextBase::copyCGImageWithReadPixelsWithSizePixels_flushBufferGL(NSSize size, bool flush) {
  OpenGL::CGLContextStateLock guard;
  if (!guard.context()) return nullptr;
  // Fractions of a pixel are cut off. Four bytes a pixel make 640 x 400 into rows of 2560 bytes
  // and a buffer of 1,024,000.
  const size_t width = size_t(size.width), height = size_t(size.height), rowBytes = 4 * width;
  if (width == 0 || height == 0) return nullptr;
  auto* read = static_cast<uint8_t*>(std::malloc(rowBytes * height));
  if (!read) return nullptr;
  Drain();
  if (flush) {
    glFlush();
    Drain();
  }
  // Pack settings left by other code would change the row stride and could make glReadPixels write
  // past the buffer. Rows of four-byte pixels already meet an alignment of 4, and row length 0
  // means exactly width pixels.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_BYTE, read);
  Drain();
  auto* flipped = static_cast<uint8_t*>(std::malloc(rowBytes * height));
  if (!flipped) {
    std::free(read);
    return nullptr;
  }
  // GL's rows run bottom-up, the image's top-down.
  for (size_t row = 0; row < height; ++row)
    std::memcpy(flipped + row * rowBytes, read + (height - 1 - row) * rowBytes, rowBytes);
  CGImageRef image = nullptr;
  CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
  // Little-endian 32-bit with the first component skipped matches the B, G, R, A bytes that GL
  // wrote, and ignores alpha, so the image is opaque. The bitmap context uses the flipped buffer
  // in place, so that buffer is freed only after the context is released.
  CGContextRef bitmap = CGBitmapContextCreate(flipped, width, height, 8, rowBytes, space,
                                              kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst);
  if (bitmap) {
    image = CGBitmapContextCreateImage(bitmap);
    CGContextRelease(bitmap);
  }
  CGColorSpaceRelease(space);
  std::free(flipped);
  std::free(read);
  return image;
}

bool NSOGLOffscreenContextBase::writeCGImageRef_toFileSystemPath_imageUTType(CGImageRef image, NSString* path,
                                                                             CFStringRef type) {
  if (!image || !path) return false;
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path->CFString(), kCFURLPOSIXPathStyle, false);
  if (!url) return false;
  bool written = false;
  if (CGImageDestinationRef destination = CGImageDestinationCreateWithURL(url, type, 1, nullptr)) {
    CFDictionaryRef empty = CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                               &kCFTypeDictionaryValueCallBacks);
    CGImageDestinationAddImage(destination, image, empty);
    // The file is complete only once the destination is finalized, and that result is the answer.
    // The URL, dictionary and destination are all owned here, and CFRelease must not be given
    // null, hence the test on the dictionary.
    written = CGImageDestinationFinalize(destination);
    if (empty) CFRelease(empty);
    CFRelease(destination);
  }
  CFRelease(url);
  return written;
}

bool NSOGLOffscreenContextBase::readPixelsImageSize_andWriteToFileSystemPath_imageUTType(NSSize size, NSString* path,
                                                                                        CFStringRef type) {
  OpenGL::CGLContextState guard;
  if (!guard.context()) return false;
  // A null image needs no test here: the writer answers false for it and CGImageRelease accepts
  // null.
  CGImageRef image = copyCGImageWithReadPixelsWithSizePixels_flushBufferGL(size, true);
  const bool written = writeCGImageRef_toFileSystemPath_imageUTType(image, path, type);
  CGImageRelease(image);
  return written;
}

// Contexts.

NSOGLOffscreenContextBaseCGL::~NSOGLOffscreenContextBaseCGL() {
  if (mContext) mContext->release();
  mContext = nil;
  CGLReleaseContext(mContextObj);
}

NSOGLOffscreenContextBase* NSOGLOffscreenContextBaseCGL::initWithDisplayID_openGLSharingContextRole(
    CGDirectDisplayID display, int32_t role) {
  if (!NSOGLOffscreenContextBase::initWithDisplayID_openGLSharingContextRole(display, role)) return nil;
  // Without a format or a context the object is still returned, with openGLContext() nil, so
  // callers must check that and not only the result of init.
  if (CGLPixelFormatObj format = openGLPixelFormatObj()) {
    if (CGLContextObj context = copyNewOffscreenCGLContextObject(format)) {
      setOpenGLContextObj(context);
      // Drops the reference from creation; setOpenGLContextObj has taken its own.
      CGLReleaseContext(context);
    }
  }
  Drain();
  return this;
}

CGLContextObj NSOGLOffscreenContextBaseCGL::copyNewOffscreenCGLContextObject(CGLPixelFormatObj format) {
  CGLContextObj context = nullptr;
  // A null share context gives a context with objects of its own. On failure the result stays
  // null, which the callers test.
  CGLCreateContext(format, rootGLContextObj(), &context);
  return context;
}

NSOpenGLContext* NSOGLOffscreenContextBaseCGL::rootGLContext() const {
  // Only role 2 shares; any other role, such as the default 1, gets nil.
  return openGLSharingContextRole() == kNSOGLSharingRoleRoot ? rootSharedOpenGLContext() : nil;
}

CGLContextObj NSOGLOffscreenContextBaseCGL::rootGLContextObj() const {
  NSOpenGLContext* root = rootGLContext();
  return root ? root->CGLContextObj() : nullptr;
}

CGLContextObj NSOGLOffscreenContextBaseCGL::openGLContextObj() const {
  std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(mMutex));
  return mContextObj;
}

void NSOGLOffscreenContextBaseCGL::setOpenGLContextObj(CGLContextObj context) {
  bool reshape = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Retained before the old one is released, so setting the same context again is harmless. If
    // no wrapper can be made, the previous one stays and no reshape follows.
    CGLRetainContext(context);
    CGLReleaseContext(mContextObj);
    mContextObj = context;
    if (context) {
      if (NSOpenGLContext* wrapper = NSOpenGLContext::alloc()->initWithCGLContextObj(context)) {
        if (mContext) mContext->release();
        mContext = wrapper;
        reshape = true;
      }
    }
  }
  // Done after the lock's scope ends, so threads asking for the context pointer do not wait for GL
  // work.
  if (reshape) {
    reshapeOpenGLContext();
    Drain();
  }
}

void NSOGLOffscreenContextBaseCGL::reshapeOpenGLContext() { reshapeOpenGLContext(openGLTargetRect()); }

// Maps one unit to one pixel with the origin at the bottom left: at 1280 x 800, the point (640,
// 400) lands in the centre. Also clears the target to opaque black, so earlier drawing is lost.
void NSOGLOffscreenContextBaseCGL::reshapeOpenGLContext(NSRect rect) {
  if (!mContext) return;
  OpenGL::CGLContextStateLock guard(mContext);
  const GLsizei width = GLsizei(rect.size.width), height = GLsizei(rect.size.height);
  glViewport(0, 0, width, height);
  Drain();
  glMatrixMode(GL_PROJECTION);
  Drain();
  glLoadIdentity();
  Drain();
  glMatrixMode(GL_MODELVIEW);
  Drain();
  // glOrtho multiplies the current matrix, so without the identity a second reshape would compound
  // the first. The pixel mapping sits in the model-view matrix while the projection stays the
  // identity; code that later loads the identity into model-view drops the mapping.
  glLoadIdentity();
  Drain();
  glOrtho(0, width, 0, height, -1, 1);
  Drain();
  glClearColor(0, 0, 0, 1);
  Drain();
  glClear(GL_COLOR_BUFFER_BIT);
  Drain();
}

CGImageRef NSOGLOffscreenContextBaseCGL::copyCGImageWithReadPixels(bool flush) {
  // The guard comes first because the static reader takes whichever context is current. The size
  // read is always openGLTargetRect, even after a reshape to another rectangle.
  OpenGL::CGLContextState guard(mContext);
  return copyCGImageWithReadPixelsWithSizePixels_flushBufferGL(openGLTargetRect().size, flush);
}

bool NSOGLOffscreenContextBaseCGL::readPixelsAndWriteToFileSystemPath_imageUTType(NSString* path, CFStringRef type) {
  OpenGL::CGLContextState guard(mContext);
  return readPixelsImageSize_andWriteToFileSystemPath_imageUTType(openGLTargetRect().size, path, type);
}

bool NSOGLOffscreenContextBaseCGL::readPixelsAndWriteToFileSystemPath_kUTTypeJPEG(NSString* path) {
  return readPixelsAndWriteToFileSystemPath_imageUTType(path, kUTTypeJPEG);
}

CGLPixelFormatObj NSOGLOffscreenContextWithCGLNoBacking::pixelFormatObjForDisplay_offscreenContextRole(
    CGDirectDisplayID, int32_t) {
  // The initializer asks for the format through the virtual method, so this override is all that
  // sets the class apart from its base.
  return Apple_CGL::GetMainDisplayPixelFormatForRole2();
}

CGLContextObj NSOGLOffscreenContextWithCGLDrawableFBO::copyNewOffscreenCGLContextObject(CGLPixelFormatObj format) {
  CGLContextObj context = NSOGLOffscreenContextBaseCGL::copyNewOffscreenCGLContextObject(format);
  if (!context) return nullptr;
  // The guard takes the raw context because the object has not stored it yet and openGLContext()
  // is still nil during initialization. The drawable is therefore set up before the first reshape.
  // If it cannot be constructed, the context is returned all the same, without a drawable begun.
  OpenGL::CGLContextStateLock guard(context);
  const NSRect target = openGLTargetRect();
  if (mDrawable.ConstructDrawable(uint32_t(target.size.width), uint32_t(target.size.height)))
    mDrawable.BeginDrawable();
  return context;
}

NSOGLOffscreenContextWithCGLDrawableFBO::~NSOGLOffscreenContextWithCGLDrawableFBO() {
  // The drawable must be ended and destructed here, while the context still exists, because the
  // base destructor releases it. Without a context no drawable was ever set up.
  if (NSOpenGLContext* context = openGLContext()) {
    OpenGL::CGLContextStateLock guard(context);
    mDrawable.EndDrawable(true);
    mDrawable.DestructDrawable();
  }
}

bool import_NSOGLOffscreenContextBase() { return import_NSOGLFrameBufferObjectState(); }

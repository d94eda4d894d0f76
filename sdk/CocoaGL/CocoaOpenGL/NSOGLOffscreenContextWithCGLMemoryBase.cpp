/*
 * Gives offscreen contexts memory to draw into and reads the result back. The superclass makes the
 * CGL context; the overrides here then allocate a zeroed heap block from the target rectangle and
 * attach a destination, either that block or an IOSurface. A context that got no destination is
 * still returned, so callers learn of it from a null buffer or surface. The base class owns the
 * block and its four sizes, which change together. Reading back flushes the context into the block
 * first, then copies it into an independent image.
 */
#include "NSOGLOffscreenContextWithCGLMemoryBase.h"

#include "Apple_CGL_OffscreenDrawable.h"
#include "namespace_OpenGL_CGLContextState.h"

#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGDataProvider.h>
#include <OpenGL/gl.h>

#include <cstdlib>
#include <cstring>

NS_DEFINE_CLASS(NSOGLOffscreenContextWithCGLMemoryBase, c) {}
NS_DEFINE_CLASS(NSOGLOffscreenContextWithCGLMemoryBacking, c) {}
NS_DEFINE_CLASS(NSOGLOffscreenContextWithCGLMemoryTexture, c) {}

namespace {

// The list is read as keys followed by their values, so 24 belongs to the colour size and 8 to the
// alpha size, and the final 0 ends it. An error answers null.
CGLPixelFormatObj ChooseOffscreenFormat() {
  const CGLPixelFormatAttribute attributes[] = {kCGLPFAOffScreen, kCGLPFAColorSize, CGLPixelFormatAttribute(24),
                                                kCGLPFAAlphaSize, CGLPixelFormatAttribute(8),
                                                CGLPixelFormatAttribute(0)};
  CGLPixelFormatObj format = nullptr;
  GLint32 screens = 0;
  if (CGLChoosePixelFormat(attributes, &format, &screens) != kCGLNoError) return nullptr;
  return format;
}

// Release callback for the data provider; the block must come from malloc. The const is cast away
// only because the callback's signature adds it.
void ReleaseBytes(void*, const void* data, size_t) { std::free(const_cast<void*>(data)); }

}  // namespace

NSOGLOffscreenContextWithCGLMemoryBase::~NSOGLOffscreenContextWithCGLMemoryBase() { freeMemoryBackingBuffer(); }

// The base has no format to offer; both derived classes override this.
CGLPixelFormatObj NSOGLOffscreenContextWithCGLMemoryBase::pixelFormatObjForDisplay_offscreenContextRole(
    CGDirectDisplayID, int32_t) {
  return nullptr;
}

// Fractions are cut off and negative sizes count as 0: 100.7 x 50 gives 100 x 50, 400 bytes a row
// and 20000 in all. An empty size is refused, and so is a total that does not fit the 32-bit
// fields: 32768 x 32768 needs 4294967296 bytes, one more than UINT32_MAX.
bool NSOGLOffscreenContextWithCGLMemoryBase::createMemoryBackingBufferSizePixels(NSSize size) {
  const uint64_t width = size.width > 0 ? uint64_t(size.width) : 0, height = size.height > 0 ? uint64_t(size.height) : 0;
  const uint64_t rowBytes = 4 * width, sizeBytes = rowBytes * height;
  if (sizeBytes == 0 || sizeBytes > UINT32_MAX) return false;
  void* buffer = std::calloc(1, size_t(sizeBytes));
  if (!buffer) return false;
  // The old block goes only once the new one exists, so a failed call leaves the previous block
  // and sizes intact. Pointers obtained earlier from offscreenMemoryBuffer() are invalid from here
  // on.
  std::free(mBuffer);
  mBuffer = buffer;
  mWidth = uint32_t(width);
  mHeight = uint32_t(height);
  mRowBytes = uint32_t(rowBytes);
  mSizeBytes = uint32_t(sizeBytes);
  return true;
}

// The sizes are cleared with the pointer, so the accessors never describe a block that is no
// longer held. The block itself stays allocated for good.
void NSOGLOffscreenContextWithCGLMemoryBase::abandonMemoryBackingBuffer() {
  mBuffer = nullptr;
  mWidth = mHeight = mRowBytes = mSizeBytes = 0;
}

void NSOGLOffscreenContextWithCGLMemoryBase::freeMemoryBackingBuffer() {
  std::free(mBuffer);
  mBuffer = nullptr;
  mWidth = mHeight = mRowBytes = mSizeBytes = 0;
}

// Memory backing.

NSOGLOffscreenContextWithCGLMemoryBacking::~NSOGLOffscreenContextWithCGLMemoryBacking() {
  // The context may outlive this object (a thread holds its current context): it must stop writing
  // into the block before the block goes. While another thread draws with it, the block is kept.
  if (CGLContextObj context = openGLContextObj()) {
    // After abandoning, the free below and the one in the base destructor see a null pointer and
    // do nothing.
    if (CGLSetOffScreen(context, 0, 0, 0, nullptr) != kCGLNoError) abandonMemoryBackingBuffer();
  }
  freeMemoryBackingBuffer();
}

CGLPixelFormatObj NSOGLOffscreenContextWithCGLMemoryBacking::pixelFormatObjForDisplay_offscreenContextRole(
    CGDirectDisplayID, int32_t) {
  // Initialised on the first call, by one thread even if several arrive together. A null from a
  // failed choice is kept as well, so it is not tried again. Callers share this one object and
  // must not destroy it.
  static const CGLPixelFormatObj format = ChooseOffscreenFormat();
  return format;
}

CGLContextObj NSOGLOffscreenContextWithCGLMemoryBacking::copyNewOffscreenCGLContextObject(CGLPixelFormatObj format) {
  CGLContextObj context = NSOGLOffscreenContextBaseCGL::copyNewOffscreenCGLContextObject(format);
  if (!context) return nullptr;
  OpenGL::CGLContextStateLock guard(context);
  // The block is sized from the target rectangle at this moment; a later change of that rectangle
  // does not resize it. If no block can be made, copyCGImageDrawableContents() answers null.
  if (createMemoryBackingBufferSizePixels(openGLTargetRect().size))
    CGLSetOffScreen(context, GLint32(offscreenWidth()), GLint32(offscreenHeight()), GLint32(offscreenRowBytes()),
                    offscreenMemoryBuffer());
  return context;
}

CGImageRef NSOGLOffscreenContextWithCGLMemoryBacking::copyCGImageDrawableContents() {
  if (!offscreenMemoryBuffer()) return nullptr;
  if (CGLContextObj context = openGLContextObj()) {
    // CGL fills the memory when the drawable is flushed; whatever was current (or nothing) is again after.
    CGLContextObj previous = CGLRetainContext(CGLGetCurrentContext());
    // The extra reference keeps the previous context alive until it is current again. If the
    // switch fails, the flush is skipped and the image shows what the block already held.
    if (CGLSetCurrentContext(context) == kCGLNoError) {
      CGLFlushDrawable(context);
      CGLSetCurrentContext(previous);
    }
    CGLReleaseContext(previous);
  }
  // The image gets its own copy, so later flushes or the end of this object cannot change it.
  void* copy = std::malloc(offscreenSizeBytes());
  if (!copy) return nullptr;
  std::memcpy(copy, offscreenMemoryBuffer(), offscreenSizeBytes());
  // From here the provider owns the copy and frees it through ReleaseBytes; only when no provider
  // was made must it be freed by hand.
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, copy, offscreenSizeBytes(), ReleaseBytes);
  if (!provider) {
    std::free(copy);
    return nullptr;
  }
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // 8 bits a component and 32 a pixel, alpha in the top byte of a little-endian word, not
  // premultiplied: 0xFF102030 lies in memory as 30 20 10 FF.
  CGImageRef image =
      CGImageCreate(offscreenWidth(), offscreenHeight(), 8, 32, offscreenRowBytes(), space,
                    kCGBitmapByteOrder32Little | kCGImageAlphaFirst, provider, nullptr, true, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  // The image holds its own reference to the provider. If no image was made, this is the last
  // reference and the copy is freed here.
  CGDataProviderRelease(provider);
  return image;
}

// Memory texture.

NSOGLOffscreenContextWithCGLMemoryTexture::~NSOGLOffscreenContextWithCGLMemoryTexture() {
  if (mSurface) CFRelease(mSurface);  // the context holds its own reference while it draws into it
  mSurface = nullptr;
}

CGLPixelFormatObj NSOGLOffscreenContextWithCGLMemoryTexture::pixelFormatObjForDisplay_offscreenContextRole(
    CGDirectDisplayID, int32_t) {
  return Apple_CGL::GetMainDisplayPixelFormatForRole2();
}

CGLContextObj NSOGLOffscreenContextWithCGLMemoryTexture::copyNewOffscreenCGLContextObject(CGLPixelFormatObj format) {
  CGLContextObj context = NSOGLOffscreenContextBaseCGL::copyNewOffscreenCGLContextObject(format);
  if (!context) return nullptr;
  // The block is made here too, but the context is not pointed at it: drawing goes to the surface.
  // An empty or too large target stops before the surface is made.
  if (createMemoryBackingBufferSizePixels(openGLTargetRect().size)) createTexture(context);
  return context;
}

// The root context is current only for the duration of the call. Without a root, or if it cannot
// be made current, nothing is created and the answer is false.
bool NSOGLOffscreenContextWithCGLMemoryTexture::createTexture(CGLContextObj context) {
  CGLContextObj previous = CGLRetainContext(CGLGetCurrentContext());
  NSOpenGLContext* root = rootSharedOpenGLContext();
  if (!root || CGLSetCurrentContext(root->CGLContextObj()) != kCGLNoError) {
    CGLReleaseContext(previous);
    return false;
  }
  mTextureTarget = GL_TEXTURE_RECTANGLE_ARB;
  bool made = false;
  // A surface from an earlier call is reused with its original size, so a failed attachment can be
  // tried again.
  if (!mSurface) mSurface = createSurfaceWithSizePixels(openGLTargetRect().size);
  if (mSurface) {
    const GLint32 block[4] = {GLint32(IOSurfaceGetID(mSurface)), GLint32(mTextureTarget), GL_RGBA, 0};
    made = CGLSetParameter(context, kCGLCPSurfaceTexture, block) == kCGLNoError;
  }
  CGLSetCurrentContext(previous);
  CGLReleaseContext(previous);
  return made;
}

// Keys and values are paired by index, and the values are long to match kCFNumberLongType.
// Fractions are cut off and negative sizes become 0, as for the heap block, but an empty size is
// left for IOSurfaceCreate to judge.
IOSurfaceRef NSOGLOffscreenContextWithCGLMemoryTexture::createSurfaceWithSizePixels(NSSize size) {
  CFMutableDictionaryRef properties =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (!properties) return nullptr;
  const long values[] = {long('BGRA'), size.width > 0 ? long(size.width) : 0, size.height > 0 ? long(size.height) : 0};
  const CFStringRef keys[] = {kIOSurfacePixelFormat, kIOSurfaceWidth, kIOSurfaceHeight};
  for (int i = 0; i < 3; ++i) {
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberLongType, &values[i]);
    CFDictionarySetValue(properties, keys[i], number);
    // The dictionary retains the number, so the creation reference is dropped at once.
    CFRelease(number);
  }
  // Not global: other processes cannot look the surface up by its ID.
  CFDictionarySetValue(properties, kIOSurfaceIsGlobal, kCFBooleanFalse);
  IOSurfaceRef surface = IOSurfaceCreate(properties);
  CFRelease(properties);
  return surface;
}

bool import_NSOGLOffscreenContextWithCGLMemoryBase() { return true; }
bool import_NSOGLOffscreenContextWithCGLMemoryBacking() { return import_NSOGLOffscreenContextWithCGLMemoryBase(); }
bool import_NSOGLOffscreenContextWithCGLMemoryTexture() { return import_NSOGLOffscreenContextWithCGLMemoryBase(); }

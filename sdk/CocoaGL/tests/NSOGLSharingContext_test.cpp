/*
 * Checks the offscreen GL contexts and the root context that some of them share objects with:
 * pixel formats chosen by role, a pool handed out in turn, and contexts drawing into a
 * framebuffer, a memory block, a p-buffer or a surface. To check orientation, the tests paint the
 * bottom row red and the top row blue in GL's sense, then read the pixels back, where blue has to
 * come first. The current context belongs to the thread and outlives a test, so several tests set
 * it to null before they finish. The root and the pool are reached through class methods and are
 * not released here.
 */
#include <CocoaGL/CocoaOpenGL/Apple_CGL_OffscreenDrawable.h>
#include <CocoaGL/CocoaOpenGL/NSOGLOffscreenContextWithCGLMemoryBase.h>
#include <CocoaGL/CocoaOpenGL/NSOGLOffscreenContextWithCGLPBufferBacking.h>
#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>

#include "CocoaGLTestSupport.h"

#include <CoreGraphics/CGDataProvider.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

#include <Testing/TemporaryFolder.h>

#include <fstream>
#include <set>

namespace {

// Paints the current drawable black with GL's bottom row red and its top row blue.
void PaintBottomRedTopBlue(int width, int height) {
  // Framebuffer 0 is the context's own drawable, so the same painting serves memory, p-buffer and
  // surface.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // glClear obeys the scissor box but not the viewport, so a box one row high confines the colour
  // to row 0 and then to row height - 1.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, width, 1);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(0, height - 1, width, 1);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Left on, the test would confine later clears in this context to the top row.
  glDisable(GL_SCISSOR_TEST);
}

// The B, G, R, A bytes of an image's pixel (x from the left, y from the top row of its memory).
std::vector<uint8_t> ImagePixel(CGImageRef image, size_t x, size_t y) {
  // The copy belongs to this function, so the four bytes are taken out before it is released.
  CFDataRef data = CGDataProviderCopyData(CGImageGetDataProvider(image));
  // Uses the image's own row length, since rows may be longer than width * 4.
  const UInt8* at = CFDataGetBytePtr(data) + y * CGImageGetBytesPerRow(image) + x * 4;
  std::vector<uint8_t> pixel(at, at + 4);
  CFRelease(data);
  return pixel;
}

// In B, G, R, A order, so blue has its 255 in the first byte and red in the third.
const std::vector<uint8_t> kBlue = {255, 0, 0, 255}, kRed = {0, 0, 255, 255};

// The memory-texture kind on a global surface, which the surface parameter finds by id.
class GlobalMemoryTexture : public NSOGLOffscreenContextWithCGLMemoryTexture {
  NS_DECLARE_CLASS(GlobalMemoryTexture, NSOGLOffscreenContextWithCGLMemoryTexture)
public:
  // Replaces just the making of the surface. The result carries the reference from
  // IOSurfaceCreate, which passes to the caller.
  IOSurfaceRef createSurfaceWithSizePixels(NSSize size) override {
    CFMutableDictionaryRef properties =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // Values and keys pair up by index. The four-letter constant is packed into one integer, the
    // form a pixel format code takes, and its four channels match the 4 bytes an element.
    const long values[] = {long('BGRA'), long(size.width), long(size.height), 4};
    const CFStringRef keys[] = {kIOSurfacePixelFormat, kIOSurfaceWidth, kIOSurfaceHeight, kIOSurfaceBytesPerElement};
    for (int i = 0; i < 4; ++i) {
      CFNumberRef number = CFNumberCreate(nullptr, kCFNumberLongType, &values[i]);
      CFDictionarySetValue(properties, keys[i], number);
      // The dictionary keeps its own reference through the value callbacks, so the one from
      // CFNumberCreate is given up here.
      CFRelease(number);
    }
    CFDictionarySetValue(properties, kIOSurfaceIsGlobal, kCFBooleanTrue);
    IOSurfaceRef surface = IOSurfaceCreate(properties);
    CFRelease(properties);
    return surface;
  }
};
NS_DEFINE_CLASS(GlobalMemoryTexture, c) {}

TEST(SharingPixelFormats, RolesAddTheDisplayAndPBuffers) {
  struct Case {
    int32_t role;
    // Role 0 brings neither the display mask nor p-buffers, 2 and 7 bring the mask alone, and 3
    // brings both.
    GLint32 mask, pbuffer;
  } cases[] = {{0, 0, 0}, {2, 1, 0}, {3, 1, 1}, {7, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    CGLPixelFormatObj format = Apple_CGL::ChoosePixelFormatForDisplayRole(CGMainDisplayID(), c.role);
    ASSERT_NE(format, nullptr);
    // -1 is none of the expected values, so a query that wrote nothing fails. The later queries
    // reuse the variable.
    GLint32 value = -1;
    CGLDescribePixelFormat(format, 0, kCGLPFADisplayMask, &value);
    EXPECT_EQ(value, c.mask);
    CGLDescribePixelFormat(format, 0, kCGLPFAPBuffer, &value);
    EXPECT_EQ(value, c.pbuffer);
    CGLDescribePixelFormat(format, 0, kCGLPFAColorSize, &value);
    EXPECT_EQ(value, 24);
    CGLReleasePixelFormat(format);
  }
  // An id other than the main display's has to give null here, not a format for some other
  // display.
  EXPECT_EQ(Apple_CGL::ChoosePixelFormatForDisplayRole(CGMainDisplayID() + 1, 2), nullptr);
  EXPECT_NE(NSOGLSharingContext::defaultSharedPixelFormat(), nil);
  EXPECT_EQ(NSOGLSharingContext::defaultSharedPixelFormat(true), NSOGLOffscreenContextBase::defaultPBufferPixelFormat());
}

TEST(SharingPool, HandsOutSixSharedContextsInTurn) {
  NSOpenGLContext* root = NSOGLSharingContext::rootSharingContext();
  ASSERT_NE(root, nil);
  EXPECT_EQ(NSOGLSharingContext::defaultSharedContext(), root);
  EXPECT_EQ(CGLGetCurrentContext(), root->CGLContextObj());  // the first request leaves the root current
  EXPECT_TRUE(Apple_CGL::IsFramebufferObjectSupported());

  // A texture of the root is seen by every pool context.
  GLuint texture = 0;
  // Lands in the root, which the check above found current.
  glGenTextures(1, &texture);
  // A generated name becomes a texture object when it is first bound; glIsTexture would answer
  // false without this.
  glBindTexture(GL_TEXTURE_2D, texture);
  // Submits the commands, so that the other contexts of the share group can see the new texture.
  glFlush();

  std::vector<NSOpenGLContext*> handed;
  // Seven requests for six members: the last one wraps around, so handed[6] has to equal
  // handed[0].
  for (int i = 0; i < 7; ++i) handed.push_back(NSOGLSharingContext::offscreenPoolContext());
  ASSERT_NE(NSOGLSharingContext::offscreenPool(), nil);
  ASSERT_EQ(NSOGLSharingContext::offscreenPool()->count(), 6u);
  std::set<NSOpenGLContext*> distinct(handed.begin(), handed.begin() + 6);
  EXPECT_EQ(distinct.size(), 6u);
  EXPECT_EQ(handed[6], handed[0]);
  for (int i = 0; i < 6; ++i) {
    auto* member = static_cast<NSOGLOffscreenContextBase*>(NSOGLSharingContext::offscreenPool()->objectAtIndex(i));
    // The contexts come in the array's order, beginning with member 0.
    EXPECT_EQ(member->openGLContext(), handed[i]);
    EXPECT_EQ(member->openGLSharingContextRole(), kNSOGLSharingRoleRoot);
    ASSERT_NE(handed[i], root);
    EXPECT_TRUE(CGLContextsShareObjects(handed[i]->CGLContextObj(), root->CGLContextObj()));
  }
  // One member will do for the look at the texture, as the loop has shown all six to share with
  // the root.
  CGLSetCurrentContext(handed[3]->CGLContextObj());
  EXPECT_TRUE(glIsTexture(texture));
  glDeleteTextures(1, &texture);
  CGLSetCurrentContext(nullptr);
}

TEST(OffscreenContexts, RoleDecidesSharingAndTargetIsHalfTheDisplay) {
  auto* own = static_cast<NSOGLOffscreenContextBaseCGL*>(NSOGLOffscreenContextWithCGLNoBacking::alloc()->init());
  NSOGLOffscreenContextWithCGLNoBacking* shared = NSOGLSharingContext::createOffscreenContextObject(CGMainDisplayID());
  ASSERT_NE(own->openGLContextObj(), nullptr);
  ASSERT_NE(shared->openGLContextObj(), nullptr);
  CGLContextObj root = NSOGLSharingContext::rootSharingContext()->CGLContextObj();
  // A plain init leaves the context without a root, so it shares nothing. The one from
  // createOffscreenContextObject is in the root's share group.
  EXPECT_EQ(own->rootGLContextObj(), nullptr);
  EXPECT_FALSE(CGLContextsShareObjects(own->openGLContextObj(), root));
  EXPECT_TRUE(CGLContextsShareObjects(shared->openGLContextObj(), root));

  const NSRect target = shared->openGLTargetRect();
  // The division is done in whole pixels before the conversion: a display 1025 wide gives 512, not
  // 512.5.
  EXPECT_EQ(target.size.width, CGFloat(CGDisplayPixelsWide(CGMainDisplayID()) / 2));
  EXPECT_EQ(target.size.height, CGFloat(CGDisplayPixelsHigh(CGMainDisplayID()) / 2));

  // Setting no context object keeps the NSOpenGLContext there is.
  NSOpenGLContext* before = shared->openGLContext();
  shared->setOpenGLContextObj(nullptr);
  EXPECT_EQ(shared->openGLContext(), before);
  EXPECT_EQ(shared->openGLContextObj(), nullptr);
  own->release();
  shared->release();
  CGLSetCurrentContext(nullptr);
}

TEST(OffscreenContexts, FramebufferKindDrawsIntoItsFramebuffer) {
  auto* context = static_cast<NSOGLOffscreenContextWithCGLDrawableFBO*>(
      NSOGLOffscreenContextWithCGLDrawableFBO::alloc()->initWithDisplayID_openGLSharingContextRole(CGMainDisplayID(),
                                                                                                   2));
  ASSERT_NE(context->openGLContext(), nil);
  const NSOGLDrawableFBOState& drawable = context->drawableState();
  EXPECT_TRUE(drawable.IsValid());
  EXPECT_EQ(drawable.mDrawableWidth, CGDisplayPixelsWide(CGMainDisplayID()) / 2);
  EXPECT_EQ(drawable.mRecursionBlocker, 1u);  // drawing into it since creation
  // The framebuffer binding is part of the context's state. Making the context current therefore
  // brings the drawable's framebuffer back without another begin.
  CGLSetCurrentContext(context->openGLContextObj());
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, GLint(drawable.mFrameBufferName));

  // Its pixels as a JPEG file.
  Testing::TemporaryFolder folder;
  const std::string path = (folder.path() / "drawable.jpg").string();
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // With nothing current, the call below has to make the object's own context current before it
  // can read.
  CGLSetCurrentContext(nullptr);
  EXPECT_TRUE(context->readPixelsAndWriteToFileSystemPath_kUTTypeJPEG(NSString::stringWithUTF8String(path.c_str())));
  EXPECT_EQ(CGLGetCurrentContext(), context->openGLContextObj());  // nothing was current: it stays
  CGLSetCurrentContext(nullptr);
  std::ifstream file(path, std::ios::binary);
  char magic[3] = {};
  file.read(magic, 3);
  // A JPEG file begins with these three bytes, so this checks the format without decoding the
  // picture.
  EXPECT_EQ(std::string(magic, 3), "\xFF\xD8\xFF");
  EXPECT_FALSE(NSOGLOffscreenContextBase::readPixelsImageSize_andWriteToFileSystemPath_imageUTType(
      NSMakeSize(2, 2), NSString::stringWithUTF8String(path.c_str()), kUTTypeJPEG));  // no context current
  context->release();
}

// The two ways of making an image from pixels agree: the top row of the picture comes first.
TEST(OffscreenContexts, ReadBackAnswersTheTopRowFirst) {
  Apple_CGL::OffscreenDrawableFBO drawable(2, 2);
  // The drawable makes its context current on construction, so the GL calls below need no further
  // setup.
  ASSERT_EQ(CGLGetCurrentContext(), drawable.context());
  glEnable(GL_SCISSOR_TEST);
  // Row 0 is the bottom in GL and turns red; row 1 is the top and turns blue.
  glScissor(0, 0, 2, 1);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(0, 1, 2, 1);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  CGImageRef image = NSOGLOffscreenContextBase::copyCGImageWithReadPixelsWithSizePixels_flushBufferGL(
      NSMakeSize(2, 2), true);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGImageGetWidth(image), 2u);
  // The alpha byte is marked as skipped, so the checks below leave the fourth byte of a pixel
  // alone.
  EXPECT_EQ(CGImageGetBitmapInfo(image), kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst);
  CFDataRef data = CGDataProviderCopyData(CGImageGetDataProvider(image));
  const UInt8* bytes = CFDataGetBytePtr(data);
  const size_t rowBytes = CGImageGetBytesPerRow(image);
  EXPECT_EQ(bytes[0], 255);  // first row blue (B, G, R, x)
  EXPECT_EQ(bytes[2], 0);
  // The second row starts at rowBytes, which need not be 2 * 4 = 8.
  EXPECT_EQ(bytes[rowBytes + 0], 0);  // second row red
  EXPECT_EQ(bytes[rowBytes + 2], 255);
  CFRelease(data);
  CGImageRelease(image);

  CGLSetCurrentContext(nullptr);
  // The drawable still exists, but the class method reads from the current context, and there is
  // none.
  EXPECT_EQ(NSOGLOffscreenContextBase::copyCGImageWithReadPixelsWithSizePixels_flushBufferGL(NSMakeSize(2, 2), true),
            nullptr);
}

TEST(OffscreenContexts, DrawableHoldsOneReferenceToItsContext) {
  Apple_CGL::OffscreenDrawable drawable;
  ASSERT_TRUE(drawable.Create(4, 4, nullptr, nullptr));
  EXPECT_EQ(CGLGetContextRetainCount(drawable.context()), 1u);

  CGLContextObj outside = CocoaGLTest::NewContext();
  drawable.SetContext(outside);
  // One reference is the test's from NewContext, the other the drawable's. Setting null gives the
  // drawable's back, and the test then releases its own.
  EXPECT_EQ(CGLGetContextRetainCount(outside), 2u);
  drawable.SetContext(nullptr);
  EXPECT_EQ(CGLGetContextRetainCount(outside), 1u);
  CGLReleaseContext(outside);
}

// Memory, p-buffer and surface kinds all show the picture with its top row first, as read-back does.
TEST(OffscreenContexts, MemoryKindFillsItsBlockAtFlushTopRowFirst) {
  auto* context = static_cast<NSOGLOffscreenContextWithCGLMemoryBacking*>(
      NSOGLOffscreenContextWithCGLMemoryBacking::alloc()->initWithDisplayID_openGLSharingContextRole(
          CGMainDisplayID(), kNSOGLSharingRoleRoot));
  ASSERT_NE(context->openGLContext(), nil);
  const NSRect target = context->openGLTargetRect();
  const int width = int(target.size.width), height = int(target.size.height);
  EXPECT_EQ(context->offscreenWidth(), uint32_t(width));
  // Four bytes a pixel without padding: a target 512 wide has rows of 2048 bytes, and the block is
  // that times the height.
  EXPECT_EQ(context->offscreenRowBytes(), uint32_t(width) * 4);
  EXPECT_EQ(context->offscreenSizeBytes(), uint32_t(width) * 4 * uint32_t(height));
  // Its own offscreen format, and no sharing even in role 2.
  GLint32 offscreen = 0;
  CGLDescribePixelFormat(context->openGLPixelFormatObj(), 0, kCGLPFAOffScreen, &offscreen);
  EXPECT_EQ(offscreen, 1);
  EXPECT_EQ(context->rootGLContextObj(), nullptr);
  EXPECT_FALSE(CGLContextsShareObjects(context->openGLContextObj(),
                                       NSOGLSharingContext::rootSharingContext()->CGLContextObj()));
  GLint32 memoryWidth = 0, memoryHeight = 0, rowBytes = 0;
  void* base = nullptr;
  CGLGetOffScreen(context->openGLContextObj(), &memoryWidth, &memoryHeight, &rowBytes, &base);
  // CGL has to hold the address of the object's own block, since that is where the drawing is to
  // arrive.
  EXPECT_EQ(base, context->offscreenMemoryBuffer());

  {
    OpenGL::CGLContextState guard(context->openGLContext());
    PaintBottomRedTopBlue(width, height);
  }
  // Starting with nothing current gives the check after the copy its meaning: the call must not
  // leave its context current.
  CGLSetCurrentContext(nullptr);
  CGImageRef drawn = context->copyCGImageDrawableContents();
  EXPECT_EQ(CGLGetCurrentContext(), nullptr);
  CGImageRef read = context->copyCGImageWithReadPixels(true);
  ASSERT_NE(drawn, nullptr);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(CGImageGetBitmapInfo(drawn), kCGBitmapByteOrder32Little | kCGImageAlphaFirst);
  EXPECT_EQ(CGImageGetHeight(drawn), size_t(height));
  // Opposite corners are compared in both images, so a flipped or shortened picture would show in
  // either.
  for (CGImageRef image : {drawn, read}) {
    EXPECT_EQ(ImagePixel(image, 0, 0), kBlue);
    EXPECT_EQ(ImagePixel(image, size_t(width) - 1, size_t(height) - 1), kRed);
  }
  CGImageRelease(drawn);
  CGImageRelease(read);

  // The context outlives the object here (this thread holds it current): it must stop writing into
  // the freed block.
  CGLContextObj held = CGLRetainContext(context->openGLContextObj());
  CGLSetCurrentContext(held);
  context->release();
  glFinishRenderAPPLE();  // AddressSanitizer would catch a write into the freed block
  CGLGetOffScreen(held, &memoryWidth, &memoryHeight, &rowBytes, &base);
  EXPECT_EQ(base, nullptr);
  CGLSetCurrentContext(nullptr);
  CGLReleaseContext(held);
}

TEST(OffscreenContexts, PBufferKindDrawsIntoItsPBuffer) {
  auto* context = static_cast<NSOGLOffscreenContextWithCGLPBufferBacking*>(
      NSOGLOffscreenContextWithCGLPBufferBacking::alloc()->initWithDisplayID_openGLSharingContextRole(
          CGMainDisplayID(), kNSOGLSharingRoleRoot));
  ASSERT_NE(context->openGLContext(), nil);
  ASSERT_NE(context->openGLPBufferObj(), nullptr);
  GLint32 pbufferFormat = 0;
  CGLDescribePixelFormat(context->openGLPixelFormatObj(), 0, kCGLPFAPBuffer, &pbufferFormat);
  EXPECT_EQ(pbufferFormat, 1);
  CGLPBufferObj set = nullptr;
  uint32_t face = 0;
  GLint32 level = 0, screen = 0;
  CGLGetPBuffer(context->openGLContextObj(), &set, &face, &level, &screen);
  // The context has to be attached to the very p-buffer that the object holds.
  EXPECT_EQ(set, context->openGLPBufferObj());
  const NSRect target = context->openGLTargetRect();
  GLint32 width = 0, height = 0;
  uint32_t textureTarget = 0, internalFormat = 0;
  CGLDescribePBuffer(set, &width, &height, &textureTarget, &internalFormat, nullptr);
  EXPECT_EQ(width, GLint32(target.size.width));
  EXPECT_EQ(height, GLint32(target.size.height));
  // A rectangle target takes sizes that are not powers of two, as half a display's may be.
  EXPECT_EQ(textureTarget, GLenum(GL_TEXTURE_RECTANGLE_ARB));
  EXPECT_EQ(internalFormat, GLenum(GL_RGBA));
  // In the same role the memory kind shares nothing; this kind does share with the root.
  EXPECT_TRUE(CGLContextsShareObjects(context->openGLContextObj(),
                                      NSOGLSharingContext::rootSharingContext()->CGLContextObj()));
  // A second p-buffer is not made.
  EXPECT_FALSE(context->createOffscreenCGLPBufferObject(context->openGLContextObj()));
  {
    OpenGL::CGLContextState guard(context->openGLContext());
    PaintBottomRedTopBlue(width, height);
  }
  CGImageRef read = context->copyCGImageWithReadPixels(true);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(ImagePixel(read, 0, 0), kBlue);
  EXPECT_EQ(ImagePixel(read, 0, size_t(height) - 1), kRed);
  CGImageRelease(read);
  context->release();
  CGLSetCurrentContext(nullptr);
}

// The kind as the application makes it (a private surface) and on a global surface.
TEST(OffscreenContexts, MemoryTextureKindRendersIntoItsSurface) {
  for (const bool global : {false, true}) {
    SCOPED_TRACE(global ? "global surface" : "private surface");
    // The two classes differ in the surface they create, so both passes can run the same checks.
    auto* made = global ? GlobalMemoryTexture::alloc() : NSOGLOffscreenContextWithCGLMemoryTexture::alloc();
    auto* context = static_cast<NSOGLOffscreenContextWithCGLMemoryTexture*>(
        made->initWithDisplayID_openGLSharingContextRole(CGMainDisplayID(), kNSOGLSharingRoleRoot));
    ASSERT_NE(context->openGLContext(), nil);
    ASSERT_NE(context->surface(), nullptr);
    EXPECT_NE(context->surfaceID(), 0u);
    EXPECT_EQ(context->textureTarget(), GLenum(GL_TEXTURE_RECTANGLE_ARB));
    EXPECT_EQ(context->textureName(), 0u);
    EXPECT_NE(context->offscreenMemoryBuffer(), nullptr);
    GLint32 block[4] = {};
    CGLGetParameter(context->openGLContextObj(), kCGLCPSurfaceTexture, block);
    // Element 0 of the parameter block is the surface id and element 2 the format; the others are
    // not compared.
    EXPECT_EQ(uint32_t(block[0]), context->surfaceID());
    EXPECT_EQ(block[2], GL_RGBA);

    // The previous context is current again after the root was borrowed.
    CGLContextObj mine = CocoaGLTest::NewContext();
    // A context of the test's own, neither null nor the root, tells a true restore from a cleared
    // or leftover one.
    CGLSetCurrentContext(mine);
    EXPECT_TRUE(context->createTexture(context->openGLContextObj()));
    EXPECT_EQ(CGLGetCurrentContext(), mine);
    CGLSetCurrentContext(nullptr);
    CGLReleaseContext(mine);

    IOSurfaceRef surface = context->surface();
    const size_t width = IOSurfaceGetWidth(surface), height = IOSurfaceGetHeight(surface);
    {
      OpenGL::CGLContextState guard(context->openGLContext());
      PaintBottomRedTopBlue(int(width), int(height));
      // Submits the drawing before the CPU reads the surface memory.
      glFlushRenderAPPLE();
    }
    // The base address may be read only between lock and unlock, and both have to be given the
    // same options.
    IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr);
    const auto* base = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(surface));
    EXPECT_EQ(std::vector<uint8_t>(base, base + 4), kBlue);
    // The surface's own row length finds the last row, since its rows may be padded beyond width *
    // 4.
    const uint8_t* last = base + (height - 1) * IOSurfaceGetBytesPerRow(surface);
    EXPECT_EQ(std::vector<uint8_t>(last, last + 4), kRed);
    IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
    // The surface came from a getter without a retain, so it is not touched after this release.
    context->release();
    CGLSetCurrentContext(nullptr);
  }
}

}  // namespace

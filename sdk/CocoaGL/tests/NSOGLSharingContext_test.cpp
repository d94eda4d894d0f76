#include <CocoaGL/CocoaOpenGL/Apple_CGL_OffscreenDrawable.h>
#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>

#include "CocoaGLTestSupport.h"

#include <CoreGraphics/CGDataProvider.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

#include <Testing/TemporaryFolder.h>

#include <fstream>
#include <set>

namespace {

TEST(SharingPixelFormats, RolesAddTheDisplayAndPBuffers) {
  struct Case {
    int32_t role;
    GLint32 mask, pbuffer;
  } cases[] = {{0, 0, 0}, {2, 1, 0}, {3, 1, 1}, {7, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    CGLPixelFormatObj format = Apple_CGL::ChoosePixelFormatForDisplayRole(CGMainDisplayID(), c.role);
    ASSERT_NE(format, nullptr);
    GLint32 value = -1;
    CGLDescribePixelFormat(format, 0, kCGLPFADisplayMask, &value);
    EXPECT_EQ(value, c.mask);
    CGLDescribePixelFormat(format, 0, kCGLPFAPBuffer, &value);
    EXPECT_EQ(value, c.pbuffer);
    CGLDescribePixelFormat(format, 0, kCGLPFAColorSize, &value);
    EXPECT_EQ(value, 24);
    CGLReleasePixelFormat(format);
  }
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
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glFlush();

  std::vector<NSOpenGLContext*> handed;
  for (int i = 0; i < 7; ++i) handed.push_back(NSOGLSharingContext::offscreenPoolContext());
  ASSERT_NE(NSOGLSharingContext::offscreenPool(), nil);
  ASSERT_EQ(NSOGLSharingContext::offscreenPool()->count(), 6u);
  std::set<NSOpenGLContext*> distinct(handed.begin(), handed.begin() + 6);
  EXPECT_EQ(distinct.size(), 6u);
  EXPECT_EQ(handed[6], handed[0]);
  for (int i = 0; i < 6; ++i) {
    auto* member = static_cast<NSOGLOffscreenContextBase*>(NSOGLSharingContext::offscreenPool()->objectAtIndex(i));
    EXPECT_EQ(member->openGLContext(), handed[i]);
    EXPECT_EQ(member->openGLSharingContextRole(), kNSOGLSharingRoleRoot);
    ASSERT_NE(handed[i], root);
    EXPECT_TRUE(CGLContextsShareObjects(handed[i]->CGLContextObj(), root->CGLContextObj()));
  }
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
  EXPECT_EQ(own->rootGLContextObj(), nullptr);
  EXPECT_FALSE(CGLContextsShareObjects(own->openGLContextObj(), root));
  EXPECT_TRUE(CGLContextsShareObjects(shared->openGLContextObj(), root));

  const NSRect target = shared->openGLTargetRect();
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
  CGLSetCurrentContext(context->openGLContextObj());
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, GLint(drawable.mFrameBufferName));

  // Its pixels as a JPEG file.
  Testing::TemporaryFolder folder;
  const std::string path = (folder.path() / "drawable.jpg").string();
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  CGLSetCurrentContext(nullptr);
  EXPECT_TRUE(context->readPixelsAndWriteToFileSystemPath_kUTTypeJPEG(NSString::stringWithUTF8String(path.c_str())));
  EXPECT_EQ(CGLGetCurrentContext(), context->openGLContextObj());  // nothing was current: it stays
  CGLSetCurrentContext(nullptr);
  std::ifstream file(path, std::ios::binary);
  char magic[3] = {};
  file.read(magic, 3);
  EXPECT_EQ(std::string(magic, 3), "\xFF\xD8\xFF");
  EXPECT_FALSE(NSOGLOffscreenContextBase::readPixelsImageSize_andWriteToFileSystemPath_imageUTType(
      NSMakeSize(2, 2), NSString::stringWithUTF8String(path.c_str()), kUTTypeJPEG));  // no context current
  context->release();
}

// The two ways of making an image from pixels agree: the top row of the picture comes first.
TEST(OffscreenContexts, ReadBackAnswersTheTopRowFirst) {
  Apple_CGL::OffscreenDrawableFBO drawable(2, 2);
  ASSERT_EQ(CGLGetCurrentContext(), drawable.context());
  glEnable(GL_SCISSOR_TEST);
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
  EXPECT_EQ(CGImageGetBitmapInfo(image), kCGBitmapByteOrder32Little | kCGImageAlphaNoneSkipFirst);
  CFDataRef data = CGDataProviderCopyData(CGImageGetDataProvider(image));
  const UInt8* bytes = CFDataGetBytePtr(data);
  const size_t rowBytes = CGImageGetBytesPerRow(image);
  EXPECT_EQ(bytes[0], 255);  // first row blue (B, G, R, x)
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[rowBytes + 0], 0);  // second row red
  EXPECT_EQ(bytes[rowBytes + 2], 255);
  CFRelease(data);
  CGImageRelease(image);

  CGLSetCurrentContext(nullptr);
  EXPECT_EQ(NSOGLOffscreenContextBase::copyCGImageWithReadPixelsWithSizePixels_flushBufferGL(NSMakeSize(2, 2), true),
            nullptr);
}

TEST(OffscreenContexts, DrawableHoldsOneReferenceToItsContext) {
  Apple_CGL::OffscreenDrawable drawable;
  ASSERT_TRUE(drawable.Create(4, 4, nullptr, nullptr));
  EXPECT_EQ(CGLGetContextRetainCount(drawable.context()), 1u);

  CGLContextObj outside = CocoaGLTest::NewContext();
  drawable.SetContext(outside);
  EXPECT_EQ(CGLGetContextRetainCount(outside), 2u);
  drawable.SetContext(nullptr);
  EXPECT_EQ(CGLGetContextRetainCount(outside), 1u);
  CGLReleaseContext(outside);
}

}  // namespace

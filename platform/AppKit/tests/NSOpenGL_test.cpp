#include <AppKit/NSOpenGL.h>

#include <gtest/gtest.h>

namespace {

TEST(NSOpenGL, ContextsWrapCGLAndTrackTheCurrentOne) {
  const NSOpenGLPixelFormatAttribute attributes[] = {kCGLPFAColorSize, 24, kCGLPFADepthSize, 8, 0};
  NSOpenGLPixelFormat* format = NSOpenGLPixelFormat::alloc()->initWithAttributes(attributes);
  ASSERT_NE(format, nil);
  const NSOpenGLPixelFormatAttribute elsewhere[] = {kCGLPFADisplayMask, 2, 0};
  EXPECT_EQ(NSOpenGLPixelFormat::alloc()->initWithAttributes(elsewhere), nil);

  NSOpenGLContext* root = NSOpenGLContext::alloc()->initWithFormat_shareContext(format, nil);
  NSOpenGLContext* shared = NSOpenGLContext::alloc()->initWithFormat_shareContext(format, root);
  ASSERT_NE(root, nil);
  ASSERT_NE(shared, nil);
  EXPECT_TRUE(CGLContextsShareObjects(root->CGLContextObj(), shared->CGLContextObj()));
  EXPECT_EQ(NSOpenGLContext::alloc()->initWithCGLContextObj(nullptr), nil);

  // A second object over the same CGL context holds it too.
  NSOpenGLContext* wrapper = NSOpenGLContext::alloc()->initWithCGLContextObj(root->CGLContextObj());
  EXPECT_EQ(CGLGetContextRetainCount(root->CGLContextObj()), 2u);

  EXPECT_EQ(NSOpenGLContext::currentContext(), nil);
  shared->makeCurrentContext();
  EXPECT_EQ(NSOpenGLContext::currentContext(), shared);
  EXPECT_EQ(CGLGetCurrentContext(), shared->CGLContextObj());
  // Made current through CGL, no object is current.
  CGLSetCurrentContext(root->CGLContextObj());
  EXPECT_EQ(NSOpenGLContext::currentContext(), nil);
  NSOpenGLContext::clearCurrentContext();
  EXPECT_EQ(CGLGetCurrentContext(), nullptr);

  const GLint32 value = 1;
  shared->setValues_forParameter(&value, kCGLCPSwapInterval);
  GLint32 read = 0;
  shared->getValues_forParameter(&read, kCGLCPSwapInterval);
  EXPECT_EQ(read, 1);

  wrapper->release();
  EXPECT_EQ(CGLGetContextRetainCount(root->CGLContextObj()), 1u);
  shared->release();
  root->release();
  format->release();
}

}  // namespace

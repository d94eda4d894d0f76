#include <AppKit/NSOpenGL.h>

#include "AppKitTestSupport.h"

#include <OpenGL/gl.h>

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

// A context attached to a view draws into a drawable of the view's bounds, shown in the view's place:
// one device pixel a drawable pixel at scale 1, the nearest drawable pixel on a screen of scale 2.
TEST(NSOpenGL, ContextOfAViewShowsItsDrawableInTheWindow) {
  using AppKitTest::RGBA;
  using AppKitTest::WindowPixel;
  for (const CGFloat scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    AppKitTest::Screens screens({{NSMakeRect(0, 0, 1440, 900), NSMakeRect(0, 0, 1440, 875), scale}});
    auto window = AppKitTest::MakeWindow(NSMakeRect(0, 0, 40, 20));
    window->setBackgroundColor(NSColor::whiteColor());
    auto* view = static_cast<NSView*>(NSView::alloc()->initWithFrame(NSMakeRect(10, 5, 20, 10)));
    window->contentView()->addSubview(view);
    view->release();
    window->display();

    const NSOpenGLPixelFormatAttribute attributes[] = {kCGLPFAColorSize, 24, 0};
    NSOpenGLPixelFormat* format = NSOpenGLPixelFormat::alloc()->initWithAttributes(attributes);
    NSOpenGLContext* context = NSOpenGLContext::alloc()->initWithFormat_shareContext(format, nil);
    context->setView(view);
    EXPECT_EQ(context->view(), view);
    GLint32 width = 0, height = 0;
    CGLGetDrawableSize(context->CGLContextObj(), &width, &height);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 10);
    context->makeCurrentContext();
    // Red below, green above, the bottom row of the drawable at the bottom of the view.
    glViewport(0, 0, 20, 10);
    glClearColor(1, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 5, 20, 5);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    context->flushBuffer();

    const int s = int(scale);
    EXPECT_EQ(WindowPixel(window.get(), 10 * s, 5 * s), (RGBA{255, 0, 0, 255}));  // opaque, alpha or not
    EXPECT_EQ(WindowPixel(window.get(), 30 * s - 1, 10 * s - 1), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(WindowPixel(window.get(), 10 * s, 10 * s), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(WindowPixel(window.get(), 30 * s - 1, 15 * s - 1), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(WindowPixel(window.get(), 10 * s - 1, 7 * s), (RGBA{255, 255, 255, 255}));  // beside the view
    EXPECT_EQ(WindowPixel(window.get(), 20 * s, 15 * s), (RGBA{255, 255, 255, 255}));     // above it

    NSOpenGLContext::clearCurrentContext();
    context->clearDrawable();
    EXPECT_EQ(context->view(), nil);
    CGLGetDrawableSize(context->CGLContextObj(), &width, &height);
    EXPECT_EQ(width, 0);
    context->release();
    format->release();
  }
}

}  // namespace

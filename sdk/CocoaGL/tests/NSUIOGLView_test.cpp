#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>
#include <CocoaGL/CocoaOpenGL/NSOGLTextureBase.h>
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>
#include <CocoaGL/CocoaOpenGLUserInterface/NSUIOGLOrthoUnitView.h>

#include "CocoaGLTestSupport.h"

#include <AppKit/AppKit.h>
#include <CoreGraphics/CGBitmapContext.h>

#include <array>

using namespace NSObject_NSOGLDrawable;

namespace {

template <class View>
View* MakeView(NSRect frame) {
  return static_cast<View*>(View::alloc()->initWithFrame(frame));
}

// R,G,B,A of a window's backing store; x, y in pixels from the bottom left.
std::array<int, 4> WindowPixel(NSWindow* window, int x, int y) {
  CGContextRef c = window->backingStore();
  const size_t row = CGBitmapContextGetHeight(c) - 1 - size_t(y);
  const auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(c)) + row * CGBitmapContextGetBytesPerRow(c) +
                  size_t(x) * 4;
  return {p[2], p[1], p[0], p[3]};
}

// Draws the left half red and counts its calls.
class LeftHalfRed : public protocol_NSOGLRenderSceneDelegate {
public:
  BOOL renderScene_drawableRect(id renderer, NSRect rect) override {
    ++mCalls;
    mRect = rect;
    drawableDrawQuad_color_R_G_B_A(renderer, NSMakeRect(rect.origin.x, rect.origin.y, rect.size.width / 2,
                                                        rect.size.height),
                                   1, 0, 0, 1);
    return YES;
  }
  int mCalls = 0;
  NSRect mRect{};
};

class GLView : public ::testing::Test {
protected:
  void SetUp() override { NSApplication::sharedApplication(); }
  static NSWindow* Window(NSRect frame) {
    return static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
        frame, NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  }
};

TEST_F(GLView, NewViewHasASharedContextAndFlushesItsBuffer) {
  NSUIOGLCGContextView* view = MakeView<NSUIOGLCGContextView>(NSMakeRect(0, 0, 64, 48));
  ASSERT_NE(view->glContext(), nil);
  EXPECT_NE(view->pixelFormat(), nil);
  EXPECT_EQ(view->renderContext(), view->glContext()->CGLContextObj());
  EXPECT_TRUE(CGLContextsShareObjects(view->renderContext(), NSOGLSharingContext::rootSharingContext()->CGLContextObj()));
  EXPECT_EQ(view->flushFunction(), OpenGL_Flush_None);
  EXPECT_TRUE(view->renderSceneEndFlushOpenGLContext());
  GLint32 interval = 0;
  view->glContext()->getValues_forParameter(&interval, 222);
  EXPECT_EQ(interval, 1);
  EXPECT_EQ(view->rendererNames()->count(), 1u);

  // The flush runs its block once per render, told whether the render flushes.
  int blockCalls = 0;
  bool lastInFlush = false;
  view->setFlushFunction(OpenGL_Flush_FlushApple);
  view->setFlushBlock([&](bool inFlush) {
    ++blockCalls;
    lastInFlush = inFlush;
  });
  view->renderScene();
  EXPECT_EQ(blockCalls, 1);
  EXPECT_TRUE(lastInFlush);
  view->renderScene_(NO);
  EXPECT_EQ(blockCalls, 2);
  EXPECT_FALSE(lastInFlush);
  view->release();
}

TEST_F(GLView, OrthoViewInAWindowShowsItsScene) {
  NSWindow* window = Window(NSMakeRect(100, 100, 200, 100));
  NSView* content = MakeView<NSView>(NSMakeRect(0, 0, 200, 100));
  window->setContentView(content);
  window->setBackgroundColor(NSColor::whiteColor());
  content->release();
  NSUIOGLOrthoUnitView* view = MakeView<NSUIOGLOrthoUnitView>(NSMakeRect(20, 10, 100, 80));
  EXPECT_TRUE(view->clearDrawableBeforeRender());
  EXPECT_EQ(view->clearDrawableColor(), nil);
  LeftHalfRed delegate;
  view->setRenderSceneDelegate(&delegate);
  view->setClearDrawableColor(NSColor::blueColor());
  content->addSubview(view);
  view->release();

  window->display();
  EXPECT_GE(delegate.mCalls, 1);
  EXPECT_DOUBLE_EQ(delegate.mRect.origin.x, -0.5);
  EXPECT_DOUBLE_EQ(delegate.mRect.size.width, 1.0);
  // The view's frame in the window: x 20..119, y 10..89; red on its left half, the blue erase on the right.
  EXPECT_EQ(WindowPixel(window, 21, 11), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(WindowPixel(window, 69, 88), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(WindowPixel(window, 70, 50), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(WindowPixel(window, 119, 89), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(WindowPixel(window, 19, 50), (std::array<int, 4>{255, 255, 255, 255}));  // the window's own
  EXPECT_EQ(WindowPixel(window, 120, 50), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(WindowPixel(window, 70, 9), (std::array<int, 4>{255, 255, 255, 255}));

  // A render outside the display pass (a timer's) shows at once; a render without the flag does not.
  view->setClearDrawableColor(NSColor::greenColor());
  view->setRenderSceneDelegate(nullptr);
  view->renderScene_(NO);
  EXPECT_EQ(WindowPixel(window, 100, 50), (std::array<int, 4>{0, 0, 255, 255}));
  view->renderScene();
  EXPECT_EQ(WindowPixel(window, 30, 50), (std::array<int, 4>{0, 255, 0, 255}));  // erased, no delegate

  // A new frame size reshapes: drawable and viewport follow, in whole pixels.
  view->setFrameSize(NSMakeSize(60.7, 40.2));
  GLint32 width = 0, height = 0;
  CGLGetDrawableSize(view->renderContext(), &width, &height);
  EXPECT_EQ(width, 60);
  EXPECT_EQ(height, 40);
  {
    OpenGL::CGLContextState guard(view->glContext());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 60);
    EXPECT_EQ(viewport[3], 40);
  }
  // Out of the window, the context lets its drawable go.
  view->removeFromSuperview();
  window->close();
  window->release();
}

TEST_F(GLView, OrthoViewWithoutWindowDrawsIntoItsDrawableAfterLockFocus) {
  NSUIOGLOrthoUnitView* view = MakeView<NSUIOGLOrthoUnitView>(NSMakeRect(0, 0, 32, 16));
  LeftHalfRed delegate;
  view->setRenderSceneDelegate(&delegate);
  view->lockFocus();  // no window: only the context is attached
  view->renderScene();
  {
    OpenGL::CGLContextState guard(view->glContext());
    std::vector<uint8_t> pixels(32 * 16 * 4);
    ASSERT_EQ(CGLReadDrawablePixels(view->renderContext(), 0, 0, 32, 16, pixels.data(), 32 * 4), kCGLNoError);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    // The erase without a colour is (0, 0, 0, 0): black in the opaque drawable.
    EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), (std::vector<uint8_t>{0, 0, 0, 255}));
  }
  view->unlockFocus();
  view->release();
}

}  // namespace

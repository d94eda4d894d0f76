// A window with one OpenGL view on the desktop (or Xvfb): its delegate draws a texture of four coloured
// quadrants on the left half and an orange quad on the right half over a dark blue erase, rendered by a
// timer at 30 frames a second, as the application's picture views are. Prints "ready" once frames have
// been shown, and ends when its standard input closes (or after the seconds given as its argument).
#include <AppKit/AppKit.h>
#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>
#include <CocoaGL/CocoaOpenGL/NSOGLTextureBase.h>
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>
#include <CocoaGL/CocoaOpenGLUserInterface/NSUIOGLOrthoUnitView.h>
#include <OpenGL/gl.h>
#include <Testing/DemoProgram.h>

#include <cstdlib>
#include <vector>

using namespace NSObject_NSOGLDrawable;

namespace {

class DemoScene : public protocol_NSOGLRenderSceneDelegate {
public:
  BOOL renderScene_drawableRect(id renderer, NSRect rect) override {
    const NSRect left = NSMakeRect(rect.origin.x, rect.origin.y, rect.size.width / 2, rect.size.height);
    const NSRect right = NSMakeRect(rect.origin.x + rect.size.width / 2, rect.origin.y, rect.size.width / 2,
                                    rect.size.height);
    drawableDrawQuad_texture(renderer, left, mTexture);
    drawableDrawQuad_color_R_G_B_A(renderer, right, 230 / 255.0f, 120 / 255.0f, 20 / 255.0f, 1);
    ++mFrames;
    return YES;
  }
  NSOGLTextureBase* mTexture = nullptr;
  int mFrames = 0;
};

// Quadrants of 32 x 32 texels: bottom red, green; top blue, white.
NSOGLTextureBase* QuadrantTexture() {
  OpenGL::CGLContextState root(NSOGLSharingContext::rootSharingContext());
  std::vector<uint8_t> rgba;
  const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint8_t* colour = colours[(y < 32 ? 0 : 2) + (x < 32 ? 0 : 1)];
      rgba.insert(rgba.end(), colour, colour + 4);
    }
  NSOGLTextureBase* texture =
      NSOGLTextureBase::alloc()->initWithTextureTarget_textureWidth_textureHeight(GL_TEXTURE_RECTANGLE_ARB, 64, 64);
  texture->textureUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(rgba.data(), 64 * 4, 32, 4, YES);
  return texture;
}

}  // namespace

int main(int argc, char** argv) {
  Testing::DemoProgram demo("GLViewDemo", &argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3600;

  static DemoScene scene;
  scene.mTexture = QuadrantTexture();
  auto* window = static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(100, 100, 320, 240), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  window->setTitle("Lumivex GL View Demo"_ns);
  auto* view = static_cast<NSUIOGLOrthoUnitView*>(
      NSUIOGLOrthoUnitView::alloc()->initWithFrame(NSMakeRect(0, 0, 320, 240)));
  view->setClearDrawableColor(NSColor::colorWithCalibratedRed_green_blue_alpha(20 / 255.0, 20 / 255.0, 60 / 255.0, 1));
  view->setRenderSceneDelegate(&scene);
  window->setContentView(view);
  view->release();
  window->orderFront(nil);

  NSTimer* frames = NSTimer::timerWithTimeInterval_repeats_block(1.0 / 30, YES, [view](NSTimer*) {
    view->renderScene();
    if (scene.mFrames == 10) Testing::DemoProgram::sayReady();
  });
  NSRunLoop::mainRunLoop()->addTimer_forMode(frames, NSRunLoopCommonModes);
  demo.endAfter(seconds);
  demo.endWhenInputCloses();
  demo.run();
  return 0;
}

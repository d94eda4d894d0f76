// One frame of a 640 x 480 OpenGL view in a window: the render of an NSUIOGLOrthoUnitView whose delegate
// draws a 640 x 480 texture over the whole view (what a picture view does each frame), its flushBuffer
// reading the frame back into the window's backing store, next to the bare GL doing the same drawing into
// a framebuffer object and one glReadPixels into a buffer (the floor of any read-back), in the same run;
// BM_ViewFrame/1 is the showing alone (flushBuffer).
// Printed: each one's time a frame (CPU time of the whole process: llvmpipe renders on threads of its own),
// its share of a core at 30 frames a second, and the ratio ours / bare.
#include <AppKit/AppKit.h>
#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>
#include <CocoaGL/CocoaOpenGL/NSOGLTextureBase.h>
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>
#include <CocoaGL/CocoaOpenGLUserInterface/NSUIOGLOrthoUnitView.h>
#include <OpenGL/gl.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace NSObject_NSOGLDrawable;

namespace {

constexpr int kWidth = 640, kHeight = 480;

class PictureScene : public protocol_NSOGLRenderSceneDelegate {
public:
  BOOL renderScene_drawableRect(id renderer, NSRect rect) override {
    drawableDrawQuad_texture(renderer, rect, mTexture);
    return YES;
  }
  NSOGLTextureBase* mTexture = nullptr;
};

NSOGLTextureBase* Picture() {
  OpenGL::CGLContextState root(NSOGLSharingContext::rootSharingContext());
  std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7 / 5);
  NSOGLTextureBase* texture = NSOGLTextureBase::alloc()->initWithTextureTarget_textureWidth_textureHeight(
      GL_TEXTURE_RECTANGLE_ARB, kWidth, kHeight);
  texture->textureUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(rgba.data(), kWidth * 4, 32, 4,
                                                                                      YES);
  return texture;
}

void BM_ViewFrame(benchmark::State& state) {
  NS::AutoreleasePool pool;
  NSApplication::sharedApplication();
  static PictureScene scene;
  scene.mTexture = Picture();
  auto* window = static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 0, kWidth, kHeight), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO));
  auto* view = static_cast<NSUIOGLOrthoUnitView*>(
      NSUIOGLOrthoUnitView::alloc()->initWithFrame(NSMakeRect(0, 0, kWidth, kHeight)));
  view->setRenderSceneDelegate(&scene);
  window->setContentView(view);
  window->display();
  if (state.range(0) == 0) {
    for (auto _ : state) view->renderScene();
  } else {
    // The showing alone: flushBuffer reading the last frame into the window.
    OpenGL::CGLContextState guard(view->glContext());
    for (auto _ : state) view->glContext()->flushBuffer();
  }
  view->release();
  window->close();
  window->release();
  scene.mTexture->release();
}

void BM_BareDrawAndReadPixels(benchmark::State& state) {
  NS::AutoreleasePool pool;
  NSOGLTextureBase* texture = Picture();
  NSOpenGLContext* context = NSOpenGLContext::alloc()->initWithFormat_shareContext(
      NSOGLSharingContext::defaultSharedPixelFormat(), NSOGLSharingContext::rootSharingContext());
  OpenGL::CGLContextState guard(context);
  GLuint framebuffer = 0, colour = 0;
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  glViewport(0, 0, kWidth, kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-0.5, 0.5, -0.5, 0.5, -0.5, 0.5);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  for (auto _ : state) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture->textureName());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-0.5f, -0.5f);
    glTexCoord2f(kWidth, 0);
    glVertex2f(0.5f, -0.5f);
    glTexCoord2f(kWidth, kHeight);
    glVertex2f(0.5f, 0.5f);
    glTexCoord2f(0, kHeight);
    glVertex2f(-0.5f, 0.5f);
    glEnd();
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteRenderbuffers(1, &colour);
  texture->release();
  guard.Restore();
  context->release();
}

BENCHMARK(BM_ViewFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BareDrawAndReadPixels)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps each benchmark's median CPU time a frame for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.aggregate_name == "median")  // microseconds of CPU time a frame
        mMedians[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
            run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> mMedians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ours = reporter.mMedians.find("BM_ViewFrame/0"), bare = reporter.mMedians.find("BM_BareDrawAndReadPixels");
  for (const auto& [name, micros] : reporter.mMedians)
    std::printf("%s: %.0f us of CPU a frame, %.1f %% of a core at 30 frames a second\n", name.c_str(), micros,
                micros * 30 / 1e4);
  if (ours != reporter.mMedians.end() && bare != reporter.mMedians.end() && bare->second > 0)
    std::printf("view frame / bare draw and glReadPixels (median CPU time): %.2f\n", ours->second / bare->second);
  benchmark::Shutdown();
  return 0;
}

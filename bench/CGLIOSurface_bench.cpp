// The copies that stand in for zero-copy surface textures on Mesa, beside the plain GL doing the same
// work on the same bytes in the same run:
// - surface -> texture: CGLTexImageIOSurface2D (surface read lock, upload of the padded rows), against
//   glTexSubImage2D of a plain buffer of the same size;
// - render -> surface: a cleared framebuffer on a surface-bound texture, flushed with glFlushRenderAPPLE
//   (read back into the surface under its write lock), against glClear and glReadPixels into plain memory.
// At 640 x 480 (the output ring's size) and 1280 x 720, on one headless context.
#include <IOSurface/IOSurface.h>
#include <OpenGL/OpenGL.h>
#include <OpenGL/gl.h>

#include "FastestTimeReporter.h"
#include "HeadlessGLContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Returns a surface the caller owns and must CFRelease, or null if creation fails. No row length
// is requested, so IOSurface chooses it, and the fill runs over the whole allocation, any row
// padding included.
IOSurfaceRef NewSurface(long width, long height) {
  CFMutableDictionaryRef properties =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // values and keys are matched by index, and kCFNumberLongType below requires each element to be
  // a long, hence the cast of the four-character code.
  const long values[] = {width, height, 4, long('BGRA')};
  const CFStringRef keys[] = {kIOSurfaceWidth, kIOSurfaceHeight, kIOSurfaceBytesPerElement, kIOSurfacePixelFormat};
  for (int i = 0; i < 4; ++i) {
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberLongType, &values[i]);
    CFDictionarySetValue(properties, keys[i], number);
    // The dictionary was made with the CFType callbacks, so it holds its own reference to the
    // number; this drops only the one from CFNumberCreate.
    CFRelease(number);
  }
  IOSurfaceRef surface = IOSurfaceCreate(properties);
  CFRelease(properties);
  if (surface && IOSurfaceLock(surface, 0, nullptr) == kIOReturnSuccess) {
    auto* base = static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surface));
    // 37 is odd, so the bytes run through all 256 values before repeating: 0, 37, 74 and so on,
    // with i = 7 giving 259, stored as 3.
    for (size_t i = 0; i < IOSurfaceGetAllocSize(surface); ++i) base[i] = uint8_t(i * 37);
    IOSurfaceUnlock(surface, 0, nullptr);
  }
  return surface;
}

// Leaves the new texture bound, which the callers rely on: the surface bind and glTexSubImage2D
// both act on the currently bound rectangle texture.
GLuint NewTexture(GLsizei width, GLsizei height) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
  // The null pointer allocates storage without uploading anything, so a later sub-image update or
  // framebuffer attachment has something to work on.
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  return name;
}

// Leaves the framebuffer bound, so the clears and read-backs that follow go to the texture and not
// to the context's default framebuffer.
GLuint FramebufferOn(GLuint texture) {
  GLuint framebuffer = 0;
  glGenFramebuffersEXT(1, &framebuffer);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, texture, 0);
  return framebuffer;
}

void Ours_SurfaceToTexture(benchmark::State& state) {
  const GLsizei width = GLsizei(state.range(0)), height = GLsizei(state.range(1));
  HeadlessGLContext gl(state);
  IOSurfaceRef surface = NewSurface(width, height);
  GLuint texture = NewTexture(width, height);
  for (auto _ : state) {
    // The bind is repeated in each iteration because the bind itself does the copy being timed.
    if (CGLTexImageIOSurface2D(gl.context(), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, width, height, GL_BGRA,
                               GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0) != kCGLNoError)
      state.SkipWithError("bind failed");
    // Waits for the upload to complete, so its cost falls inside the iteration that issued it.
    glFinish();
  }
  // The cast comes first so that the whole product is 64-bit: a 1280 x 720 frame is 3,686,400
  // bytes, and a 32-bit int would overflow at the 583rd iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
  glDeleteTextures(1, &texture);
  CFRelease(surface);
}

void GL_TexSubImage2D(benchmark::State& state) {
  const GLsizei width = GLsizei(state.range(0)), height = GLsizei(state.range(1));
  HeadlessGLContext gl(state);
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37);
  GLuint texture = NewTexture(width, height);
  for (auto _ : state) {
    // Rows are tightly packed; width * 4 is a multiple of GL's default unpack alignment of 4, so
    // no row stride has to be set.
    glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                    pixels.data());
    glFinish();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
  glDeleteTextures(1, &texture);
}

void Ours_RenderToSurface(benchmark::State& state) {
  const GLsizei width = GLsizei(state.range(0)), height = GLsizei(state.range(1));
  HeadlessGLContext gl(state);
  IOSurfaceRef surface = NewSurface(width, height);
  GLuint texture = NewTexture(width, height);
  // Bound once, outside the timing: here the loop measures only the clear and the copy back.
  CGLTexImageIOSurface2D(gl.context(), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, width, height, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0);
  GLuint framebuffer = FramebufferOn(texture);
  glViewport(0, 0, width, height);
  // Taken after the bind, so a later difference comes from the loop. A surface's seed changes when
  // it is locked for writing and unlocked.
  const uint32_t seed = IOSurfaceGetSeed(surface);
  float shade = 0;
  for (auto _ : state) {
    // Changes the red level by about 2.5 of 255 steps a frame, and starts again from 0 once past
    // 1.
    shade = shade > 1 ? 0 : shade + 0.01f;
    glClearColor(shade, 0.5f, 0.25f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlushRenderAPPLE();  // written back into the surface
  }
  if (IOSurfaceGetSeed(surface) == seed) state.SkipWithError("the surface was not written");
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDeleteFramebuffersEXT(1, &framebuffer);
  glDeleteTextures(1, &texture);
  CFRelease(surface);
}

void GL_ReadPixels(benchmark::State& state) {
  const GLsizei width = GLsizei(state.range(0)), height = GLsizei(state.range(1));
  HeadlessGLContext gl(state);
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  GLuint texture = NewTexture(width, height);
  GLuint framebuffer = FramebufferOn(texture);
  glViewport(0, 0, width, height);
  float shade = 0;
  for (auto _ : state) {
    shade = shade > 1 ? 0 : shade + 0.01f;
    glClearColor(shade, 0.5f, 0.25f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    // Reading into client memory returns only when the pixels have arrived, so this loop needs no
    // glFinish.
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
  }
  benchmark::DoNotOptimize(pixels.data());
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDeleteFramebuffersEXT(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

void Repeated(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1280, 720});
  // The unit matters beyond the console output: the reporter stores the adjusted time, which main
  // prints as microseconds.
  b->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
  // FastestTimeReporter looks for an aggregate with exactly this name; renaming it here would lose
  // the fastest times.
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(Ours_SurfaceToTexture)->Apply(Repeated);
BENCHMARK(GL_TexSubImage2D)->Apply(Repeated);
BENCHMARK(Ours_RenderToSurface)->Apply(Repeated);
BENCHMARK(GL_ReadPixels)->Apply(Repeated);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  FastestTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nSurface copies, fastest of 7 runs (ours / plain GL on the same bytes):\n");
  const struct {
    const char *what, *ours, *peer;
  } pairs[] = {{"surface -> texture", "Ours_SurfaceToTexture", "GL_TexSubImage2D"},
               {"render -> surface", "Ours_RenderToSurface", "GL_ReadPixels"}};
  for (const auto& pair : pairs)
    for (const char* size : {"640/480", "1280/720"}) {
      // The key has to match the reporter's "function/args" form, for example
      // "Ours_SurfaceToTexture/640/480".
      const double ours = reporter.Microseconds(std::string(pair.ours) + "/" + size);
      const double peer = reporter.Microseconds(std::string(pair.peer) + "/" + size);
      // A benchmark left out by a command-line filter reads as 0, so its pair is skipped, which
      // also avoids dividing by zero. A ratio above 1 means the surface path is slower.
      if (ours > 0 && peer > 0)
        std::printf("  %-19s %-9s ours %8.1f us, plain GL %8.1f us, ratio %.2f\n", pair.what, size, ours, peer,
                    ours / peer);
    }
  benchmark::Shutdown();
  return 0;
}

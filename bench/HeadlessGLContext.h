// The headless GL context a GL benchmark runs on: a CGL context of its own (24-bit colour, no sharing),
// current on the calling thread while the object lives. A benchmark without one is skipped with an
// error rather than timing GL calls that do nothing.
#pragma once

#include <OpenGL/OpenGL.h>

#include <benchmark/benchmark.h>

class HeadlessGLContext {
 public:
  explicit HeadlessGLContext(benchmark::State& state) {
    const CGLPixelFormatAttribute attributes[] = {kCGLPFAColorSize, CGLPixelFormatAttribute(24),
                                                  CGLPixelFormatAttribute(0)};
    CGLPixelFormatObj format = nullptr;
    GLint32 screens = 0;
    if (CGLChoosePixelFormat(attributes, &format, &screens) == kCGLNoError && format) {
      CGLCreateContext(format, nullptr, &mContext);
      CGLReleasePixelFormat(format);
    }
    if (!mContext || CGLSetCurrentContext(mContext) != kCGLNoError) state.SkipWithError("no headless GL context");
  }
  ~HeadlessGLContext() {
    CGLSetCurrentContext(nullptr);
    if (mContext) CGLReleaseContext(mContext);
  }
  HeadlessGLContext(const HeadlessGLContext&) = delete;
  HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

  CGLContextObj context() const { return mContext; }

 private:
  CGLContextObj mContext = nullptr;
};

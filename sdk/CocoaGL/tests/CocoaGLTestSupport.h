// Contexts for the OpenGL layer's tests (headless, Mesa's llvmpipe).
#pragma once

#include <OpenGL/OpenGL.h>
#include <OpenGL/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace CocoaGLTest {

inline CGLContextObj NewContext(CGLContextObj share = nullptr) {
  const CGLPixelFormatAttribute attributes[] = {kCGLPFAColorSize, CGLPixelFormatAttribute(24),
                                                CGLPixelFormatAttribute(0)};
  CGLPixelFormatObj format = nullptr;
  GLint32 screens = 0;
  EXPECT_EQ(CGLChoosePixelFormat(attributes, &format, &screens), kCGLNoError);
  CGLContextObj context = nullptr;
  EXPECT_EQ(CGLCreateContext(format, share, &context), kCGLNoError);
  CGLReleasePixelFormat(format);
  return context;
}

// Each test runs with a fresh context of its own current on its thread.
class CurrentContextTest : public ::testing::Test {
protected:
  void SetUp() override {
    mContext = NewContext();
    ASSERT_EQ(CGLSetCurrentContext(mContext), kCGLNoError);
  }
  void TearDown() override {
    CGLSetCurrentContext(nullptr);
    CGLReleaseContext(mContext);
  }
  CGLContextObj mContext = nullptr;
};

// The BGRA bytes of the bound read framebuffer, GL's bottom row first.
inline std::vector<uint8_t> ReadBGRA(int x, int y, int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

}  // namespace CocoaGLTest

// Helpers of the CGL tests: contexts, a framebuffer over a texture, pixel read-back.
#pragma once

#include <OpenGL/OpenGL.h>
#include <OpenGL/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace CGLTest {

inline CGLPixelFormatObj NewPixelFormat() {
  const CGLPixelFormatAttribute attributes[] = {kCGLPFAColorSize, CGLPixelFormatAttribute(24), kCGLPFAAlphaSize,
                                                CGLPixelFormatAttribute(8), CGLPixelFormatAttribute(0)};
  CGLPixelFormatObj format = nullptr;
  GLint32 screens = 0;
  EXPECT_EQ(CGLChoosePixelFormat(attributes, &format, &screens), kCGLNoError);
  return format;
}

// A new context owned by the caller, sharing with `share` when given.
inline CGLContextObj NewContext(CGLContextObj share = nullptr) {
  CGLPixelFormatObj format = NewPixelFormat();
  CGLContextObj context = nullptr;
  EXPECT_EQ(CGLCreateContext(format, share, &context), kCGLNoError);
  CGLReleasePixelFormat(format);
  return context;
}

// Makes a context current for a scope and leaves none current after it.
class Current {
public:
  explicit Current(CGLContextObj context) { EXPECT_EQ(CGLSetCurrentContext(context), kCGLNoError); }
  ~Current() { CGLSetCurrentContext(nullptr); }
};

// The BGRA bytes of a framebuffer region, rows bottom-up as GL gives them.
inline std::vector<uint8_t> ReadBGRA(int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// A framebuffer with a texture of `target` as its colour attachment, bound for drawing and reading.
inline GLuint FramebufferOn(GLenum target, GLuint texture) {
  GLuint framebuffer = 0;
  glGenFramebuffersEXT(1, &framebuffer);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, texture, 0);
  EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
  return framebuffer;
}

}  // namespace CGLTest

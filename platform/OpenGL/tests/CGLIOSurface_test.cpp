/*
 * Checks the binding between an IOSurface and a GL texture in both directions.
 * CGLTexImageIOSurface2D fills the currently bound texture from the surface, and
 * glFlushRenderAPPLE writes what was rendered into that texture back to the surface's memory. The
 * fixture keeps one context current for the length of a test, because the texture and framebuffer
 * calls act on it. Surfaces come filled with a pattern or zeroed, so a missing, misplaced or
 * unwanted copy shows up in the bytes.
 */
#include "CGLTestSupport.h"

#include <Testing/PipedProcess.h>
#include <Testing/TestSurface.h>

#include <string>

using namespace CGLTest;

namespace {

// A multi-character literal puts its first letter in the highest byte with the usual compilers,
// giving 0x42475241.
constexpr uint32_t kBGRA = 'BGRA';

// A surface whose rows are padded beyond width x 4 bytes, filled with FillByte.
IOSurfaceRef PaddedSurface(long width, long height, long rowBytes, bool global) {
  CFMutableDictionaryRef properties =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // Values and keys are paired by index and must keep the same order and length, which the loop
  // below fixes at 5.
  const long values[] = {width, height, 4, rowBytes, long(kBGRA)};
  const CFStringRef keys[] = {kIOSurfaceWidth, kIOSurfaceHeight, kIOSurfaceBytesPerElement, kIOSurfaceBytesPerRow,
                              kIOSurfacePixelFormat};
  for (int i = 0; i < 5; ++i) {
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberLongType, &values[i]);
    CFDictionarySetValue(properties, keys[i], number);
    // The dictionary's value callbacks retain the number, so the local reference can go at once.
    CFRelease(number);
  }
  if (global) CFDictionarySetValue(properties, kIOSurfaceIsGlobal, kCFBooleanTrue);
  IOSurfaceRef surface = IOSurfaceCreate(properties);
  CFRelease(properties);
  EXPECT_NE(surface, nullptr);
  IOSurfaceLock(surface, 0, nullptr);
  auto* base = static_cast<uint8_t*>(IOSurfaceGetBaseAddress(surface));
  // The padding gets the pattern too. A reader that ignored the row size would pick up padding
  // bytes as pixels and fail the comparison, instead of finding zeros.
  for (long row = 0; row < height; ++row)
    for (long column = 0; column < rowBytes; ++column) base[row * rowBytes + column] = Testing::FillByte(row, column);
  IOSurfaceUnlock(surface, 0, nullptr);
  return surface;
}

// Leaves the new texture bound, which the callers rely on: the surface is attached to whatever is
// bound to the target, and with nothing bound the call answers kCGLBadState.
GLuint NewRectangleTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
  return texture;
}

class CGLIOSurface : public ::testing::Test {
protected:
  void SetUp() override {
    mContext = NewContext();
    ASSERT_EQ(CGLSetCurrentContext(mContext), kCGLNoError);
  }
  // The current context holds a reference of its own, so it is cleared first; the release that
  // follows can then drop the last one.
  void TearDown() override {
    CGLSetCurrentContext(nullptr);
    CGLReleaseContext(mContext);
  }
  CGLContextObj mContext = nullptr;
};

// Rows hold 5 x 4 = 20 bytes of pixels and 12 of padding. Pixel row 1 thus starts at byte 32 of
// the surface but at byte 20 of the tightly packed read-back.
TEST_F(CGLIOSurface, FillsTheTextureFromPaddedSurfaceRows) {
  const int width = 5, height = 3, rowBytes = 32;
  IOSurfaceRef surface = PaddedSurface(width, height, rowBytes, false);
  GLuint texture = NewRectangleTexture();
  ASSERT_EQ(CGLTexImageIOSurface2D(mContext, GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, width, height, GL_BGRA,
                                   GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0),
            kCGLNoError);
  std::vector<uint8_t> read(width * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, read.data());
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width * 4; ++column)
      ASSERT_EQ(read[row * width * 4 + column], Testing::FillByte(row, column)) << row << "," << column;
  // The unpack settings of the caller are as they were.
  GLint rowLength = -1;
  // Rows of 32 bytes correspond to a row length of 8 pixels. If such a value stayed set, the
  // caller's next upload would step through its own memory wrongly.
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  EXPECT_EQ(rowLength, 0);
  glDeleteTextures(1, &texture);
  CFRelease(surface);
}

// Each row spoils one thing about an otherwise fitting 8 x 8 upload and names the error it must
// give.
TEST_F(CGLIOSurface, RefusesWhatDoesNotFit) {
  IOSurfaceRef surface = Testing::CreateSurface(8, 8, 4, kBGRA, false);
  IOSurfaceRef pairs = Testing::CreateSurface(8, 8, 2, '2vuy', false);
  struct Case {
    const char* name;
    CGLContextObj context;
    GLenum target;
    int width;
    GLenum format;
    IOSurfaceRef surface;
    uint32_t plane;
    CGLError error;
  } cases[] = {
      {"no context", nullptr, GL_TEXTURE_RECTANGLE_ARB, 8, GL_BGRA, surface, 0, kCGLBadContext},
      {"no surface", mContext, GL_TEXTURE_RECTANGLE_ARB, 8, GL_BGRA, nullptr, 0, kCGLBadValue},
      {"second plane", mContext, GL_TEXTURE_RECTANGLE_ARB, 8, GL_BGRA, surface, 1, kCGLBadValue},
      {"too wide", mContext, GL_TEXTURE_RECTANGLE_ARB, 9, GL_BGRA, surface, 0, kCGLBadValue},
      {"three bytes a pixel", mContext, GL_TEXTURE_RECTANGLE_ARB, 8, GL_RGB, surface, 0, kCGLBadValue},
      {"two bytes an element", mContext, GL_TEXTURE_RECTANGLE_ARB, 8, GL_BGRA, pairs, 0, kCGLBadValue},
      {"cube map", mContext, GL_TEXTURE_CUBE_MAP, 8, GL_BGRA, surface, 0, kCGLBadEnumeration},
      {"nothing bound", mContext, GL_TEXTURE_RECTANGLE_ARB, 8, GL_BGRA, surface, 0, kCGLBadState},
  };
  // Unbinding serves the last case, which is correct except for the missing texture. The earlier
  // cases run in the same state and still expect their own errors, so the arguments have to be
  // checked before the binding.
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CGLTexImageIOSurface2D(c.context, c.target, GL_RGBA, c.width, 8, c.format, GL_UNSIGNED_INT_8_8_8_8_REV,
                                     c.surface, c.plane),
              c.error);
  }
  CFRelease(surface);
  CFRelease(pairs);
}

// Renders blue over red into a surface-backed framebuffer and lets another process read the surface.
TEST_F(CGLIOSurface, AFlushedRenderReachesAnotherProcess) {
  const int width = 16, height = 8;
  // Created global so that the peer process can find it by the id passed on its command line.
  IOSurfaceRef surface = Testing::CreateSurface(width, height, 4, kBGRA, true);
  ASSERT_NE(surface, nullptr);
  const uint32_t seedBefore = IOSurfaceGetSeed(surface);
  GLuint texture = NewRectangleTexture();
  ASSERT_EQ(CGLTexImageIOSurface2D(mContext, GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, width, height, GL_BGRA,
                                   GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0),
            kCGLNoError);
  GLuint framebuffer = FramebufferOn(GL_TEXTURE_RECTANGLE_ARB, texture);
  glViewport(0, 0, width, height);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The bottom two rows in GL terms, the first two rows of the surface's memory.
  glEnable(GL_SCISSOR_TEST);
  // Limits the second clear to GL rows 0 and 1. No flip takes place for a surface-backed texture,
  // so these are rows 0 and 1 in memory as well.
  glScissor(0, 0, width, 2);
  // Alpha 0.5 becomes 0.5 x 255 = 127.5, read back as 128. It shows that alpha reaches the surface
  // unchanged by any blending.
  glClearColor(0, 0, 1, 0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  // Nothing reaches the surface before the flush.
  {
    Testing::PipedProcess peer(OPENGL_TEST_PEER, {std::to_string(IOSurfaceGetID(surface)), "0,0"});
    EXPECT_EQ(peer.ReadLine(), "0 0 0 0");
  }
  glFlushRenderAPPLE();
  // The seed has to move with the write-back, since it is how users of a surface notice new
  // content.
  EXPECT_NE(IOSurfaceGetSeed(surface), seedBefore);
  {
    // The positions are row,column. Rows 0 and 1 must be blue, in memory order B, G, R, A 255 0 0
    // 128; rows 2 and 7 keep the first clear's red, 0 0 255 255. Columns 0 and 15 cover both ends
    // of a row.
    Testing::PipedProcess peer(OPENGL_TEST_PEER,
                               {std::to_string(IOSurfaceGetID(surface)), "0,0", "1,15", "2,0", "7,15"});
    EXPECT_EQ(peer.ReadLine(), "255 0 0 128");
    EXPECT_EQ(peer.ReadLine(), "255 0 0 128");
    EXPECT_EQ(peer.ReadLine(), "0 0 255 255");
    EXPECT_EQ(peer.ReadLine(), "0 0 255 255");
    EXPECT_EQ(peer.Wait(), 0);
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDeleteFramebuffersEXT(1, &framebuffer);
  glDeleteTextures(1, &texture);
  CFRelease(surface);
}

// A binding must end with its texture and not live on under the texture's name. Otherwise a later
// texture with the same number would write into a surface it has nothing to do with.
TEST_F(CGLIOSurface, ADeletedTextureNoLongerWritesItsSurface) {
  const int width = 4, height = 4;
  IOSurfaceRef surface = Testing::CreateSurface(width, height, 4, kBGRA, false);
  const CFIndex references = CFGetRetainCount(surface);
  GLuint texture = NewRectangleTexture();
  ASSERT_EQ(CGLTexImageIOSurface2D(mContext, GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, width, height, GL_BGRA,
                                   GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0),
            kCGLNoError);
  // The binding holds one reference of its own, so the surface stays valid even if the caller lets
  // go of it.
  EXPECT_EQ(CFGetRetainCount(surface), references + 1);
  glDeleteTextures(1, &texture);

  // The same name comes back for a texture of its own; rendering into it leaves the surface alone.
  GLuint reused = NewRectangleTexture();
  // Gives the texture plain storage of the same size, so a stale binding would fit and its
  // write-back would be visible.
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  GLuint framebuffer = FramebufferOn(GL_TEXTURE_RECTANGLE_ARB, reused);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // White pixels would replace the surface's zeros here if the old binding were still found. The
  // retain count is compared after this call, so the binding may be dropped at deletion or as late
  // as this flush.
  glFlushRenderAPPLE();
  const auto* base = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(surface));
  for (size_t i = 0; i < IOSurfaceGetAllocSize(surface); ++i) ASSERT_EQ(base[i], 0) << i;
  // The binding let its surface go.
  EXPECT_EQ(CFGetRetainCount(surface), references);

  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDeleteFramebuffersEXT(1, &framebuffer);
  glDeleteTextures(1, &reused);
  CFRelease(surface);
}

}  // namespace

/*
 * Checks pixel format choice and the life of a context: creation, sharing, being current, locking
 * and parameters. Formats are driven from a table of attribute lists; the context tests build
 * theirs with NewContext and make GL calls while a context is current on the calling thread.
 * Retain counts are the main evidence of ownership, since a thread that has a context current
 * holds a reference beside the creator's. The tests release the contexts they create, so none
 * depends on state left by another.
 */
#include "CGLTestSupport.h"

#include <chrono>
#include <future>
#include <thread>

using namespace CGLTest;

namespace {

// One attribute list with its expected result. The error and the chosen flag are separate because
// a list can be valid and still match nothing: "another display" expects kCGLNoError together with
// a null format.
struct FormatCase {
  const char* name;
  std::vector<int32_t> attributes;  // without the final 0
  CGLError error;
  bool chosen;
};

// Runs each list through the chooser and, where a format comes back, reads two attributes from it.
// Refused lists must leave the format null and the screen count 0.
TEST(CGLPixelFormat, ChoosesFromAttributeLists) {
  const FormatCase cases[] = {
      {"shared", {72, 73, 5, 76, 8, 24, 11, 8, 12, 8}, kCGLNoError, true},
      {"main display", {72, 73, 5, 76, 8, 24, 11, 8, 12, 8, 84, 1}, kCGLNoError, true},
      {"pbuffer", {72, 73, 5, 76, 8, 24, 11, 8, 12, 8, 84, 1, 90}, kCGLNoError, true},
      {"offscreen", {53, 8, 24, 11, 8}, kCGLNoError, true},
      {"another display", {8, 24, 84, 2}, kCGLNoError, false},
      {"unknown attribute", {8, 24, 4242}, kCGLBadAttribute, false},
      {"negative size", {12, -1}, kCGLBadValue, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CGLPixelFormatAttribute> list;
    for (int32_t a : c.attributes) list.push_back(CGLPixelFormatAttribute(a));
    // The chooser gets no length, so the list has to end with this 0; without it the call would
    // read past the vector.
    list.push_back(CGLPixelFormatAttribute(0));
    CGLPixelFormatObj format = nullptr;
    // Starting at -1 proves that the call writes the count even on failure, where 0 is expected.
    GLint32 screens = -1;
    EXPECT_EQ(CGLChoosePixelFormat(list.data(), &format, &screens), c.error);
    EXPECT_EQ(format != nullptr, c.chosen);
    EXPECT_EQ(screens, c.chosen ? 1 : 0);
    if (format) {
      GLint32 value = 0;
      EXPECT_EQ(CGLDescribePixelFormat(format, 0, kCGLPFAColorSize, &value), kCGLNoError);
      EXPECT_EQ(value, 24);
      EXPECT_EQ(CGLDescribePixelFormat(format, 0, kCGLPFAPBuffer, &value), kCGLNoError);
      // The list that ends in 90 is the one that must report p-buffer support. That attribute
      // therefore has to stay last in its row, or this expectation turns to 0.
      EXPECT_EQ(value, c.attributes.back() == 90 ? 1 : 0);
    }
    // Also runs with a null format for the refused lists, so release has to accept null.
    CGLReleasePixelFormat(format);
  }
}

TEST(CGLContext, NeedsAPixelFormatAndAnswersTheCompatibilityProfile) {
  CGLContextObj context = nullptr;
  EXPECT_EQ(CGLCreateContext(nullptr, nullptr, &context), kCGLBadPixelFormat);
  EXPECT_EQ(context, nullptr);

  context = NewContext();
  ASSERT_NE(context, nullptr);
  {
    Current current(context);
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    EXPECT_TRUE(mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
    // Fixed-function calls of the compatibility profile work.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  CGLReleaseContext(context);
}

// Uploads a texture in one context and reads it back in another of the same share group, both
// directly and through a framebuffer. A third context outside the group must not know the name.
TEST(CGLContext, ContextsOfOneShareGroupShareTextures) {
  CGLContextObj root = NewContext();
  CGLContextObj member = NewContext(root);
  CGLContextObj stranger = NewContext();
  EXPECT_TRUE(CGLContextsShareObjects(root, member));
  EXPECT_FALSE(CGLContextsShareObjects(root, stranger));

  GLuint texture = 0;
  // The sixteen bytes make four distinct pixels, so swapped channels, rows or columns would show
  // in the comparison.
  const uint8_t bgra[4 * 4] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
  {
    Current current(root);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, 2, 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    // Submits the upload before the context stops being current, so that the other context's
    // commands come after it.
    glFlush();
  }
  {
    Current current(member);
    ASSERT_TRUE(glIsTexture(texture));
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    uint8_t read[16] = {};
    glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_BGRA, GL_UNSIGNED_BYTE, read);
    EXPECT_EQ(0, memcmp(read, bgra, sizeof read));
    // Framebuffers are shared objects too.
    GLuint framebuffer = FramebufferOn(GL_TEXTURE_RECTANGLE_ARB, texture);
    EXPECT_EQ(ReadBGRA(2, 2), std::vector<uint8_t>(bgra, bgra + 16));
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
  }
  {
    Current current(stranger);
    EXPECT_FALSE(glIsTexture(texture));
  }
  {
    Current current(member);
    // Deleted through the member although root generated it: the name belongs to the group, not to
    // the context that made it.
    glDeleteTextures(1, &texture);
  }
  for (CGLContextObj c : {root, member, stranger}) CGLReleaseContext(c);
}

// Follows the retain count: 1 after creation, 2 while current, 1 again once released. The count
// and the refusal on a second thread together show that a context is current on one thread at a
// time.
TEST(CGLContext, CurrentContextIsPerThreadAndHeldByItsThread) {
  CGLContextObj context = NewContext();
  EXPECT_EQ(CGLGetContextRetainCount(context), 1u);
  EXPECT_EQ(CGLSetCurrentContext(context), kCGLNoError);
  EXPECT_EQ(CGLGetCurrentContext(), context);
  EXPECT_EQ(CGLGetContextRetainCount(context), 2u);

  // Another thread has no current context, and cannot take this one while it is current here.
  std::thread([&] {
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    EXPECT_EQ(CGLSetCurrentContext(context), kCGLBadContext);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
  }).join();
  EXPECT_EQ(CGLGetCurrentContext(), context);

  // Once released here, another thread takes it; its end gives it up again.
  EXPECT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError);
  EXPECT_EQ(CGLGetContextRetainCount(context), 1u);
  std::thread([&] {
    EXPECT_EQ(CGLSetCurrentContext(context), kCGLNoError);
    // The thread ends without clearing its current context. The count of 1 after the join shows
    // that thread exit dropped the reference, and the next set shows that the context is free
    // again.
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
  }).join();
  EXPECT_EQ(CGLGetContextRetainCount(context), 1u);
  EXPECT_EQ(CGLSetCurrentContext(context), kCGLNoError);
  EXPECT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError);

  // The creator's release does not pull a context from under the thread that has it current.
  EXPECT_EQ(CGLSetCurrentContext(context), kCGLNoError);
  // The count goes from 2 to 1 here, so GL keeps working below. Clearing the current context then
  // drops the last reference, and the pointer must not be used afterwards.
  CGLReleaseContext(context);
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
  EXPECT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError);
}

// Takes the lock twice, then starts a second thread that wants it. After one unlock the depth is 1
// and that thread must still be waiting; after the second it gets through.
TEST(CGLContext, LocksNestOnOneThreadAndExcludeOthers) {
  CGLContextObj context = NewContext();
  EXPECT_EQ(CGLLockContext(nullptr), kCGLBadContext);
  EXPECT_EQ(CGLLockContext(context), kCGLNoError);
  EXPECT_EQ(CGLLockContext(context), kCGLNoError);
  auto other = std::async(std::launch::async, [&] {
    CGLLockContext(context);
    CGLUnlockContext(context);
    return true;
  });
  EXPECT_EQ(CGLUnlockContext(context), kCGLNoError);
  // A timeout is the expected result. A lock that did not count its depth would already be free
  // here, and the other thread would normally finish well within the 100 ms.
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_EQ(CGLUnlockContext(context), kCGLNoError);
  // Waits for the other thread to finish with the lock, so the context is not released under it.
  EXPECT_TRUE(other.get());
  CGLReleaseContext(context);
}

TEST(CGLContext, KeepsParametersSwitchesAndOneVirtualScreen) {
  CGLContextObj context = NewContext();
  const GLint32 interval[1] = {1};
  EXPECT_EQ(CGLSetParameter(context, kCGLCPSwapInterval, interval), kCGLNoError);
  GLint32 read[4] = {};
  EXPECT_EQ(CGLGetParameter(context, kCGLCPSwapInterval, read), kCGLNoError);
  EXPECT_EQ(read[0], 1);
  const GLint32 size[2] = {640, 480};  // the backing size is two values
  EXPECT_EQ(CGLSetParameter(context, kCGLCPSurfaceBackingSize, size), kCGLNoError);

  GLint32 enabled = -1;
  EXPECT_EQ(CGLIsEnabled(context, kCGLCESurfaceBackingSize, &enabled), kCGLNoError);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(CGLEnable(context, kCGLCESurfaceBackingSize), kCGLNoError);
  EXPECT_EQ(CGLIsEnabled(context, kCGLCESurfaceBackingSize, &enabled), kCGLNoError);
  EXPECT_EQ(enabled, 1);

  GLint32 screen = -1;
  EXPECT_EQ(CGLGetVirtualScreen(context, &screen), kCGLNoError);
  EXPECT_EQ(screen, 0);
  // Screen 0 is the one that exists, so 1 is already out of range.
  EXPECT_EQ(CGLSetVirtualScreen(context, 1), kCGLBadValue);
  EXPECT_EQ(CGLSetParameter(nullptr, kCGLCPSwapInterval, size), kCGLBadContext);
  CGLReleaseContext(context);
}

}  // namespace

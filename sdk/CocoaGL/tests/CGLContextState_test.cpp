/*
 * Checks the context guards, the flush dispatcher and the framebuffer state helpers against real
 * CGL contexts. The guard tests share a fixture of three contexts and compare CGLGetCurrentContext
 * inside and after each scope. The flush test renders into a surface-backed framebuffer, so that
 * reading the surface's memory tells which flush kinds reach it. Since the current context belongs
 * to the thread, each test starts by choosing it and leaves none current at the end.
 */
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_FlushFn.h>

#include "CocoaGLTestSupport.h"

#include <AppKit/NSOpenGL.h>
#include <IOSurface/IOSurface.h>
#include <Testing/ReportCapture.h>
#include <Testing/TestSurface.h>

#include <chrono>
#include <future>
#include <string>

using CocoaGLTest::NewContext;

namespace {

// B and C are created from A, and each test starts with no context current, so a test has to
// select one itself if it needs a previous context.
class ContextGuards : public ::testing::Test {
protected:
  void SetUp() override {
    A = NewContext();
    B = NewContext(A);
    C = NewContext(A);
    CGLSetCurrentContext(nullptr);
  }
  void TearDown() override {
    // Cleared first, so the thread gives up its hold before the fixture releases its own
    // references.
    CGLSetCurrentContext(nullptr);
    for (CGLContextObj c : {A, B, C}) CGLReleaseContext(c);
  }
  CGLContextObj A = nullptr, B = nullptr, C = nullptr;
};

TEST_F(ContextGuards, RestoreThePreviousContext) {
  {
    OpenGL::CGLContextState guard;  // nothing current: inert
    EXPECT_EQ(guard.context(), nullptr);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
  }
  EXPECT_EQ(CGLGetCurrentContext(), nullptr);

  CGLSetCurrentContext(A);
  {
    OpenGL::CGLContextState guard(B);
    EXPECT_EQ(CGLGetCurrentContext(), B);
    // The guard puts back what it saved at its start, so the outer scope must still end on A
    // although C is current by then.
    CGLSetCurrentContext(C);  // the scope wanders off
    {
      // The inner guard saves C, not B, because it records whatever is current when it is made.
      OpenGL::CGLContextState inner(A);
      EXPECT_EQ(CGLGetCurrentContext(), A);
    }
    EXPECT_EQ(CGLGetCurrentContext(), C);
  }
  EXPECT_EQ(CGLGetCurrentContext(), A);

  // A no-argument guard puts back the context current at its start, whatever the scope selected.
  {
    OpenGL::CGLContextState guard;
    CGLSetCurrentContext(B);
  }
  EXPECT_EQ(CGLGetCurrentContext(), A);

  // Nothing was current: the guard's own context stays, and a second Restore does nothing.
  CGLSetCurrentContext(nullptr);
  {
    OpenGL::CGLContextState guard(B);
    // Nothing was saved, so this leaves B current and only clears the guard. Its destructor then
    // has nothing to put back, which is why C survives the end of the scope.
    guard.Restore();
    EXPECT_EQ(CGLGetCurrentContext(), B);
    CGLSetCurrentContext(C);
  }
  EXPECT_EQ(CGLGetCurrentContext(), C);

  // A null context or a nil NSOpenGLContext: nothing changes.
  {
    // The casts choose between the two pointer constructors, which a bare nullptr would leave
    // ambiguous.
    OpenGL::CGLContextState guard(static_cast<CGLContextObj>(nullptr));
    OpenGL::CGLContextState fromNil(static_cast<NSOpenGLContext*>(nil));
    EXPECT_EQ(CGLGetCurrentContext(), C);
  }
  EXPECT_EQ(CGLGetCurrentContext(), C);
}

TEST_F(ContextGuards, GuardOverNSOpenGLContext) {
  // The wrapper lets the NSOpenGLContext constructor be checked against a known CGL context: the
  // guard has to unwrap it to B.
  NSOpenGLContext* wrapper = NSOpenGLContext::alloc()->initWithCGLContextObj(B);
  CGLSetCurrentContext(A);
  {
    OpenGL::CGLContextState guard(wrapper);
    EXPECT_EQ(CGLGetCurrentContext(), B);
  }
  EXPECT_EQ(CGLGetCurrentContext(), A);
  wrapper->release();
}

// The thread's hold was the last reference to A: the guard keeps A alive to put it back.
TEST_F(ContextGuards, PreviousContextOutlivesItsOwnersRelease) {
  // One reference comes from NewContext and one from making it current. After the release below
  // only the thread's is left, and selecting B would drop that one too if the guard did not hold
  // its own.
  CGLContextObj transient = NewContext(A);
  CGLSetCurrentContext(transient);
  CGLReleaseContext(transient);  // the thread holds it now
  {
    OpenGL::CGLContextState guard(B);
    EXPECT_EQ(CGLGetCurrentContext(), B);
  }
  EXPECT_EQ(CGLGetCurrentContext(), transient);
  // A matching pointer alone could be stale; a version string shows that the context still works.
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

TEST_F(ContextGuards, LockGuardHoldsTheLockForItsScope) {
  // Another thread's attempt to take the lock; done once it got it.
  auto lockFromOtherThread = [](CGLContextObj context) {
    // Needs a real second thread, since the CGL lock nests on the thread that already holds it and
    // would not block there.
    return std::async(std::launch::async, [context] {
      CGLLockContext(context);
      CGLUnlockContext(context);
    });
  };
  auto waiting = [](std::future<void>& attempt) {
    // A timeout counts as blocked: an attempt that has not finished within 100 ms is taken to be
    // waiting for the lock.
    return attempt.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
  };
  CGLSetCurrentContext(A);
  // Declared outside the guard's scope on purpose. The future's destructor waits for its thread,
  // so if it were destroyed before the guard, a still blocked attempt would hang the test.
  std::future<void> attempt;
  {
    OpenGL::CGLContextStateLock guard(B);
    EXPECT_TRUE(guard.locked());
    EXPECT_EQ(CGLGetCurrentContext(), B);
    {
      OpenGL::CGLContextStateLock again(B);  // locks nest on one thread
      EXPECT_TRUE(again.locked());
    }
    // Started after the nested guard has gone, so it also shows that the inner unlock did not give
    // up the outer guard's hold.
    attempt = lockFromOtherThread(B);
    EXPECT_TRUE(waiting(attempt));
  }
  EXPECT_EQ(CGLGetCurrentContext(), A);
  attempt.get();  // the scope's end let it in
  {
    // With no context there is nothing to lock, and A stays current.
    OpenGL::CGLContextStateLock none(static_cast<CGLContextObj>(nullptr));
    EXPECT_FALSE(none.locked());
    EXPECT_EQ(CGLGetCurrentContext(), A);
  }
  {
    OpenGL::CGLContextStateLock current;  // locks the current context
    EXPECT_TRUE(current.locked());
    EXPECT_EQ(current.context(), A);
    // The earlier attempt was finished by get, so this assignment does not wait for anything.
    attempt = lockFromOtherThread(A);
    EXPECT_TRUE(waiting(attempt));
  }
  attempt.get();
}

// One flush kind with one in-flush value, and what should be seen from outside after dispatching
// it.
struct FlushCase {
  int32_t kind;
  bool inFlush;
  const char* line;     // logged once, or null
  bool writesSurface;   // the vendor calls write a surface-backed framebuffer back
};

// Logging is remembered for the whole process, so each row needs its own pair of kind and in-flush
// value; a repeated pair would find its line already written.
TEST(FlushDispatcher, FlushesAsTheKindSaysLogsOnceAndRunsTheBlockOnce) {
  CGLContextObj context = NewContext();
  CGLSetCurrentContext(context);
  const FlushCase cases[] = {
      {OpenGL_Flush_WithBlock, true, "namespace_OpenGL_FlushFn:OpenGL_Flush_WithBlock:in_flush:1\n", false},
      {OpenGL_Flush_None, true, nullptr, false},
      {OpenGL_Flush_FlushApple, true, "namespace_OpenGL_FlushFn:OpenGL_Flush_FlushApple:in_flush:1\n", true},
      {OpenGL_Flush_FlushGL, true, "namespace_OpenGL_FlushFn:OpenGL_Flush_FlushGL:in_flush:1\n", false},
      {OpenGL_Flush_FlushGL, false, "namespace_OpenGL_FlushFn:OpenGL_Flush_FlushGL:in_flush:0\n", false},
      {OpenGL_Flush_FinishApple, true, "namespace_OpenGL_FlushFn:OpenGL_Flush_FinishApple:in_flush:1\n", true},
      {OpenGL_Flush_FinishGL, true, "namespace_OpenGL_FlushFn:OpenGL_Flush_FinishGL:in_flush:1\n", false},
      {OpenGL_Flush_SwapApple, true, "namespace_OpenGL_FlushFn:OpenGL_Flush_SwapApple:in_flush:1\n", true},
      {OpenGL_Flush_SwapGL, true, "namespace_OpenGL_FlushFn:OpenGL_Flush_SwapGL:in_flush:1\n", true},
      {OpenGL_Flush_SwapApple, false, "namespace_OpenGL_FlushFn:OpenGL_Flush_SwapApple:in_flush:0\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line ? c.line : "no flush");
    // A render waiting in a framebuffer over a surface shows which calls reach the surface.
    IOSurfaceRef surface = Testing::CreateSurface(2, 2, 4, 'BGRA', false);
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    // The texture takes its storage from the surface, so what is rendered into the framebuffer can
    // end up in memory that the test reads directly.
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    ASSERT_EQ(CGLTexImageIOSurface2D(context, GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, 2, 2, GL_BGRA,
                                     GL_UNSIGNED_INT_8_8_8_8_REV, surface, 0),
              kCGLNoError);
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, texture, 0);
    // Opaque green, which in BGRA byte order is 0, 255, 0, 255, so byte 1 is the one that shows
    // whether the render arrived.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    Testing::ReportCapture reports;
    int blockCalls = 0;
    // Starts as the opposite of the expected value, so the check passes only if the block really
    // receives the flag.
    bool blockSawInFlush = !c.inFlush;
    FlushFn flush;
    flush.mFlushFn = c.kind;
    flush.mFlushBlock = [&](bool inFlush) {
      ++blockCalls;
      blockSawInFlush = inFlush;
    };
    namespace_OpenGL_FlushFn(&flush, c.inFlush);
    // The second call separates the two counts: the block has to run again, while the line must
    // not be logged again.
    namespace_OpenGL_FlushFn(&flush, c.inFlush);
    EXPECT_EQ(blockCalls, 2);
    EXPECT_EQ(blockSawInFlush, c.inFlush);
    const auto texts = reports.Texts();
    if (c.line) {
      ASSERT_EQ(texts.size(), 1u);
      // The comparison leaves out the final newline and accepts other text around the line.
      EXPECT_NE(texts[0].find(std::string(c.line).substr(0, std::string(c.line).size() - 1)), std::string::npos)
          << texts[0];
    } else {
      EXPECT_TRUE(texts.empty());
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const auto* pixel = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(surface));
    // Only the vendor calls bring the green clear to the surface. With SwapApple and in-flush
    // false no GL call is made, so the byte stays 0.
    EXPECT_EQ(pixel[1], c.writesSurface ? 255 : 0);

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteTextures(1, &texture);
    CFRelease(surface);
  }
  FlushFn withoutBlock;
  // An empty block is skipped, so a block flush without a block has to return without calling
  // anything.
  withoutBlock.mFlushFn = OpenGL_Flush_WithBlock;
  namespace_OpenGL_FlushFn(&withoutBlock, true);  // only logs (already logged above)
  namespace_OpenGL_FlushFn(nullptr, true);
  EXPECT_EQ(FlushFn().mFlushFn, OpenGL_Flush_FlushApple);
  CGLSetCurrentContext(nullptr);
  CGLReleaseContext(context);
}

TEST(FBOStateHelpers, SaveAndRestoreBindingAndViewport) {
  CGLContextObj context = NewContext();
  CGLSetCurrentContext(context);
  GLuint framebuffer = 0;
  glGenFramebuffersEXT(1, &framebuffer);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  // Four different values, so that a mixed-up viewport slot would show in the checks below.
  glViewport(1, 2, 30, 40);
  tagOpenGL_FBOState saved;
  namespace_OpenGL_SaveFBOState(&saved);
  EXPECT_EQ(saved._saveFrameBufferObject, int32_t(framebuffer));
  // Both pieces of state are changed before restoring, so the test cannot pass on values that were
  // never touched.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glViewport(0, 0, 5, 5);
  namespace_OpenGL_RestoreFBOState(&saved);
  // Starting at -1 keeps a query that writes nothing from looking like a restored binding.
  GLint bound = -1, viewport[4] = {};
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(bound, GLint(framebuffer));
  EXPECT_EQ(viewport[0], 1);
  EXPECT_EQ(viewport[1], 2);
  EXPECT_EQ(viewport[2], 30);
  EXPECT_EQ(viewport[3], 40);
  glDeleteFramebuffersEXT(1, &framebuffer);
  CGLSetCurrentContext(nullptr);
  CGLReleaseContext(context);
}

}  // namespace

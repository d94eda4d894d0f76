/*
 * Checks the life of an offscreen framebuffer drawable: construction, a begin and end around the
 * drawing, and destruction. The tests ask GL itself for the framebuffer binding, the viewport and
 * single pixels, because the object borrows the caller's state and has to put it back. A second
 * path constructs a drawable that GL reports as incomplete, after which the validity check, begin,
 * end and destruct all answer false.
 */
#include <CocoaGL/CocoaOpenGL/NSOGLFrameBufferObjectState.h>

#include "CocoaGLTestSupport.h"

#include <Testing/CapturedOutput.h>

using CocoaGLTest::NewContext;
using CocoaGLTest::ReadBGRA;

namespace {

class FramebufferState : public CocoaGLTest::CurrentContextTest {
protected:
  static GLint Bound() {
    // GL never hands out -1 as a name, so a query that wrote nothing cannot pass for binding 0.
    GLint name = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &name);
    return name;
  }
  static std::vector<GLint> Viewport() {
    std::vector<GLint> v(4);
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
  }
};

TEST_F(FramebufferState, DrawableRendersBetweenBeginAndEnd) {
  // The caller's state to be preserved. A non-zero framebuffer and an unusual viewport tell a true
  // restore from a reset to defaults.
  GLuint outer = 0;
  glGenFramebuffersEXT(1, &outer);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, outer);
  glViewport(3, 4, 50, 60);

  NSOGLDrawableFBOState state;
  state.InitDrawable();
  EXPECT_FALSE(state.IsValid());
  // Begin has to fail until ConstructDrawable has succeeded; InitDrawable alone gives nothing to
  // draw into.
  EXPECT_FALSE(state.BeginDrawable());
  ASSERT_TRUE(state.ConstructDrawable(8, 4));
  EXPECT_TRUE(state.IsValid());
  EXPECT_EQ(state.mDrawableWidth, 8u);
  EXPECT_EQ(state.mIsComplete, GLuint(GL_FRAMEBUFFER_COMPLETE_EXT));
  // Construction leaves the caller's framebuffer and viewport as they were.
  EXPECT_EQ(Bound(), GLint(outer));
  EXPECT_EQ(Viewport(), (std::vector<GLint>{3, 4, 50, 60}));

  ASSERT_TRUE(state.BeginDrawable());
  EXPECT_EQ(Bound(), GLint(state.mFrameBufferName));
  EXPECT_EQ(Viewport(), (std::vector<GLint>{0, 0, 8, 4}));
  // (7, 3) is the far corner of the 8 x 4 drawable, so the clear reached its full size.
  EXPECT_EQ(ReadBGRA(7, 3, 1, 1), (std::vector<uint8_t>{0, 0, 0, 255}));  // cleared opaque black
  // One unit of the ortho view is one pixel, origin bottom left.
  glColor4f(1, 0, 0, 1);
  // Covers x 0 to 2 and y 0 to 1, so just pixels (0, 0) and (1, 0) turn red, which reads 0, 0,
  // 255, 255 as B, G, R, A. Black at (2, 0) and (0, 1) confirms the scale and the origin.
  glRectf(0, 0, 2, 1);
  EXPECT_EQ(ReadBGRA(0, 0, 2, 1), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255}));
  EXPECT_EQ(ReadBGRA(2, 0, 1, 1), (std::vector<uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ(ReadBGRA(0, 1, 1, 1), (std::vector<uint8_t>{0, 0, 0, 255}));

  // No nesting: the second begin fails and keeps the binding saved by the first.
  EXPECT_FALSE(state.Begin());
  // Had the failed begin saved the binding again, it would have stored the drawable's own
  // framebuffer, and this end would leave that bound instead of outer.
  EXPECT_TRUE(state.EndDrawable(true));
  EXPECT_EQ(Bound(), GLint(outer));
  EXPECT_EQ(Viewport(), (std::vector<GLint>{3, 4, 50, 60}));

  // An end without a begin succeeds and restores nothing.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  // With 0 bound, a second use of the saved name would show, since outer would come back.
  EXPECT_TRUE(state.End(false));
  EXPECT_EQ(Bound(), 0);

  // Copied because DestructDrawable resets both members, and GL is asked about the old names
  // afterwards.
  const GLuint framebuffer = state.mFrameBufferName, colour = state.mRenderBufferName;
  EXPECT_TRUE(state.DestructDrawable());
  EXPECT_FALSE(glIsFramebufferEXT(framebuffer));
  EXPECT_FALSE(glIsRenderbufferEXT(colour));
  EXPECT_EQ(state.mFrameBufferName, kNSOGLNoName);
  EXPECT_EQ(state.mRenderBufferName, kNSOGLNoName);
  EXPECT_FALSE(state.IsValid());
  EXPECT_FALSE(state.DestructDrawable());
  glDeleteFramebuffersEXT(1, &outer);
}

TEST_F(FramebufferState, IncompleteFramebufferIsLoggedOnceAndStaysInvalid) {
  NSOGLDrawableFBOState state;
  std::string log;
  {
    // The capture covers construction alone, and its text has to be read before the scope ends.
    Testing::CapturedOutput errors(2);
    EXPECT_FALSE(state.ConstructDrawable(0, 0));
    log = errors.Text();
  }
  // The status number comes from the state itself, so the test does not depend on which incomplete
  // status GL picks.
  const std::string line = "NSOGLFrameBufferObjectState::CheckIsComplete\n" +
                           std::to_string(state.mIsComplete) + "=glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT)";
  EXPECT_NE(state.mIsComplete, GLuint(GL_FRAMEBUFFER_COMPLETE_EXT));
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // The same first and last position means that the line occurs exactly once.
  EXPECT_EQ(log.find(line), log.rfind(line)) << log;
  EXPECT_FALSE(state.IsValid());
  EXPECT_FALSE(state.BeginDrawable());
  EXPECT_FALSE(state.EndDrawable(true));
  EXPECT_FALSE(state.DestructDrawable());
  EXPECT_EQ(Bound(), 0);
}

}  // namespace

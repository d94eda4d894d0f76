#include <CocoaGL/CocoaOpenGL/NSOGLGlobalSurfaceTextureFBO.h>
#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>
#include <CocoaGL/CocoaOpenGL/NSOGLTextureFBO.h>

#include "CocoaGLTestSupport.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSOpenGL.h>
#include <Testing/CapturedOutput.h>
#include <Testing/PipedProcess.h>

#include <string>

using CocoaGLTest::ReadBGRA;
using namespace NSObject_NSOGLDrawable;
using namespace NSOGLTextureBase_NSOGLTextureFBOState;

namespace {

GLint BoundFramebuffer() {
  GLint name = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &name);
  return name;
}

GLint AttachmentOf(GLuint framebuffer, GLenum what) {
  const GLint saved = BoundFramebuffer();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  GLint value = -1;
  glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, what, &value);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(saved));
  return value;
}

using TextureFBO = CocoaGLTest::CurrentContextTest;

TEST_F(TextureFBO, FramebufferHasItsOwnNameAndGoesWithTheTexture) {
  // A framebuffer of someone else's (the root drawable's kind, a colour renderbuffer) made first, so its
  // name is the same number as the first texture's.
  GLuint other = 0, colour = 0;
  glGenFramebuffersEXT(1, &other);
  glGenRenderbuffersEXT(1, &colour);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, 4, 4);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, other);
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colour);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);

  NSOGLTextureFBO* texture = NSOGLTextureFBO::alloc()->initWithTextureWidth_textureHeight(8, 4);
  ASSERT_EQ(texture->textureName(), other);  // the case that matters
  const GLuint framebuffer = texture->frameBufferObject();
  ASSERT_NE(framebuffer, kNSOGLNoName);
  EXPECT_NE(framebuffer, other);
  EXPECT_EQ(AttachmentOf(other, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT), GLint(GL_RENDERBUFFER_EXT));
  EXPECT_EQ(AttachmentOf(other, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT), GLint(colour));
  EXPECT_EQ(AttachmentOf(framebuffer, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT), GLint(texture->textureName()));
  EXPECT_EQ(BoundFramebuffer(), 0);

  // Rendering reaches the texture (cleared opaque black at construction) and only the texture.
  ASSERT_TRUE(texture->beginRenderToFrameBuffer());
  EXPECT_TRUE(texture->isRenderingToFrameBuffer());
  EXPECT_EQ(ReadBGRA(7, 3, 1, 1), (std::vector<uint8_t>{0, 0, 0, 255}));
  glViewport(0, 0, 8, 4);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(texture->endRenderToFrameBuffer(YES));
  EXPECT_FALSE(texture->isRenderingToFrameBuffer());
  EXPECT_EQ(BoundFramebuffer(), 0);

  // The framebuffer and its depth buffer go with the texture; a texture made next gets a framebuffer
  // that draws into it, not the deleted one's.
  texture->release();
  EXPECT_FALSE(glIsFramebufferEXT(framebuffer));
  NSOGLTextureFBO* next = NSOGLTextureFBO::alloc()->initWithTextureWidth_textureHeight(2, 2);
  ASSERT_NE(next->frameBufferObject(), kNSOGLNoName);
  EXPECT_EQ(AttachmentOf(next->frameBufferObject(), GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT),
            GLint(next->textureName()));
  ASSERT_TRUE(next->beginRenderToFrameBuffer());
  EXPECT_EQ(ReadBGRA(1, 1, 1, 1), (std::vector<uint8_t>{0, 0, 0, 255}));
  EXPECT_TRUE(next->endRenderToFrameBuffer(NO));
  next->release();
  glDeleteFramebuffersEXT(1, &other);
  glDeleteRenderbuffersEXT(1, &colour);
}

TEST_F(TextureFBO, BeginAndEndPairWithoutNesting) {
  GLuint outer = 0;
  glGenFramebuffersEXT(1, &outer);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, outer);
  NSOGLTextureFBO* texture = NSOGLTextureFBO::alloc()->initWithTextureWidth_textureHeight(4, 4);
  EXPECT_EQ(BoundFramebuffer(), GLint(outer));  // construction puts the binding back

  // An end without a begin answers true and restores nothing.
  EXPECT_TRUE(texture->endRenderToFrameBuffer(NO));
  EXPECT_EQ(BoundFramebuffer(), GLint(outer));
  ASSERT_TRUE(texture->beginRenderToFrameBuffer());
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  EXPECT_FALSE(texture->beginRenderToFrameBuffer());  // the saved binding stays the first one
  EXPECT_TRUE(texture->endRenderToFrameBuffer(NO));
  EXPECT_EQ(BoundFramebuffer(), GLint(outer));
  texture->release();
  glDeleteFramebuffersEXT(1, &outer);
}

TEST_F(TextureFBO, IncompleteFramebufferLeavesNothingBehind) {
  // A texture of no size cannot be a colour attachment.
  NSOGLTextureBase* empty =
      NSOGLTextureBase::alloc()->initWithTextureTarget_textureWidth_textureHeight(GL_TEXTURE_RECTANGLE_ARB, 0, 0);
  NSOGLTextureFBOState state;
  GLuint probe = 0;
  std::string log;
  {
    Testing::CapturedOutput errors(2);
    EXPECT_FALSE(constructFrameBufferObject(empty, &state));
    log = errors.Text();
  }
  const std::string line = "=glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT)";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << log;
  EXPECT_FALSE(state.IsValid());
  EXPECT_EQ(state.mFrameBufferName, kNSOGLNoName);
  // The framebuffer it made was deleted: the next generated name is free again.
  glGenFramebuffersEXT(1, &probe);
  EXPECT_FALSE(glIsFramebufferEXT(probe));
  glDeleteFramebuffersEXT(1, &probe);
  EXPECT_FALSE(beginRenderToFrameBufferObject(empty, &state));
  EXPECT_FALSE(endRenderToFrameBufferObject_flush(empty, &state, true));
  EXPECT_FALSE(destructFrameBufferObject(empty, &state));
  EXPECT_EQ(BoundFramebuffer(), 0);

  NSOGLTextureBase* unnamed = NSOGLTextureBase::alloc()->initWithTextureName_textureTarget_textureWidth_textureHeight_needsUpdate(
      0, GL_TEXTURE_RECTANGLE_ARB, 4, 4, NO);
  EXPECT_FALSE(constructFrameBufferObject(unnamed, &state));
  unnamed->release();
  empty->release();
}

// A delegate that draws a coloured quad over the lower half of the unit rectangle.
class HalfQuadDelegate : public protocol_NSOGLRenderSceneDelegate {
public:
  BOOL renderScene_drawableRect(id renderer, NSRect rect) override {
    ++mCalls;
    mRect = rect;
    mContext = CGLGetCurrentContext();
    if (mDraw)
      drawableDrawQuad_color_R_G_B_A(renderer, NSMakeRect(rect.origin.x, rect.origin.y, rect.size.width,
                                                          rect.size.height * 0.5),
                                     1, 0.5f, 0, 1);
    return mAnswer;
  }
  int mCalls = 0;
  NSRect mRect{};
  CGLContextObj mContext = nullptr;
  bool mDraw = true;
  BOOL mAnswer = YES;
};

class GlobalSurfaceTexture : public ::testing::Test {
protected:
  void SetUp() override {
    mSurface = NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight_globalShared(640, 480, true);
    ASSERT_NE(mSurface, nullptr);
  }
  void TearDown() override { CFRelease(mSurface); }
  // Pixels "b g r a" of the surface as another process reads them (memory row, column).
  std::vector<std::string> Read(std::vector<std::string> places) {
    std::vector<std::string> arguments{std::to_string(IOSurfaceGetID(mSurface))};
    arguments.insert(arguments.end(), places.begin(), places.end());
    Testing::PipedProcess reader(SURFACE_READER, arguments);
    std::vector<std::string> lines;
    for (size_t i = 0; i < places.size(); ++i) lines.push_back(reader.ReadLine());
    reader.ReadLine();
    reader.ReadLine();
    EXPECT_EQ(reader.Wait(), 0);
    return lines;
  }
  IOSurfaceRef mSurface = nullptr;
};

TEST_F(GlobalSurfaceTexture, DelegateRendersIntoTheSharedSurface) {
  NSOGLGlobalSurfaceTextureFBO* texture = NSOGLGlobalSurfaceTextureFBO::textureWithIOSurface(mSurface);
  texture->retain();
  ASSERT_NE(texture->frameBufferObject(), kNSOGLNoName);
  EXPECT_EQ(texture->delegate(), nullptr);
  EXPECT_FALSE(texture->wasRendered());
  ASSERT_NE(texture->renderingOpenGLContext(), nil);
  EXPECT_TRUE(CGLContextsShareObjects(texture->renderContext(),
                                      NSOGLSharingContext::rootSharingContext()->CGLContextObj()));
  const auto* bytes = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(mSurface));
  size_t nonZero = 0;
  for (size_t i = 0; i < IOSurfaceGetAllocSize(mSurface); ++i) nonZero += bytes[i] != 0;
  EXPECT_EQ(nonZero, 0u);
  EXPECT_FALSE(texture->textureUpdateWithRenderSceneDelegate(nullptr));

  HalfQuadDelegate delegate;
  EXPECT_TRUE(texture->textureUpdateWithRenderSceneDelegate(&delegate));
  EXPECT_TRUE(texture->wasRendered());
  EXPECT_EQ(delegate.mCalls, 1);
  EXPECT_EQ(delegate.mContext, texture->renderContext());  // drawn on its pooled context
  EXPECT_EQ(delegate.mRect.origin.x, -0.5);
  EXPECT_EQ(delegate.mRect.origin.y, -0.5);
  EXPECT_EQ(delegate.mRect.size.width, 1.0);
  EXPECT_EQ(delegate.mRect.size.height, 1.0);
  // Memory row 0 is GL's bottom row: the quad covers rows 0..239, the erase (alpha 0.001) the rest.
  EXPECT_EQ(Read({"0,0", "239,639", "240,0", "479,639"}),
            (std::vector<std::string>{"0 128 255 255", "0 128 255 255", "0 0 0 0", "0 0 0 0"}));

  // Without an update needed nothing is rendered.
  EXPECT_FALSE(texture->textureUpdate());
  EXPECT_EQ(delegate.mCalls, 1);

  // A delegate that draws nothing and answers NO leaves the erased frame.
  delegate.mDraw = false;
  delegate.mAnswer = NO;
  EXPECT_FALSE(texture->textureUpdateWithRenderSceneDelegate(&delegate));
  EXPECT_FALSE(texture->wasRendered());
  EXPECT_EQ(texture->delegate(), &delegate);
  EXPECT_EQ(Read({"0,0", "479,639"}), (std::vector<std::string>{"0 0 0 0", "0 0 0 0"}));
  texture->release();
}

TEST_F(GlobalSurfaceTexture, RingMembersRenderOnTheirOwnPoolContextsAndSurfaces) {
  IOSurfaceRef other = NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight_globalShared(640, 480, true);
  auto* a = static_cast<NSOGLGlobalSurfaceTextureFBO*>(NSOGLGlobalSurfaceTextureFBO::alloc()->initWithIOSurface(mSurface));
  auto* b = static_cast<NSOGLGlobalSurfaceTextureFBO*>(NSOGLGlobalSurfaceTextureFBO::alloc()->initWithIOSurface(other));
  EXPECT_NE(a->renderContext(), b->renderContext());
  EXPECT_NE(a->frameBufferObject(), b->frameBufferObject());
  HalfQuadDelegate delegate;
  EXPECT_TRUE(b->textureUpdateWithRenderSceneDelegate(&delegate));
  EXPECT_EQ(Read({"0,0"}), (std::vector<std::string>{"0 0 0 0"}));  // a's surface untouched
  EXPECT_EQ(static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(other))[2], 255);
  a->release();
  b->release();
  CFRelease(other);
}

}  // namespace

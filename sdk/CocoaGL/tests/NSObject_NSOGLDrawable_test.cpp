#include <CocoaGL/CocoaOpenGL/NSOGLNormalQuadMatrix.h>
#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>
#include <CocoaGL/CocoaOpenGL/NSOGLTextureFBO.h>
#include <CocoaGL/CocoaOpenGL/NSObject_NSOGLDrawable.h>

#include "CocoaGLTestSupport.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSOpenGL.h>
#include <Testing/ReportCapture.h>

#include <array>
#include <cstdlib>

using CocoaGLTest::ReadBGRA;
using namespace NSObject_NSOGLDrawable;

namespace {

// A receiver answering a context and bounds, as the views and surface targets do.
class Drawable : public NSObject, public protocol_NSOGLRenderContext, public protocol_NSOGLRenderBounds {
  NS_DECLARE_CLASS(Drawable, NSObject)
public:
  CGLContextObj renderContext() override { return mContext; }
  NSRect renderBounds() override { return mBounds; }
  CGLContextObj mContext = nullptr;
  NSRect mBounds = NSMakeRect(0, 0, 640, 480);
};
NS_DEFINE_CLASS(Drawable, c) {}

// Bounds only: no context.
class BoundsOnly : public NSObject, public protocol_NSOGLRenderBounds {
  NS_DECLARE_CLASS(BoundsOnly, NSObject)
public:
  NSRect renderBounds() override { return NSMakeRect(10, 20, 200, 100); }
};
NS_DEFINE_CLASS(BoundsOnly, c) {}

std::vector<uint8_t> Pixel(int x, int y) { return ReadBGRA(x, y, 1, 1); }
std::vector<uint8_t> BGRA(int b, int g, int r, int a) { return {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a)}; }

// A 64 x 48 target in the root's share group (where the mask program lives), rendering between SetUp
// and TearDown with the unit-cube view begun.
class DrawableQuads : public ::testing::Test {
protected:
  void SetUp() override {
    mContext = CocoaGLTest::NewContext(NSOGLSharingContext::rootSharingContext()->CGLContextObj());
    ASSERT_EQ(CGLSetCurrentContext(mContext), kCGLNoError);
    mTarget = NSOGLTextureFBO::alloc()->initWithTextureWidth_textureHeight(64, 48);
    mDrawable = Drawable::new_();
    mDrawable->mContext = mContext;
    mDrawable->mBounds = NSMakeRect(0, 0, 64, 48);
    ASSERT_TRUE(mTarget->beginRenderToFrameBuffer());
    glViewport(0, 0, 64, 48);
  }
  void TearDown() override {
    mTarget->endRenderToFrameBuffer(NO);
    mTarget->release();
    mDrawable->release();
    CGLSetCurrentContext(nullptr);
    CGLReleaseContext(mContext);
  }
  // A rectangle texture from RGBA rows, bottom row first.
  static NSOGLTextureBase* Texture(int width, int height, std::vector<uint8_t> rgba) {
    NSOGLTextureBase* texture = NSOGLTextureBase::alloc()->initWithTextureTarget_textureWidth_textureHeight(
        GL_TEXTURE_RECTANGLE_ARB, uint32_t(width), uint32_t(height));
    EXPECT_TRUE(texture->textureUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(
        rgba.data(), size_t(width) * 4, 32, 4, YES));
    return texture;
  }
  // Quadrants of 8 x 8 texels each, RGBA: bottom left, bottom right, top left, top right.
  static NSOGLTextureBase* Quadrants(std::array<std::array<uint8_t, 4>, 4> colours) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const auto& c = colours[(y < 8 ? 0 : 2) + (x < 8 ? 0 : 1)];
        rgba.insert(rgba.end(), c.begin(), c.end());
      }
    return Texture(16, 16, rgba);
  }
  static NSRect Whole() { return NSMakeRect(-0.5, -0.5, 1, 1); }

  CGLContextObj mContext = nullptr;
  NSOGLTextureFBO* mTarget = nullptr;
  Drawable* mDrawable = nullptr;
};

TEST(DrawableCoordinates, BoundsMapToTheUnitRectangle) {
  Drawable* drawable = Drawable::new_();
  BoundsOnly* offset = BoundsOnly::new_();
  struct Case {
    NSObject* receiver;
    NSRect in, out;
  } cases[] = {
      {drawable, NSMakeRect(0, 0, 640, 480), NSMakeRect(-0.5, -0.5, 1, 1)},
      {drawable, NSMakeRect(320, 240, 320, 240), NSMakeRect(0, 0, 0.5, 0.5)},
      {offset, NSMakeRect(10, 20, 200, 100), NSMakeRect(-0.5, -0.5, 1, 1)},
      {offset, NSMakeRect(60, 70, 50, 25), NSMakeRect(-0.25, 0, 0.25, 0.25)},
      {NSObject::new_()->autorelease(), NSMakeRect(1, 2, 3, 4), NSMakeRect(1, 2, 3, 4)},  // no bounds
  };
  for (const auto& c : cases) {
    const NSRect r = drawableRectFromRenderBoundsRect(c.receiver, c.in);
    EXPECT_DOUBLE_EQ(r.origin.x, c.out.origin.x);
    EXPECT_DOUBLE_EQ(r.origin.y, c.out.origin.y);
    EXPECT_DOUBLE_EQ(r.size.width, c.out.size.width);
    EXPECT_DOUBLE_EQ(r.size.height, c.out.size.height);
  }
  drawable->release();
  offset->release();
}

TEST_F(DrawableQuads, ErasesAndColouredQuads) {
  drawableEraseTransparent(mDrawable);
  EXPECT_EQ(Pixel(5, 5), BGRA(0, 0, 0, 0));  // alpha 0.001 stores as 0

  drawableOrthoCubeViewBegin_eraseColor(mDrawable, YES, NSColor::whiteColor());
  EXPECT_EQ(Pixel(0, 0), BGRA(255, 255, 255, 255));
  // The left half red, the top right quarter black at half transparency over the white.
  drawableDrawQuad_color(mDrawable, NSMakeRect(-0.5, -0.5, 0.5, 1), NSColor::redColor());
  drawableDrawQuad_color(mDrawable, NSMakeRect(0, 0, 0.5, 0.5), nil);
  drawableOrthoCubeViewEnd(mDrawable);
  EXPECT_EQ(Pixel(0, 0), BGRA(0, 0, 255, 255));
  EXPECT_EQ(Pixel(31, 47), BGRA(0, 0, 255, 255));
  EXPECT_EQ(Pixel(32, 0), BGRA(255, 255, 255, 255));
  const auto dimmed = Pixel(63, 47);
  EXPECT_NEAR(dimmed[0], 128, 1);
  EXPECT_NEAR(dimmed[2], 128, 1);
  // The view's end leaves blending off and both matrices as they were.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint depth = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
}

TEST_F(DrawableQuads, TexturedQuadsFollowCoordinatesFlipsAndMatrices) {
  // Bottom red, green; top blue, white.
  NSOGLTextureBase* texture =
      Quadrants({{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}});
  drawableOrthoCubeViewBegin(mDrawable);
  drawableDrawQuad_texture(mDrawable, Whole(), texture);
  EXPECT_EQ(Pixel(8, 6), BGRA(0, 0, 255, 255));
  EXPECT_EQ(Pixel(56, 6), BGRA(0, 255, 0, 255));
  EXPECT_EQ(Pixel(8, 42), BGRA(255, 0, 0, 255));
  EXPECT_EQ(Pixel(56, 42), BGRA(255, 255, 255, 255));

  texture->setFlipHorizontal(YES);
  drawableDrawQuad_texture(mDrawable, Whole(), texture);
  EXPECT_EQ(Pixel(8, 6), BGRA(0, 255, 0, 255));
  texture->setFlipHorizontal(NO);

  // Translate X at 0.25 shows the picture moved left by half its width; a transparent border follows.
  NSOGLNormalMatrix shift;
  shift.translate_x = 0.25f;
  NSOGLNormalQuadMatrix* matrix = NSOGLNormalQuadMatrix::matrixWithTextureMatrix(&shift);
  matrix->setTextureMatrixApplyTranslate(YES);
  drawableEraseBlack(mDrawable);
  drawableDrawQuad_texture_quadMatrix(mDrawable, Whole(), texture, matrix);
  EXPECT_EQ(Pixel(8, 6), BGRA(0, 255, 0, 255));
  EXPECT_EQ(Pixel(56, 6), BGRA(0, 0, 0, 255));
  EXPECT_EQ(Pixel(10, 42), BGRA(255, 255, 255, 255));

  // No usable texture: a red rectangle, so a missing picture shows.
  NSOGLTextureBase* unnamed = NSOGLTextureBase::alloc()->initWithTextureTarget_textureWidth_textureHeight(0, 2, 2);
  for (NSOGLTextureBase* bad : {static_cast<NSOGLTextureBase*>(nil), unnamed}) {
    drawableEraseBlack(mDrawable);
    drawableDrawQuad_texture(mDrawable, Whole(), bad);
    EXPECT_EQ(Pixel(20, 20), BGRA(0, 0, 255, 255));
  }
  drawableOrthoCubeViewEnd(mDrawable);
  unnamed->release();
  texture->release();
}

TEST_F(DrawableQuads, MaskedQuadsMultiplyByTheMask) {
  const std::array<uint8_t, 4> picture{204, 153, 102, 255};  // (0.8, 0.6, 0.4, 1)
  NSOGLTextureBase* image = Quadrants({picture, picture, picture, picture});
  // The mask's red: half on the left, full on the right.
  const std::array<uint8_t, 4> half{128, 0, 0, 255}, full{255, 0, 0, 255};
  NSOGLTextureBase* mask = Quadrants({half, full, half, full});
  // Without the ortho view there is no blending: the program's output as it is.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-0.5, 0.5, -0.5, 0.5, -0.5, 0.5);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  drawableErase_R_G_B_A(mDrawable, 0, 0, 0, 0);
  drawableDrawQuad_texture_maskTexture(mDrawable, Whole(), image, mask);
  const uint32_t program = drawableMaskProgramName();
  ASSERT_NE(program, 0xFFFFFFFFu);
  const auto halved = Pixel(10, 24);
  EXPECT_NEAR(halved[2], 102, 1);  // 0.8 x 0.5
  EXPECT_NEAR(halved[1], 77, 1);
  EXPECT_NEAR(halved[0], 51, 1);
  EXPECT_NEAR(halved[3], 128, 1);
  EXPECT_EQ(Pixel(54, 24), BGRA(102, 153, 204, 255));
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));

  // A second masked quad uses the program made by the first.
  drawableDrawQuad_texture_maskTexture(mDrawable, Whole(), image, mask);
  EXPECT_EQ(drawableMaskProgramName(), program);

  // A missing image or mask: a blue rectangle.
  for (auto [imageTexture, maskTexture] : {std::pair<NSOGLTextureBase*, NSOGLTextureBase*>{nil, mask}, {image, nil}}) {
    drawableEraseBlack(mDrawable);
    drawableDrawQuad_texture_maskTexture(mDrawable, Whole(), imageTexture, maskTexture);
    EXPECT_EQ(Pixel(30, 30), BGRA(255, 0, 0, 255));
  }
  image->release();
  mask->release();
}

TEST_F(DrawableQuads, WithoutAContextNothingIsDrawn) {
  drawableEraseBlack(mDrawable);
  Drawable* lost = Drawable::new_();
  Testing::ReportCapture reports;
  drawableErase_R_G_B_A(lost, 1, 1, 1, 1);
  drawableDrawQuad_color(lost, Whole(), NSColor::redColor());
  EXPECT_EQ(Pixel(3, 3), BGRA(0, 0, 0, 255));
  const auto lines = reports.VerifyLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find(" code : cgl_ctx!=NULL"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("drawableRenderContext"), std::string::npos) << lines[0];
  lost->release();
}

}  // namespace

/*
 * Checks the way from slider positions to GL matrices: a controller turns its sliders into values
 * from 0 to 1, a quad matrix carries them for the texture and the model-view transform, and
 * applying it changes a GL matrix that is read back. The expected matrices are multiplied out here
 * with small helpers of the test's own, so the tested code is not compared with itself. The tests
 * select the matrix mode before they apply a transform, and the fixture starts them in texture
 * mode.
 */
#include <CocoaGL/CocoaOpenGL/NSOGLNormalMatrixController.h>
#include <CocoaGL/CocoaOpenGL/NSOGLTextureBase.h>

#include "CocoaGLTestSupport.h"

#include <AppKit/AppKit.h>
#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>

#include <array>
#include <cmath>

namespace {

// The caller owns the result and has to release it. An empty frame will do, as the controls are
// never drawn.
template <class T>
T* Make() {
  return static_cast<T*>(T::alloc()->initWithFrame(NSZeroRect));
}

// Column-major 4 x 4 matrices, as GL keeps them, for the Part's transforms written out by hand.
using Mat = std::array<double, 16>;

Mat Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
// Gives a * b, so b acts on a point first, as the later of two GL transform calls does. Row row of
// column c sits at c * 4 + row.
Mat Mul(const Mat& a, const Mat& b) {
  Mat r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) r[c * 4 + row] += a[k * 4 + row] * b[c * 4 + k];
  return r;
}
Mat Translate(double x, double y) {
  Mat m = Identity();
  // The fourth column starts at element 12, so x and y of the shift are elements 12 and 13.
  m[12] = x;
  m[13] = y;
  return m;
}
// z keeps its factor of 1, so a transform that scaled all three axes would fail the comparison.
Mat Scale(double k) {
  Mat m = Identity();
  m[0] = m[5] = k;
  return m;
}
// Positive degrees turn x towards y: at 90, c is 0 and s is 1, so (1, 0) goes to (0, 1).
Mat RotateZ(double degrees) {
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  Mat m = Identity();
  m[0] = c;
  m[1] = s;
  m[4] = -s;
  m[5] = c;
  return m;
}

Mat Read(GLenum which) {
  float m[16];
  glGetFloatv(which, m);
  Mat r;
  for (int i = 0; i < 16; ++i) r[i] = m[i];
  return r;
}

// The tolerance is absolute and leaves room for float rounding in the shift elements, which reach
// into the hundreds.
void ExpectNear(const Mat& actual, const Mat& expected, const std::string& label) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3) << label << " element " << i;
}

class NormalMatrix : public CocoaGLTest::CurrentContextTest {
protected:
  void SetUp() override {
    // Has to come first, because the texture and glMatrixMode need a current context.
    CocoaGLTest::CurrentContextTest::SetUp();
    mTexture =
        NSOGLTextureBase::alloc()->initWithTextureTarget_textureWidth_textureHeight(GL_TEXTURE_RECTANGLE_ARB, 640, 480);
    glMatrixMode(GL_TEXTURE);
  }
  void TearDown() override {
    // Released while the context is still current, so that its GL texture can be deleted there.
    mTexture->release();
    CocoaGLTest::CurrentContextTest::TearDown();
  }
  NSOGLTextureBase* mTexture = nullptr;
};

TEST(NormalValue, StoredClampedToZeroOne) {
  NSOGLNormalMatrix m;
  EXPECT_EQ(float(m.scale), 0.5f);
  EXPECT_EQ(float(m.translate_z), 0.5f);
  m.angle_z = -0.25f;
  m.angle_x = 1.5;
  // NaN needs a case of its own: both range comparisons are false for it, so a plain clamp could
  // let it through. It is stored as 0.
  m.angle_y = std::nanf("");
  EXPECT_EQ(m.angle_z.m_value, 0.0f);
  EXPECT_EQ(m.angle_x.m_value, 1.0f);
  EXPECT_EQ(m.angle_y.m_value, 0.0f);
}

// Slider positions through the controller into the texture transform, against the transform written out:
// T(W/2, H/2) S(2 scale) Rz(360 angle_z fx fy) T(-W/2, -H/2) T(fx (2W u - W), fy (2H ty - H)), u = 1 - tx.
TEST_F(NormalMatrix, SliderPositionsGiveThePartsTextureTransform) {
  NSOGLTextureMatrixController* controller = Make<NSOGLTextureMatrixController>();
  NSSlider* scale = Make<NSSlider>();
  NSSlider* angle = Make<NSSlider>();
  NSSlider* tx = Make<NSSlider>();
  NSSlider* ty = Make<NSSlider>();
  controller->setOutletMatrixScaleSlider(scale);
  controller->setOutletMatrixAngleZSlider(angle);
  controller->setOutletMatrixTranslateXSlider(tx);
  controller->setOutletMatrixTranslateYSlider(ty);

  const double W = 640, H = 480;
  struct Case {
    const char* label;
    // With tx at 0.75, u is 0.25 and the shift 1280 * 0.25 - 640 = -320. The vertical slider runs
    // against its value: at 0.25 the controller answers ty = 0.75, which gives 960 * 0.75 - 480 =
    // 240.
    double scaleSlider, angleSlider, txSlider, tySlider;
    // A flip makes fx or fy -1. The angle takes their product, so one flip reverses the turn and
    // two cancel out.
    bool flipH, flipV;
    // k is twice the scale value, which falls as the slider rises: slider 0.75 gives 0.25 and k =
    // 0.5, slider 0 gives 1 and k = 2. At the top 0.001 remains, hence 0.002; a zero would send
    // all texture coordinates to one point.
    double k, degrees, shiftS, shiftT;  // the expected transform's parts
  } cases[] = {
      {"defaults", 0.5, 0, 0.5, 0.5, false, false, 1, 0, 0, 0},
      {"shift right", 0.5, 0, 0.75, 0.5, false, false, 1, 0, -320, 0},
      {"shift right, flipped", 0.5, 0, 0.75, 0.5, true, false, 1, 0, 320, 0},
      {"slider down shifts up", 0.5, 0, 0.5, 0.25, false, false, 1, 0, 0, 240},
      {"quarter turn", 0.5, 0.25, 0.5, 0.5, false, false, 1, 90, 0, 0},
      {"quarter turn, one flip", 0.5, 0.25, 0.5, 0.5, false, true, 1, -90, 0, 0},
      {"quarter turn, two flips", 0.5, 0.25, 0.5, 0.5, true, true, 1, 90, 0, 0},
      {"zoom in, bottom", 0.0, 0, 0.5, 0.5, false, false, 2, 0, 0, 0},
      {"zoom out", 0.75, 0, 0.5, 0.5, false, false, 0.5, 0, 0, 0},
      {"top keeps a picture", 1.0, 0, 0.5, 0.5, false, false, 0.002, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // All four sliders and both flips are set in each pass, so no case inherits a position from
    // the one before.
    NSSlider_NormalValue::setNormalValue(scale, c.scaleSlider);
    NSSlider_NormalValue::setNormalValue(angle, c.angleSlider);
    NSSlider_NormalValue::setNormalValue(tx, c.txSlider);
    NSSlider_NormalValue::setNormalValue(ty, c.tySlider);
    mTexture->setFlipHorizontal(c.flipH);
    mTexture->setFlipVertical(c.flipV);
    // A flipped range still measures the whole texture: the centre stays (W/2, H/2).
    Mat expected = Mul(Mul(Mul(Translate(W / 2, H / 2), Scale(c.k)), RotateZ(c.degrees)), Translate(-W / 2, -H / 2));
    // Rightmost in the product, so the shift moves a coordinate before it is turned and scaled
    // about the centre.
    expected = Mul(expected, Translate(c.shiftS, c.shiftT));

    mTexture->textureWithMatrix(controller->textureQuadMatrix());
    const Mat actual = Read(GL_TEXTURE_MATRIX);
    ExpectNear(actual, expected, c.label);
  }
  // At the default positions the scale is exactly 1: no zoom at all.
  NSSlider_NormalValue::setNormalValue(scale, 0.5);
  // Compared exactly: if the 0.001 kept for the top of the slider leaked in here, the value would
  // be 0.501 and the scale 1.002.
  EXPECT_EQ(controller->matrixScaleNormal(), 0.5f);
  NSOGLNormalMatrix read;
  controller->getNormalMatrix(&read);
  EXPECT_EQ(read.scale.m_value, 0.5f);

  controller->release();
  for (NSSlider* s : {scale, angle, tx, ty}) s->release();
}

TEST_F(NormalMatrix, ControllerValuesAndDefaults) {
  NSOGLTextureMatrixController* controller = Make<NSOGLTextureMatrixController>();
  // Without sliders and buttons.
  EXPECT_NEAR(controller->matrixScaleNormal(), 1.001f, 1e-6);
  EXPECT_EQ(controller->matrixAngleZNormal(), 0.0f);
  EXPECT_EQ(controller->matrixTranslateXNormal(), 0.5f);
  EXPECT_EQ(controller->matrixTranslateYNormal(), 0.5f);
  EXPECT_FALSE(controller->textureEnabled());
  NSOGLNormalMatrix m;
  controller->getNormalMatrix(&m);
  // The controller answers 1.001 without a slider, but the record clamps what it stores to 1.
  EXPECT_EQ(m.scale.m_value, 1.0f);
  controller->setMatrixScaleNormal(0.25f);  // no slider: nothing happens
  controller->setDefaultValues();

  NSSlider* scale = Make<NSSlider>();
  NSSlider* ty = Make<NSSlider>();
  NSButton* enabled = Make<NSButton>();
  NSButton* flipX = Make<NSButton>();
  enabled->setButtonType(NSButtonTypeSwitch);
  flipX->setButtonType(NSButtonTypeSwitch);
  controller->setOutletMatrixScaleSlider(scale);
  controller->setOutletMatrixTranslateYSlider(ty);
  controller->setOutletTextureEnabled(enabled);
  controller->setOutletTextureFlippedX(flipX);

  // Setters put the sliders where the getters answer the value.
  controller->setMatrixScaleNormal(0.25f);
  // The scale slider shows one minus the value, so 0.25 puts it at 0.75 and the getter turns it
  // back.
  EXPECT_NEAR(NSSlider_NormalValue::normalValue(scale), 0.75, 1e-6);
  EXPECT_NEAR(controller->matrixScaleNormal(), 0.25f, 1e-6);
  controller->setMatrixTranslateYNormal(0.2f);
  EXPECT_NEAR(NSSlider_NormalValue::normalValue(ty), 0.8, 1e-6);
  EXPECT_NEAR(controller->matrixTranslateYNormal(), 0.2f, 1e-6);

  // Both buttons start opposite to their reset states, so the reset has to change each of them.
  flipX->setState(1);
  enabled->setState(0);
  EXPECT_TRUE(controller->textureFlippedX());
  controller->textureMatrixControlsReset_(nil);
  EXPECT_TRUE(controller->textureEnabled());
  EXPECT_FALSE(controller->textureFlippedX());
  EXPECT_EQ(NSSlider_NormalValue::normalValue(scale), 0.5);
  EXPECT_EQ(NSSlider_NormalValue::normalValue(ty), 0.5);

  NSOGLNormalQuadMatrix* quad = controller->textureQuadMatrix();
  EXPECT_TRUE(quad->textureMatrixApply());
  // The controller's matrix includes the translation. The one made from two records in the next
  // test does not.
  EXPECT_TRUE(quad->textureMatrixApplyTranslate());
  EXPECT_FALSE(quad->modelViewMatrixApply());
  controller->release();
  // The list names NSObject* because sliders and buttons have no common pointer type that could be
  // deduced.
  for (NSObject* o : std::initializer_list<NSObject*>{scale, ty, enabled, flipX}) o->release();
}

TEST_F(NormalMatrix, QuadMatrixFlagsAndModelViewTransform) {
  NSOGLNormalMatrix texture, modelView;
  texture.scale = 1.0f;
  // A quarter of 360 is 90 degrees, and twice 0.25 is a scale of 0.5: the two factors expected of
  // the model-view matrix below.
  modelView.angle_z = 0.25f;
  modelView.scale = 0.25f;

  NSOGLNormalQuadMatrix* none = NSOGLNormalQuadMatrix::identityMatrix();
  EXPECT_FALSE(none->textureMatrixApply());
  EXPECT_FALSE(none->modelViewMatrixApply());
  none->applyTextureMatrix(mTexture);
  ExpectNear(Read(GL_TEXTURE_MATRIX), Identity(), "identity texture");

  NSOGLNormalQuadMatrix* both = NSOGLNormalQuadMatrix::matrixWithTextureMatrix_modelViewMatrix(&texture, &modelView);
  EXPECT_TRUE(both->textureMatrixApply());
  EXPECT_FALSE(both->textureMatrixApplyTranslate());
  EXPECT_TRUE(both->modelViewMatrixApply());
  both->applyTextureMatrix(mTexture);  // scale 1.0 doubles, about the centre
  ExpectNear(Read(GL_TEXTURE_MATRIX), Mul(Mul(Translate(320, 240), Scale(2)), Translate(-320, -240)), "scale 2");

  glMatrixMode(GL_MODELVIEW);
  both->applyModelViewMatrix();
  // Turned and scaled about the origin, without the shifts to a centre and back that surround the
  // texture transform.
  ExpectNear(Read(GL_MODELVIEW_MATRIX), Mul(RotateZ(90), Scale(0.5)), "model-view");
  // The turn from the call before is still loaded, so reading the identity shows that a matrix
  // without this part resets it.
  NSOGLNormalQuadMatrix::matrixWithTextureMatrix(&texture)->applyModelViewMatrix();
  ExpectNear(Read(GL_MODELVIEW_MATRIX), Identity(), "no model-view transform");

  // A missing texture or record leaves the identity.
  glMatrixMode(GL_TEXTURE);
  // Disturbs the matrix first; otherwise the identity could simply be left over.
  glScalef(3, 3, 1);
  NSOGLNormalQuadMatrixBase::applyNormalMatrix_normalMatrix_applyTranslate(nil, &texture, true);
  ExpectNear(Read(GL_TEXTURE_MATRIX), Identity(), "no texture");
}

}  // namespace

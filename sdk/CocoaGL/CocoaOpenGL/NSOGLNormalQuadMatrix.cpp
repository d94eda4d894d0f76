/*
 * Turns the seven values of a normal matrix into fixed-function GL matrix calls for a textured
 * quad. The factories build an autoreleased object that holds copies of up to two records and a
 * switch for each. When a quad is drawn, the two apply methods replace the current GL matrix, with
 * the identity where a switch is off. They do not select a matrix mode, so the caller must do that
 * before each call.
 */
#include "NSOGLNormalQuadMatrix.h"

#include "NSOGLTextureBase.h"

#include <OpenGL/gl.h>

NS_DEFINE_CLASS(NSOGLNormalQuadMatrixBase, c) {}
NS_DEFINE_CLASS(NSOGLNormalQuadMatrix, c) {}

NSOGLNormalQuadMatrixBase* NSOGLNormalQuadMatrixBase::identityMatrix() {
  return static_cast<NSOGLNormalQuadMatrixBase*>(new_()->autorelease());
}

void NSOGLNormalQuadMatrixBase::applyTextureMatrix(NSOGLTextureBase*) { glLoadIdentity(); }
void NSOGLNormalQuadMatrixBase::applyModelViewMatrix() { glLoadIdentity(); }

// GL multiplies each new matrix on the right, so the last call acts first on a texture coordinate:
// shift, centre to origin, turns about y, x and z, scale, then back to the centre. Reordering the
// calls changes the picture. A null texture or record leaves the identity.
void NSOGLNormalQuadMatrixBase::applyNormalMatrix_normalMatrix_applyTranslate(NSOGLTextureBase* texture,
                                                                              const NSOGLNormalMatrix* matrix,
                                                                              bool applyTranslate) {
  glLoadIdentity();
  if (!texture || !matrix) return;
  const float s0 = texture->textureCoordSMin(), s1 = texture->textureCoordSMax();
  const float t0 = texture->textureCoordTMin(), t1 = texture->textureCoordTMax();
  // The texture's size in its coordinates (pixels for a rectangle, 1 for a 2D texture), flipped or not.
  const float width = s1 != 0 ? s1 : s0;
  const float height = t1 != 0 ? t1 : t0;
  const float fx = s0 > s1 ? -1.0f : 1.0f;
  const float fy = t0 > t1 ? -1.0f : 1.0f;

  glTranslatef(width * 0.5f, height * 0.5f, 0);
  // A scale of 0.5 gives k = 1 and needs no call. A scale of 1 gives k = 2, which spreads the quad
  // over twice the coordinates and so shows the picture at half size.
  const float k = 2.0f * matrix->scale;
  if (k != 1.0f) glScalef(k, k, 1);
  // A texture flipped in one direction turns the other way in its coordinates, the same way on screen.
  glRotatef(float(matrix->angle_z) * 360.0f * fx * fy, 0, 0, 1);
  glRotatef(360.0f * matrix->angle_x, 1, 0, 0);
  glRotatef(float(matrix->angle_y) * 360.0f, 0, 1, 0);
  glTranslatef(-0.5f * width, -0.5f * height, 0);
  if (applyTranslate) {
    // The x value is inverted and y is not. With width 640, no flip and translate_x 0.75, u is
    // 0.25 and the shift is 0.25 * 2 * 640 - 640 = -320; 0.5 gives no shift.
    const float u = 1.0f - matrix->translate_x;
    const float clamped = u < 0 ? 0 : (u > 1 ? 1 : u);
    glTranslatef(fx * (clamped * 2.0f * width - width), fy * (2.0f * height * matrix->translate_y - height), 0);
  }
}

void NSOGLNormalQuadMatrixBase::applyNormalMatrix_normalMatrix(NSOGLTextureBase* texture,
                                                               const NSOGLNormalMatrix* matrix) {
  applyNormalMatrix_normalMatrix_applyTranslate(texture, matrix, false);
}

id NSOGLNormalQuadMatrix::init() {
  if (!NSOGLNormalQuadMatrixBase::init()) return nil;
  mTextureMatrixApply = mTextureMatrixApplyTranslate = mModelViewMatrixApply = NO;
  return this;
}

NSOGLNormalQuadMatrix* NSOGLNormalQuadMatrix::initWithTextureMatrix_modelViewMatrix(
    const NSOGLNormalMatrix* textureMatrix, const NSOGLNormalMatrix* modelViewMatrix) {
  if (!init()) return nil;
  // The records are copied, so the caller's may go away afterwards. A null one leaves its switch
  // off.
  if (textureMatrix) {
    mTextureMatrix = *textureMatrix;
    mTextureMatrixApply = YES;
  }
  if (modelViewMatrix) {
    mModelViewMatrix = *modelViewMatrix;
    mModelViewMatrixApply = YES;
  }
  return this;
}

NSOGLNormalQuadMatrix* NSOGLNormalQuadMatrix::identityMatrix() {
  return matrixWithTextureMatrix_modelViewMatrix(nullptr, nullptr);
}

NSOGLNormalQuadMatrix* NSOGLNormalQuadMatrix::matrixWithTextureMatrix(const NSOGLNormalMatrix* textureMatrix) {
  return matrixWithTextureMatrix_modelViewMatrix(textureMatrix, nullptr);
}

NSOGLNormalQuadMatrix* NSOGLNormalQuadMatrix::matrixWithModelViewMatrix(const NSOGLNormalMatrix* modelViewMatrix) {
  return matrixWithTextureMatrix_modelViewMatrix(nullptr, modelViewMatrix);
}

NSOGLNormalQuadMatrix* NSOGLNormalQuadMatrix::matrixWithTextureMatrix_modelViewMatrix(
    const NSOGLNormalMatrix* textureMatrix, const NSOGLNormalMatrix* modelViewMatrix) {
  NSOGLNormalQuadMatrix* matrix = alloc()->initWithTextureMatrix_modelViewMatrix(textureMatrix, modelViewMatrix);
  // These are C++ member calls, not messages to nil, so a failed init must be tested before
  // autorelease.
  return matrix ? static_cast<NSOGLNormalQuadMatrix*>(matrix->autorelease()) : nil;
}

void NSOGLNormalQuadMatrix::applyTextureMatrix(NSOGLTextureBase* texture) {
  if (!mTextureMatrixApply) {
    glLoadIdentity();
    return;
  }
  applyNormalMatrix_normalMatrix_applyTranslate(texture, &mTextureMatrix, mTextureMatrixApplyTranslate);
}

// The scale comes last and so acts first on the vertices, then the turns about z, y and x. Here a
// larger scale enlarges the picture: 0.75 gives k = 1.5.
void NSOGLNormalQuadMatrix::applyModelViewMatrix() {
  glLoadIdentity();
  if (!mModelViewMatrixApply) return;
  glRotatef(360.0f * mModelViewMatrix.angle_x, 1, 0, 0);
  glRotatef(360.0f * mModelViewMatrix.angle_y, 0, 1, 0);
  glRotatef(360.0f * mModelViewMatrix.angle_z, 0, 0, 1);
  const float k = 2.0f * mModelViewMatrix.scale;
  if (k != 1.0f) glScalef(k, k, 1);
}

bool import_NSOGLNormalQuadMatrix() { return true; }

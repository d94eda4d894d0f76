// Normal matrices: a picture's rotation, zoom and shift as seven values between 0 and 1, and the quad
// matrices that turn them into GL texture and model-view transforms (applied to the current GL matrix
// of the current context).
#pragma once

#include "T_normal_value.h"

#include <Foundation/NSObject.h>

class NSOGLTextureBase;

typedef T_normal_value<CoreGeometry::T_clamped_value<float> > NSOGLNormalValue;

// A new record is the identity: angles 0, scale 0.5 (unscaled), translations 0.5 (centred).
struct NSOGLNormalMatrix {
  NSOGLNormalValue angle_z = 0.0f;  // turns (1 = 360 degrees)
  NSOGLNormalValue angle_x = 0.0f;
  NSOGLNormalValue angle_y = 0.0f;
  NSOGLNormalValue scale = 0.5f;  // half the scale factor
  NSOGLNormalValue translate_x = 0.5f;
  NSOGLNormalValue translate_y = 0.5f;
  NSOGLNormalValue translate_z = 0.5f;  // carried, never applied
};

class NSOGLQuadMatrixProtocol {
public:
  virtual ~NSOGLQuadMatrixProtocol() = default;
  virtual void applyTextureMatrix(NSOGLTextureBase* texture) = 0;
  virtual void applyModelViewMatrix() = 0;
};

class NSOGLNormalQuadMatrixBase : public NSObject, public NSOGLQuadMatrixProtocol {
  NS_DECLARE_CLASS(NSOGLNormalQuadMatrixBase, NSObject)

public:
  static NSOGLNormalQuadMatrixBase* identityMatrix();  // autoreleased

  // Both load the identity.
  void applyTextureMatrix(NSOGLTextureBase* texture) override;
  void applyModelViewMatrix() override;

  // The texture transform: scale and rotation about the texture's centre, then (with applyTranslate) a
  // shift of up to one texture size each way, in the visible direction whatever the texture's flips.
  static void applyNormalMatrix_normalMatrix_applyTranslate(NSOGLTextureBase* texture,
                                                            const NSOGLNormalMatrix* matrix, bool applyTranslate);
  static void applyNormalMatrix_normalMatrix(NSOGLTextureBase* texture, const NSOGLNormalMatrix* matrix);
};

class NSOGLNormalQuadMatrix : public NSOGLNormalQuadMatrixBase {
  NS_DECLARE_CLASS(NSOGLNormalQuadMatrix, NSOGLNormalQuadMatrixBase)

public:
  id init() override;
  // Each given record is copied and its transform switched on; the translation stays off.
  NSOGLNormalQuadMatrix* initWithTextureMatrix_modelViewMatrix(const NSOGLNormalMatrix* textureMatrix,
                                                               const NSOGLNormalMatrix* modelViewMatrix);

  // Autoreleased.
  static NSOGLNormalQuadMatrix* identityMatrix();
  static NSOGLNormalQuadMatrix* matrixWithTextureMatrix(const NSOGLNormalMatrix* textureMatrix);
  static NSOGLNormalQuadMatrix* matrixWithModelViewMatrix(const NSOGLNormalMatrix* modelViewMatrix);
  static NSOGLNormalQuadMatrix* matrixWithTextureMatrix_modelViewMatrix(const NSOGLNormalMatrix* textureMatrix,
                                                                        const NSOGLNormalMatrix* modelViewMatrix);

  void applyTextureMatrix(NSOGLTextureBase* texture) override;
  // Rotations about x, y and z, then the scale; no translation.
  void applyModelViewMatrix() override;

  BOOL textureMatrixApply() const { return mTextureMatrixApply; }
  void setTextureMatrixApply(BOOL apply) { mTextureMatrixApply = apply; }
  BOOL textureMatrixApplyTranslate() const { return mTextureMatrixApplyTranslate; }
  void setTextureMatrixApplyTranslate(BOOL apply) { mTextureMatrixApplyTranslate = apply; }
  BOOL modelViewMatrixApply() const { return mModelViewMatrixApply; }
  void setModelViewMatrixApply(BOOL apply) { mModelViewMatrixApply = apply; }
  const NSOGLNormalMatrix& textureMatrix() const { return mTextureMatrix; }
  const NSOGLNormalMatrix& modelViewMatrix() const { return mModelViewMatrix; }

private:
  NSOGLNormalMatrix mTextureMatrix;
  NSOGLNormalMatrix mModelViewMatrix;
  BOOL mTextureMatrixApply = NO;
  BOOL mTextureMatrixApplyTranslate = NO;
  BOOL mModelViewMatrixApply = NO;
};

bool import_NSOGLNormalQuadMatrix();

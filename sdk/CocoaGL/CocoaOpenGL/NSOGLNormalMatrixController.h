// The slider panels that produce normal matrices. NSOGLNormalMatrixController reads seven sliders (any
// may be absent) as a normal matrix and sends its action when one moves; NSOGLTextureMatrixController
// adds the texture's on/off and flip buttons, which do not enter the matrix, and makes quad matrices.
#pragma once

#include "NSOGLNormalQuadMatrix.h"

#include <CocoaX/UICocoaControls/NSUITargetActionView.h>

class NSButton;
class NSSlider;

class NSOGLNormalMatrixController : public NSUITargetActionView {
  NS_DECLARE_CLASS(NSOGLNormalMatrixController, NSUITargetActionView)

public:
  // Normal values of the sliders. The scale is the inverse of its slider (the top zooms out) with a floor
  // of 0.001, so the slider's middle is exactly unscaled and its top still keeps a picture; translate Y
  // is the inverse of its slider. Without a slider: angles 0, scale 1.001, translations 0.5.
  float matrixScaleNormal() const;
  float matrixAngleZNormal() const;
  float matrixAngleXNormal() const;
  float matrixAngleYNormal() const;
  float matrixTranslateXNormal() const;
  float matrixTranslateYNormal() const;
  float matrixTranslateZNormal() const;
  // Each puts its slider where its getter answers the value (nothing without the slider).
  void setMatrixScaleNormal(float value);
  void setMatrixAngleZNormal(float value);
  void setMatrixAngleXNormal(float value);
  void setMatrixAngleYNormal(float value);
  void setMatrixTranslateXNormal(float value);
  void setMatrixTranslateYNormal(float value);
  void setMatrixTranslateZNormal(float value);

  void getNormalMatrix(NSOGLNormalMatrix* matrix) const;
  void setDefaultOutlet_normalValue(NSSlider* slider, double value);
  virtual void setDefaultValues();
  void normalMatrixChanged_(id sender);
  void normalMatrixControlsReset_(id sender);

  // Outlets (not retained).
  NSSlider* outletMatrixScaleSlider() const { return mScaleSlider; }
  void setOutletMatrixScaleSlider(NSSlider* slider) { mScaleSlider = slider; }
  NSSlider* outletMatrixTranslateXSlider() const { return mTranslateXSlider; }
  void setOutletMatrixTranslateXSlider(NSSlider* slider) { mTranslateXSlider = slider; }
  NSSlider* outletMatrixTranslateYSlider() const { return mTranslateYSlider; }
  void setOutletMatrixTranslateYSlider(NSSlider* slider) { mTranslateYSlider = slider; }
  NSSlider* outletMatrixTranslateZSlider() const { return mTranslateZSlider; }
  void setOutletMatrixTranslateZSlider(NSSlider* slider) { mTranslateZSlider = slider; }
  NSSlider* outletMatrixAngleZSlider() const { return mAngleZSlider; }
  void setOutletMatrixAngleZSlider(NSSlider* slider) { mAngleZSlider = slider; }
  NSSlider* outletMatrixAngleXSlider() const { return mAngleXSlider; }
  void setOutletMatrixAngleXSlider(NSSlider* slider) { mAngleXSlider = slider; }
  NSSlider* outletMatrixAngleYSlider() const { return mAngleYSlider; }
  void setOutletMatrixAngleYSlider(NSSlider* slider) { mAngleYSlider = slider; }

protected:
  NSSlider* _matrixScaleSlider() const { return mScaleSlider; }
  void set_matrixScaleSlider(NSSlider* slider) { mScaleSlider = slider; }
  NSSlider* _matrixAngleSlider() const { return mAngleZSlider; }
  void set_matrixAngleSlider(NSSlider* slider) { mAngleZSlider = slider; }
  NSSlider* _matrixAngleXSlider() const { return mAngleXSlider; }
  void set_matrixAngleXSlider(NSSlider* slider) { mAngleXSlider = slider; }
  NSSlider* _matrixAngleYSlider() const { return mAngleYSlider; }
  void set_matrixAngleYSlider(NSSlider* slider) { mAngleYSlider = slider; }
  NSSlider* _matrixTranslateXSlider() const { return mTranslateXSlider; }
  void set_matrixTranslateXSlider(NSSlider* slider) { mTranslateXSlider = slider; }
  NSSlider* _matrixTranslateYSlider() const { return mTranslateYSlider; }
  void set_matrixTranslateYSlider(NSSlider* slider) { mTranslateYSlider = slider; }

private:
  NSSlider* mScaleSlider = nullptr;
  NSSlider* mTranslateXSlider = nullptr;
  NSSlider* mTranslateYSlider = nullptr;
  NSSlider* mTranslateZSlider = nullptr;
  NSSlider* mAngleZSlider = nullptr;
  NSSlider* mAngleXSlider = nullptr;
  NSSlider* mAngleYSlider = nullptr;
};

class NSOGLTextureMatrixController : public NSOGLNormalMatrixController {
  NS_DECLARE_CLASS(NSOGLTextureMatrixController, NSOGLNormalMatrixController)

public:
  BOOL textureEnabled() const;
  BOOL textureFlippedX() const;
  BOOL textureFlippedY() const;
  // Enabled on, flips off, then the sliders' defaults.
  void setDefaultValues() override;
  void textureMatrixChanged_(id sender);
  void textureMatrixControlsReset_(id sender);
  void getNormalTextureMatrix(NSOGLNormalMatrix* matrix) const { getNormalMatrix(matrix); }
  // The sliders as a texture transform with its translation (no model-view transform); autoreleased.
  NSOGLNormalQuadMatrix* textureQuadMatrix() const;

  NSButton* outletTextureEnabled() const { return mEnabled; }
  void setOutletTextureEnabled(NSButton* button) { mEnabled = button; }
  NSButton* outletTextureFlippedX() const { return mFlippedX; }
  void setOutletTextureFlippedX(NSButton* button) { mFlippedX = button; }
  NSButton* outletTextureFlippedY() const { return mFlippedY; }
  void setOutletTextureFlippedY(NSButton* button) { mFlippedY = button; }

protected:
  NSButton* _textureEnabled() const { return mEnabled; }
  void set_textureEnabled(NSButton* button) { mEnabled = button; }
  NSButton* _textureFlippedX() const { return mFlippedX; }
  void set_textureFlippedX(NSButton* button) { mFlippedX = button; }
  NSButton* _textureFlippedY() const { return mFlippedY; }
  void set_textureFlippedY(NSButton* button) { mFlippedY = button; }

private:
  NSButton* mEnabled = nullptr;
  NSButton* mFlippedX = nullptr;
  NSButton* mFlippedY = nullptr;
};

bool import_NSOGLNormalMatrixController();
bool import_NSOGLTextureMatrixController();

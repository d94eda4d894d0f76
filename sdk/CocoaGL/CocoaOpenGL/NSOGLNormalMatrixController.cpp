/*
 * Turns sliders and buttons into the normalised values of a texture or view matrix and back. The
 * controls themselves are the only store: getters read them, setters write them, and a missing
 * outlet yields a fixed default or is ignored. Scale and vertical translation run opposite to
 * their sliders, in both directions. A change is passed on through the target action, and
 * getNormalMatrix collects the values, clamped to 0 to 1. The texture controller adds an enable
 * button and two flip buttons to the same scheme.
 */
#include "NSOGLNormalMatrixController.h"

#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>

#include <algorithm>

using NSSlider_NormalValue::normalValue;
using NSSlider_NormalValue::setNormalValue;

// Binds the string names to the C++ members; a trailing colon in a selector corresponds to the
// trailing underscore of the method. Renaming a member leaves the string name as it is.
NS_DEFINE_CLASS(NSOGLNormalMatrixController, c) {
  c.property("outletMatrixScaleSlider", &NSOGLNormalMatrixController::outletMatrixScaleSlider,
             &NSOGLNormalMatrixController::setOutletMatrixScaleSlider);
  c.property("outletMatrixTranslateXSlider", &NSOGLNormalMatrixController::outletMatrixTranslateXSlider,
             &NSOGLNormalMatrixController::setOutletMatrixTranslateXSlider);
  c.property("outletMatrixTranslateYSlider", &NSOGLNormalMatrixController::outletMatrixTranslateYSlider,
             &NSOGLNormalMatrixController::setOutletMatrixTranslateYSlider);
  c.property("outletMatrixTranslateZSlider", &NSOGLNormalMatrixController::outletMatrixTranslateZSlider,
             &NSOGLNormalMatrixController::setOutletMatrixTranslateZSlider);
  c.property("outletMatrixAngleZSlider", &NSOGLNormalMatrixController::outletMatrixAngleZSlider,
             &NSOGLNormalMatrixController::setOutletMatrixAngleZSlider);
  c.property("outletMatrixAngleXSlider", &NSOGLNormalMatrixController::outletMatrixAngleXSlider,
             &NSOGLNormalMatrixController::setOutletMatrixAngleXSlider);
  c.property("outletMatrixAngleYSlider", &NSOGLNormalMatrixController::outletMatrixAngleYSlider,
             &NSOGLNormalMatrixController::setOutletMatrixAngleYSlider);
  c.method("normalMatrixChanged:", &NSOGLNormalMatrixController::normalMatrixChanged_);
  c.method("normalMatrixControlsReset:", &NSOGLNormalMatrixController::normalMatrixControlsReset_);
}

NS_DEFINE_CLASS(NSOGLTextureMatrixController, c) {
  c.property("outletTextureEnabled", &NSOGLTextureMatrixController::outletTextureEnabled,
             &NSOGLTextureMatrixController::setOutletTextureEnabled);
  c.property("outletTextureFlippedX", &NSOGLTextureMatrixController::outletTextureFlippedX,
             &NSOGLTextureMatrixController::setOutletTextureFlippedX);
  c.property("outletTextureFlippedY", &NSOGLTextureMatrixController::outletTextureFlippedY,
             &NSOGLTextureMatrixController::setOutletTextureFlippedY);
  c.method("textureMatrixChanged:", &NSOGLTextureMatrixController::textureMatrixChanged_);
  c.method("textureMatrixControlsReset:", &NSOGLTextureMatrixController::textureMatrixControlsReset_);
}

namespace {

// The scale's floor at the top of its slider: a zero scale would show one texel over the whole quad.
constexpr double kMinimumScale = 0.001;
// matrixScaleNormal answers this value unchanged, while getNormalMatrix clamps it to 1.
constexpr double kScaleWithoutSlider = 1.001;

// The second argument is the answer for an outlet that is not connected.
float Slider(NSSlider* slider, float without) { return slider ? float(normalValue(slider)) : without; }

void Set(NSSlider* slider, double value) {
  if (slider) setNormalValue(slider, value);
}

float Clamped(float value) { return std::clamp(value, 0.0f, 1.0f); }

// A missing button counts as off, and any value other than 0 as on.
BOOL On(NSButton* button) { return button && button->intValue() != 0; }

}  // namespace

float NSOGLNormalMatrixController::matrixScaleNormal() const {
  if (!mScaleSlider) return float(kScaleWithoutSlider);
  // The slider runs backwards: 0 gives a scale of 1, 0.25 gives 0.75, and 1 would give 0 but is
  // raised to 0.001.
  return float(std::max(1.0 - normalValue(mScaleSlider), kMinimumScale));
}
float NSOGLNormalMatrixController::matrixAngleZNormal() const { return Slider(mAngleZSlider, 0); }
float NSOGLNormalMatrixController::matrixAngleXNormal() const { return Slider(mAngleXSlider, 0); }
float NSOGLNormalMatrixController::matrixAngleYNormal() const { return Slider(mAngleYSlider, 0); }
float NSOGLNormalMatrixController::matrixTranslateXNormal() const { return Slider(mTranslateXSlider, 0.5f); }
// Reversed like the scale: a slider at 0.2 answers 0.8. The default of 0.5 is the same in either
// direction.
float NSOGLNormalMatrixController::matrixTranslateYNormal() const {
  return mTranslateYSlider ? float(1.0 - normalValue(mTranslateYSlider)) : 0.5f;
}
float NSOGLNormalMatrixController::matrixTranslateZNormal() const { return Slider(mTranslateZSlider, 0.5f); }

// Mirrors matrixScaleNormal, so 0.75 puts the slider at 0.25 and reads back as 0.75. A value below
// the floor does not survive: 0 puts the slider at 1, which reads back as 0.001.
void NSOGLNormalMatrixController::setMatrixScaleNormal(float value) { Set(mScaleSlider, 1.0 - double(value)); }
void NSOGLNormalMatrixController::setMatrixAngleZNormal(float value) { Set(mAngleZSlider, value); }
void NSOGLNormalMatrixController::setMatrixAngleXNormal(float value) { Set(mAngleXSlider, value); }
void NSOGLNormalMatrixController::setMatrixAngleYNormal(float value) { Set(mAngleYSlider, value); }
void NSOGLNormalMatrixController::setMatrixTranslateXNormal(float value) { Set(mTranslateXSlider, value); }
// Applies the same reversal as its getter, so the two must be changed together.
void NSOGLNormalMatrixController::setMatrixTranslateYNormal(float value) {
  Set(mTranslateYSlider, 1.0 - double(value));
}
void NSOGLNormalMatrixController::setMatrixTranslateZNormal(float value) { Set(mTranslateZSlider, value); }

// Only here are the values limited to 0 to 1; the single getters answer what the sliders give.
// With no sliders connected the result is angles of 0, a scale of 1 and translations of 0.5. A
// null matrix is ignored.
void NSOGLNormalMatrixController::getNormalMatrix(NSOGLNormalMatrix* matrix) const {
  if (!matrix) return;
  matrix->angle_z = Clamped(matrixAngleZNormal());
  matrix->angle_x = Clamped(matrixAngleXNormal());
  matrix->angle_y = Clamped(matrixAngleYNormal());
  matrix->scale = Clamped(matrixScaleNormal());
  matrix->translate_x = Clamped(matrixTranslateXNormal());
  matrix->translate_y = Clamped(matrixTranslateYNormal());
  matrix->translate_z = Clamped(matrixTranslateZNormal());
}

void NSOGLNormalMatrixController::setDefaultOutlet_normalValue(NSSlider* slider, double value) { Set(slider, value); }

// These are slider positions, not matrix values. For the two reversed sliders 0.5 means 0.5 either
// way, but another default would have to be given as 1 minus the wanted value. A connected scale
// slider thus resets to a scale of 0.5, whereas a missing one counts as 1.
void NSOGLNormalMatrixController::setDefaultValues() {
  setDefaultOutlet_normalValue(mScaleSlider, 0.5);
  setDefaultOutlet_normalValue(mAngleZSlider, 0);
  setDefaultOutlet_normalValue(mAngleXSlider, 0);
  setDefaultOutlet_normalValue(mAngleYSlider, 0);
  setDefaultOutlet_normalValue(mTranslateXSlider, 0.5);
  setDefaultOutlet_normalValue(mTranslateYSlider, 0.5);
  setDefaultOutlet_normalValue(mTranslateZSlider, 0.5);
}

// Only forwards the sender; nothing is cached here, so a receiver reads the current values through
// the getters.
void NSOGLNormalMatrixController::normalMatrixChanged_(id sender) { performTargetActionWithObject(sender); }

void NSOGLNormalMatrixController::normalMatrixControlsReset_(id sender) {
  // Set before the action is sent, so that a receiver reading the matrix in response already sees
  // the defaults.
  setDefaultValues();
  normalMatrixChanged_(sender);
}

BOOL NSOGLTextureMatrixController::textureEnabled() const { return On(mEnabled); }
BOOL NSOGLTextureMatrixController::textureFlippedX() const { return On(mFlippedX); }
BOOL NSOGLTextureMatrixController::textureFlippedY() const { return On(mFlippedY); }

// Texturing is switched on and both flips off before the base class resets the sliders. Outlets
// that are not connected are skipped.
void NSOGLTextureMatrixController::setDefaultValues() {
  if (mEnabled) mEnabled->setState(1);
  if (mFlippedY) mFlippedY->setState(0);
  if (mFlippedX) mFlippedX->setState(0);
  NSOGLNormalMatrixController::setDefaultValues();
}

void NSOGLTextureMatrixController::textureMatrixChanged_(id sender) { performTargetActionWithObject(sender); }

// Goes through the base reset, which sends the action itself; sending it here as well would notify
// the target twice.
void NSOGLTextureMatrixController::textureMatrixControlsReset_(id sender) { normalMatrixControlsReset_(sender); }

// Builds the quad from the values the controls hold at the time of the call, so a later slider
// change needs a new call. Translation is switched on before the quad is handed out, and nil is
// passed through when none could be made.
NSOGLNormalQuadMatrix* NSOGLTextureMatrixController::textureQuadMatrix() const {
  NSOGLNormalMatrix matrix;
  getNormalTextureMatrix(&matrix);
  NSOGLNormalQuadMatrix* quad = NSOGLNormalQuadMatrix::matrixWithTextureMatrix(&matrix);
  if (quad) quad->setTextureMatrixApplyTranslate(YES);
  return quad;
}

bool import_NSOGLNormalMatrixController() { return import_NSControl_NormalValue() && import_NSUITargetActionView(); }

// The base controller's import runs first, and the quad matrix import is skipped if that fails.
bool import_NSOGLTextureMatrixController() {
  return import_NSOGLNormalMatrixController() && import_NSOGLNormalQuadMatrix();
}

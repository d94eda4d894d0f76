/*
 * Restores the panel's switches and sliders from the user defaults at launch and writes them back
 * at termination, using two tables that pair a defaults key with its fallback value. SwitchOf and
 * SliderOf turn a table index into the matching outlet, so the tables and the arrays in those
 * functions have to keep the same order and length as the loops that walk them. A scope object
 * lends the panel's flips to a texture, and a coverage test tells a view whether it must clear
 * behind the picture.
 */
#include "QCamOutTextureMatrixController.h"

#include <AppKit/AppKit.h>
#include <CocoaX/CocoaFoundation/NSUIPersistentPrefs.h>

bool import_QCamOutTextureMatrixController() { return import_NSOGLTextureMatrixController(); }

NS_DEFINE_CLASS(QCamOutTextureMatrixController, c) {
  c.method("applicationDidFinishLaunching:", &QCamOutTextureMatrixController::applicationDidFinishLaunching);
  c.method("applicationWillTerminate:", &QCamOutTextureMatrixController::applicationWillTerminate);
  c.method("savePreferences", &QCamOutTextureMatrixController::savePreferences);
  c.method("textureCoversUnitRectCompletely", &QCamOutTextureMatrixController::textureCoversUnitRectCompletely);
}

namespace {

struct Switch {
  const char* key;
  int value;
};
struct Slider {
  const char* key;
  double value;
};

constexpr Switch kSwitches[] = {{"outletTextureEnabled", 1}, {"outletTextureFlippedX", 0}, {"outletTextureFlippedY", 0}};
// For scale and translation the middle position, 0.5, is the neutral one, which
// textureCoversUnitRectCompletely also tests for; the angles start at 0.0.
constexpr Slider kSliders[] = {{"outletMatrixScaleSlider", 0.5},      {"outletMatrixAngleZSlider", 0.0},
                               {"outletMatrixAngleXSlider", 0.0},     {"outletMatrixAngleYSlider", 0.0},
                               {"outletMatrixTranslateXSlider", 0.5}, {"outletMatrixTranslateYSlider", 0.5}};

NSButton* SwitchOf(const QCamOutTextureMatrixController* c, int i) {
  NSButton* const buttons[] = {c->outletTextureEnabled(), c->outletTextureFlippedX(), c->outletTextureFlippedY()};
  return buttons[i];
}

NSSlider* SliderOf(const QCamOutTextureMatrixController* c, int i) {
  NSSlider* const sliders[] = {c->outletMatrixScaleSlider(),      c->outletMatrixAngleZSlider(),
                               c->outletMatrixAngleXSlider(),     c->outletMatrixAngleYSlider(),
                               c->outletMatrixTranslateXSlider(), c->outletMatrixTranslateYSlider()};
  return sliders[i];
}

}  // namespace

void QCamOutTextureMatrixController::applicationDidFinishLaunching(NSNotification*) {
  for (int i = 0; i < 3; ++i) {
    NS::Ref<NSNumber> value = NSUserDefaultLoadKind(kSwitches[i].key, NSNumber::numberWithInt(kSwitches[i].value));
    // An outlet that is not connected is skipped, and a load that answers null still leaves the
    // button at its table value.
    if (NSButton* button = SwitchOf(this, i)) button->setIntValue(value ? value->intValue() : kSwitches[i].value);
  }
  for (int i = 0; i < 6; ++i) {
    // The fallback is made as text because savePreferences stores a slider's stringValue: 0.5 is
    // formatted as "0.5", and doubleValue turns it back into a number.
    NS::Ref<NSString> value =
        NSUserDefaultLoadKind(kSliders[i].key, NSString::stringWithFormat("%1.1f"_ns, kSliders[i].value));
    if (NSSlider* slider = SliderOf(this, i)) slider->setDoubleValue(value ? value->doubleValue() : kSliders[i].value);
  }
}

void QCamOutTextureMatrixController::applicationWillTerminate(NSNotification*) { savePreferences(); }

void QCamOutTextureMatrixController::savePreferences() {
  for (int i = 0; i < 3; ++i)
    if (NSButton* button = SwitchOf(this, i)) NSUserDefaultSaveObject(NSNumber::numberWithInt(button->intValue()), kSwitches[i].key);
  for (int i = 0; i < 6; ++i)
    if (NSSlider* slider = SliderOf(this, i)) NSUserDefaultSaveObject(slider->stringValue(), kSliders[i].key);
}

// The old flips are read in the initialiser list, before the body overwrites them. The texture is
// used at once and again in the destructor, so it must not be null and has to outlive this object.
QCamOutTextureFlips::QCamOutTextureFlips(NSOGLTextureBase* texture, const QCamOutTextureMatrixController& matrix)
    : mTexture(texture), mVertical(texture->flipVertical()), mHorizontal(texture->flipHorizontal()) {
  // The frame's rows lie top first, the other way up from GL's: unflipped, the texture is turned over.
  texture->setFlipVertical(!matrix.textureFlippedY());
  texture->setFlipHorizontal(matrix.textureFlippedX());
}

QCamOutTextureFlips::~QCamOutTextureFlips() {
  mTexture->setFlipVertical(mVertical);
  mTexture->setFlipHorizontal(mHorizontal);
}

BOOL QCamOutTextureMatrixController::textureCoversUnitRectCompletely() const {
  // The comparisons are exact, which works because 0, 0.5 and 1 have exact float forms. An angle
  // of 0.25 or a translation of 0.51 answers NO, and the view then clears first.
  const float angle = matrixAngleZNormal();
  // A texture scale above 0.5 (a factor above 1) samples beyond the texture's edges: the picture shrinks
  // and leaves a border of the view uncovered.
  return matrixTranslateXNormal() == 0.5f && matrixTranslateYNormal() == 0.5f && matrixScaleNormal() <= 0.5f &&
         (angle == 0.0f || angle == 0.5f || angle == 1.0f);
}

/*
 * Drives the camera adjustment controls by hand and checks what reaches a real QCamReflecter. A
 * Panel builds the buttons and sliders, stores them in the controls' fields, and holds the source
 * that a test attaches with setCamera. From then on a test sets a control, calls its action
 * method, and reads the result from the source's mCamera fields or its lookup table. Slider
 * positions become normal values from 0 to 1 on the way, and the level sliders are also inverted.
 */
#include <CameraUI/NSUICamImageControls.h>

#include <QCamReflecter/QCamReflecter.h>

#include <Testing/ReportCapture.h>
#include <Testing/UserLibrary.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The controls of one camera panel, in a view as the nib lays them out, with a real camera source. The
// sliders run over 0..200 and the level sliders over -1..1, so that normal values are not slider values.
struct Panel {
  NS::Ref<NSUICamImageControls> controls = NS::Ref<NSUICamImageControls>::Adopt(
      static_cast<NSUICamImageControls*>(NSUICamImageControls::alloc()->initWithFrame(NSMakeRect(0, 0, 300, 200))));
  QCamReflecter source;

  Panel() {
    NSUICamImageControls* c = controls;
    c->mResetButton = Add<NSButton>(NSButtonTypeMomentaryPushIn);
    c->mEnabledButton = Add<NSButton>(NSButtonTypeSwitch);
    c->mLowLightButton = Add<NSButton>(NSButtonTypeSwitch);
    // These four share 0..200, so the normal value is the position divided by 200: 150 gives 0.75.
    for (NSSlider** slider : {&c->mBrightnessSlider, &c->mContrastSlider, &c->mGammaSlider, &c->mSaturationSlider})
      *slider = AddSlider(0, 200);
    // With -1..1 the normal value is (position + 1) / 2, so 0 is the middle and 0.6 gives 0.8.
    c->mBlackLevelSlider = AddSlider(-1, 1);
    c->mWhiteLevelSlider = AddSlider(-1, 1);
  }

  template <class T>
  T* Add(NSButtonType type) {
    auto* button = static_cast<T*>(T::alloc()->initWithFrame(NSMakeRect(0, 0, 80, 20)));
    button->setButtonType(type);
    controls->addSubview(button);
    // The superview retains its subview, so this drops only the reference from alloc. The returned
    // pointer stays valid for as long as the view remains in the controls.
    button->release();
    return button;
  }
  NSSlider* AddSlider(double min, double max) {
    auto* slider = static_cast<NSSlider*>(NSSlider::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 20)));
    slider->setMinValue(min);
    slider->setMaxValue(max);
    controls->addSubview(slider);
    slider->release();
    return slider;
  }

  // The enabled check box is left out on purpose: it has to stay visible when the others hide, or
  // the adjustments could not be turned on again.
  std::vector<NSControl*> Adjustments() const {
    NSUICamImageControls* c = controls;
    return {c->mResetButton,      c->mBrightnessSlider, c->mContrastSlider,  c->mGammaSlider,
            c->mBlackLevelSlider, c->mWhiteLevelSlider, c->mLowLightButton, c->mSaturationSlider};
  }
  // One adjustment in the wrong state fails the check, and so does a hidden enabled check box,
  // whichever state is asked for.
  bool AllHidden(bool hidden) const {
    for (NSControl* control : Adjustments())
      if (bool(control->isHidden()) != hidden) return false;
    return !controls->mEnabledButton->isHidden();
  }
  // The user moves a slider (or clicks a check box), which sends its action.
  void Move(NSSlider* slider, double value, void (NSUIBaseImageControls::*changed)(id)) {
    // Setting a value in code sends no action, so the handler is called directly with the slider
    // as its sender.
    slider->setDoubleValue(value);
    (controls.get()->*changed)(slider);
  }
  // Returns a copy, so a table taken earlier can be compared after the source has changed its own.
  std::array<unsigned short, 256> Table() const {
    std::array<unsigned short, 256> table;
    for (int i = 0; i < 256; ++i) table[size_t(i)] = source.mCameraCLUT.mTable[i];
    return table;
  }
};

// Entry i holds i, the table that leaves luma unchanged.
std::array<unsigned short, 256> Identity() {
  std::array<unsigned short, 256> table;
  for (int i = 0; i < 256; ++i) table[size_t(i)] = static_cast<unsigned short>(i);
  return table;
}

TEST(CameraImageControls, AttachingASourceHandsItTheSlidersAsNormalValues) {
  Panel p;
  NSUICamImageControls* c = p.controls;
  c->mBrightnessSlider->setDoubleValue(150);  // 0.75
  c->mContrastSlider->setDoubleValue(50);     // 0.25
  c->mGammaSlider->setDoubleValue(20);        // 0.1
  c->mBlackLevelSlider->setDoubleValue(0.6);  // normal 0.8: black level 0.2
  c->mWhiteLevelSlider->setDoubleValue(-1);   // normal 0: white level 1
  c->mLowLightButton->setState(NSControlStateValueOn);
  // No action was sent for the values above, so whatever the source holds after this call was read
  // from the controls by setCamera itself.
  c->setCamera(&p.source);
  EXPECT_EQ(c->camera(), &p.source);
  EXPECT_FLOAT_EQ(p.source.mCameraBrightness, 0.75f);
  EXPECT_FLOAT_EQ(p.source.mCameraContrast, 0.25f);
  EXPECT_FLOAT_EQ(p.source.mCameraGamma, 0.1f);
  // Compared with a tolerance because 1 - 0.8 is not exactly 0.2 in floating point.
  EXPECT_NEAR(p.source.mCameraBlackLevel, 0.2f, 1e-6);
  EXPECT_FLOAT_EQ(p.source.mCameraWhiteLevel, 1.0f);
  EXPECT_TRUE(p.source.mCameraLowLightConditions);
  EXPECT_NEAR(c->blackLevel(), 0.2, 1e-9);

  // Without a source there is a report and nothing else.
  Testing::ReportCapture reports;
  c->setCamera(nullptr);
  EXPECT_EQ(reports.Containing(" code : _camera = camera"), 1u);
  // The slider goes to 0 with no camera attached. The old source must keep its 0.75, which shows
  // that the controls no longer write to it.
  c->mBrightnessSlider->setDoubleValue(0);
  c->brightnessSliderChanged(c->mBrightnessSlider);
  EXPECT_FLOAT_EQ(p.source.mCameraBrightness, 0.75f);
}

TEST(CameraImageControls, TurningAdjustmentsOffHidesThemAndPassesLumaThroughUntilTheyComeBack) {
  Panel p;
  NSUICamImageControls* c = p.controls;
  c->setCamera(&p.source);
  c->setEnabled(YES);
  c->enabledButtonChanged(c->mEnabledButton);
  // As normal values these are brightness 160 / 200 = 0.8, gamma 60 / 200 = 0.3 and, for the black
  // slider, (0.2 + 1) / 2 = 0.6, which reads as black level 0.4.
  p.Move(c->mBrightnessSlider, 160, &NSUIBaseImageControls::brightnessSliderChanged);
  p.Move(c->mGammaSlider, 60, &NSUIBaseImageControls::gammaSliderChanged);
  p.Move(c->mBlackLevelSlider, 0.2, &NSUIBaseImageControls::levelSliderChanged);
  const auto adjusted = p.Table();
  // If the moves had left an identity table, the comparisons below could not tell off from on, so
  // the test stops here.
  ASSERT_NE(adjusted, Identity());
  EXPECT_TRUE(p.AllHidden(false));

  c->setEnabled(NO);
  c->enabledButtonChanged(c->mEnabledButton);
  EXPECT_EQ(p.Table(), Identity());
  EXPECT_TRUE(p.AllHidden(true));

  c->setEnabled(YES);
  c->enabledButtonChanged(c->mEnabledButton);
  EXPECT_EQ(p.Table(), adjusted) << "the table comes back from the sliders";
  EXPECT_TRUE(p.AllHidden(false));

  // Preferences show the controls as the check box says.
  c->setEnabled(NO);
  c->loadPreferences();
  EXPECT_TRUE(p.AllHidden(true));
}

TEST(CameraImageControls, ValuesBeyondASlidersRangeReachTheSourceClamped) {
  Panel p;
  NSUICamImageControls* c = p.controls;
  c->setCamera(&p.source);
  // Shrinking the range after setting the value puts the slider outside it. 200 in 0..100 would be
  // 2 and is clamped to 1, 0 in 100..200 would be -1 and is clamped to 0, and 150 in 100..200 is
  // 0.5.
  struct Case {
    const char* what;
    double value, newMin, newMax;  // the range changes after the value was set
    float expected;
  } cases[] = {
      {"beyond the top", 200, 0, 100, 1.0f},
      {"below the bottom", 0, 100, 200, 0.0f},
      {"inside", 150, 100, 200, 0.5f},
  };
  for (const auto& c2 : cases) {
    for (NSSlider* s : {c->mBrightnessSlider, c->mSaturationSlider, c->mBlackLevelSlider}) {
      // The wide range comes back before the value is set, so a case does not depend on the range
      // the previous one left. It also replaces the black slider's usual -1..1.
      s->setMinValue(0);
      s->setMaxValue(200);
      s->setDoubleValue(c2.value);
      s->setMinValue(c2.newMin);
      s->setMaxValue(c2.newMax);
    }
    c->brightnessSliderChanged(c->mBrightnessSlider);
    c->saturationSliderChanged(c->mSaturationSlider);
    c->levelSliderChanged(c->mBlackLevelSlider);
    EXPECT_FLOAT_EQ(p.source.mCameraBrightness, c2.expected) << c2.what;
    EXPECT_FLOAT_EQ(p.source.mCameraSaturation, c2.expected) << c2.what;
    EXPECT_FLOAT_EQ(p.source.mCameraBlackLevel, 1.0f - c2.expected) << c2.what << " (black reads inverted)";
  }
}

TEST(CameraImageControls, ResetSetsTheControlsAndOnlyLowLightReachesTheSourceAtOnce) {
  Panel p;
  NSUICamImageControls* c = p.controls;
  c->setCamera(&p.source);
  // The source now holds brightness 0.9, contrast 0.1 and gamma 0.2, all different from the reset
  // values, so a value that was applied too early would show.
  p.Move(c->mBrightnessSlider, 180, &NSUIBaseImageControls::brightnessSliderChanged);
  p.Move(c->mContrastSlider, 20, &NSUIBaseImageControls::contrastSliderChanged);
  p.Move(c->mGammaSlider, 40, &NSUIBaseImageControls::gammaSliderChanged);
  c->mLowLightButton->setState(NSControlStateValueOn);
  c->lowLightButtonChanged(c->mLowLightButton);
  ASSERT_TRUE(p.source.mCameraLowLightConditions);

  c->resetButtonChanged(c->mResetButton);
  EXPECT_DOUBLE_EQ(c->brightness(), 0.5);
  EXPECT_DOUBLE_EQ(c->contrast(), 0.5);
  EXPECT_DOUBLE_EQ(c->gamma(), 0.5);
  EXPECT_DOUBLE_EQ(c->blackLevel(), 0.5);
  EXPECT_DOUBLE_EQ(c->whiteLevel(), 0.5) << "the white slider's value 0 is the middle of -1..1";
  // Saturation resets to the top of its range, not to the middle like the other sliders.
  EXPECT_DOUBLE_EQ(c->saturation(), 1.0);
  EXPECT_FALSE(c->lowLight());
  EXPECT_FALSE(p.source.mCameraLowLightConditions);
  EXPECT_FLOAT_EQ(p.source.mCameraBrightness, 0.9f) << "the sliders wait for their next change";

  // Moving one slider applies that slider only.
  p.Move(c->mContrastSlider, 100, &NSUIBaseImageControls::contrastSliderChanged);
  // 100 / 200 is 0.5. Brightness and gamma still hold what was sent before the reset, although
  // their sliders now stand in the middle.
  EXPECT_FLOAT_EQ(p.source.mCameraContrast, 0.5f);
  EXPECT_FLOAT_EQ(p.source.mCameraBrightness, 0.9f);
  EXPECT_FLOAT_EQ(p.source.mCameraGamma, 0.2f);
}

TEST(CameraImageControls, TheLowLightCheckBoxIsKeptInTheUserDefaults) {
  Testing::UserLibrary library;
  Panel p;
  NSUICamImageControls* c = p.controls;
  c->setCamera(&p.source);
  c->loadPreferences();
  EXPECT_FALSE(c->lowLight()) << "off by default";

  c->mLowLightButton->setState(NSControlStateValueOn);
  c->savePreferences();
  id stored = NSUserDefaults::standardUserDefaults()->objectForKey("_LowLightButton"_ns);
  // The cast also gives null when nothing was stored under the key, so this guards the static_cast
  // that follows.
  ASSERT_NE(dynamic_cast<NSNumber*>(stored), nullptr);
  EXPECT_EQ(static_cast<NSNumber*>(stored)->intValue(), 1);

  // The second panel has its own check box and source, which nobody switched on, so the state it
  // ends up with must come from the defaults.
  Panel other;
  other.controls->setCamera(&other.source);
  other.controls->loadPreferences();
  EXPECT_TRUE(other.controls->lowLight());
  EXPECT_TRUE(other.source.mCameraLowLightConditions) << "loading tells the source";
}

}  // namespace

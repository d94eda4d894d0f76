/*
 * Drives the cross-fader controller against a real mixer, with fake cameras, a recording master
 * output and a clock stepped by hand. A fade advances only when a test moves the clock and calls
 * fastTimerTick, so its timing is exact and repeatable. The results are read from the fader
 * position, the fade delta, the mixer's camera selection and the calls the cameras recorded.
 * Reading those calls also clears them, so calls from the setup have to be dropped before the
 * action under test.
 */
#include "MixerTestSupport.h"

namespace {

using mixtest::MixerRig;
using mixtest::RecordingOutput;

// The cross-fader controller wired to the rig's mixer and fader, as the nib does.
struct MasterOutput {
  RecordingOutput master;
};

// Bases are constructed in the order listed, so MasterOutput has to come first: the MixerRig
// constructor already uses the master it is given. Destruction runs the other way, so the master
// also outlives the mixer.
struct FaderRig : MasterOutput, MixerRig {
  FaderRig() : MixerRig(&master) {
    import_XFadeController();
    fade->setCrossFadeSliderView(fader.get());
    fade->setMixController(mixer.get());
    fade->awakeFromNib();
    mixer->mixStart_(30.0);
    // MixerGrabbed looks at the first recorded call, so whatever the start made the cameras record
    // has to go.
    ForgetCalls();
  }
  double Position() const { return NSSlider_NormalValue::normalValue(fade->mixFadeSlider()); }
  void SetPosition(double value) { NSSlider_NormalValue::setNormalValue(fade->mixFadeSlider(), value); }
  // Whether the mixer grabbed both cameras at once since the last look.
  bool MixerGrabbed() {
    // Both lists are taken before the test below, whose && could otherwise stop early and leave
    // camera B's calls for the next look.
    const auto a = cameraA->TakeCalls(), b = cameraB->TakeCalls();
    return !a.empty() && a.front() == "grab" && !b.empty() && b.front() == "grab";
  }

  NS::Ref<XFadeController> fade = mixtest::MakeView<XFadeController>();
};

TEST(CrossFader, CutsGoToOneSideAtOnceAndStopAFade) {
  // From exactly 0.5 the plain cut goes left, from 0.49 right. The cuts to the side already shown
  // must still make the mixer grab.
  const struct {
    const char* action;
    double from;
    double to;
  } cases[] = {
      {"crossFadeNow:", 0.5, 0},      {"crossFadeNow:", 0.49, 1},     {"crossFadeNow:", 0.9, 0},
      {"crossFadeNow:", 0, 1},        {"crossFadeNowLeft:", 0.7, 0},  {"crossFadeNowLeft:", 0, 0},
      {"crossFadeNowRight:", 0.2, 1}, {"crossFadeNowRight:", 1, 1},
  };
  FaderRig rig;
  for (const auto& c : cases) {
    rig.SetPosition(c.from);
    // A fade is started first, so that a delta of 0 afterwards shows the cut stopped it.
    rig.fade->fadeRightNormal_(nullptr);
    rig.ForgetCalls();
    rig.fade->performSelector_withObject(sel_registerName(c.action), nullptr);
    EXPECT_DOUBLE_EQ(rig.Position(), c.to) << c.action << " from " << c.from;
    EXPECT_EQ(rig.fade->fadeDelta(), 0) << c.action;
    EXPECT_TRUE(rig.MixerGrabbed()) << c.action;
    EXPECT_EQ(rig.mixer->mixCameraSelect(), c.to == 0 ? kMixSelectCameraA : kMixSelectCameraB);
  }
}

// Ticks of the master clock 1/90 s apart until the fade stops; the position after each step.
std::vector<double> RunFade(FaderRig& rig, std::vector<int>* selections = nullptr) {
  std::vector<double> steps;
  // The limit of 200 ticks ends the loop if a fade never stops. A step needs more than 25 ms, so
  // it comes on every third tick (33.3 ms), and a fade of 14 steps takes 42 ticks.
  for (int tick = 0; tick < 200 && rig.fade->fadeDelta() != 0; ++tick) {
    rig.clock.Advance(1000.0 / 90);
    const double before = rig.Position();
    const double delta = rig.fade->fadeDelta();
    rig.fade->fastTimerTick();
    // The delta is compared too because the last step can leave the position alone: in 0.75, 1, 1
    // the second 1 shows only as the delta falling to 0.
    if (rig.Position() != before || rig.fade->fadeDelta() != delta) {
      steps.push_back(rig.Position());
      if (selections) selections->push_back(rig.mixer->mixCameraSelect());
    }
  }
  return steps;
}

TEST(CrossFader, FadesStepOnTheClockAndEndOneStepPastTheEnd) {
  // Lists count regular steps and then the result. From 0 by 0.075, 13 steps reach 0.975; the next
  // would be 1.05, past the end, so the last value is 1.
  const auto ramp = [](double from, double step, int count, double last) {
    std::vector<double> values;
    for (int i = 1; i <= count; ++i) values.push_back(from + step * i);
    values.push_back(last);
    return values;
  };
  const struct {
    const char* name;
    double from;
    void (XFadeController::*action)(id);
    double delta, result;  // for setFadeDelta:fadeResult: when there is no action
    std::vector<double> steps;
  } cases[] = {
      {"normal right from 0", 0, &XFadeController::fadeRightNormal_, 0, 0, ramp(0, 0.075, 13, 1)},
      {"cross-fade normal from 0.2", 0.2, &XFadeController::crossFadeNormal_, 0, 0, ramp(0.2, 0.075, 10, 1)},
      {"cross-fade normal from 0.5", 0.5, &XFadeController::crossFadeNormal_, 0, 0, ramp(0.5, -0.075, 6, 0)},
      {"slow right from 0", 0, &XFadeController::fadeRightSlow_, 0, 0, ramp(0, 0.15, 6, 1)},
      {"slow right from 0.9", 0.9, &XFadeController::fadeRightSlow_, 0, 0, {1}},
      {"slow left from 0.1", 0.1, &XFadeController::fadeLeftSlow_, 0, 0, {0}},
      {"cross-fade slow from 0.8", 0.8, &XFadeController::crossFadeSlow_, 0, 0, ramp(0.8, -0.15, 5, 0)},
      {"normal left from 1", 1, &XFadeController::fadeLeftNormal_, 0, 0, ramp(1, -0.075, 13, 0)},
      // A step that lands on the end keeps going; the one past it sets the result.
      {"quarter steps onto 1", 0.5, nullptr, 0.25, 1, {0.75, 1, 1}},
      {"quarter steps to a result short of the end", 0.5, nullptr, 0.25, 0.9, {0.75, 1, 0.9}},
  };
  for (const auto& c : cases) {
    FaderRig rig;
    rig.SetPosition(c.from);
    if (c.action) (rig.fade.get()->*c.action)(nullptr);
    else rig.fade->setFadeDelta_fadeResult(c.delta, c.result);
    const auto steps = RunFade(rig);
    ASSERT_EQ(steps.size(), c.steps.size()) << c.name;
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_NEAR(steps[i], c.steps[i], 1e-6) << c.name << " step " << i;
    EXPECT_EQ(rig.fade->fadeDelta(), 0) << c.name;
    // The calls pile up over the whole fade, so this looks at the earliest one of each camera.
    EXPECT_TRUE(rig.MixerGrabbed()) << c.name;
  }
}

TEST(CrossFader, StepsComeOnlyMoreThan25msApart) {
  FaderRig rig;
  rig.SetPosition(0);
  rig.fade->fadeRightNormal_(nullptr);
  // The wait runs from the last step, not the last tick: after the step at 25.001 ms, a tick 20 ms
  // later does nothing, and another 20 ms makes 40 and steps to 0.15.
  const struct {
    double advance_ms;
    double position;
  } ticks[] = {
      {20, 0}, {5, 0},  // 25 ms is not more than 25 ms
      {0.001, 0.075}, {20, 0.075}, {20, 0.15}, {26, 0.225},
  };
  for (const auto& t : ticks) {
    rig.clock.Advance(t.advance_ms);
    rig.fade->fastTimerTick();
    EXPECT_NEAR(rig.Position(), t.position, 1e-6) << "after " << t.advance_ms << " ms";
  }
  // Stopped, the fader stays where it is.
  rig.fade->setFadeNotAnimated();
  rig.clock.Advance(100);
  rig.fade->fastTimerTick();
  EXPECT_NEAR(rig.Position(), 0.225, 1e-6);
}

TEST(CrossFader, AFadeUnderEachTransitionSwitchesTheMixerAsItCrosses) {
  const struct {
    int transition;
    int first, middle, last;  // selections at the first step, at 0.525, and at the end
  } cases[] = {
      {kMixTransitionCut, kMixSelectCameraA, kMixSelectCameraB, kMixSelectCameraB},
      {kMixTransitionCrossFade, kMixSelectComposed, kMixSelectComposed, kMixSelectCameraB},
      {kMixTransitionTwoUp, kMixSelectCameraA, kMixSelectComposed, kMixSelectComposed},
      {kMixTransitionPIP, kMixSelectComposed, kMixSelectComposed, kMixSelectComposed},
  };
  for (const auto& c : cases) {
    FaderRig rig;
    rig.mixer->setTransition(c.transition);
    rig.SetPosition(0);
    // From 0, below half-way, the cross-fade runs to the right.
    rig.fade->crossFadeNormal_(nullptr);
    std::vector<int> selections;
    RunFade(rig, &selections);
    // 13 steps to 0.975 and one to 1; checked first because selections[6] and back() rely on it.
    ASSERT_EQ(selections.size(), 14u);
    EXPECT_EQ(selections.front(), c.first) << c.transition;
    EXPECT_EQ(selections[6], c.middle) << c.transition;  // 7 x 0.075 = 0.525
    EXPECT_EQ(selections.back(), c.last) << c.transition;
    // The camera shown alone writes the master itself.
    if (c.last == kMixSelectCameraB) {
      EXPECT_EQ(rig.cameraB->mOutput, &rig.master) << c.transition;
    }
  }
}

TEST(CrossFader, SettingThePlainValueTellsTheMixerWithoutGrabbing) {
  FaderRig rig;
  rig.fade->setCrossFadeNormalValue_(NSNumber::numberWithFloat(1.0f));
  EXPECT_DOUBLE_EQ(rig.Position(), 1.0);
  // Handing camera B the master records no call, so the new output shows the mixer was told while
  // the empty lists below show nothing was grabbed.
  EXPECT_EQ(rig.cameraB->mOutput, &rig.master);
  EXPECT_TRUE(rig.cameraA->TakeCalls().empty());
  EXPECT_TRUE(rig.cameraB->TakeCalls().empty());
}

TEST(CrossFader, MenuItemsGetArrowKeys) {
  NS::AutoreleasePool pool;
  auto fade = mixtest::MakeView<XFadeController>();
  NS::Ref<NSMenuItem> items[6];
  for (auto& item : items) item = NS::Ref<NSMenuItem>::Adopt(NSMenuItem::new_());
  fade->setFadeNowMenuItem(items[0]);
  fade->setFadeNormalMenuItem(items[1]);
  fade->setFadeLeftMenuItem(items[2]);
  fade->setFadeRightMenuItem(items[3]);
  fade->setSwitchLeftMenuItem(items[4]);
  fade->setSwitchRightMenuItem(items[5]);
  // The key equivalents are set on waking, so the items have to be connected before this.
  fade->awakeFromNib();
  // These are AppKit's codes for the up, down, left and right arrow keys. Left and right occur
  // twice, told apart by Command for the fades and Control for the switches.
  const struct {
    unichar key;
    NSEventModifierFlags modifiers;
  } expected[] = {
      {0xF700, NSCommandKeyMask}, {0xF701, NSCommandKeyMask}, {0xF702, NSCommandKeyMask},
      {0xF703, NSCommandKeyMask}, {0xF702, NSControlKeyMask}, {0xF703, NSControlKeyMask},
  };
  for (int i = 0; i < 6; ++i) {
    NSString* key = items[i]->keyEquivalent();
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->length(), 1u) << i;
    EXPECT_EQ(key->characterAtIndex(0), expected[i].key) << i;
    EXPECT_EQ(items[i]->keyEquivalentModifierMask(), expected[i].modifiers) << i;
  }
  EXPECT_EQ(fade->fadeDelta(), 0);
}

}  // namespace

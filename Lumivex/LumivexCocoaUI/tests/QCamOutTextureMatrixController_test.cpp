/*
 * Checks the panel that turns switches and sliders into a texture matrix: what it restores at
 * launch, what it saves at termination, and when it reports that the picture covers the whole
 * view. A plain struct stands in for the nib by making the controls and connecting them to the
 * outlets. The tests then set the controls directly and call the application's launch and
 * terminate methods by hand. State passes from one run to the next through the user defaults.
 */
#include <AppKit/AppKit.h>
#include <LumivexCocoaUI/QCamOutTextureMatrixController.h>
#include <Testing/UserLibrary.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A matrix panel with its three switches and six sliders (0..1), as the nib connects them.
struct Panel {
  NS::Ref<QCamOutTextureMatrixController> controller = NS::Ref<QCamOutTextureMatrixController>::Adopt(
      static_cast<QCamOutTextureMatrixController*>(QCamOutTextureMatrixController::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10))));
  std::vector<NS::Ref<NSButton>> switches;
  std::vector<NS::Ref<NSSlider>> sliders;
  Panel() {
    for (int i = 0; i < 3; ++i) {
      switches.push_back(NS::Ref<NSButton>::Adopt(static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10)))));
      switches.back()->setButtonType(NSButtonTypeSwitch);
    }
    for (int i = 0; i < 6; ++i) {
      sliders.push_back(NS::Ref<NSSlider>::Adopt(static_cast<NSSlider*>(NSSlider::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20)))));
      sliders.back()->setMinValue(0);
      sliders.back()->setMaxValue(1);
    }
    // This order fixes the indices used below: switches are enabled, flipped X, flipped Y; sliders
    // are scale, angle Z, angle X, angle Y, translate X, translate Y.
    controller->setOutletTextureEnabled(switches[0]);
    controller->setOutletTextureFlippedX(switches[1]);
    controller->setOutletTextureFlippedY(switches[2]);
    controller->setOutletMatrixScaleSlider(sliders[0]);
    controller->setOutletMatrixAngleZSlider(sliders[1]);
    controller->setOutletMatrixAngleXSlider(sliders[2]);
    controller->setOutletMatrixAngleYSlider(sliders[3]);
    controller->setOutletMatrixTranslateXSlider(sliders[4]);
    controller->setOutletMatrixTranslateYSlider(sliders[5]);
  }
  std::vector<int> Switches() const {
    return {switches[0]->intValue(), switches[1]->intValue(), switches[2]->intValue()};
  }
  std::vector<double> Sliders() const {
    std::vector<double> values;
    for (const auto& s : sliders) values.push_back(s->doubleValue());
    return values;
  }
};

TEST(OutTextureMatrixController, RestoresItsDefaultsAndThenWhatTheLastRunLeft) {
  NSApplication::sharedApplication();
  Testing::UserLibrary library("lumivex-matrix");
  {
    Panel panel;
    // Starts the sliders away from every default, so the values checked next must have been
    // written by the launch method.
    for (auto& s : panel.sliders) s->setDoubleValue(0.9);
    panel.controller->applicationDidFinishLaunching(nil);
    EXPECT_EQ(panel.Switches(), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(panel.Sliders(), (std::vector<double>{0.5, 0, 0, 0, 0.5, 0.5}));
    EXPECT_TRUE(panel.controller->textureEnabled());

    // One switch and two sliders change; the other controls keep their defaults, so the second run
    // shows both kinds restored.
    panel.switches[1]->setIntValue(1);
    panel.sliders[0]->setDoubleValue(0.25);
    panel.sliders[4]->setDoubleValue(0.75);
    // Saves the controls. The panel is then destroyed, which leaves the defaults as the only way
    // for `next` to learn the values.
    panel.controller->applicationWillTerminate(nil);
  }
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  auto* scale = dynamic_cast<NSString*>(defaults->objectForKey("outletMatrixScaleSlider"_ns));
  ASSERT_TRUE(scale);  // sliders are kept as their string values
  EXPECT_DOUBLE_EQ(scale->doubleValue(), 0.25);
  EXPECT_TRUE(dynamic_cast<NSNumber*>(defaults->objectForKey("outletTextureFlippedX"_ns)));

  Panel next;
  next.controller->applicationDidFinishLaunching(nil);
  EXPECT_EQ(next.Switches(), (std::vector<int>{1, 1, 0}));
  // Exact comparison works because 0.25, 0.5 and 0.75 have exact binary values and come back
  // unchanged from their strings.
  EXPECT_EQ(next.Sliders(), (std::vector<double>{0.25, 0, 0, 0, 0.75, 0.5}));
}

TEST(OutTextureMatrixController, ThePictureCoversTheViewOnlyUnshiftedUnshrunkAndSquarelyTurned) {
  NSApplication::sharedApplication();
  Panel panel;
  const struct {
    double scale, angleZ, translateX, translateY;
    bool covers;
  } cases[] = {
      {0.5, 0.0, 0.5, 0.5, true},   // the defaults
      {0.5, 1.0, 0.5, 0.5, true},   // a whole turn
      {0.5, 0.5, 0.5, 0.5, true},   // upside down
      {0.9, 0.0, 0.5, 0.5, true},   // zoomed in: texture scale 0.1
      {0.4, 0.0, 0.5, 0.5, false},  // zoomed out: texture scale 0.6, the picture shrinks
      {0.5, 0.25, 0.5, 0.5, false},
      {0.5, 0.0, 0.49, 0.5, false},
      {0.5, 0.0, 0.5, 0.51, false},
  };
  for (const auto& c : cases) {
    // Each case sets all four sliders, so none inherits a value from the case before. Setting a
    // slider from code sends no action; the controller has to read the sliders when asked.
    panel.sliders[0]->setDoubleValue(c.scale);
    panel.sliders[1]->setDoubleValue(c.angleZ);
    panel.sliders[4]->setDoubleValue(c.translateX);
    panel.sliders[5]->setDoubleValue(c.translateY);
    EXPECT_EQ(bool(panel.controller->textureCoversUnitRectCompletely()), c.covers)
        << c.scale << " " << c.angleZ << " " << c.translateX << " " << c.translateY;
  }
}

}  // namespace

/*
 * Checks how colour wells give and take colours as components, as text and through a binding, and
 * how activating them affects the shared colour panel. Changing a bound well writes the model and
 * sends the well's action, and the binding brings the colour back; an unbound well just takes the
 * colour. Calls that keep part of the present colour need it as RGB and change nothing when it has
 * none. The text setters also obey a lock common to the wells, so a test that sets it has to
 * release it.
 */
#include <CocoaX/UICocoaColor/NSColorWellWithAlpha.h>
#include <CocoaX/UIParamMapping/NSUIParamMapping.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The model a well is bound to, and the target of its actions.
class WellModel : public NSObject {
  NS_DECLARE_CLASS(WellModel, NSObject)

public:
  NSColor* tint() const { return mTint; }
  void setTint(NSColor* color) { mTint = color; }
  void wellChanged(id sender) { senders.push_back(sender); }
  // Starts as black, so a bound well has a colour to show before anything is written.
  NS::Ref<NSColor> mTint = NSColor::blackColor();
  // Plain pointers, compared by identity with the sending well and not retained.
  std::vector<id> senders;
};

}  // namespace

NS_DEFINE_CLASS(WellModel, c) {
  // Registered as a property so that the binding can read and write it under the key path "tint".
  c.property("tint", &WellModel::tint, &WellModel::setTint);
  c.method("wellChanged:", &WellModel::wellChanged);
}

namespace {

// The wells come without target, action or binding; tests add what they need.
template <class T>
NS::Ref<T> Well() {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(NSMakeRect(0, 0, 40, 24))));
}

// The tolerance leaves room for float components and for texts with four decimals, whose rounding
// is at most 0.00005. The label tells the callers apart when one of these shared lines fails.
void ExpectColor(color_4D c, float r, float g, float b, float a, const std::string& what = "") {
  EXPECT_NEAR(c.red, r, 1e-4) << what;
  EXPECT_NEAR(c.green, g, 1e-4) << what;
  EXPECT_NEAR(c.blue, b, 1e-4) << what;
  EXPECT_NEAR(c.alpha, a, 1e-4) << what;
}

using namespace NSColorWell_AlphaHandling;

}  // namespace

// One well goes through all the steps, so an alpha set in one call is what the next is expected to
// keep or replace.
TEST(NSColorWellWithAlpha, ComponentsGoInAndComeOutInCalibratedRGB) {
  NS::AutoreleasePool pool;
  NS::Ref<NSColorWellWithAlpha> well = Well<NSColorWellWithAlpha>();
  // Red, blue, green, alpha: the arguments' order is not the components'.
  EXPECT_TRUE(setColorRed_Blue_Green_Alpha(well, 1, 0, 0.5f, 1));
  ExpectColor(getColor4D(well), 1, 0.5f, 0, 1);

  setColor4D(well, {0.2f, 0.4f, 0.6f, 0.33f});
  setColor3DPreserveAlpha(well, {0.9f, 0.8f, 0.7f});
  ExpectColor(getColor4D(well), 0.9f, 0.8f, 0.7f, 0.33f, "alpha kept");

  EXPECT_TRUE(setColorAlpha(well, 0.5f));
  ExpectColor(getColor4D(well), 0.9f, 0.8f, 0.7f, 0.5f, "new alpha");
  // Gives back a colour and leaves the well as it was, which the alpha of 0.5 read just afterwards
  // confirms.
  NSColor* opaque = colorWithoutAlpha(well);
  EXPECT_EQ(opaque->alphaComponent(), 1);
  EXPECT_NEAR(opaque->redComponent(), 0.9, 1e-4);
  EXPECT_NEAR(colorWithAlpha(well)->alphaComponent(), 0.5, 1e-4);

  // The incoming alpha of 0.1 is dropped in favour of the well's own 0.5.
  setColorPreserveAlpha(well, NSColor::colorWithDeviceRed_green_blue_alpha(0, 1, 0, 0.1));
  ExpectColor(getColor4D(well), 0, 1, 0, 0.5f, "preserved alpha");
  // Unlike the preserving call, this one sets alpha back to 1.
  setColor3D(well, {0.1f, 0.2f, 0.3f});
  ExpectColor(getColor4D(well), 0.1f, 0.2f, 0.3f, 1, "3D is opaque");

  // A grey well answers its grey as RGB.
  well->setColor(NSColor::colorWithCalibratedWhite_alpha(0.25, 0.75));
  ExpectColor(getColor4D(well), 0.25f, 0.25f, 0.25f, 0.75f, "grey");
  ExpectColor(getDeviceColor4D(well), 0.25f, 0.25f, 0.25f, 0.75f, "device grey");
}

// A pattern cannot be turned into RGB, so a read answers opaque black. The read and the two
// setters leave one report each, which makes three; the device variant answers the same without
// reporting.
TEST(NSColorWellWithAlpha, APatternColourHasNoComponentsAndIsReported) {
  NS::AutoreleasePool pool;
  NS::Ref<NSColorWellWithAlpha> well = Well<NSColorWellWithAlpha>();
  NSColor* pattern = NSColor::colorWithPatternImage(NSImage::alloc()->initWithSize(NSMakeSize(4, 4))->autorelease());
  well->setColor(pattern);
  Testing::ReportCapture reports;
  ExpectColor(getColor4D(well), 0, 0, 0, 1);
  EXPECT_FALSE(setColorAlpha(well, 0.5f));
  setColorPreserveAlpha(well, NSColor::redColor());
  // Compared by pointer: the well has to hold this very object still, not an equal one.
  EXPECT_EQ(well->color(), pattern);  // nothing changed
  ExpectColor(getDeviceColor4D(well), 0, 0, 0, 1);  // without a report
  const std::vector<std::string> lines = reports.VerifyLines();
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) EXPECT_NE(line.find(" code : currentRGB"), std::string::npos) << line;
}

// Both wells get the same target and action, so the binding alone accounts for the difference in
// what they send.
TEST(NSColorWellWithAlpha, ABoundWellWritesTheModelAndSendsItselfAnUnboundOneKeepsTheColour) {
  NS::AutoreleasePool pool;
  NS::Ref<WellModel> model = NS::Ref<WellModel>::Adopt(WellModel::new_());
  NS::Ref<NSColorWellWithAlpha> bound = Well<NSColorWellWithAlpha>();
  bound->setTarget(model);
  bound->setAction("wellChanged:"_sel);
  bound->bind_toObject_withKeyPath_options(NSValueBinding, model, "tint"_ns, nil);
  EXPECT_EQ(bound->boundValueController(), static_cast<id>(model.get()));
  EXPECT_EQ(bound->boundValueKeyPath()->utf8(), "tint");

  setColor4D(bound, {0, 0, 1, 0.25f});
  ASSERT_EQ(model->senders.size(), 1u);
  EXPECT_EQ(model->senders[0], static_cast<id>(bound.get()));
  // Converted first, because the component accessors apply only to colours in an RGB space.
  NSColor* tint = model->tint()->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
  EXPECT_NEAR(tint->blueComponent(), 1, 1e-6);
  EXPECT_NEAR(tint->alphaComponent(), 0.25, 1e-6);
  // The well shows the colour because the binding brings it back, not because it set it itself.
  EXPECT_TRUE(bound->color()->isEqual(model->tint()));

  NS::Ref<NSColorWellWithAlpha> unbound = Well<NSColorWellWithAlpha>();
  unbound->setTarget(model);
  unbound->setAction("wellChanged:"_sel);
  setColor4D(unbound, {1, 0, 0, 1});
  EXPECT_EQ(model->senders.size(), 1u);  // no action
  ExpectColor(getColor4D(unbound), 1, 0, 0, 1);
}

// The order of activation matters, since each well meets the panel and the active wells as the
// earlier ones left them.
TEST(NSColorWellWithAlpha, WellsDecideWhetherThePanelOffersOpacity) {
  NS::AutoreleasePool pool;
  NS::Ref<NSColorWellWithAlpha> with = Well<NSColorWellWithAlpha>();
  NS::Ref<NSColorWellWithoutAlpha> without = Well<NSColorWellWithoutAlpha>();
  NS::Ref<NSColorWellWithAlphaExclusive> withExclusive = Well<NSColorWellWithAlphaExclusive>();
  NS::Ref<NSColorWellWithoutAlphaExclusive> withoutExclusive = Well<NSColorWellWithoutAlphaExclusive>();
  NSColorPanel* panel = NSColorPanel::sharedColorPanel();

  with->activate(NO);
  EXPECT_TRUE(panel->showsAlpha());
  without->activate(NO);
  EXPECT_FALSE(panel->showsAlpha());
  EXPECT_TRUE(with->isActive());  // not exclusive: both stay active

  // Switched on by hand so that the next check can tell an untouched setting from one that was
  // turned off.
  panel->setShowsAlpha(YES);
  withoutExclusive->activate(NO);  // always exclusive, opacity left as it is
  EXPECT_TRUE(panel->showsAlpha());
  EXPECT_FALSE(with->isActive());
  EXPECT_FALSE(without->isActive());
  // An exclusive well takes over even when it is activated with NO.
  withExclusive->activate(NO);
  EXPECT_FALSE(withoutExclusive->isActive());
  // Ends the test with no well active, as the panel is shared.
  withExclusive->deactivate();
}

// Colours are compared rather than texts, because the stored form may write a number differently:
// the opaque text below goes in with "0.5" and comes out with "0.5000".
TEST(NSColorWellWithAlpha, ColourParametersRoundTripTheirRGBAText) {
  NS::AutoreleasePool pool;
  NS::Ref<NSColorWellWithAlpha> well = Well<NSColorWellWithAlpha>();
  struct Case {
    const char* text;
    float r, g, b, a;
  } cases[] = {
      {"rgba(1.0,1.0,1.0,0.8)", 1, 1, 1, 0.8f},  // the defaults the application stores
      {"rgba(0.0,0.0,1.0,0.33)", 0, 0, 1, 0.33f},
      {"rgba(0.1234,0.5,0.9876,0.0)", 0.1234f, 0.5f, 0.9876f, 0},
  };
  for (const Case& c : cases) {
    NSColorWell_NSParamMapping::setColor4DParam(well, NSString::stringWithUTF8String(c.text));
    ExpectColor(getColor4D(well), c.r, c.g, c.b, c.a, c.text);
    NSString* stored = NSColorWell_NSParamMapping::color4DParam(well);
    // A fresh well, so the second check cannot pass on the colour left by the first.
    NS::Ref<NSColorWellWithAlpha> again = Well<NSColorWellWithAlpha>();
    NSColorWell_NSParamMapping::setColor4DParam(again, stored);
    ExpectColor(getColor4D(again), c.r, c.g, c.b, c.a, stored->utf8());
  }
  // Opaque texts, and the lock that lets only alpha through.
  NSColorWell_NSParamMapping::setColor3DParam(well, "rgb(0.5,0.25,0.0)"_ns);
  ExpectColor(getColor4D(well), 0.5f, 0.25f, 0, 1);
  EXPECT_EQ(NSColorWell_NSParamMapping::color3DParam(well)->utf8(), "rgb(0.5000,0.2500,0.0000)");
  // The lock is a class operation of NSColorWell.
  NSColorWell::class_()->perform("setColorParamsLocked:"_sel, NSNumber::numberWithBool(YES));
  EXPECT_TRUE(NSUIColorParamsLocked());
  // Under the lock the first text gives its alpha of 0.5 and its white is ignored. The second has
  // nothing but colour to offer and changes nothing.
  NSColorWell_NSParamMapping::setColor4DParam(well, "rgba(1.0,1.0,1.0,0.5)"_ns);
  NSColorWell_NSParamMapping::setColor3DParam(well, "rgb(1.0,1.0,1.0)"_ns);
  // Released before the check, since the lock would otherwise stay on for the tests that follow.
  NSUISetColorParamsLocked(NO);
  ExpectColor(getColor4D(well), 0.5f, 0.25f, 0, 0.5f, "locked");
  // Something that is not a text changes nothing.
  NSColorWell_NSParamMapping::setColor4DParam(well, NSNumber::numberWithInt(1));
  ExpectColor(getColor4D(well), 0.5f, 0.25f, 0, 0.5f, "number");
}

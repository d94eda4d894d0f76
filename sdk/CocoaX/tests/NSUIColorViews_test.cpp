/*
 * Draws colour, lozenge, gradient and glossy views into images without any window and compares
 * chosen pixels with expected colour components. Make and MakeGradient build autoreleased views,
 * Draw renders one into a bitmap, and At reads a pixel from that bitmap with y counted upwards.
 * The fixture's pool must exist before these helpers run, because what they create lives until the
 * pool is released after the test body. Some checks skip drawing and read shading values, borders
 * or preset fields directly.
 */
#include <CocoaX/UICocoaViews/NSUIColorContentView.h>
#include <CocoaX/UICocoaViews/NSUIGradientView.h>
#include <CocoaX/UICocoaViews/NSUILustrineGlossyView.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ColorViews : public ::testing::Test {
protected:
  void SetUp() override { mPool = NSAutoreleasePool::new_(); }
  void TearDown() override { mPool->release(); }
  NSAutoreleasePool* mPool = nullptr;
};

// The view drawn into an image of its size; the image's bitmap.
NSBitmapImageRep* Draw(NSView* view) {
  // drawRect is called directly with the image as the drawing target. The bitmap has to be
  // captured before unlockFocus, because initWithFocusedViewRect reads whatever has focus at that
  // moment.
  NSSize size = view->bounds().size;
  NSImage* image = NSImage::alloc()->initWithSize(size)->autorelease();
  image->lockFocus();
  view->drawRect(view->bounds());
  NSBitmapImageRep* rep =
      NSBitmapImageRep::alloc()->initWithFocusedViewRect(NSMakeRect(0, 0, size.width, size.height))->autorelease();
  image->unlockFocus();
  return rep;
}

// Colour at x and y from the bottom.
NSColor* At(NSBitmapImageRep* rep, long x, long y) { return rep->colorAtX_y(x, rep->pixelsHigh() - 1 - y); }

// The result is autoreleased, so a caller must not release it. The cast turns the initialiser's
// result back into the view type asked for.
template <class T>
T* Make(CGFloat w, CGFloat h) {
  return static_cast<T*>(T::alloc()->initWithFrame(NSMakeRect(0, 0, w, h))->autorelease());
}

// Returning the base type gives every instantiation the same function type, which lets a table of
// cases hold them as plain function pointers.
template <class T>
NSUIGradientView* MakeGradient() {
  return Make<T>(20, 100);
}

}  // namespace

TEST_F(ColorViews, GlossyShadingOfTheDefaultDarkGrey) {
  NSUIGlossyGradientParameters p = NSUIGlossyGradientParametersFor(NSColor::darkGrayColor(), 0.5f);
  struct Case {
    float t, grey;
  };
  // The shading has a step at the middle: 0.387 at t 0.49 falls to 0.333 at 0.5, then climbs to
  // 0.733 at 1. The pair 0.49 and 0.5 pins both sides of that step.
  const Case cases[] = {{0.0f, 0.494f}, {0.49f, 0.387f}, {0.5f, 0.333f}, {0.75f, 0.475f}, {1.0f, 0.733f}};
  for (const Case& c : cases) {
    float v[4];
    NSUIGlossyGradientValue(p, c.t, v);
    EXPECT_NEAR(v[0], c.grey, 0.002) << c.t;
    // A grey input has to stay grey, so the three channels must agree at each t, on either side of
    // the step.
    EXPECT_FLOAT_EQ(v[0], v[1]);
    EXPECT_FLOAT_EQ(v[1], v[2]);
    EXPECT_NEAR(v[3], 1.0, 1e-6);
  }
  // Drawn at two sizes: the top row is the gloss, the bottom row the caustic.
  for (CGFloat height : {40.0, 100.0}) {
    // Both heights expect the same end values, so the shading must stretch with the view. A row
    // covers a small range of t, 1/40 of the height at the smaller size, hence a wider tolerance
    // than for the computed values.
    NSBitmapImageRep* rep = Draw(Make<NSUILustrineGlossyView>(30, height));
    EXPECT_NEAR(At(rep, 15, long(height) - 1)->redComponent(), 0.494, 0.02) << height;
    EXPECT_NEAR(At(rep, 15, 0)->redComponent(), 0.733, 0.02) << height;
  }
  // A blue-violet colour bends its caustic towards magenta, a red one stays red.
  NSUIGlossyGradientParameters violet =
      NSUIGlossyGradientParametersFor(NSColor::colorWithCalibratedRed_green_blue_alpha(0.4, 0.1, 0.9, 1), 0.5f);
  // The red put in was 0.4, so a larger red in the caustic shows the shift.
  EXPECT_GT(violet.causticColor[0], 0.4f);
}

TEST_F(ColorViews, LozengesAndRoundedRectanglesCoverTheDocumentedShapes) {
  struct Case {
    const char* what;
    CGFloat w, h;
    long x, y;
    bool painted;
  };
  // A 100 x 20 lozenge is the capsule from y 1 to 19: its caps are round, its middle full.
  const Case lozenges[] = {
      {"middle", 100, 20, 50, 10, true},     {"bottom row clear", 100, 20, 50, 0, false},
      {"top row clear", 100, 20, 50, 19, false}, {"cap's corner clear", 100, 20, 0, 1, false},
      {"near the cap's end", 100, 20, 1, 10, true}, {"circle centre", 18, 20, 9, 10, true},
      {"circle corner", 18, 20, 1, 2, false},
  };
  // At 18 x 20 the capsule is as wide as it is high and becomes a circle of radius 9 around (9,
  // 10). Pixel (1, 2) has its centre at (1.5, 2.5), about 10.6 away, so it stays clear.
  for (const Case& c : lozenges) {
    NSUIGreyLozengeView* view = Make<NSUIGreyLozengeView>(c.w, c.h);
    NSColor* px = At(Draw(view), c.x, c.y);
    EXPECT_EQ(px->alphaComponent() > 0.5, c.painted) << c.what;
  }
  // 100 x 40: the top variant shows a plain rectangle, the bottom variant rounds its bottom corners only.
  NSBitmapImageRep* top = Draw(Make<NSUIGreyRoundRectTopViewCorner10>(100, 40));
  NSBitmapImageRep* bottom = Draw(Make<NSUIGreyRoundRectBottomViewCorner10>(100, 40));
  EXPECT_NEAR(At(top, 0, 0)->alphaComponent(), 1.0, 0.05);
  EXPECT_NEAR(At(top, 99, 39)->alphaComponent(), 1.0, 0.05);
  EXPECT_NEAR(At(bottom, 0, 0)->alphaComponent(), 0.0, 0.05);
  EXPECT_NEAR(At(bottom, 0, 39)->alphaComponent(), 1.0, 0.05);
  EXPECT_NEAR(At(bottom, 50, 20)->redComponent(), 0.75, 0.01);
  // Colours set by the presets and setColor:.
  NSUIColorContentView* pink = Make<NSUIColorContentView>(4, 4);
  pink->setColor(1, 0, 0.5f);
  NSColor* px = At(Draw(pink), 2, 2);
  EXPECT_NEAR(px->redComponent(), 1, 0.01);
  EXPECT_NEAR(px->blueComponent(), 0.5, 0.01);
  // Held through the base type, since the opacity and colour that presets set are read from
  // inherited fields.
  NSUIColorContentView* accent = Make<NSUIAccentRoundRectView>(40, 40);
  EXPECT_FLOAT_EQ(accent->alphaOpacity, 0.25f);
  EXPECT_FLOAT_EQ(Make<NSUIBlackLozengeView>(10, 10)->viewColorRGB[0], 0.05f);
}

TEST_F(ColorViews, GradientViewsRunFromTheirStartAtTheBottomToTheirEndAtTheTop) {
  struct Case {
    const char* name;
    NSUIGradientView* (*make)();
    double bottom, top;
  };
  const Case cases[] = {
      {"plain", MakeGradient<NSUIGradientView>, 0.5, 1 / 3.0},
      {"light to dark", MakeGradient<NSUIGradientLightGrayToDarkGrayView>, 2 / 3.0, 1 / 3.0},
      {"dark to light", MakeGradient<NSUIGradientDarkGrayToLightGrayView>, 1 / 3.0, 2 / 3.0},
      {"grey to dark", MakeGradient<NSUIGradientGrayToDarkGrayView>, 0.5, 1 / 3.0},
      {"dark to grey", MakeGradient<NSUIGradientDarkGrayToGrayView>, 1 / 3.0, 0.5},
      {"light to grey", MakeGradient<NSUIGradientLightGrayToGrayView>, 2 / 3.0, 0.5},
      {"grey to light", MakeGradient<NSUIGradientGrayToLightGrayView>, 0.5, 2 / 3.0},
      {"black to dark", MakeGradient<NSUIGradientBlackToDarkGrayView>, 0.0, 1 / 3.0},
      {"dark to black", MakeGradient<NSUIGradientDarkGrayToBlackView>, 1 / 3.0, 0.0},
  };
  for (const Case& c : cases) {
    NSUIGradientView* view = c.make();
    ASSERT_NE(view->gradient(), nil) << c.name;
    // Compares pointers, so the view must hold the very object that shadowColor returns, not an
    // equal colour.
    EXPECT_EQ(view->borderColor(), NSColor::shadowColor()) << c.name;
    NSBitmapImageRep* rep = Draw(view);
    // Row 1 is sampled instead of row 0 because the border line darkens the bottom row. One row in
    // 100 shifts the gradient far less than the 0.03 allowed.
    EXPECT_NEAR(At(rep, 10, 1)->redComponent(), c.bottom, 0.03) << c.name;
    EXPECT_NEAR(At(rep, 10, 99)->redComponent(), c.top, 0.03) << c.name;
    EXPECT_NEAR(At(rep, 10, 50)->redComponent(), (c.bottom + c.top) / 2, 0.03) << c.name;
  }
}

TEST_F(ColorViews, GradientViewsFollowNewColoursAndSizes) {
  NSUIGradientView* view = Make<NSUIGradientView>(20, 40);
  EXPECT_EQ(view->border()->bounds().size.width, 20);
  view->setFrameSize(NSMakeSize(64, 40));
  EXPECT_EQ(view->border()->bounds().size.width, 64);  // the border follows the frame
  EXPECT_EQ(view->border()->bounds().origin.y, 0);

  // The colours change on a view that already exists, so the drawing is right only if the gradient
  // follows the setters.
  view->setStartColor(NSColor::redColor());
  view->setEndColor(NSColor::blueColor());
  NSBitmapImageRep* rep = Draw(view);
  EXPECT_GT(At(rep, 32, 1)->redComponent(), 0.9);
  EXPECT_GT(At(rep, 32, 39)->blueComponent(), 0.9);
  EXPECT_LT(At(rep, 32, 39)->redComponent(), 0.1);
  // The border line along the bottom edge darkens the bottom row.
  EXPECT_LT(At(rep, 32, 0)->redComponent(), At(rep, 32, 1)->redComponent() - 0.2);

  // Without both colours there is no gradient.
  NSGradient* none = NSGradient::alloc()->initWithStartingColor_endingColor(nil, NSColor::blueColor());
  EXPECT_EQ(none, nil);
}

TEST_F(ColorViews, GradientAnglesPutTheStartOppositeTheDirection) {
  NSGradient* gradient =
      NSGradient::alloc()->initWithStartingColor_endingColor(NSColor::blackColor(), NSColor::whiteColor())->autorelease();
  // From black to white the red component equals the location, so 0.25 must give 0.25.
  EXPECT_NEAR(gradient->interpolatedColorAtLocation(0.25)->redComponent(), 0.25, 1e-6);
  EXPECT_NEAR(gradient->interpolatedColorAtLocation(2)->redComponent(), 1.0, 1e-6);  // clamped
  struct Case {
    CGFloat angle;
    long darkX, darkY, lightX, lightY;
  };
  // Angles turn anticlockwise from the x axis: 0 runs left to right, 90 bottom to top. For 90 the
  // dark pixel is therefore (20, 0) and the light one (20, 39).
  const Case cases[] = {{0, 0, 20, 39, 20}, {90, 20, 0, 20, 39}, {180, 39, 20, 0, 20}, {270, 20, 39, 20, 0}};
  for (const Case& c : cases) {
    NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(40, 40))->autorelease();
    image->lockFocus();
    gradient->drawInRect_angle(NSMakeRect(0, 0, 40, 40), c.angle);
    NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithFocusedViewRect(NSMakeRect(0, 0, 40, 40))->autorelease();
    image->unlockFocus();
    EXPECT_LT(At(rep, c.darkX, c.darkY)->redComponent(), 0.05) << c.angle;
    EXPECT_GT(At(rep, c.lightX, c.lightY)->redComponent(), 0.95) << c.angle;
  }
}

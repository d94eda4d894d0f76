/*
 * Draws tool buttons and their images into bitmaps and checks single pixels, along with the names,
 * kinds and cell attributes the buttons report. The fixture opens an autorelease pool and
 * registers a small blue picture by name before each test, so that a button can find it from its
 * title; afterwards it gives up the name and drains the pool that holds the buttons. Pixel tests
 * make a button, take or build its image, get the bitmap behind it and read points counted from
 * the bottom left.
 */
#include <CocoaX/UICocoaControls/NSUINfoGraffik.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Answers the plate colours and the picture opacity for its buttons.
class ToolButtonColours : public NSObject {
  NS_DECLARE_CLASS(ToolButtonColours, NSObject)

public:
  // State 0 gets an alpha of 0.3, about 77 of 255, so a plate that took it over would differ
  // clearly from the opaque one expected below.
  NSColor* fill(NSUIToolButton*, NSInteger state) {
    return state == 1 ? NSColor::redColor() : NSColor::colorWithCalibratedRed_green_blue_alpha(0, 1, 0, 0.3);
  }
  float opacity(NSUIToolButton*, NSInteger) { return 0.5f; }
};

// The stroke colour has no entry here, so asking for it falls back to the button's default, with
// green at 0.1.
NS_DEFINE_CLASS(ToolButtonColours, c) {
  c.method("toolButton:fillColorForState:", &ToolButtonColours::fill);
  c.method("toolButton:imageOpacityForState:", &ToolButtonColours::opacity);
}

namespace {

template <class T>
T* Make(NSRect frame, NSString* title) {
  // The fixture's pool owns the button, so callers must not release it. A nil title skips
  // setTitle, while an empty one is still set.
  auto* button = static_cast<T*>(T::alloc()->initWithFrame(frame)->autorelease());
  if (title) button->setTitle(title);
  return button;
}

template <class T>
NSUIToolButton* MakeUntitled(NSRect frame) {
  return Make<T>(frame, nil);
}

class ToolButtons : public ::testing::Test {
protected:
  void SetUp() override {
    mPool = NSAutoreleasePool::new_();
    // A 10 x 10 blue picture the buttons find by name.
    mPicture = NSImage::alloc()->initWithSize(NSMakeSize(10, 10));
    mPicture->lockFocus();
    NSColor::blueColor()->setFill();
    NSRectFill(NSMakeRect(0, 0, 10, 10));
    mPicture->unlockFocus();
    mPicture->setName("ToolButtonPicture"_ns);
  }
  // Giving up the name first lets the next SetUp register a new picture under it. The pool goes
  // last, as the buttons made in the test live in it.
  void TearDown() override {
    mPicture->setName(nil);
    mPicture->release();
    mPool->release();
  }

  NSAutoreleasePool* mPool = nullptr;
  NSImage* mPicture = nullptr;
};

NSBitmapImageRep* Bitmap(NSImage* image) {
  return image ? dynamic_cast<NSBitmapImageRep*>(image->bestRepresentation()) : nil;
}

struct RGBA {
  int r, g, b, a;
};

// x from the left, y from the bottom.
RGBA At(NSBitmapImageRep* rep, long x, long y) {
  // The bitmap counts rows from the top, so in one 30 high, y 5 reads row 24. The point must lie
  // inside, as the colour is used unchecked.
  NSColor* c = rep->colorAtX_y(x, rep->pixelsHigh() - 1 - y);
  auto v = [](CGFloat f) { return int(std::lround(f * 255)); };
  return {v(c->redComponent()), v(c->greenComponent()), v(c->blueComponent()), v(c->alphaComponent())};
}

TEST_F(ToolButtons, APictureButtonMakesItsTwoImagesFromItsTitle) {
  // Kind 0 in a 40 x 30 frame: a 30 x 30 plate from x 5, the picture at the plate's origin.
  NSUINfoGraffik* button = Make<NSUINfoGraffik>(NSMakeRect(0, 0, 40, 30), "ToolButtonPicture"_ns);
  EXPECT_EQ(button->buttonName()->utf8(), "ToolButtonPicture");
  EXPECT_EQ(button->buttonCell()->title()->length(), 0u);  // the title only names the picture
  NSBitmapImageRep* off = Bitmap(button->image());
  NSBitmapImageRep* on = Bitmap(button->alternateImage());
  ASSERT_TRUE(off && on);
  EXPECT_EQ(off->pixelsWide(), 40);
  EXPECT_EQ(off->pixelsHigh(), 30);
  EXPECT_EQ(At(off, 1, 15).a, 0);  // left of the plate
  EXPECT_EQ(At(off, 38, 15).a, 0);  // right of it
  // The plate covers x 5 to 34 and the picture x 5 to 14, y 0 to 9, so (25, 20) is bare plate and
  // (9, 5) is picture.
  const RGBA plate = At(off, 25, 20), picture = At(off, 9, 5);
  EXPECT_EQ(plate.a, 255);  // the state-0 grey, its alpha not used
  EXPECT_NEAR(plate.r, 191, 2);
  EXPECT_TRUE(picture.b > 240 && picture.r < 10) << picture.r << " " << picture.b;
  // The alternate image's plate has the control tint's colour.
  NSColor* tint = NSColor::colorForControlTint(NSColor::currentControlTint());
  EXPECT_NEAR(At(on, 25, 20).r, tint->redComponent() * 255, 2);
  EXPECT_NEAR(At(on, 25, 20).b, tint->blueComponent() * 255, 2);
  EXPECT_FALSE(button->hasOnlyOneImage());
}

TEST_F(ToolButtons, TheSameNameInOtherLettersKeepsTheImages) {
  NSUINfoGraffik* button = Make<NSUINfoGraffik>(NSMakeRect(0, 0, 20, 20), "ToolButtonPicture"_ns);
  // Comparing pointers shows whether the images were made anew, which equal pixels would not.
  NSImage* first = button->image();
  button->setButtonImageName("toolbuttonpicture"_ns);
  EXPECT_EQ(button->image(), first);
  EXPECT_TRUE(button->isButtonNamed("TOOLBUTTONPICTURE"_ns));
  button->setTitle("OtherPicture"_ns);
  EXPECT_NE(button->image(), first);
  EXPECT_EQ(button->buttonName()->utf8(), "OtherPicture");
  EXPECT_FALSE(button->isButtonNamed(nil));
}

TEST_F(ToolButtons, PlateKindsGiveCirclesOrRoundedSquares) {
  // A 40 x 40 button: kinds other than 0 keep a margin of 2, so the plate is 36 wide. (6, 6) lies inside the
  // rounded square's corner but outside the circle.
  struct Case {
    NSInteger kind;
    bool cornerFilled;
    int pictureLeft;  // first column of the picture
  };
  // The circle has radius 18 about (20, 20), and the centre of pixel (6, 6) is about 19.1 away.
  // For kinds 1, 3 and 4 the picture's area covers that pixel too, so a clear pixel there also
  // means the picture is cut off at the circle.
  const Case cases[] = {{1, false, 2 + 4}, {2, true, 2}, {3, false, 2 + 2}, {4, false, 2 + 2}};
  for (const Case& c : cases) {
    NSUIToolButton* button = Make<NSUIToolButton>(NSMakeRect(0, 0, 40, 40), ""_ns);
    NSBitmapImageRep* rep = Bitmap(NSUINfoGraffikImage::button_imageForSizeState_forSize_forState_forKind(
        button, "ToolButtonPicture"_ns, NSMakeSize(40, 40), 0, c.kind));
    ASSERT_TRUE(rep) << c.kind;
    EXPECT_EQ(At(rep, 6, 6).a > 0, c.cornerFilled) << c.kind;
    EXPECT_EQ(At(rep, 20, 20).a, 255) << c.kind;
    // The 10 x 10 picture sits at the picture square's lower left corner, at its natural size.
    const int p = c.pictureLeft;
    // The picture fills columns p to p + 9, so p + 3 is inside it and p + 12 beyond; one stretched
    // to 13 or more would fail here.
    EXPECT_GT(At(rep, p + 3, p + 3).b, 240) << c.kind;
    EXPECT_LT(At(rep, p + 12, p + 3).b, 240) << c.kind;
    EXPECT_LT(At(rep, p + 3, p + 12).b, 240) << c.kind;
  }
}

TEST_F(ToolButtons, TheDelegateChoosesColoursAndOpacity) {
  NS::Ref<ToolButtonColours> colours = NS::Ref<ToolButtonColours>::Adopt(ToolButtonColours::new_());
  NSUIToolButton* button = Make<NSUIToolButton>(NSMakeRect(0, 0, 30, 30), ""_ns);
  button->setDelegate(colours);
  EXPECT_FLOAT_EQ(button->buttonImageOpacityForState(0), 0.5f);
  EXPECT_EQ(button->buttonStrokeColorForState(0)->greenComponent(), 0.1);  // not answered: the default
  NSBitmapImageRep* rep = Bitmap(NSUINfoGraffikImage::button_imageForSizeState_forSize_forState_forKind(
      button, "NoSuchPicture"_ns, NSMakeSize(30, 30), 0, 0));
  const RGBA plate = At(rep, 15, 15);
  EXPECT_EQ(plate.a, 255);  // the delegate's alpha of 0.3 is not used
  EXPECT_EQ(plate.g, 255);
  // The button lives until TearDown drains the pool, longer than the delegate held by this test,
  // so the link is cut first.
  button->setDelegate(nil);
  EXPECT_FLOAT_EQ(button->buttonImageOpacityForState(0), 1.0f);
}

TEST_F(ToolButtons, EachMemberStartsWithItsCellAttributes) {
  struct Case {
    const char* name;
    // MakeUntitled gives each class a function of this one type, so a table row can name the class
    // to build.
    NSUIToolButton* (*make)(NSRect);
    NSInteger kind, lightsByContents, changesContents;
    bool pushOnPushOff;
  };
  const Case cases[] = {
      {"tool", MakeUntitled<NSUIToolButton>, 0, 0, 0, false},
      {"toggle", MakeUntitled<NSUIToggleButton>, 0, 1, 1, false},
      {"picture", MakeUntitled<NSUINfoGraffik>, 0, 1, 0, false},
      {"round", MakeUntitled<NSUINfoGraffikRound>, 3, 1, 0, false},
      {"round rect", MakeUntitled<NSUINfoGraffikRoundRect>, 2, 1, 0, false},
      {"picture toggle", MakeUntitled<NSUINfoGraffikToggle>, 0, 1, 1, false},
      {"picture radio", MakeUntitled<NSUINfoGraffikRadio>, 0, 1, 1, false},
      {"push on push off", MakeUntitled<NSUINfoGraffikRoundPushOnPushOff>, 0, 1, 1, true},
  };
  for (const Case& c : cases) {
    NSUIToolButton* button = c.make(NSMakeRect(0, 0, 24, 24));
    NSButtonCell* cell = button->buttonCell();
    EXPECT_EQ(button->buttonKind(), c.kind) << c.name;
    EXPECT_EQ(cell->bezelStyle(), NSBezelStyleShadowlessSquare) << c.name;
    EXPECT_EQ(cell->imagePosition(), NSImageOnly) << c.name;
    EXPECT_EQ(cell->highlightsBy(), NSNoCellMask) << c.name;
    EXPECT_EQ(cell->cellAttribute(NSCellLightsByContents), c.lightsByContents) << c.name;
    EXPECT_EQ(cell->cellAttribute(NSCellChangesContents), c.changesContents) << c.name;
    EXPECT_EQ(cell->buttonType() == NSButtonTypePushOnPushOff, c.pushOnPushOff) << c.name;
  }
  // Capturing begins after the loop, so the one line counted comes from the nil cell.
  Testing::ReportCapture reports;
  EXPECT_FALSE(NSUIToolButton::setDefaultCellAttributes(nil));
  EXPECT_EQ(reports.VerifyLines().size(), 1u);
}

TEST_F(ToolButtons, AnOvalButtonDrawsItsStateBehindASingleImage) {
  NSUIOvalToolButton* button = Make<NSUIOvalToolButton>(NSMakeRect(0, 0, 20, 20), nil);
  NSColor* tint = NSColor::colorForControlTint(NSColor::currentControlTint());
  for (NSInteger state : {0, 1}) {
    NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(20, 20))->autorelease();
    image->lockFocus();
    button->drawBackground_forState(button->bounds(), state);
    // The bitmap is read from the focused image, so this must come before unlockFocus.
    NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithFocusedViewRect(NSMakeRect(0, 0, 20, 20))->autorelease();
    image->unlockFocus();
    const RGBA centre = At(rep, 10, 10), corner = At(rep, 0, 0);
    EXPECT_EQ(corner.a, 0) << state;
    // 0.8 x 255 is 204, and the red of 26 is about 0.1 x 255. Components come back without the
    // alpha multiplied in, or red would be near 20.
    EXPECT_NEAR(centre.a, 204, 2) << state;  // at alpha 0.8
    if (state == 0) EXPECT_NEAR(centre.r, 26, 3);
    else EXPECT_NEAR(centre.b, tint->blueComponent() * 255, 3);
  }
}

}  // namespace

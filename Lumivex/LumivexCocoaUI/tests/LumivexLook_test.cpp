/*
 * Checks the geometry and drawing settings of the button faces, and the bars of the histogram
 * view. The faces are compared with prototypes of their own superclasses, so the expected sizes
 * follow the base classes. The histogram test sets a state, directly or by selector, and reads
 * back the rectangle of single bars.
 */
#include <LumivexCocoaUI/LumivexButtons.h>
#include <LumivexCocoaUI/NSUIHistogramView.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LumivexButtons, FacesKeepTheirPictureInFourFifthsOfTheShapeAndAreNeverFiltered) {
  const CGRect shape = CGRectMake(7, 9, 100, 40);
  struct Case {
    Class face;
    // True where the picture is 0.8 of the superclass's width and height; the other faces keep its
    // size.
    bool reduced;
  } cases[] = {{LumivexNOLEDButtonImage::class_(), true},
               {LumivexLEDButtonImage::class_(), true},
               {LumivexLargeButtonImage::class_(), false},
               {LumivexRoundButtonImage::class_(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face->name());
    auto face = NS::Ref<NUCIButtonImage>::Adopt(NUCIButtonImage::classPrototype(c.face));
    ASSERT_TRUE(face);
    auto base = NS::Ref<NUCIButtonImage>::Adopt(NUCIButtonImage::classPrototype(c.face->superclass()));
    const CGRect original = base->imageRectWithinBackgroundShapeRect(shape);
    const CGRect picture = face->imageRectWithinBackgroundShapeRect(shape);
    // The origin stays put, so a reduced picture shrinks towards it and isn't centred again.
    EXPECT_EQ(picture.origin.x, original.origin.x);
    EXPECT_EQ(picture.origin.y, original.origin.y);
    EXPECT_DOUBLE_EQ(picture.size.width, c.reduced ? original.size.width * 0.8 : original.size.width);
    EXPECT_DOUBLE_EQ(picture.size.height, c.reduced ? original.size.height * 0.8 : original.size.height);
    for (NSInteger state : {0, 1}) {
      EXPECT_FLOAT_EQ(face->backgroundImageOpacityForState(state), 0.9f);
      EXPECT_EQ(face->filterWithDefaultsForState(state), nullptr);
    }
  }
  // Each button draws its own face.
  EXPECT_EQ(LumivexSquareButton::new_()->autorelease()->buttonImageClass(), LumivexNOLEDButtonImage::class_());
  EXPECT_EQ(LumivexLEDButton::new_()->autorelease()->buttonImageClass(), LumivexLEDButtonImage::class_());
  EXPECT_FALSE(LumivexRoundPushButton::new_()->autorelease()->shouldMouseUpPerformClick(NSMakePoint(1, 1)));
}

// The width fits 241 bars of 2 points after a margin of 2: bar n starts at 2 + 2n, and bar 240
// runs from 482 to 484.
NS::Ref<NSUIHistogramView> HistogramView(CGFloat height) {
  return NS::Ref<NSUIHistogramView>::Adopt(
      static_cast<NSUIHistogramView*>(NSUIHistogramView::alloc()->initWithFrame(NSMakeRect(0, 0, 484, height))));
}

TEST(HistogramView, BarsShowEachBinsEqualisedLevelScaledToTheViewHeight) {
  auto view = HistogramView(120);
  NSUIHistogramView::Histogram state;
  // Never built: no bars.
  view->setHistogram(state);
  for (int bin : {0, 120, 240}) EXPECT_EQ(view->barRect(bin).size.height, 0) << bin;

  // An equalisation state as the camera copy leaves it: cumulative levels 0..240 and the frame's count.
  state.mSampleCount = 640 * 480;
  for (int i = 0; i < 241; ++i) state.mSampleBin[i] = unsigned(i);
  // Overrides the 0 from the loop, so the first bar must be full height while its neighbours stay
  // low.
  state.mSampleBin[0] = 240;  // the whole frame in the darkest bin
  view->setHistogram(state);
  const struct {
    int bin;
    CGFloat x, height;
  } bars[] = {{0, 2, 120}, {60, 122, 30}, {120, 242, 60}, {240, 482, 120}};
  // Height is level / 240 of the view's 120 points: level 60 gives 30, level 120 gives 60.
  for (const auto& b : bars) {
    const NSRect bar = view->barRect(b.bin);
    EXPECT_EQ(bar.origin.x, b.x) << b.bin;
    EXPECT_EQ(bar.origin.y, 0) << b.bin;
    EXPECT_EQ(bar.size.width, 2) << b.bin;
    EXPECT_DOUBLE_EQ(bar.size.height, b.height) << b.bin;
  }
  // Levels beyond the scale stay inside the view; fed by selector, as a camera view does.
  state.mSampleBin[5] = 100000;
  // A selector call takes an object, so the state's address travels in an NSValue. Unlimited,
  // level 100000 would give a bar of 50000 points.
  view->performSelector_withObject("setHistogram:"_sel, NSValue::valueWithPointer(&state));
  EXPECT_DOUBLE_EQ(view->barRect(5).size.height, 120);
}

}  // namespace

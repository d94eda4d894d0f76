/*
 * Checks drawing into offscreen bitmaps and rendering images into new ones, by reading back single
 * pixels and the current graphics context. An offscreen context is made from a size, locked to
 * become the drawing target, drawn into with ordinary calls and unlocked, which brings back the
 * context that was current before; its bitmap and image then hold the pixels. The current context
 * and the screen setup are shared state, so successful locks are paired with unlocks and a guard
 * object resets the screens.
 */
#include <CocoaX/CocoaGraphics/NSBitmapImageRep_NSGraphicsContext.h>
#include <CocoaX/CocoaGraphics/UFOffscreenBitmapGraphicsContext.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Screen {
  // Sets up one screen: its frame, a visible frame 25 points less high, and the backing scale. The
  // destructor sets a fixed screen of scale 1, not the previous one, so a 2.0 does not reach later
  // tests.
  explicit Screen(CGFloat scale) {
    AppKit::SetHeadlessScreens({{NSMakeRect(0, 0, 1440, 900), NSMakeRect(0, 0, 1440, 875), scale}});
  }
  ~Screen() { AppKit::SetHeadlessScreens({{NSMakeRect(0, 0, 1920, 1080), NSMakeRect(0, 0, 1920, 1055), 1.0}}); }
};

struct RGBA {
  double r, g, b, a;
};

RGBA At(NSBitmapImageRep* rep, NSInteger x, NSInteger yFromTop) {
  NSColor* c = rep->colorAtX_y(x, yFromTop);
  // Without a colour each component is -1, which no expected value comes near, so the comparison
  // fails instead of reading through null.
  return c ? RGBA{c->redComponent(), c->greenComponent(), c->blueComponent(), c->alphaComponent()} : RGBA{-1, -1, -1, -1};
}

void ExpectColour(RGBA p, double r, double g, double b, double a, const char* where) {
  EXPECT_NEAR(p.r, r, 0.02) << where;
  EXPECT_NEAR(p.g, g, 0.02) << where;
  EXPECT_NEAR(p.b, b, 0.02) << where;
  EXPECT_NEAR(p.a, a, 0.02) << where;
}

TEST(OffscreenBitmapContext, SizedInPointsItDrawsAndReadsBackAtTheBackingScale) {
  for (CGFloat scale : {1.0, 2.0}) {
    // The screen must be in place before the context is made, since the scale is taken from it;
    // declared first, it also outlasts the pool.
    Screen screen(scale);
    NS::AutoreleasePool pool;
    UFOffscreenBitmapGraphicsContext* offscreen =
        UFOffscreenBitmapGraphicsContext::offscreenBitmapContextWithSizePoints(NSMakeSize(32, 32));
    ASSERT_NE(offscreen, nullptr);
    const NSInteger side = NSInteger(32 * scale);
    NSBitmapImageRep* rep = offscreen->bitmapImageRep();
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->pixelsWide(), side);
    EXPECT_EQ(rep->pixelsHigh(), side);
    EXPECT_EQ(rep->bitmapFormat() & NSBitmapFormatAlphaFirst, NSBitmapFormatAlphaFirst);
    // The image's size is in pixels too: 64 x 64 for 32 points at scale 2.
    EXPECT_TRUE(NSEqualSizes(offscreen->image()->size(), NSMakeSize(double(side), double(side))));

    // Ordinary drawing calls land in the bitmap, in pixels: red fills the bottom left quarter, blue a
    // half-transparent stripe along the top.
    ASSERT_NE(offscreen->lockFocus(), nullptr);
    EXPECT_TRUE(offscreen->isLocked());
    NSColor::redColor()->setFill();
    NSRectFill(NSMakeRect(0, 0, side / 2.0, side / 2.0));
    NSColor::colorWithCalibratedRed_green_blue_alpha(0, 0, 1, 0.5)->setFill();
    NSRectFill(NSMakeRect(0, side - 2.0, double(side), 2));
    offscreen->unlockFocus();
    EXPECT_FALSE(offscreen->isLocked());

    // Rows count from the top here, while the fills count from the bottom. With side 32 the
    // quarter covers columns 0 to 15 and rows 16 to 31, so (15, 16) is its inner corner and (16,
    // 16) is just outside.
    ExpectColour(At(rep, 0, side - 1), 1, 0, 0, 1, "bottom left");
    ExpectColour(At(rep, side / 2 - 1, side / 2), 1, 0, 0, 1, "inside the quarter");
    ExpectColour(At(rep, side / 2, side / 2), 0, 0, 0, 0, "outside the quarter");
    ExpectColour(At(rep, side - 1, 0), 0, 0, 1, 0.5, "top stripe");
    // The image holds the same pixels.
    auto* imageRep = dynamic_cast<NSBitmapImageRep*>(offscreen->image()->bestRepresentation());
    ASSERT_EQ(imageRep, rep);
  }
}

TEST(OffscreenBitmapContext, SizesScreensAndLockingFollowTheRules) {
  NS::AutoreleasePool pool;
  // A screen that does not answer the backing-scale query counts as 1.
  auto plain = NS::Ref<NSObject>::Adopt(NSObject::new_());
  EXPECT_DOUBLE_EQ(UFOffscreenBitmapGraphicsContext::scaleForRetinaDisplay(plain), 1.0);
  EXPECT_DOUBLE_EQ(UFOffscreenBitmapGraphicsContext::scaleForRetinaDisplay(nil), 1.0);

  // Whole pixels; the size keeps what was asked.
  UFOffscreenBitmapGraphicsContext* odd =
      UFOffscreenBitmapGraphicsContext::offscreenBitmapContextWithSizePixels(NSMakeSize(10.7, 5.2));
  // Fractions are cut off, not rounded: 10.7 gives 10.
  EXPECT_EQ(odd->bitmapImageRep()->pixelsWide(), 10);
  EXPECT_EQ(odd->bitmapImageRep()->pixelsHigh(), 5);
  EXPECT_TRUE(NSEqualSizes(odd->sizePixels(), NSMakeSize(10.7, 5.2)));
  // Less than a pixel: no bitmap, no context, nothing to lock.
  UFOffscreenBitmapGraphicsContext* none =
      UFOffscreenBitmapGraphicsContext::offscreenBitmapContextWithSizePixels(NSMakeSize(0.5, 4));
  // 0.5 cuts to a width of 0, yet the object itself is made, so callers find out by the nil from
  // lockFocus.
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->graphicsContext(), nullptr);
  EXPECT_EQ(none->lockFocus(), nullptr);
  EXPECT_EQ(none->image(), nullptr);

  // A second lock answers nil; one unlock brings back the context current before the first.
  UFOffscreenBitmapGraphicsContext* outer = UFOffscreenBitmapGraphicsContext::offscreenBitmapContextWithSizePixels(NSMakeSize(4, 4));
  UFOffscreenBitmapGraphicsContext* inner = UFOffscreenBitmapGraphicsContext::offscreenBitmapContextWithSizePixels(NSMakeSize(4, 4));
  ASSERT_NE(outer->lockFocus(), nullptr);
  NSGraphicsContext* before = NSGraphicsContext::currentContext();
  EXPECT_EQ(before, outer->bitmapContext());
  ASSERT_NE(inner->lockFocus(), nullptr);
  // Had this refused lock saved the current context, it would have saved the inner one, and the
  // unlock would go back to that instead of the outer.
  EXPECT_EQ(inner->lockFocus(), nullptr);
  inner->unlockFocus();
  EXPECT_EQ(NSGraphicsContext::currentContext(), before);
  inner->unlockFocus();  // not locked: nothing
  EXPECT_EQ(NSGraphicsContext::currentContext(), before);
  // Locked while no context was current: unlocking leaves none current again.
  outer->unlockFocus();
  EXPECT_EQ(NSGraphicsContext::currentContext(), nullptr);

  // Erasing clears what an earlier session drew.
  ASSERT_NE(outer->lockFocus(), nullptr);
  NSColor::greenColor()->setFill();
  NSRectFill(NSMakeRect(0, 0, 4, 4));
  outer->unlockFocus();
  ExpectColour(At(outer->bitmapImageRep(), 1, 1), 0, 1, 0, 1, "drawn");
  // The green fill outlived its unlock, so it takes the erase to make these pixels clear.
  ASSERT_NE(outer->lockFocusAndEraseTransparent(YES), nullptr);
  outer->unlockFocus();
  for (NSInteger y = 0; y < 4; ++y)
    for (NSInteger x = 0; x < 4; ++x) EXPECT_DOUBLE_EQ(At(outer->bitmapImageRep(), x, y).a, 0.0);
}

// A 2 x 2 image: opaque red on the left, half-transparent white at the top right, clear at the bottom right.
NS::Ref<NSImage> TestImage() {
  auto image = NS::Ref<NSImage>::Adopt(NSImage::alloc()->initWithSize(NSMakeSize(2, 2)));
  image->lockFocus();
  NSColor::redColor()->setFill();
  NSRectFill(NSMakeRect(0, 0, 1, 2));
  NSColor::colorWithCalibratedWhite_alpha(1, 0.5)->setFill();
  // Rows count upwards when drawing, so the fill at (1, 1) is the top right pixel.
  NSRectFill(NSMakeRect(1, 1, 1, 1));
  image->unlockFocus();
  return image;
}

TEST(BitmapRepCategory, RendersImagesAndBitmapsOverABackground) {
  NS::AutoreleasePool pool;
  namespace category = NSBitmapImageRep_category_NSGraphicsContext;
  auto image = TestImage();
  struct Case {
    const char* name;
    NSImage* image;
    NSColor* background;
    // Chooses the call without a colour argument. It gives black, whereas an explicit nil together
    // with an image leaves the background clear.
    bool defaultBackground;
    RGBA topRight, bottomRight, left;
  };
  // In the last row, half-transparent white over black gives 0.5 x 1 + 0.5 x 0 = 0.5 in each
  // component and an alpha of 0.5 + 0.5 x 1 = 1.
  const std::vector<Case> cases = {
      {"nil image, nil colour: black", nil, nil, false, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {"nil image, green", nil, NSColor::greenColor(), false, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}},
      {"image, nil colour: transparency stays", image, nil, false, {1, 1, 1, 0.5}, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {"image over the default black", image, nil, true, {0.5, 0.5, 0.5, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    NSBitmapImageRep* rep = c.defaultBackground
                                ? category::bitmapImageRepWithImage_withSizePixels(c.image, NSMakeSize(4, 4))
                                : category::bitmapImageRepWithImage_withSizePixels_backgroundColor(c.image, NSMakeSize(4, 4),
                                                                                                   c.background);
    ASSERT_NE(rep, nullptr) << c.name;
    EXPECT_EQ(rep->bitmapFormat() & NSBitmapFormatAlphaFirst, 0u) << c.name;
    // Scaled from 2 x 2 to 4 x 4, each source pixel becomes a 2 x 2 block; the three points read
    // lie in the top right, bottom right and bottom left blocks.
    ExpectColour(At(rep, 3, 0), c.topRight.r, c.topRight.g, c.topRight.b, c.topRight.a, c.name);
    ExpectColour(At(rep, 3, 3), c.bottomRight.r, c.bottomRight.g, c.bottomRight.b, c.bottomRight.a, c.name);
    ExpectColour(At(rep, 0, 2), c.left.r, c.left.g, c.left.b, c.left.a, c.name);
  }
  EXPECT_EQ(NSGraphicsContext::currentContext(), nullptr);

  // A bitmap scaled through a temporary image; TIFF data of an image; nothing without a size or an image.
  NSBitmapImageRep* source = dynamic_cast<NSBitmapImageRep*>(image->bestRepresentation());
  NSBitmapImageRep* scaled =
      category::bitmapImageRepWithBitmap_withSizePixels_backgroundColor(source, NSMakeSize(6, 6), NSColor::blueColor());
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->pixelsWide(), 6);
  // At 6 x 6 each source pixel spans 3 x 3, so (0, 5) is in the red bottom left and (5, 5) in the
  // clear bottom right, where the blue shows.
  ExpectColour(At(scaled, 0, 5), 1, 0, 0, 1, "scaled left");
  ExpectColour(At(scaled, 5, 5), 0, 0, 1, 1, "scaled clear part over blue");
  NSBitmapImageRep* fromTIFF = category::bitmapImageRepFromImageTIFFData(image);
  ASSERT_NE(fromTIFF, nullptr);
  ExpectColour(At(fromTIFF, 0, 0), 1, 0, 0, 1, "TIFF");
  EXPECT_EQ(category::bitmapImageRepFromImageTIFFData(nil), nullptr);
  EXPECT_EQ(category::bitmapImageRepWithImage_withSizePixels(image, NSMakeSize(0, 3)), nullptr);
}

}  // namespace

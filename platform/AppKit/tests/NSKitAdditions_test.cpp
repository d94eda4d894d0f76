// Colour components by hue, control tint, images by name, bitmaps of the focused rectangle and button
// cell attributes.
#include <AppKit/AppKit.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class KitAdditions : public ::testing::Test {
protected:
  void SetUp() override { mPool = NSAutoreleasePool::new_(); }
  void TearDown() override { mPool->release(); }
  NSAutoreleasePool* mPool = nullptr;
};

}  // namespace

TEST_F(KitAdditions, HueSaturationBrightnessRoundTrip) {
  struct Case {
    double r, g, b, h, s, v;
  };
  const Case cases[] = {{1, 0, 0, 0, 1, 1},          {1, 1, 0, 1.0 / 6, 1, 1},   {0, 0.5, 0, 1.0 / 3, 1, 0.5},
                        {1, 0, 1, 5.0 / 6, 1, 1},    {0.5, 0.5, 0.5, 0, 0, 0.5}, {0.2, 0.4, 0.8, 0.6111111, 0.75, 0.8},
                        {0, 0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    NSColor* colour = NSColor::colorWithCalibratedRed_green_blue_alpha(c.r, c.g, c.b, 0.5);
    EXPECT_NEAR(colour->hueComponent(), c.h, 1e-6) << c.r << c.g << c.b;
    EXPECT_NEAR(colour->saturationComponent(), c.s, 1e-6);
    EXPECT_NEAR(colour->brightnessComponent(), c.v, 1e-6);
    NSColor* back = NSColor::colorWithCalibratedHue_saturation_brightness_alpha(c.h, c.s, c.v, 0.5);
    EXPECT_NEAR(back->redComponent(), c.r, 1e-6);
    EXPECT_NEAR(back->greenComponent(), c.g, 1e-6);
    EXPECT_NEAR(back->blueComponent(), c.b, 1e-6);
    EXPECT_DOUBLE_EQ(back->alphaComponent(), 0.5);
  }
  EXPECT_NEAR(NSColor::magentaColor()->hueComponent(), 5.0 / 6, 1e-9);
  EXPECT_NEAR(NSColor::yellowColor()->hueComponent(), 1.0 / 6, 1e-9);
  NSColor* tint = NSColor::colorForControlTint(NSColor::currentControlTint());
  EXPECT_GT(tint->blueComponent(), tint->redComponent()) << "the default tint is a blue";
}

TEST_F(KitAdditions, ImagesByNameAreRegisteredOnceAndGiveTheirNameBack) {
  EXPECT_EQ(NSImage::imageNamed("NoImageOfThisName"_ns), nil);
  EXPECT_EQ(NSImage::imageNamed(nil), nil);
  NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(4, 4));
  EXPECT_TRUE(image->setName("Pictured"_ns));
  image->release();  // the registry keeps it
  EXPECT_EQ(NSImage::imageNamed("Pictured"_ns), image);
  EXPECT_TRUE(image->name()->isEqualToString("Pictured"_ns));
  NSImage* other = NSImage::alloc()->initWithSize(NSMakeSize(2, 2));
  EXPECT_FALSE(other->setName("Pictured"_ns)) << "the name is taken";
  other->release();
  image->retain();
  EXPECT_TRUE(image->setName(nil));
  EXPECT_EQ(NSImage::imageNamed("Pictured"_ns), nil);
  image->release();
}

TEST_F(KitAdditions, FocusedRectangleIsReadFromTheFocusedImage) {
  NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(20, 10));
  image->lockFocus();
  NSColor::redColor()->setFill();
  NSRectFill(NSMakeRect(0, 0, 10, 10));  // the left half red
  NSBitmapImageRep* left = NSBitmapImageRep::alloc()->initWithFocusedViewRect(NSMakeRect(2, 2, 6, 4));
  NSBitmapImageRep* right = NSBitmapImageRep::alloc()->initWithFocusedViewRect(NSMakeRect(12, 0, 8, 10));
  NSBitmapImageRep* outside = NSBitmapImageRep::alloc()->initWithFocusedViewRect(NSMakeRect(30, 30, 5, 5));
  image->unlockFocus();
  ASSERT_NE(left, nil);
  ASSERT_NE(right, nil);
  EXPECT_EQ(outside, nil);
  EXPECT_EQ(left->pixelsWide(), 6);
  EXPECT_EQ(left->pixelsHigh(), 4);
  EXPECT_NEAR(left->colorAtX_y(3, 2)->redComponent(), 1.0, 0.01);
  EXPECT_NEAR(right->colorAtX_y(3, 2)->alphaComponent(), 0.0, 0.01);
  EXPECT_EQ(NSBitmapImageRep::alloc()->initWithFocusedViewRect(NSMakeRect(0, 0, 5, 5)), nil) << "no focus";
  left->release();
  right->release();
  image->release();
}

TEST_F(KitAdditions, ButtonCellAttributesAndAlternateImage) {
  NSButtonCell* cell = static_cast<NSButtonCell*>(NSButtonCell::alloc()->initTextCell("B"_ns));
  EXPECT_EQ(cell->cellAttribute(NSCellChangesContents), 0);
  cell->setCellAttribute_to(NSCellChangesContents, 1);
  cell->setCellAttribute_to(NSCellLightsByContents, 1);
  EXPECT_EQ(cell->cellAttribute(NSCellChangesContents), 1);
  cell->setCellAttribute_to(NSCellLightsByContents, 0);
  EXPECT_EQ(cell->cellAttribute(NSCellLightsByContents), 0);
  cell->setCellAttribute_to(NSCellState, 1);
  EXPECT_EQ(cell->state(), NSControlStateValueOn);
  cell->setCellAttribute_to(NSCellIsBordered, 0);
  EXPECT_FALSE(cell->isBordered());
  cell->setHighlightsBy(NSNoCellMask);
  EXPECT_EQ(cell->highlightsBy(), NSNoCellMask);
  NSImage* alternate = NSImage::alloc()->initWithSize(NSMakeSize(1, 1));
  cell->setAlternateImage(alternate);
  EXPECT_EQ(cell->alternateImage(), alternate);
  alternate->release();
  cell->release();
}

#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace AppKitTest;

namespace {

NS::Ref<NSBitmapImageRep> Rep(NSInteger width, NSInteger height, NSInteger samples, BOOL alpha, NSBitmapFormat format,
                              NSInteger bytesPerRow = 0, NSInteger bitsPerPixel = 0) {
  return NS::Ref<NSBitmapImageRep>::Adopt(
      NSBitmapImageRep::alloc()
          ->initWithBitmapDataPlanes_pixelsWide_pixelsHigh_bitsPerSample_samplesPerPixel_hasAlpha_isPlanar_colorSpaceName_bitmapFormat_bytesPerRow_bitsPerPixel(
              nullptr, width, height, 8, samples, alpha, NO, NSDeviceRGBColorSpace, format, bytesPerRow, bitsPerPixel));
}

// Draws into the rep through its graphics context: left half red at half opacity, right half blue.
void Paint(NSBitmapImageRep* rep) {
  NSGraphicsContext* context = NSGraphicsContext::graphicsContextWithBitmapImageRep(rep);
  ASSERT_NE(context, nullptr);
  NSGraphicsContext::saveGraphicsState();
  NSGraphicsContext::setCurrentContext(context);
  const CGFloat w = CGFloat(rep->pixelsWide()), h = CGFloat(rep->pixelsHigh());
  NSColor::colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 0.5)->setFill();
  NSRectFillUsingOperation(NSMakeRect(0, 0, w / 2, h), NSCompositingOperationCopy);
  NSColor::blueColor()->setFill();
  NSRectFill(NSMakeRect(w / 2, 0, w / 2, h));
  NSGraphicsContext::restoreGraphicsState();
}

TEST(BitmapImageRep, LayoutsKeepTheirByteOrderAndRoundTripThroughTIFF) {
  struct Case {
    const char* name;
    NSInteger samples;
    BOOL alpha;
    NSBitmapFormat format;
    int alphaIndex, redIndex;  // where the samples of the half-red pixel lie
  };
  const std::vector<Case> cases = {
      {"RGBA", 4, YES, 0, 3, 0},
      {"ARGB", 4, YES, NSBitmapFormatAlphaFirst, 0, 1},
  };
  for (const auto& c : cases) {
    auto rep = Rep(4, 2, c.samples, c.alpha, c.format);
    ASSERT_TRUE(rep) << c.name;
    EXPECT_EQ(rep->bytesPerRow(), 16) << c.name;
    Paint(rep);
    NSUInteger pixel[4] = {};
    rep->getPixel_atX_y(pixel, 0, 0);
    EXPECT_NEAR(double(pixel[c.alphaIndex]), 127.5, 0.5) << c.name;
    EXPECT_EQ(pixel[c.redIndex], pixel[c.alphaIndex]) << c.name;  // premultiplied
    EXPECT_EQ(pixel[0] + pixel[1] + pixel[2] + pixel[3], 2 * pixel[c.alphaIndex]) << c.name;
    NSColor* left = rep->colorAtX_y(0, 1);
    EXPECT_NEAR(left->redComponent(), 1.0, 0.01) << c.name;  // colours come out without premultiplication
    EXPECT_NEAR(left->alphaComponent(), 128 / 255.0, 1e-9) << c.name;

    NSData* tiff = rep->TIFFRepresentation();
    ASSERT_NE(tiff, nullptr);
    NSBitmapImageRep* back = NSBitmapImageRep::imageRepWithData(tiff);
    ASSERT_NE(back, nullptr) << c.name;
    EXPECT_EQ(back->pixelsWide(), 4);
    EXPECT_EQ(back->pixelsHigh(), 2);
    for (NSInteger x = 0; x < 4; ++x) {
      NSColor* a = rep->colorAtX_y(x, 1);
      NSColor* b = back->colorAtX_y(x, 1);
      EXPECT_NEAR(a->redComponent(), b->redComponent(), 0.01) << c.name << " x " << x;
      EXPECT_NEAR(a->blueComponent(), b->blueComponent(), 0.01) << c.name << " x " << x;
      EXPECT_NEAR(a->alphaComponent(), b->alphaComponent(), 0.01) << c.name << " x " << x;
    }
  }
  // Grey: one sample, drawn as luma.
  auto grey = Rep(2, 2, 1, NO, 0);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->colorSpaceName(), NSDeviceWhiteColorSpace);
  grey->setColor_atX_y(NSColor::whiteColor(), 1, 0);
  NSBitmapImageRep* greyBack = NSBitmapImageRep::imageRepWithData(grey->TIFFRepresentation());
  ASSERT_NE(greyBack, nullptr);
  EXPECT_NEAR(greyBack->colorAtX_y(1, 0)->redComponent(), 1.0, 1e-9);
  EXPECT_NEAR(greyBack->colorAtX_y(0, 0)->redComponent(), 0.0, 1e-9);
}

TEST(BitmapImageRep, RefusesLayoutsItCannotHoldAndDataThatIsNoImage) {
  struct Case {
    const char* name;
    NSInteger width, height, bitsPerSample, samples;
    BOOL alpha, planar;
    NSInteger bytesPerRow, bitsPerPixel;
  };
  const std::vector<Case> cases = {
      {"zero width", 0, 4, 8, 4, YES, NO, 0, 0},
      {"16-bit samples", 4, 4, 16, 4, YES, NO, 0, 0},
      {"planar", 4, 4, 8, 4, YES, YES, 0, 0},
      {"alpha alone", 4, 4, 8, 1, YES, NO, 0, 0},
      {"rows too short", 4, 4, 8, 4, YES, NO, 15, 0},
      {"pixels too small", 4, 4, 8, 4, YES, NO, 0, 24},
      {"too large", 40000, 4, 8, 4, YES, NO, 0, 0},
  };
  for (const auto& c : cases) {
    NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithBitmapDataPlanes_pixelsWide_pixelsHigh_bitsPerSample_samplesPerPixel_hasAlpha_isPlanar_colorSpaceName_bitmapFormat_bytesPerRow_bitsPerPixel(
        nullptr, c.width, c.height, c.bitsPerSample, c.samples, c.alpha, c.planar, NSDeviceRGBColorSpace, 0,
        c.bytesPerRow, c.bitsPerPixel);
    EXPECT_EQ(rep, nullptr) << c.name;
    if (rep) rep->release();
  }
  // Quartz draws premultiplied layouts only.
  EXPECT_EQ(NSGraphicsContext::graphicsContextWithBitmapImageRep(Rep(4, 4, 4, YES, NSBitmapFormatAlphaNonpremultiplied)),
            nullptr);
  const char junk[] = "II*\0 this is not an image";
  EXPECT_EQ(NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes_length(junk, sizeof junk)), nullptr);
  EXPECT_EQ(NSBitmapImageRep::imageRepWithData(NSData::data()), nullptr);
}

TEST(Image, LockFocusDrawsIntoABitmapThatDrawsScaledWithOpacity) {
  NS::AutoreleasePool pool;
  auto image = NS::Ref<NSImage>::Adopt(NSImage::alloc()->initWithSize(NSMakeSize(2, 2)));
  image->lockFocus();
  NSColor::redColor()->setFill();
  NSRectFill(NSMakeRect(0, 0, 2, 2));
  NSColor::greenColor()->setFill();
  NSRectFill(NSMakeRect(0, 1, 1, 1));  // top left
  image->unlockFocus();
  EXPECT_EQ(NSGraphicsContext::currentContext(), nullptr);
  ASSERT_EQ(image->representations()->count(), 1u);

  auto target = Rep(4, 4, 4, YES, 0);
  NSGraphicsContext::saveGraphicsState();
  NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithBitmapImageRep(target));
  NSGraphicsContext::currentContext()->setImageInterpolation(NSImageInterpolationNone);
  NSColor::blackColor()->setFill();
  NSRectFill(NSMakeRect(0, 0, 4, 4));
  image->drawInRect_fromRect_operation_fraction(NSMakeRect(0, 0, 4, 4), NSZeroRect, NSCompositingOperationSourceOver, 0.5);
  NSGraphicsContext::restoreGraphicsState();
  NSColor* topLeft = target->colorAtX_y(0, 0);
  NSColor* bottomRight = target->colorAtX_y(3, 3);
  EXPECT_NEAR(topLeft->greenComponent(), 0.5, 0.01);
  EXPECT_NEAR(topLeft->redComponent(), 0.0, 0.01);
  EXPECT_NEAR(bottomRight->redComponent(), 0.5, 0.01);
  EXPECT_NEAR(bottomRight->alphaComponent(), 1.0, 0.01);

  // The image survives a TIFF round trip.
  auto copy = NS::Ref<NSImage>::Adopt(NSImage::alloc()->initWithData(image->TIFFRepresentation()));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(NSEqualSizes(copy->size(), NSMakeSize(2, 2)));
}

}  // namespace

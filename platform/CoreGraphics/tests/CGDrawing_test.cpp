/*
 * Draws shapes, images, masks and shadings into bitmaps of a few pixels and compares the pixels
 * with colours worked out by hand. Most tests go through Bitmap, which ties a context to its own
 * memory: they set state on the context, draw, then read bytes back by user coordinates. The state
 * stays on the context between calls, so a clip, transform or blend mode also governs a later Fill
 * until it is reset or restored. Sizes are chosen so that edges fall on pixel borders, which lets
 * most comparisons be exact.
 */
#include <CoreGraphics/CoreGraphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An A,R,G,B bitmap the tests draw into and read back by user coordinates.
struct Bitmap {
  // The vector starts zeroed, so an untouched pixel reads as transparent black. The context draws
  // straight into it, so memory must not be resized while the context lives.
  Bitmap(size_t w, size_t h, uint32_t info = kCGImageAlphaPremultipliedFirst) : width(w), height(h), memory(w * h * 4) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    context = CGBitmapContextCreate(memory.data(), w, h, 8, w * 4, space, info);
    CGColorSpaceRelease(space);
  }
  // The body runs before the members are destroyed, so the context is gone before the memory it
  // points into.
  ~Bitmap() { CGContextRelease(context); }
  // Bytes A, R, G, B of the pixel whose lower left corner is user (x, y).
  const uint8_t* At(size_t x, size_t y) const { return &memory[((height - 1 - y) * width + x) * 4]; }
  // Goes through the context's current transform, clip, alpha and blend mode, and leaves the fill
  // colour changed. The mask test uses this to paint through a clip.
  void Fill(double r, double g, double b, double a = 1) {
    CGContextSetRGBFillColor(context, r, g, b, a);
    CGContextFillRect(context, CGRectMake(0, 0, double(width), double(height)));
  }
  size_t width, height;
  std::vector<uint8_t> memory;
  CGContextRef context;
};

// Makes a vector of the four bytes, so that EXPECT_EQ compares them by value and prints them on
// failure.
std::vector<uint8_t> Bytes(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }
// In A,R,G,B order, as in Bitmap's default layout. kClear is also what a pixel that was never
// drawn reads.
const std::vector<uint8_t> kRed{255, 255, 0, 0}, kBlue{255, 0, 0, 255}, kBlack{255, 0, 0, 0}, kWhite{255, 255, 255, 255},
    kClear{0, 0, 0, 0};

TEST(CGDrawing, TransformsMoveWhatIsDrawn) {
  struct Case {
    const char* what;
    void (*apply)(CGContextRef);
    size_t x, y;  // the user pixel that the unit square at (1, 1) lands on
  };
  // The scale sends the square to x 2 to 4 and y 3 to 6, whose lower left pixel is (2, 3). The
  // quarter turn maps (x, y) to (8 - y, x), so the square covers x 6 to 7 and y 1 to 2. The flip
  // maps y to 8 - y, which gives y 6 to 7.
  const Case cases[] = {
      {"identity", [](CGContextRef) {}, 1, 1},
      {"translate", [](CGContextRef c) { CGContextTranslateCTM(c, 3, 2); }, 4, 3},
      {"scale", [](CGContextRef c) { CGContextScaleCTM(c, 2, 3); }, 2, 3},
      {"rotate a quarter turn", [](CGContextRef c) { CGContextTranslateCTM(c, 8, 0); CGContextRotateCTM(c, M_PI / 2); },
       6, 1},
      {"concat flip", [](CGContextRef c) { CGContextConcatCTM(c, CGAffineTransformMake(1, 0, 0, -1, 0, 8)); }, 1, 6},
  };
  for (const Case& k : cases) {
    Bitmap b(8, 8);
    k.apply(b.context);
    CGContextSetRGBFillColor(b.context, 1, 0, 0, 1);
    CGContextFillRect(b.context, CGRectMake(1, 1, 1, 1));
    EXPECT_EQ(Bytes(b.At(k.x, k.y)), kRed) << k.what;
    size_t painted = 0;
    // Counts the pixels with any alpha. It is only a lower bound because the scaled square covers
    // 2 * 3 = 6 of them.
    for (size_t i = 0; i < b.memory.size(); i += 4) painted += b.memory[i] != 0;
    EXPECT_GE(painted, 1u) << k.what;
  }
  Bitmap b(4, 4);
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(b.context)));
  CGContextTranslateCTM(b.context, 5, 6);
  // A later transform applies to coordinates first, so the scale does not double the earlier
  // translation: user (1, 1) lands at (2 + 5, 2 + 6) = (7, 8). In the reverse order the offset
  // would be (10, 12).
  CGContextScaleCTM(b.context, 2, 2);
  const CGAffineTransform ctm = CGContextGetCTM(b.context);
  EXPECT_TRUE(CGAffineTransformEqualToTransform(ctm, CGAffineTransformMake(2, 0, 0, 2, 5, 6)));
}

// Changes colour, clip and transform inside one save, so a single fill afterwards tells them
// apart: a leftover colour would paint blue, a leftover clip would leave the right half clear, and
// a leftover transform would move the fill off the bitmap.
TEST(CGDrawing, GraphicsStateSavesColourClipAndTransform) {
  Bitmap b(4, 1);
  CGContextSetRGBFillColor(b.context, 1, 0, 0, 1);
  CGContextSaveGState(b.context);
  CGContextSetRGBFillColor(b.context, 0, 0, 1, 1);
  CGContextClipToRect(b.context, CGRectMake(0, 0, 2, 1));
  CGContextTranslateCTM(b.context, 100, 0);
  CGContextRestoreGState(b.context);
  CGContextRestoreGState(b.context);  // unbalanced: ignored
  CGContextFillRect(b.context, CGRectMake(0, 0, 4, 1));
  for (size_t x = 0; x < 4; ++x) EXPECT_EQ(Bytes(b.At(x, 0)), kRed) << x;

  // This clip is set outside any save and stays for the rest of the test. The bounding box is in
  // user coordinates, which equal pixels here since the transform was restored.
  CGContextClipToRect(b.context, CGRectMake(2, 0, 2, 1));
  const CGRect clip = CGContextGetClipBoundingBox(b.context);
  EXPECT_TRUE(CGRectEqualToRect(clip, CGRectMake(2, 0, 2, 1)));
  CGContextSetRGBFillColor(b.context, 0, 0, 1, 1);
  CGContextFillRect(b.context, CGRectMake(0, 0, 4, 1));
  // Still red from the earlier fill, since the blue one is cut off at x = 2.
  EXPECT_EQ(Bytes(b.At(1, 0)), kRed);
  EXPECT_EQ(Bytes(b.At(2, 0)), kBlue);
}

TEST(CGDrawing, StrokesFollowWidthCapAndAntialiasing) {
  Bitmap b(10, 5);
  b.Fill(0, 0, 0);
  // Without antialiasing a pixel is painted fully or not at all, so exact colours can be compared.
  // With it, the pixels at 1 and 6 would be half covered and come out grey.
  CGContextSetShouldAntialias(b.context, false);
  CGContextSetLineCap(b.context, kCGLineCapSquare);
  CGContextSetLineWidth(b.context, 1);
  CGContextSetRGBStrokeColor(b.context, 1, 1, 1, 1);
  // A line of width 1 at y = 2.5 covers y 2 to 3, exactly pixel row 2.
  CGContextMoveToPoint(b.context, 2, 2.5);  // pixel centres lie on halves
  CGContextAddLineToPoint(b.context, 6, 2.5);
  CGContextStrokePath(b.context);
  // Stroking uses up the current path, so the next drawing starts from an empty one.
  EXPECT_TRUE(CGContextIsPathEmpty(b.context));
  for (size_t x = 0; x < 10; ++x) {
    // A pixel counts when its centre is covered: centres 1.5 to 5.5 are in, while 6.5 lies on the
    // far edge and is left out.
    const bool inside = x >= 1 && x <= 5;  // square caps reach half the width past each end: 1.5 to 6.5
    EXPECT_EQ(Bytes(b.At(x, 2)), inside ? kWhite : kBlack) << x;
    EXPECT_EQ(Bytes(b.At(x, 1)), kBlack) << x;
    EXPECT_EQ(Bytes(b.At(x, 3)), kBlack) << x;
  }
}

TEST(CGDrawing, AlphaBlendModesAndClearing) {
  Bitmap b(3, 1);
  b.Fill(0, 0, 0);
  // The context's alpha multiplies the colour's own, so opaque white over black gives 255 * 0.5 =
  // 127.5.
  CGContextSetAlpha(b.context, 0.5);
  CGContextSetRGBFillColor(b.context, 1, 1, 1, 1);
  CGContextFillRect(b.context, CGRectMake(0, 0, 1, 1));
  EXPECT_NEAR(b.At(0, 0)[1], 128, 1);
  // Put back to 1 because it would otherwise also scale the next fill, whose alpha has to come
  // from the colour alone.
  CGContextSetAlpha(b.context, 1);
  CGContextSetBlendMode(b.context, kCGBlendModeCopy);
  CGContextSetRGBFillColor(b.context, 1, 0, 0, 0.5);
  CGContextFillRect(b.context, CGRectMake(1, 0, 1, 1));
  EXPECT_NEAR(b.At(1, 0)[0], 128, 1);  // copied, not composited: alpha 0.5, premultiplied red
  EXPECT_NEAR(b.At(1, 0)[1], 128, 1);
  // Clearing makes the pixel transparent, although it was opaque black and a fill colour is set.
  CGContextClearRect(b.context, CGRectMake(2, 0, 1, 1));
  EXPECT_EQ(Bytes(b.At(2, 0)), kClear);
  EXPECT_EQ(b.At(0, 0)[0], 255);
}

// 2 x 2 pixels A,R,G,B: red, blue / white, black (first row on top).
const uint8_t kQuad[16] = {255, 255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0};

TEST(CGDrawing, ImagesDrawTheirFirstRowAtTheTop) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // The provider reads kQuad in place and has no release callback, so the array must outlive both
  // the provider and the images made from it.
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, kQuad, sizeof kQuad, nullptr);
  CGImageRef image = CGImageCreate(2, 2, 8, 32, 8, space, kCGImageAlphaPremultipliedFirst, provider, nullptr, false,
                                   kCGRenderingIntentDefault);
  ASSERT_NE(image, nullptr);
  Bitmap b(4, 4);
  // The image fills user y 0 to 2, so its first row lands at y = 1 and its second at y = 0.
  CGContextDrawImage(b.context, CGRectMake(0, 0, 2, 2), image);
  EXPECT_EQ(Bytes(b.At(0, 1)), kRed);
  EXPECT_EQ(Bytes(b.At(1, 1)), kBlue);
  EXPECT_EQ(Bytes(b.At(0, 0)), kWhite);
  EXPECT_EQ(Bytes(b.At(1, 0)), kBlack);
  EXPECT_EQ(Bytes(b.At(2, 2)), kClear);
  // A source pixel now covers a 2 x 2 block, so blue, top right, reaches (3, 3). The image is
  // opaque and hides the smaller one drawn before.
  CGContextDrawImage(b.context, CGRectMake(0, 0, 4, 4), image);  // scaled twice, nearest neighbour
  EXPECT_EQ(Bytes(b.At(3, 3)), kBlue);
  EXPECT_EQ(Bytes(b.At(0, 0)), kWhite);

  // Other layouts of the same picture draw the same.
  const uint8_t straight[16] = {128, 255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0};
  CGDataProviderRef sp = CGDataProviderCreateWithData(nullptr, straight, sizeof straight, nullptr);
  // The same picture with alpha not multiplied in: its first pixel has alpha 128 and full red,
  // which must arrive as 255 * 128 / 255 = 128.
  CGImageRef straightImage =
      CGImageCreate(2, 2, 8, 32, 8, space, kCGImageAlphaFirst, sp, nullptr, false, kCGRenderingIntentDefault);
  Bitmap t(2, 2);
  CGContextDrawImage(t.context, CGRectMake(0, 0, 2, 2), straightImage);
  EXPECT_NEAR(t.At(0, 1)[1], 128, 1);  // straight alpha is premultiplied on the way in
  EXPECT_EQ(t.At(0, 1)[0], 128);

  const uint8_t grey[4] = {0, 255, 128, 64};
  CGColorSpaceRef greySpace = CGColorSpaceCreateDeviceGray();
  CGDataProviderRef gp = CGDataProviderCreateWithData(nullptr, grey, 4, nullptr);
  // One byte a pixel, rows of two: 0, 255 on top and 128, 64 below. A grey value spreads to R, G
  // and B with full alpha, so bottom right reads 64 three times.
  CGImageRef greyImage =
      CGImageCreate(2, 2, 8, 8, 2, greySpace, kCGImageAlphaNone, gp, nullptr, false, kCGRenderingIntentDefault);
  Bitmap g(2, 2);
  CGContextDrawImage(g.context, CGRectMake(0, 0, 2, 2), greyImage);
  EXPECT_EQ(Bytes(g.At(1, 1)), kWhite);
  EXPECT_EQ(Bytes(g.At(1, 0)), (std::vector<uint8_t>{255, 64, 64, 64}));

  // Parameters that do not match the bytes are refused.
  EXPECT_EQ(CGImageCreate(2, 3, 8, 32, 8, space, kCGImageAlphaPremultipliedFirst, provider, nullptr, false,
                          kCGRenderingIntentDefault),
            nullptr);
  // Four components of 8 bits need 32 bits a pixel, so 24 is refused although two such pixels
  // would fit in the 8-byte row.
  EXPECT_EQ(CGImageCreate(2, 2, 8, 24, 8, space, kCGImageAlphaPremultipliedFirst, provider, nullptr, false,
                          kCGRenderingIntentDefault),
            nullptr);

  // A cropped image shares the bytes: its top left is the original's (1, 0).
  CGImageRef part = CGImageCreateWithImageInRect(image, CGRectMake(1, 0, 1, 2));
  // The rectangle is in image coordinates, with y running down from the first row. Column 1 of
  // both rows is blue above black.
  ASSERT_NE(part, nullptr);
  Bitmap p(1, 2);
  CGContextDrawImage(p.context, CGRectMake(0, 0, 1, 2), part);
  EXPECT_EQ(Bytes(p.At(0, 1)), kBlue);
  EXPECT_EQ(Bytes(p.At(0, 0)), kBlack);

  for (CGImageRef i : {image, straightImage, greyImage, part}) CGImageRelease(i);
  for (CGDataProviderRef d : {provider, sp, gp}) CGDataProviderRelease(d);
  CGColorSpaceRelease(space);
  CGColorSpaceRelease(greySpace);
}

// Clipping to a mask: an image mask lets paint through where it is 0, a grey image where it is white.
TEST(CGDrawing, ClipToMaskPolarity) {
  // The same two bytes serve as an image mask, a grey image and an inverted mask, so differences
  // in the result come from the kind of image alone.
  const uint8_t samples[2] = {0, 255};  // left, right
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, samples, 2, nullptr);
  CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
  CGImageRef imageMask = CGImageMaskCreate(2, 1, 8, 8, 2, provider, nullptr, false);
  CGImageRef greyImage =
      CGImageCreate(2, 1, 8, 8, 2, grey, kCGImageAlphaNone, provider, nullptr, false, kCGRenderingIntentDefault);
  // This decode array maps 0 to 1 and 255 to 0, which turns the mask's meaning round.
  const CGFloat invert[2] = {1, 0};
  CGImageRef invertedMask = CGImageMaskCreate(2, 1, 8, 8, 2, provider, invert, false);
  struct Case {
    const char* what;
    CGImageRef mask;
    bool leftPainted, rightPainted;
  };
  const Case cases[] = {{"image mask", imageMask, true, false},
                        {"grey image", greyImage, false, true},
                        {"inverted image mask", invertedMask, false, true}};
  for (const Case& k : cases) {
    Bitmap b(4, 1);
    // The clip is lifted again by restoring, so the state has to be saved before the mask is set.
    CGContextSaveGState(b.context);
    // The mask covers x 1 to 3, one pixel for a sample; pixels 0 and 3 lie outside it and must
    // stay clear whatever the samples say.
    CGContextClipToMask(b.context, CGRectMake(1, 0, 2, 1), k.mask);
    b.Fill(1, 0, 0);
    CGContextRestoreGState(b.context);
    EXPECT_EQ(Bytes(b.At(0, 0)), kClear) << k.what;  // outside the mask's rectangle
    EXPECT_EQ(Bytes(b.At(1, 0)), k.leftPainted ? kRed : kClear) << k.what;
    EXPECT_EQ(Bytes(b.At(2, 0)), k.rightPainted ? kRed : kClear) << k.what;
    EXPECT_EQ(Bytes(b.At(3, 0)), kClear) << k.what;
    b.Fill(0, 0, 1);  // the restore lifted the mask
    EXPECT_EQ(Bytes(b.At(0, 0)), kBlue);
  }

  // An image mask drawn as an image paints the fill colour through it.
  Bitmap b(2, 1);
  CGContextSetRGBFillColor(b.context, 0, 0, 1, 1);
  // The left sample is 0 and lets the blue through; the right one is 255 and leaves its pixel
  // untouched.
  CGContextDrawImage(b.context, CGRectMake(0, 0, 2, 1), imageMask);
  EXPECT_EQ(Bytes(b.At(0, 0)), kBlue);
  EXPECT_EQ(Bytes(b.At(1, 0)), kClear);

  for (CGImageRef i : {imageMask, greyImage, invertedMask}) CGImageRelease(i);
  CGDataProviderRelease(provider);
  CGColorSpaceRelease(grey);
}

// The axis runs downwards, from y = 8 to y = 2, so the position along it is (8 - y) / 6.
TEST(CGDrawing, AxialShadingRunsAlongItsAxisAndStopsAtUnextendedEnds) {
  CGFunctionCallbacks callbacks{0,
                                [](void*, const CGFloat* in, CGFloat* out) {
                                  // The position itself becomes the grey level, from black at 0 to
                                  // white at 1, with full alpha.
                                  out[0] = out[1] = out[2] = in[0];
                                  out[3] = 1;
                                },
                                nullptr};
  // The range holds a pair for each of the four outputs: three colour components and alpha.
  const CGFloat domain[2] = {0, 1}, range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  CGFunctionRef function = CGFunctionCreate(nullptr, 1, domain, 4, range, &callbacks);
  CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
  // From the top (black) to the bottom (white) of rows 2..7 of a 1 x 10 bitmap.
  CGShadingRef shading = CGShadingCreateAxial(srgb, CGPointMake(0, 8), CGPointMake(0, 2), function, false, false);
  ASSERT_NE(shading, nullptr);
  Bitmap b(1, 10);
  b.Fill(1, 0, 0);
  CGContextDrawShading(b.context, shading);
  // Red is the background; rows 9 and 0 lie past the two ends, and without extension the shading
  // must leave them alone.
  EXPECT_EQ(Bytes(b.At(0, 9)), kRed);  // beyond the start: unextended
  EXPECT_EQ(Bytes(b.At(0, 0)), kRed);
  // The centre of row 7 is at 0.5 / 6 of the axis, about 21 of 255, and that of row 2 at 5.5 / 6,
  // about 234; the limits leave room for sampling differences.
  EXPECT_LT(b.At(0, 7)[1], 40);
  EXPECT_GT(b.At(0, 2)[1], 215);
  for (size_t y = 2; y < 7; ++y) EXPECT_GT(b.At(0, y)[1], b.At(0, y + 1)[1]) << y;
  EXPECT_EQ(b.At(0, 5)[1], b.At(0, 5)[3]);  // grey

  CGShadingRef extended = CGShadingCreateAxial(srgb, CGPointMake(0, 8), CGPointMake(0, 2), function, true, true);
  // Drawn over the first result. Extension continues the end colours, so row 9 takes the black of
  // the start and row 0 the white of the end.
  CGContextDrawShading(b.context, extended);
  EXPECT_EQ(Bytes(b.At(0, 9)), kBlack);
  EXPECT_EQ(Bytes(b.At(0, 0)), kWhite);
  CGShadingRelease(shading);
  CGShadingRelease(extended);
  CGFunctionRelease(function);
  CGColorSpaceRelease(srgb);
}

TEST(CGDrawing, GreyContextsDrawColoursAsTheirLuma) {
  // The bytes start at 9 rather than 0, so the test can tell an untouched byte from a black one
  // and see what the half-transparent fill blended with.
  std::vector<uint8_t> memory(7 * 2, 9);  // odd width: rows of 7 bytes
  CGColorSpaceRef space = CGColorSpaceCreateDeviceGray();
  CGContextRef c = CGBitmapContextCreate(memory.data(), 7, 2, 8, 7, space, kCGImageAlphaNone);
  CGColorSpaceRelease(space);
  CGContextSetGrayFillColor(c, 1, 0.5);
  CGContextFillRect(c, CGRectMake(0, 1, 3, 1));  // top row, left
  CGContextSetRGBFillColor(c, 0, 1, 0, 1);
  CGContextFillRect(c, CGRectMake(6, 0, 1, 1));  // bottom row, right
  EXPECT_NEAR(memory[0], 132, 1);  // 9 + (255 - 9) / 2
  // The fill is three pixels wide, so byte 3 is the first one it must not touch.
  EXPECT_EQ(memory[3], 9);
  // Byte 13 is row 1, column 6. A plain average of the channels would give 255 / 3 = 85, so the
  // weighting of green matters.
  EXPECT_NEAR(memory[13], 183, 1);  // green's luma
  EXPECT_EQ(memory[12], 9);
  CGContextRelease(c);
}

}  // namespace

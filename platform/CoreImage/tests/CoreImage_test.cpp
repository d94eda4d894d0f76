/*
 * Exercises the filters, contexts, image sources and image units through the public interface.
 * Most filter tests build a grey Picture, turn it into an image, set the inputs by key, render to
 * ARGB bytes and compare them with values worked out independently here. Pictures count y upwards
 * while bitmaps store the top row first; ImageOf and Sample do that conversion. The fixture gives
 * each test its own autorelease pool, so images made in a test need no release.
 */
#include <CoreImage/CoreImage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A w x h test picture: grey levels (0..1, opaque) given per pixel, y up from the bottom row.
struct Picture {
  long width, height;
  std::vector<double> grey;  // row 0 at the bottom
  // There is no range check; ReferenceBlur clamps its coordinates before calling.
  double at(long x, long y) const { return grey[size_t(y * width + x)]; }
};

Picture MakePicture(long w, long h, const std::function<double(long, long)>& f) {
  // The rows must be the outer loop, because at() finds a pixel at y * width + x.
  Picture p{w, h, {}};
  for (long y = 0; y < h; ++y)
    for (long x = 0; x < w; ++x) p.grey.push_back(f(x, y));
  return p;
}

// The picture as an image (ARGB bytes, rows top-down).
CIImage* ImageOf(const Picture& p) {
  std::vector<uint8_t> bytes(size_t(p.width * p.height * 4));
  for (long y = 0; y < p.height; ++y)
    for (long x = 0; x < p.width; ++x) {
      // Turns the picture over for the bitmap: in a height of 3, y = 0 is written to row 2.
      uint8_t* px = &bytes[size_t(((p.height - 1 - y) * p.width + x) * 4)];
      uint8_t g = uint8_t(std::lround(p.at(x, y) * 255));
      px[0] = 255, px[1] = px[2] = px[3] = g;
    }
  return CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(
      NSData::dataWithBytes_length(bytes.data(), bytes.size()), size_t(p.width * 4),
      CGSizeMake(CGFloat(p.width), CGFloat(p.height)), kCIFormatARGB8, nullptr);
}

// Renders the image over bounds into ARGB bytes, rows top-down.
std::vector<uint8_t> Render(CIImage* image, CGRect bounds) {
  long w = long(bounds.size.width), h = long(bounds.size.height);
  // The filler 0xEE is neither transparent nor opaque, so a pixel the render leaves unwritten
  // fails the tests that expect 0 or 255.
  std::vector<uint8_t> out(size_t(w * h * 4), 0xEE);
  CIContext::contextWithOptions(nil)->render_toBitmap_rowBytes_bounds_format_colorSpace(
      image, out.data(), w * 4, bounds, kCIFormatARGB8, nullptr);
  return out;
}

// Byte `channel` (0 A, 1 R) of the pixel at (x, y), y up, in a render of bounds.
int Sample(const std::vector<uint8_t>& px, CGRect bounds, long x, long y, int channel = 1) {
  long w = long(bounds.size.width), h = long(bounds.size.height);
  // Undoes both the origin of the bounds and the top-down order. In bounds (5, -2, 10, 6), the
  // pixel at (5, -2) is column 0 of row 6 - 1 - 0 = 5, the last one.
  long row = h - 1 - (y - long(bounds.origin.y));
  return px[size_t((row * w + (x - long(bounds.origin.x))) * 4 + channel)];
}

// The plain reference blur: the 2-D Gaussian sum with coordinates clamped into the picture.
double ReferenceBlur(const Picture& p, long x, long y, double sigma) {
  // A sigma of 0 would divide by zero in the weights below.
  if (sigma <= 0) return p.at(x, y);
  // The reach is the same ceil(3 sigma) as in GaussianKernel, so both sums cut the tail at the
  // same place. The window is square because two one-dimensional passes cover a square, and
  // clamping x and y separately matches clamping in each pass.
  long n = long(std::ceil(3 * sigma));
  double sum = 0, total = 0;
  for (long dy = -n; dy <= n; ++dy)
    for (long dx = -n; dx <= n; ++dx) {
      double w = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
      sum += w * p.at(std::clamp(x + dx, 0L, p.width - 1), std::clamp(y + dy, 0L, p.height - 1));
      total += w;
    }
  // Dividing by the weights actually summed makes up for the cut tail, so a uniform picture keeps
  // its level.
  return sum / total;
}

// Inputs start empty, so the defaults are set here and a test only sets the inputs it cares about.
// An unknown name comes back as nil.
CIFilter* Filter(const char* name) {
  CIFilter* f = CIFilter::filterWithName(NSString::stringWithUTF8String(name));
  if (f) f->setDefaults();
  return f;
}

class CoreImageTest : public ::testing::Test {
protected:
  // Created before the test body, so it collects what the body autoreleases; TearDown drains it by
  // releasing it.
  void SetUp() override { mPool = NSAutoreleasePool::new_(); }
  void TearDown() override { mPool->release(); }
  NSAutoreleasePool* mPool = nullptr;
};

}  // namespace

TEST_F(CoreImageTest, GaussianBlurMatchesThePlainSumWithEdgesClamped) {
  struct Case {
    const char* what;
    Picture picture;
    double radius;
  };
  // Each case strains a different part of the blur. In the last one the kernel reaches ceil(3 x 4)
  // = 12 pixels to each side of a picture 3 wide and 2 high, so samples are clamped at opposite
  // edges at once.
  const Case cases[] = {
      {"a dot in the middle keeps its mass", MakePicture(15, 15, [](long x, long y) { return x == 7 && y == 7 ? 1.0 : 0.0; }), 1.5},
      {"a dot in the corner spreads against the edges", MakePicture(9, 7, [](long x, long y) { return x == 0 && y == 0 ? 1.0 : 0.0; }), 1.0},
      {"a uniform picture stays uniform at its edges", MakePicture(6, 4, [](long, long) { return 0.6; }), 3.0},
      {"a step softens across its edge", MakePicture(20, 3, [](long x, long) { return x < 10 ? 0.0 : 1.0; }), 2.0},
      {"radius 0 leaves the picture", MakePicture(5, 5, [](long x, long y) { return (x + y) % 2 ? 1.0 : 0.2; }), 0.0},
      {"a kernel wider than the picture", MakePicture(3, 2, [](long x, long y) { return x * 0.3 + y * 0.1; }), 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CIFilter* blur = Filter("CIGaussianBlur");
    blur->setValue_forKey(ImageOf(c.picture), kCIInputImageKey);
    blur->setValue_forKey(NSNumber::numberWithDouble(c.radius), kCIInputRadiusKey);
    CIImage* out = blur->outputImage();
    ASSERT_NE(out, nil);
    CGRect bounds = CGRectMake(0, 0, CGFloat(c.picture.width), CGFloat(c.picture.height));
    EXPECT_TRUE(CGRectEqualToRect(out->extent(), bounds));
    std::vector<uint8_t> px = Render(out, bounds);
    double mass = 0, referenceMass = 0;
    for (long y = 0; y < c.picture.height; ++y)
      for (long x = 0; x < c.picture.width; ++x) {
        double want = ReferenceBlur(c.picture, x, y, c.radius);
        // The reference works on the exact levels, while the image was rounded to bytes on its way
        // in and again on its way out; one level of slack covers both.
        EXPECT_NEAR(Sample(px, bounds, x, y), want * 255, 1.0) << "at " << x << "," << y;
        // Opaque input must stay opaque up to the border. Mixing in transparent pixels from beyond
        // the edge would lower alpha there.
        EXPECT_EQ(Sample(px, bounds, x, y, 0), 255);
        mass += Sample(px, bounds, x, y) / 255.0;
        referenceMass += want;
      }
    EXPECT_NEAR(mass, referenceMass, 0.01 * c.picture.width * c.picture.height);
  }
}

TEST_F(CoreImageTest, BlurRendersAnyPartOfItsExtentAndNothingOutside) {
  // One step in x or in y always changes the level, since 7 and 3 are not multiples of 5, so a
  // window that is off by one pixel shows up.
  Picture p = MakePicture(12, 10, [](long x, long y) { return ((x * 7 + y * 3) % 5) / 4.0; });
  CIFilter* blur = Filter("CIGaussianBlur");
  blur->setValue_forKey(ImageOf(p), kCIInputImageKey);
  blur->setValue_forKey(NSNumber::numberWithDouble(1.2), kCIInputRadiusKey);
  // A window reaching past the extent: inside as the reference, outside transparent.
  CGRect bounds = CGRectMake(5, -2, 10, 6);
  // The window spans x 5..14 and y -2..3, of which the picture covers 7 x 4 pixels. Such a partly
  // covered region takes the path in BlurInto that blurs into a separate raster and copies it.
  std::vector<uint8_t> px = Render(blur->outputImage(), bounds);
  for (long y = -2; y < 4; ++y)
    for (long x = 5; x < 15; ++x) {
      if (x < 12 && y >= 0) {
        EXPECT_NEAR(Sample(px, bounds, x, y), ReferenceBlur(p, x, y, 1.2) * 255, 1.0) << x << "," << y;
      } else {
        EXPECT_EQ(Sample(px, bounds, x, y, 0), 0) << x << "," << y;
        EXPECT_EQ(Sample(px, bounds, x, y, 1), 0) << x << "," << y;
      }
    }
}

TEST_F(CoreImageTest, CropKeepsTheRectangleInsideTheExtent) {
  Picture p = MakePicture(10, 8, [](long, long) { return 1.0; });
  struct Case {
    CGRect rectangle;
    CGRect extent;
  };
  // The expected extent is the overlap with the 10 x 8 picture: the second rectangle ends at (3,
  // 2), so 3 x 2 pixels remain. CGRectNull marks a case where nothing should be left.
  const Case cases[] = {
      {CGRectMake(2, 3, 4, 2), CGRectMake(2, 3, 4, 2)},
      {CGRectMake(-5, -5, 8, 7), CGRectMake(0, 0, 3, 2)},     // hangs off the lower left
      {CGRectMake(6, 4, 100, 100), CGRectMake(6, 4, 4, 4)},   // the bloom's spread cut back
      {CGRectMake(20, 20, 5, 5), CGRectNull},                 // outside: nothing
  };
  for (const Case& c : cases) {
    CIFilter* crop = Filter("CICrop");
    crop->setValue_forKey(ImageOf(p), kCIInputImageKey);
    crop->setValue_forKey(CIVector::vectorWithCGRect(c.rectangle), "inputRectangle"_ns);
    CIImage* out = crop->outputImage();
    CGRect extent = out->extent();
    // When nothing is left, any empty extent will do; its origin does not matter.
    EXPECT_TRUE(CGRectIsNull(c.extent) ? CGRectIsEmpty(extent) : CGRectEqualToRect(extent, c.extent))
        << extent.origin.x << "," << extent.origin.y << " " << extent.size.width << "x" << extent.size.height;
    CGRect all = CGRectMake(0, 0, 10, 8);
    // The whole picture area is rendered, not just the crop, so that the pixels cut away are
    // checked for transparency.
    std::vector<uint8_t> px = Render(out, all);
    for (long y = 0; y < 8; ++y)
      for (long x = 0; x < 10; ++x) {
        // The rectangles have whole edges and the tested centres lie at halves, so no centre falls
        // on an edge and it makes no difference which edges count as inside. A null rectangle
        // contains no point.
        bool inside = CGRectContainsPoint(c.extent, CGPointMake(x + 0.5, y + 0.5));
        EXPECT_EQ(Sample(px, all, x, y, 0), inside ? 255 : 0) << x << "," << y;
      }
  }
  // The default rectangle keeps everything.
  CIFilter* crop = Filter("CICrop");
  // The rectangle is left as setDefaults put it.
  crop->setValue_forKey(ImageOf(p), kCIInputImageKey);
  EXPECT_TRUE(CGRectEqualToRect(crop->outputImage()->extent(), CGRectMake(0, 0, 10, 8)));
}

TEST_F(CoreImageTest, BumpDistortionMovesOnlyPixelsWithinItsRadius) {
  // A horizontal ramp: the grey level says which column a pixel was read from.
  Picture ramp = MakePicture(41, 41, [](long x, long) { return x / 40.0; });
  struct Case {
    CGPoint centre;
    double radius, scale;
  };
  // A centre at 20.5 is the middle of pixel 20. The third case sits off the diagonal, so swapped x
  // and y would be noticed.
  const Case cases[] = {
      {{20.5, 20.5}, 10, -0.25},  // the press dent: reads farther out
      {{20.5, 20.5}, 10, 0.5},    // a bulge: reads nearer the centre
      {{10.5, 30.5}, 6, 1.0},
      {{20.5, 20.5}, 10, 0.0},    // no change
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    CIFilter* bump = Filter("CIBumpDistortion");
    bump->setValue_forKey(ImageOf(ramp), kCIInputImageKey);
    bump->setValue_forKey(CIVector::vectorWithX_Y(c.centre.x, c.centre.y), kCIInputCenterKey);
    bump->setValue_forKey(NSNumber::numberWithDouble(c.radius), kCIInputRadiusKey);
    bump->setValue_forKey(NSNumber::numberWithDouble(c.scale), kCIInputScaleKey);
    CGRect all = CGRectMake(0, 0, 41, 41);
    std::vector<uint8_t> px = Render(bump->outputImage(), all);
    for (long y = 0; y < 41; ++y)
      for (long x = 0; x < 41; ++x) {
        double dx = x + 0.5 - c.centre.x, dy = y + 0.5 - c.centre.y;
        double d = std::hypot(dx, dy);
        double sourceX = x + 0.5;
        // The expected position follows the formula documented for MakeBumpDistortion. Only x is
        // needed, because the ramp has the same level all the way up a column.
        if (d < c.radius) {
          double t = 1 - d * d / (c.radius * c.radius);
          sourceX = c.centre.x + dx * (1 - c.scale * t * t);
        }
        // Bilinear sampling of a straight ramp is exact, so the level follows from the position
        // alone. Taking off 0.5 turns a centre into a column number. With scale 0.5 and radius 10,
        // pixel 25 on the centre row reads x = 24.09, column 23.59, level 150.4, where an unmoved
        // pixel would have 159.4.
        double want = std::clamp(sourceX - 0.5, 0.0, 40.0) / 40.0;
        EXPECT_NEAR(Sample(px, all, x, y), want * 255, 1.0) << x << "," << y;
      }
    // The centre reads itself whatever the scale.
    EXPECT_NEAR(Sample(px, all, long(c.centre.x), long(c.centre.y)), std::floor(c.centre.x) / 40 * 255, 1.0);
  }
}

TEST_F(CoreImageTest, BloomScreensTheGlowOverTheImage) {
  struct Case {
    double level, radius, intensity;
  };
  const Case cases[] = {{0.5, 1.1, 0.9}, {0.2, 3, 0.5}, {1.0, 2, 1.0}, {0.7, 1, 0.0}};
  for (const Case& c : cases) {
    // A uniform picture equals its own blur, since the edges extend, so the screen formula gives
    // one value for all pixels. Among the cases, full white must stay white and intensity 0 must
    // change nothing.
    Picture p = MakePicture(8, 8, [&](long, long) { return c.level; });
    CIFilter* bloom = Filter("CIBloom");
    bloom->setValue_forKey(ImageOf(p), kCIInputImageKey);
    bloom->setValue_forKey(NSNumber::numberWithFloat(float(c.radius)), kCIInputRadiusKey);
    bloom->setValue_forKey(NSNumber::numberWithFloat(float(c.intensity)), kCIInputIntensityKey);
    CGRect all = CGRectMake(0, 0, 8, 8);
    std::vector<uint8_t> px = Render(bloom->outputImage(), all);
    // The level is rounded to a byte first, as ImageOf does. For 0.5 that is 128 / 255 = 0.502,
    // and with intensity 0.9 the expected result is 0.727, or about 185.
    double level = std::lround(c.level * 255) / 255.0;
    double want = level + c.intensity * level * (1 - level);
    for (long y = 0; y < 8; ++y)
      for (long x = 0; x < 8; ++x) EXPECT_NEAR(Sample(px, all, x, y), want * 255, 1.0);
  }
}

TEST_F(CoreImageTest, TransformsMoveAndFlipThePixels) {
  // The twelve pixels get twelve different levels, 0/11 to 11/11, so each one identifies its
  // position.
  Picture p = MakePicture(4, 3, [](long x, long y) { return (x + 4 * y) / 11.0; });
  CIImage* image = ImageOf(p);
  // The flip sends y to 3 - y, which keeps the picture in place. It goes through the sampler in
  // Transform, while the translation takes the whole-pixel shortcut; for the scaled image only the
  // extent is checked.
  CIImage* flipped = image->imageByApplyingTransform(CGAffineTransformMake(1, 0, 0, -1, 0, 3));
  CIImage* moved = image->imageByApplyingTransform(CGAffineTransformMakeTranslation(2, -1));
  CIImage* doubled = image->imageByApplyingTransform(CGAffineTransformMakeScale(2, 2));
  EXPECT_TRUE(CGRectEqualToRect(flipped->extent(), CGRectMake(0, 0, 4, 3)));
  EXPECT_TRUE(CGRectEqualToRect(moved->extent(), CGRectMake(2, -1, 4, 3)));
  EXPECT_TRUE(CGRectEqualToRect(doubled->extent(), CGRectMake(0, 0, 8, 6)));
  CGRect all = CGRectMake(0, 0, 4, 3);
  std::vector<uint8_t> f = Render(flipped, all);
  CGRect movedBounds = CGRectMake(2, -1, 4, 3);
  std::vector<uint8_t> m = Render(moved, movedBounds);
  for (long y = 0; y < 3; ++y)
    for (long x = 0; x < 4; ++x) {
      // Equality is exact here because flipped pixel centres land on pixel centres, so no two
      // pixels are mixed.
      EXPECT_EQ(Sample(f, all, x, y), std::lround(p.at(x, 2 - y) * 255));
      EXPECT_EQ(Sample(m, movedBounds, x + 2, y - 1), std::lround(p.at(x, y) * 255));
    }
}

TEST_F(CoreImageTest, ContextRefusesBadBitmapsAndRendersIntoQuartz) {
  CIImage* image = ImageOf(MakePicture(4, 4, [](long, long) { return 0.4; }));
  CIContext* context = CIContext::contextWithOptions(nil);
  uint8_t pixels[16 * 4] = {};
  auto render = [&](CIImage* img, void* data, ptrdiff_t rowBytes, CIFormat format) {
    context->render_toBitmap_rowBytes_bounds_format_colorSpace(img, data, rowBytes, CGRectMake(0, 0, 4, 4), format,
                                                               nullptr);
  };
  // The refusals in turn: no memory, rows of 15 bytes where four pixels take 16, an unknown
  // format, and no image.
  EXPECT_THROW(render(image, nullptr, 16, kCIFormatARGB8), NS::Exception);
  EXPECT_THROW(render(image, pixels, 15, kCIFormatARGB8), NS::Exception);
  EXPECT_THROW(render(image, pixels, 16, 12345), NS::Exception);
  EXPECT_THROW(render(nil, pixels, 16, kCIFormatARGB8), NS::Exception);
  render(image, pixels, 16, kCIFormatBGRA8);
  // In BGRA order byte 0 is blue and byte 3 alpha; 0.4 x 255 = 102.
  EXPECT_EQ(pixels[0], 102);
  EXPECT_EQ(pixels[3], 255);

  // Quartz images and drawing into a Quartz context.
  CGImageRef cg = context->createCGImage_fromRect(image, CGRectMake(1, 1, 2, 3));
  ASSERT_NE(cg, nullptr);
  EXPECT_EQ(CGImageGetWidth(cg), 2u);
  EXPECT_EQ(CGImageGetHeight(cg), 3u);
  CIImage* back = CIImage::imageWithCGImage(cg);
  CGImageRelease(cg);
  ASSERT_NE(back, nil);
  // Byte 1 is the red of the top left pixel, so the grey has survived the trip through a Quartz
  // image and back.
  EXPECT_EQ(Render(back, CGRectMake(0, 0, 2, 3))[1], 102);

  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  std::vector<uint8_t> target(8 * 8 * 4, 0);
  CGContextRef cgContext = CGBitmapContextCreate(target.data(), 8, 8, 8, 32, space, kCGImageAlphaPremultipliedFirst);
  CGColorSpaceRelease(space);
  // Draws into the upper right quarter of an 8 x 8 bitmap. Quartz counts y upwards but keeps the
  // top row first in memory, so the drawn corner is row 0, column 7 and the untouched one row 7,
  // column 0.
  CIContext::contextWithCGContext_options(cgContext, nil)
      ->drawImage_inRect_fromRect(image, CGRectMake(4, 4, 4, 4), CGRectMake(0, 0, 4, 4));
  CGContextRelease(cgContext);
  EXPECT_EQ(target[(0 * 8 + 7) * 4 + 0], 255);  // top right is drawn
  EXPECT_EQ(target[(0 * 8 + 7) * 4 + 1], 102);
  EXPECT_EQ(target[(7 * 8 + 0) * 4 + 0], 0);    // bottom left is not
}

// A grey, uncompressed little-endian TIFF of one strip; `pixels` may hold fewer bytes than the size claims.
std::vector<uint8_t> GreyTIFF(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels) {
  // The header: "II" for little-endian, the signature 42, and 8 as the offset of the directory,
  // which follows directly.
  std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  auto put32 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
  const uint16_t count = 8;
  // The pixels come after the header (8), the entry count (2), eight entries of 12 bytes and the
  // link to a next directory (4), at offset 110. Adding an entry means changing `count`, from
  // which this is computed.
  const uint32_t dataOffset = 8 + 2 + count * 12 + 4;
  const uint16_t kShort = 3, kLong = 4;
  // Entries must be in ascending tag order. They give width, height, 8 bits a sample, no
  // compression, black as zero, and then the single strip: its offset, its rows and its byte
  // count. The byte count is the true one, even when width and height claim more.
  const struct { uint16_t tag, type; uint32_t value; } entries[count] = {
      {256, kLong, width}, {257, kLong, height}, {258, kShort, 8}, {259, kShort, 1},
      {262, kShort, 1},    {273, kLong, dataOffset}, {278, kLong, height}, {279, kLong, uint32_t(pixels.size())},
  };
  put16(count);
  for (const auto& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(1);
    // A short value fills the first two bytes of the four-byte value field; the zero after it
    // keeps the entry at 12 bytes.
    if (e.type == kShort) {
      put16(uint16_t(e.value));
      put16(0);
    } else {
      put32(e.value);
    }
  }
  // A zero link says that no further directory follows.
  put32(0);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

TEST_F(CoreImageTest, ImagesComeOnlyFromPixelsThatExist) {
  EXPECT_EQ(CIImage::imageWithCGImage(nullptr), nil);
  EXPECT_EQ(CIImage::imageWithData(nil), nil);
  // The text begins with a valid little-endian TIFF signature ('*' is 42), so looking at the first
  // four bytes is not enough to refuse it.
  const char junk[] = "II*\0not really a TIFF";
  EXPECT_EQ(CIImage::imageWithData(NSData::dataWithBytes_length(junk, sizeof junk)), nil);
  const std::vector<uint8_t> small = GreyTIFF(3, 2, {0, 128, 255, 10, 20, 30});
  CIImage* loaded = CIImage::imageWithData(NSData::dataWithBytes_length(small.data(), small.size()));
  ASSERT_NE(loaded, nil);
  EXPECT_TRUE(CGRectEqualToRect(loaded->extent(), CGRectMake(0, 0, 3, 2)));
  // A header claiming a picture of 900 million pixels is refused before a raster is allocated for it.
  const std::vector<uint8_t> huge = GreyTIFF(30000, 30000, {1, 2, 3, 4});
  // The claimed size is more than three times kMaxRasterPixels (2^28, about 268 million), although
  // the file carries only four bytes of pixels.
  EXPECT_EQ(CIImage::imageWithData(NSData::dataWithBytes_length(huge.data(), huge.size())), nil);
  // Sixteen bytes are exactly two rows of two ARGB pixels, which the last of the four bitmap calls
  // accepts. Three rows would need 24 bytes, and a row of 4 bytes holds just one pixel.
  uint8_t bytes[4 * 4] = {};
  NSData* data = NSData::dataWithBytes_length(bytes, sizeof bytes);
  // Too few bytes for the rows, rows shorter than the width, an empty size.
  EXPECT_EQ(CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(data, 8, CGSizeMake(2, 3), kCIFormatARGB8, nullptr), nil);
  EXPECT_EQ(CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(data, 4, CGSizeMake(2, 2), kCIFormatARGB8, nullptr), nil);
  EXPECT_EQ(CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(data, 8, CGSizeMake(0, 2), kCIFormatARGB8, nullptr), nil);
  EXPECT_NE(CIImage::imageWithBitmapData_bytesPerRow_size_format_colorSpace(data, 8, CGSizeMake(2, 2), kCIFormatARGB8, nullptr), nil);
  EXPECT_TRUE(CGRectIsEmpty(CIImage::emptyImage()->extent()));
}

// A thread that ends with images still in its autorelease pool: the pool is emptied at thread exit, after
// the thread's raster buffers are gone, and the images' pixels must be freed, not given back to them.
TEST_F(CoreImageTest, ImagesReleasedAtThreadExitFreeTheirPixels) {
  std::thread([] {
    // Objects local to a thread are destroyed in reverse order of construction, so starting the
    // autorelease pool first makes it outlive the Pool in CIRaster.cpp. The images' sources then
    // reach GiveBack with tPoolGone set, and it returns without touching the destroyed pool.
    // Nothing is checked after the join: the test passes when the thread ends cleanly.
    NSObject::new_()->autorelease();  // the thread's pool starts before its raster buffers
    CIImage* image = ImageOf(MakePicture(8, 8, [](long x, long) { return x / 8.0; }));
    ASSERT_NE(image, nil);
    image->retain()->autorelease();  // still held when the thread ends
  }).join();
}

// A 2 x 2 picture in each layout a pixel buffer brings: its pixels are read when the image is made.
TEST_F(CoreImageTest, PixelBufferImagesReadTheirPixelsWhenMade) {
  // The rows are 16 bytes long but their pixels fill only 8, or 4 in the 4:2:2 layout. The rest is
  // zero padding, so a reader that ignored the row length would find the second row wrong.
  const struct {
    OSType format;
    std::vector<uint8_t> bytes;  // rows top-down, 16 bytes a row
    int red[4];                  // the rendered R of top-left, top-right, bottom-left, bottom-right
  } cases[] = {
      {kCVPixelFormatType_32ARGB,
       {255, 10, 0, 0, 255, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {10, 20, 30, 40}},
      {kCVPixelFormatType_32BGRA,
       {0, 0, 10, 255, 0, 0, 20, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 255, 0, 0, 40, 255, 0, 0, 0, 0, 0, 0, 0, 0},
       {10, 20, 30, 40}},
      // Cb Y0 Cr Y1: grey at video black (16), white (235), and a red-leaning pair.
      {kCVPixelFormatType_422YpCbCr8,
       {128, 16, 128, 235, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 126, 240, 126, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    // The buffer is created over this memory and does not copy it, so the vector has to outlive
    // the buffer, and overwriting it later changes what the buffer shows.
    std::vector<uint8_t> memory = c.bytes;
    CVPixelBufferRef buffer = nullptr;
    ASSERT_EQ(CVPixelBufferCreateWithBytes(nullptr, 2, 2, c.format, memory.data(), 16, nullptr, nullptr, nullptr,
                                           &buffer),
              kCVReturnSuccess);
    CIImage* image = CIImage::imageWithCVPixelBuffer(buffer);
    ASSERT_NE(image, nil) << c.format;
    std::fill(memory.begin(), memory.end(), 0x77);  // what changes after the image is made plays no part
    CVPixelBufferRelease(buffer);
    const CGRect bounds = CGRectMake(0, 0, 2, 2);
    EXPECT_TRUE(CGRectEqualToRect(image->extent(), bounds));
    const auto px = Render(image, bounds);
    // Sample counts y upwards, so y = 1 is the top row of the bytes and y = 0 the bottom one.
    EXPECT_EQ(Sample(px, bounds, 0, 1), c.red[0]) << c.format;
    EXPECT_EQ(Sample(px, bounds, 1, 1), c.red[1]) << c.format;
    // In the 4:2:2 case the bottom pair has luma 126 and Cr 240. The BT.601 video-range formula
    // gives about 1.164 x 110 + 1.596 x 112 = 307 for red, which is clamped to 255.
    EXPECT_NEAR(Sample(px, bounds, 0, 0), c.red[2], 1) << c.format;
    EXPECT_NEAR(Sample(px, bounds, 1, 0), c.red[3], 1) << c.format;
    EXPECT_EQ(Sample(px, bounds, 0, 1, 0), 255) << "opaque";
  }
  EXPECT_EQ(CIImage::imageWithCVPixelBuffer(nullptr), nil);
}

TEST_F(CoreImageTest, FiltersByNameWithTheirAttributes) {
  EXPECT_EQ(CIFilter::filterWithName("CINoSuchFilter"_ns), nil);
  struct Case {
    const char* name;
    const char* key;
    double defaultValue;
  };
  const Case cases[] = {{"CIGaussianBlur", "inputRadius", 10},   {"CIBloom", "inputRadius", 10},
                        {"CIBloom", "inputIntensity", 0.5},      {"CIBumpDistortion", "inputRadius", 300},
                        {"CIBumpDistortion", "inputScale", 0.5}};
  for (const Case& c : cases) {
    // The filter is made directly, not by the Filter helper, which would set the defaults and hide
    // that inputs start empty.
    CIFilter* f = CIFilter::filterWithName(NSString::stringWithUTF8String(c.name));
    ASSERT_NE(f, nil) << c.name;
    NSString* key = NSString::stringWithUTF8String(c.key);
    EXPECT_EQ(f->valueForKey(key), nil) << "inputs start empty";
    f->setDefaults();
    EXPECT_DOUBLE_EQ(dynamic_cast<NSNumber*>(f->valueForKey(key))->doubleValue(), c.defaultValue);
    EXPECT_TRUE(f->inputKeys()->containsObject(key));
    EXPECT_TRUE(f->inputKeys()->containsObject(kCIInputImageKey));
    NSDictionary* attrs = f->attributes();
    EXPECT_TRUE(dynamic_cast<NSString*>(attrs->objectForKey(kCIAttributeFilterName))->isEqualToString(f->name()));
    // Each input has a dictionary of its own inside the attributes, and its default is kept there.
    EXPECT_NE(dynamic_cast<NSDictionary*>(attrs->objectForKey(key))->objectForKey(kCIAttributeDefault), nil);
    // No input image, no output.
    EXPECT_EQ(f->valueForKey(kCIOutputImageKey), nil);
  }
  CIFilter* bump = Filter("CIBumpDistortion");
  // The centre is a vector rather than a number, so it is checked apart from the table.
  EXPECT_TRUE(dynamic_cast<CIVector*>(bump->valueForKey(kCIInputCenterKey))->isEqual(CIVector::vectorWithX_Y(150, 150)));
}

TEST_F(CoreImageTest, ImageUnitsAddTheirFiltersWhenTheyAgreeToLoad) {
  std::string path = std::string(CI_TEST_UNIT_DIR) + "/CITestUnit.plugin";
  auto url = [](const std::string& p) {
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(p.c_str()),
                                                   CFIndex(p.size()), true);
  };
  CFURLRef unit = url(path);
  CFURLRef missing = url(path + "-missing");
  // The refusals are tried before the successful load, because once a unit is loaded a further
  // call answers YES without asking it again.
  EXPECT_FALSE(CIPlugIn::loadPlugIn_allowExecutableCode(missing, YES));
  EXPECT_FALSE(CIPlugIn::loadPlugIn_allowExecutableCode(unit, NO)) << "code refused";
  // The unit runs in this process and reads the variable in its load function. It must be unset
  // again before the load that is meant to succeed.
  setenv("CI_TEST_UNIT_REFUSE", "1", 1);
  EXPECT_FALSE(CIPlugIn::loadPlugIn_allowExecutableCode(unit, YES)) << "its registration said no";
  unsetenv("CI_TEST_UNIT_REFUSE");
  // No refused attempt may leave the filter registered. As units are never unloaded, this holds
  // only while nothing earlier in the process has loaded the unit.
  EXPECT_EQ(CIFilter::filterWithName("CITestFill"_ns), nil);

  // The same unit now loads, so an earlier refusal is not remembered.
  EXPECT_TRUE(CIPlugIn::loadPlugIn_allowExecutableCode(unit, YES));
  EXPECT_TRUE(CIPlugIn::loadPlugIn_allowExecutableCode(unit, YES)) << "a second load is a no-op";
  CFRelease(unit);
  CFRelease(missing);

  CIFilter* fill = CIFilter::filterWithName("CITestFill"_ns);
  ASSERT_NE(fill, nil);
  EXPECT_TRUE(fill->name()->isEqualToString("CITestFill"_ns));
  EXPECT_TRUE(CIFilter::filterNames()->containsObject("CITestFill"_ns));
  fill->setDefaults();
  std::vector<uint8_t> px = Render(fill->outputImage(), CGRectMake(0, 0, 4, 4));
  EXPECT_EQ(px[0], 255);
  // The unit turns its level into a byte as level x 255 + 0.5, cut to a whole number, so 128
  // corresponds to a level of 0.5.
  EXPECT_EQ(px[1], 128);
}

// The drawing helpers: centred text cards, rounded rectangles, the centred
// context, PDF pictures from the main bundle and the grey gradient clipped to a
// mask.
#include <CoreG/namespace_CoreGraphics_BitmapContext.h>
#include <CoreG/namespace_CoreGraphics_ContextCentered.h>
#include <CoreG/namespace_CoreGraphics_CoreTextMessage.h>
#include <CoreG/namespace_CoreGraphics_DrawingHelpers.h>
#include <CoreG/namespace_CoreGraphics_RoundRectPath.h>
#include <CoreText/CoreText.h>
#include <Testing/TestPDF.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <Testing/ReportCapture.h>

using namespace CoreGraphics;

namespace {

// A transparent ARGB bitmap, read back in Quartz coordinates (y up).
struct Canvas {
  BitmapContext bitmap;
  Canvas(int width, int height) {
    EXPECT_TRUE(bitmap.Construct(width, height, kBitmapType_ARGB_PremultipliedFirst, 0, nullptr));
    CGContextClearRect(bitmap.mContext, CGRectMake(0, 0, width, height));
  }
  CGContextRef context() const { return bitmap.mContext; }
  int width() const { return int(bitmap.mImageWidth); }
  int height() const { return int(bitmap.mImageHeight); }
  // A, R, G, B of the pixel whose lower-left corner is (x, y).
  const UInt8* at(int x, int y) const {
    return bitmap.mImageDataBytes + size_t(height() - 1 - y) * bitmap.mImageRowBytes + size_t(x) * 4;
  }
  bool inked(int x, int y) const { return at(x, y)[0] != 0; }
  bool Blank() const {
    return std::all_of(bitmap.mImageDataBytes, bitmap.mImageDataBytes + bitmap.mImageDataSize,
                       [](UInt8 b) { return b == 0; });
  }
  // The box of the inked pixels, as {min x, min y, max x + 1, max y + 1}.
  CGRect InkBox() const {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (int y = 0; y < height(); ++y)
      for (int x = 0; x < width(); ++x)
        if (inked(x, y)) {
          x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
          y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
        }
    return x0 > x1 ? CGRectZero : CGRectMake(x0, y0, x1 - x0, y1 - y0);
  }
};

CGPoint Centre(CGRect r) { return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)); }

std::filesystem::path ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

}  // namespace

TEST(CoreTextMessage, DefaultsAndStyleAttributes) {
  CoreTextMessage message;
  EXPECT_EQ(CFStringCompare(message.mFontName, CFSTR("Lucida Grande"), 0), kCFCompareEqualTo);
  EXPECT_EQ(message.mFontSize, 72.0);
  EXPECT_EQ(message.mFillColor.blue, 1.0f);
  EXPECT_EQ(message.mFillColor.alpha, 0.5f);
  EXPECT_EQ(message.mTextDrawingMode, 0);

  CFAttributedStringRef plain = CFAttributedStringCreate(nullptr, CFSTR("abc"), nullptr);
  CFMutableAttributedStringRef styled = message.TextByAddingStyleAttributes(plain);
  ASSERT_NE(styled, nullptr);
  CFRange run;
  auto font = static_cast<CTFontRef>(CFAttributedStringGetAttribute(styled, 0, kCTFontAttributeName, &run));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(run.length, 3);
  EXPECT_EQ(CTFontGetSize(font), 72.0);
  EXPECT_EQ(CFAttributedStringGetAttribute(styled, 2, kCTForegroundColorFromContextAttributeName, nullptr),
            kCFBooleanTrue);
  EXPECT_EQ(CFAttributedStringGetAttribute(plain, 0, kCTFontAttributeName, nullptr), nullptr);
  CFRelease(styled);
  CFRelease(plain);

  // Setting the name already held must not release it first.
  message.SetFontName(message.mFontName);
  message.SetFontName(CFSTR("DejaVu Serif"));
  EXPECT_EQ(CFStringCompare(message.mFontName, CFSTR("DejaVu Serif"), 0), kCFCompareEqualTo);
}

// The inked glyphs, not the line's origin, are centred: letters below the
// baseline and the left bearing would otherwise pull the text off centre.
TEST(CoreTextMessage, InkIsCentredInTheRectangle) {
  struct Case {
    const char* text;
    CGRect rect;
  } cases[] = {
      {"Hello", CGRectMake(0, 0, 400, 200)},
      {"gjpqy", CGRectMake(0, 0, 400, 200)},              // all descenders
      {"\xc3\x89t\xc3\xa9", CGRectMake(0, 0, 400, 200)},  // UTF-8 with an accent above a capital
      {"Tlj", CGRectMake(30, 120, 200, 60)},              // a rectangle away from the origin
      {"W", CGRectMake(250, 10, 100, 100)},
  };
  for (const Case& c : cases) {
    Canvas canvas(400, 200);
    CoreTextMessage message;
    message.mFontSize = 40;
    message.mFillColor = {1, 0, 0, 1};
    message.DrawTextInContextCenteredInRect(canvas.context(), c.text, c.rect);
    const CGRect ink = canvas.InkBox();
    ASSERT_FALSE(CGRectIsEmpty(ink)) << c.text;
    EXPECT_NEAR(Centre(ink).x, Centre(c.rect).x, 1.5) << c.text;
    EXPECT_NEAR(Centre(ink).y, Centre(c.rect).y, 1.5) << c.text;
    EXPECT_GT(ink.size.height, 20) << c.text;
    // Drawn in the fill colour.
    bool sawOpaqueRed = false;
    for (int y = int(ink.origin.y); y < int(CGRectGetMaxY(ink)); ++y)
      for (int x = int(ink.origin.x); x < int(CGRectGetMaxX(ink)); ++x)
        if (const UInt8* q = canvas.at(x, y); q[0] == 255) sawOpaqueRed |= q[1] == 255 && q[2] == 0 && q[3] == 0;
    EXPECT_TRUE(sawOpaqueRed) << c.text;
  }
}

TEST(CoreTextMessage, NothingToDrawLeavesContextAsItWas) {
  const char* texts[] = {"", "\xff\xfe not UTF-8"};
  for (const char* text : texts) {
    Canvas canvas(100, 50);
    CGContextSetRGBFillColor(canvas.context(), 0, 1, 0, 1);
    const CGAffineTransform before = CGContextGetCTM(canvas.context());
    CoreTextMessage message;
    message.DrawTextInContextCenteredInRect(canvas.context(), text, CGRectMake(0, 0, 100, 50));
    EXPECT_TRUE(canvas.Blank());
    EXPECT_TRUE(CGAffineTransformEqualToTransform(CGContextGetCTM(canvas.context()), before));
    // The fill colour set before is still the one in use.
    CGContextFillRect(canvas.context(), CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(canvas.at(0, 0)[2], 255);
    EXPECT_EQ(canvas.at(0, 0)[1], 0);
  }
  CoreTextMessage message;
  message.DrawTextInContextCenteredInRect(nullptr, "text", CGRectMake(0, 0, 10, 10));  // no context: nothing
}

TEST(RoundRectPath, PathsInUnitsOfTheRadii) {
  struct Case {
    CGRect rect;
    float rx, ry;
    CGRect box;  // of the path as built
  } cases[] = {
      {CGRectMake(5, 5, 100, 40), 10, 10, CGRectMake(0, 0, 10, 4)},
      {CGRectMake(0, 0, 100, 40), 20, 8, CGRectMake(0, 0, 5, 5)},
      {CGRectMake(7, 9, 100, 40), 0, 10, CGRectMake(0, 0, 100, 40)},  // a zero radius: the plain rectangle
  };
  for (const Case& c : cases) {
    RoundRectPath path(c.rect, c.rx, c.ry);
    ASSERT_NE(path.mPath, nullptr);
    const CGRect box = CGPathGetPathBoundingBox(path.mPath);
    EXPECT_NEAR(box.origin.x, c.box.origin.x, 1e-3);
    EXPECT_NEAR(box.origin.y, c.box.origin.y, 1e-3);
    EXPECT_NEAR(box.size.width, c.box.size.width, 1e-3);
    EXPECT_NEAR(box.size.height, c.box.size.height, 1e-3);
  }
  // A rounded corner leaves its very corner out, the plain rectangle keeps it.
  RoundRectPath rounded(CGRectMake(0, 0, 100, 40), 10, 10), plain(CGRectMake(0, 0, 100, 40), 0, 0);
  EXPECT_FALSE(CGPathContainsPoint(rounded.mPath, nullptr, CGPointMake(0.1, 0.1), false));
  EXPECT_TRUE(CGPathContainsPoint(rounded.mPath, nullptr, CGPointMake(5, 2), false));
  EXPECT_TRUE(CGPathContainsPoint(plain.mPath, nullptr, CGPointMake(0.5, 0.5), false));
}

TEST(RoundRectPath, DrawRoundRectCornersAndStroke) {
  struct Case {
    float radius;  // as given: below 1 a fraction of the shorter side
    int corner;    // alpha of the corner pixel (20, 20); -1: partly covered
    UInt8 inset;   // alpha of the pixel one further in on the diagonal
  } cases[] = {
      {0.25f, 0, 0},  // radius 10 on 100 x 40
      {10.0f, 0, 0},
      {3.0f, -1, 255},   // wholly inside a corner circle of radius 3 round (23, 23)
      {0.0f, 255, 255},  // the plain rectangle
  };
  for (const Case& c : cases) {
    Canvas canvas(140, 80);
    CGContextSetRGBFillColor(canvas.context(), 1, 0, 0, 1);
    DrawRoundRect(canvas.context(), 20, 20, 100, 40, 0, c.radius);
    const UInt8 corner = canvas.at(20, 20)[0];
    if (c.corner < 0)
      EXPECT_TRUE(corner > 0 && corner < 255) << c.radius;
    else
      EXPECT_EQ(corner, c.corner) << c.radius;
    EXPECT_EQ(canvas.at(21, 21)[0], c.inset) << c.radius;
    // Edges: mid-left and mid-top are painted, just outside them is not.
    EXPECT_EQ(canvas.at(20, 40)[0], 255) << c.radius;
    EXPECT_EQ(canvas.at(70, 59)[0], 255) << c.radius;
    EXPECT_FALSE(canvas.inked(19, 40)) << c.radius;
    EXPECT_FALSE(canvas.inked(70, 60)) << c.radius;
    // Where radius 10 ends: a pixel on the left edge 10 px above the corner is
    // painted.
    EXPECT_TRUE(canvas.inked(20, 30)) << c.radius;
  }

  // The line width is in units of the corner radius: 0.25 at radius 8 strokes 2
  // pixels, half of them outside the edge.
  Canvas canvas(140, 80);
  CGContextSetRGBFillColor(canvas.context(), 1, 0, 0, 1);
  CGContextSetRGBStrokeColor(canvas.context(), 0, 0, 1, 1);
  DrawRoundRect(canvas.context(), 20, 20, 100, 40, 0.25f, 8);
  std::string row;
  for (int x = 17; x < 24; ++x) {
    const UInt8* p = canvas.at(x, 40);
    row += p[0] == 0 ? '.' : p[3] == 255 ? 'B' : p[1] == 255 ? 'R' : '?';
  }
  EXPECT_EQ(row, "..BBRRR");
}

TEST(ContextCentered, OriginAtTheCentreAndAtTheCorners) {
  Canvas canvas(640, 480);
  {
    ContextCentered centred(CGRectMake(0, 0, 640, 480), canvas.context());
    const CGPoint p = CGPointApplyAffineTransform(CGPointZero, CGContextGetCTM(canvas.context()));
    EXPECT_EQ(p.x, 320);
    EXPECT_EQ(p.y, 240);
    EXPECT_TRUE(CGRectEqualToRect(centred.mRect, CGRectMake(-320, -240, 640, 480)));
    EXPECT_EQ(centred.mOffsetX, -320);
    EXPECT_EQ(centred.mOffsetY, -240);
    CGContextSetRGBFillColor(canvas.context(), 1, 1, 1, 1);
    CGContextFillRect(canvas.context(), CGRectMake(-1, -1, 2, 2));
  }
  EXPECT_TRUE(canvas.inked(319, 239) && canvas.inked(320, 240));
  EXPECT_FALSE(canvas.inked(318, 240));
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(canvas.context())));

  struct Case {
    int corner;
    CGPoint origin;  // where user (0, 0) lands
  } cases[] = {{0, {0, 0}}, {1, {640, 480}}, {2, {0, 480}}, {3, {640, 0}}, {4, {320, 240}}};
  for (const Case& c : cases) {
    ContextCentered centred(CGRectMake(0, 0, 640, 480), canvas.context());
    centred.MoveOriginToCorner(c.corner);
    const CGPoint p = CGPointApplyAffineTransform(CGPointZero, CGContextGetCTM(canvas.context()));
    EXPECT_EQ(p.x, c.origin.x) << c.corner;
    EXPECT_EQ(p.y, c.origin.y) << c.corner;
    // The stored rectangle still covers the context: its origin maps to device
    // (0, 0).
    EXPECT_TRUE(CGRectEqualToRect(centred.mRect, CGRectMake(-c.origin.x, -c.origin.y, 640, 480))) << c.corner;
  }
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(canvas.context())));
}

TEST(ContextCentered, MissingContextIsReported) {
  Testing::ReportCapture reports;
  {
    ContextCentered centred(CGRectMake(0, 0, 10, 10), nullptr);
    EXPECT_EQ(centred.mContext, nullptr);
    centred.MoveOriginToCorner(1);
  }
  EXPECT_TRUE(reports.Quoted("mContext"));
  EXPECT_EQ(reports.Count(), 1u);
}

class PDFPicture : public testing::Test {
protected:
  void SetUp() override {
    // The main bundle of a test program is its own folder: the picture is a
    // resource there.
    name = "DrawingHelpersTest-" + std::to_string(getpid());
    path = ProgramFolder() / (name + ".pdf");
    Testing::WriteTestPDF(path);
    notPDF = ProgramFolder() / (name + "-text.pdf");
    std::ofstream(notPDF) << "not a PDF file";
  }
  void TearDown() override {
    std::filesystem::remove(path);
    std::filesystem::remove(notPDF);
  }
  std::string name;
  std::filesystem::path path, notPDF;
};

TEST_F(PDFPicture, FoundInTheMainBundleAndFittedIntoTheRectangle) {
  CFURLRef url = CopyMainBundleResourceURLWithCString(name.c_str(), CFSTR("pdf"));
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(CopyMainBundleResourceURLWithCString("NoSuchPicture", CFSTR("pdf")), nullptr);
  EXPECT_EQ(CopyMainBundleResourceURLWithCString("\xff\xfe", CFSTR("pdf")), nullptr);

  struct Case {
    CGRect rect;
    CGFloat sx, sy;
    CGRect footprint;  // where the page lands on the bitmap
  } cases[] = {
      {CGRectMake(0, 0, 100, 50), 1, 1, CGRectMake(0, 0, 100, 50)},
      {CGRectMake(10, 20, 100, 100), 1, 1, CGRectMake(10, 45, 100, 50)},  // aspect kept, centred
      {CGRectMake(0, 0, 50, 25), 2, 2, CGRectMake(0, 0, 100, 50)},        // the CTM scaled first
      {CGRectMake(0, 0, 400, 200), 1, 1, CGRectMake(100, 50, 200, 100)},  // never enlarged
  };
  for (const Case& c : cases) {
    Canvas canvas(400, 200);
    DrawPDFPageInRect(canvas.context(), url, c.rect.origin, c.rect.size, c.sx, c.sy);
    const CGRect ink = canvas.InkBox();
    EXPECT_TRUE(CGRectEqualToRect(ink, c.footprint))
        << ink.origin.x << "," << ink.origin.y << " " << ink.size.width << "x" << ink.size.height;
    const CGPoint mid = Centre(c.footprint);
    const UInt8* left = canvas.at(int(mid.x - c.footprint.size.width / 4), int(mid.y));
    const UInt8* right = canvas.at(int(mid.x + c.footprint.size.width / 4), int(mid.y));
    EXPECT_TRUE(left[0] == 255 && left[1] == 255 && left[3] == 0);
    EXPECT_TRUE(right[0] == 255 && right[1] == 0 && right[3] == 255);
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(canvas.context())));
  }
  CFRelease(url);
}

TEST_F(PDFPicture, NothingDrawnWithoutADocument) {
  CFURLRef text = CopyMainBundleResourceURLWithCString((name + "-text").c_str(), CFSTR("pdf"));
  ASSERT_NE(text, nullptr);
  CFURLRef missing =
      CFURLCreateWithFileSystemPath(nullptr, CFSTR("/nonexistent/picture.pdf"), kCFURLPOSIXPathStyle, false);
  for (CFURLRef url : {text, missing, static_cast<CFURLRef>(nullptr)}) {
    Canvas canvas(100, 50);
    DrawPDFPageInRect(canvas.context(), url, CGPointZero, CGSizeMake(100, 50), 1, 1);
    EXPECT_TRUE(canvas.Blank());
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(canvas.context())));
  }
  CFRelease(text);
  CFRelease(missing);
}

TEST(AxialGradient, GreyRampClippedToAMask) {
  // An image mask that lets paint through on its left half only (its 0
  // samples).
  const int w = 100, h = 100;
  std::vector<UInt8> samples(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) samples[size_t(y) * w + x] = x < w / 2 ? 0 : 255;
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, samples.data(), samples.size(), nullptr);
  CGImageRef mask = CGImageMaskCreate(w, h, 8, 8, w, provider, nullptr, false);
  ASSERT_NE(mask, nullptr);

  Canvas canvas(w, h);
  ASSERT_TRUE(DrawAxialGradientInRect(canvas.context(), CGPointZero, CGSizeMake(w, h), mask, 0.2, 0.8));
  const UInt8* top = canvas.at(10, h - 1);
  const UInt8* bottom = canvas.at(10, 0);
  EXPECT_EQ(top[0], 255);
  EXPECT_NEAR(top[1], 0.2 * 255, 3);
  EXPECT_NEAR(bottom[1], 0.8 * 255, 3);
  EXPECT_EQ(top[1], top[2]);
  EXPECT_EQ(top[2], top[3]);
  for (int y = 1; y < h; ++y) EXPECT_LE(canvas.at(30, y)[1], canvas.at(30, y - 1)[1]) << y;  // lighter downward
  for (int y = 0; y < h; ++y) EXPECT_FALSE(canvas.inked(w / 2 + 1, y)) << y;                 // masked out

  Canvas untouched(w, h);
  EXPECT_FALSE(DrawAxialGradientInRect(untouched.context(), CGPointZero, CGSizeMake(w, h), nullptr, 0, 1));
  EXPECT_FALSE(DrawAxialGradientInRect(nullptr, CGPointZero, CGSizeMake(w, h), mask, 0, 1));
  EXPECT_TRUE(untouched.Blank());
  CGImageRelease(mask);
  CGDataProviderRelease(provider);
}

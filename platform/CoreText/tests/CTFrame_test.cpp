/*
 * Lays out short texts in a frame, draws them on a small white bitmap and judges the result by
 * where dark pixels appear. Text builds the attributed string, Draw runs framesetter, frame and
 * drawing and returns an Ink, and the tests compare its box with wide ranges instead of exact
 * pixels. The expectations name DejaVu families, so those fonts must be installed. Font names are
 * tested too, both by the traits they resolve to and by the ink they leave.
 */
#include <CoreText/CoreText.h>

#include <CoreGraphics/CoreGraphics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An attributed string of one font and colour, with a paragraph style of the alignment.
CFAttributedStringRef Text(const char* text, CTTextAlignment alignment, const char* fontName = "DejaVu Sans",
                           CGFloat size = 20) {
  // The caller owns the returned string and releases it; everything else created here is released
  // before returning.
  CFStringRef name = CFStringCreateWithCString(nullptr, fontName, kCFStringEncodingUTF8);
  CTFontRef font = CTFontCreateWithName(name, size, nullptr);
  const CTParagraphStyleSetting setting{kCTParagraphStyleSpecifierAlignment, sizeof alignment, &alignment};
  CTParagraphStyleRef style = CTParagraphStyleCreate(&setting, 1);
  CGColorRef black = CGColorCreateGenericRGB(0, 0, 0, 1);
  const void* keys[] = {kCTFontAttributeName, kCTParagraphStyleAttributeName, kCTForegroundColorAttributeName};
  const void* values[] = {font, style, black};
  CFDictionaryRef attributes =
      CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFStringRef string = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  CFAttributedStringRef result = CFAttributedStringCreate(nullptr, string, attributes);
  // The attributed string holds its own references to the text and attributes by now, so the local
  // ones can go.
  for (CFTypeRef o : {CFTypeRef(name), CFTypeRef(font), CFTypeRef(style), CFTypeRef(black), CFTypeRef(attributes),
                      CFTypeRef(string)})
    CFRelease(o);
  return result;
}

// A white 200 x 100 canvas with the text drawn into the frame (10, 10, 180, 80); the inked box (x from the
// left, rows from the top; an empty box for no ink).
struct Ink {
  // The box starts inside out, so the first dark pixel sets all four edges through min and max.
  // With no ink, right stays at -1, below left.
  int left = 200, right = -1, top = 100, bottom = -1;
  CFIndex lines = 0;
  CFRange visible{};
};

Ink Draw(CFAttributedStringRef text, CGRect frameRect = CGRectMake(10, 10, 180, 80)) {
  // Every byte at 255 makes the canvas opaque white. A row is 200 * 4 = 800 bytes, the row length
  // given to the context below.
  std::vector<uint8_t> pixels(200 * 100 * 4, 255);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(pixels.data(), 200, 100, 8, 800, space, kCGImageAlphaPremultipliedFirst);
  CTFramesetterRef setter = CTFramesetterCreateWithAttributedString(text);
  CGPathRef path = CGPathCreateWithRect(frameRect, nullptr);
  // A zero-length range lets the frame take text from the start for as long as it fits.
  CTFrameRef frame = CTFramesetterCreateFrame(setter, CFRangeMake(0, 0), path, nullptr);
  CTFrameDraw(frame, context);
  Ink ink;
  ink.lines = CTFrameGetLineCount(frame);
  ink.visible = CTFrameGetVisibleStringRange(frame);
  // Bytes lie in A, R, G, B order, so offset 1 is red: 255 on the white ground and 0 under full
  // black ink. The threshold of 128 leaves out faint antialiased edges. Memory row 0 is the top of
  // the picture.
  for (int row = 0; row < 100; ++row)
    for (int x = 0; x < 200; ++x)
      if (pixels[size_t(row) * 800 + size_t(x) * 4 + 1] < 128) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, row);
        ink.bottom = std::max(ink.bottom, row);
      }
  CFRelease(frame);
  CGPathRelease(path);
  CFRelease(setter);
  CGContextRelease(context);
  CGColorSpaceRelease(space);
  return ink;
}

}  // namespace

TEST(CTFrame, ParagraphsArePlacedByTheirAlignmentFromTheTopOfTheFrame) {
  // The frame spans x 10 to 190. Right-aligned ink must therefore end close to 190, and
  // left-aligned ink must start close to 10. A minRight of 0 leaves that side unchecked.
  struct Case {
    CTTextAlignment alignment;
    int minLeft, maxLeft, minRight, maxRight;
  } cases[] = {
      {kCTTextAlignmentLeft, 10, 14, 0, 120},
      {kCTTextAlignmentNatural, 10, 14, 0, 120},
      {kCTTextAlignmentRight, 80, 200, 184, 190},
      {kCTTextAlignmentCenter, 40, 95, 105, 160},
  };
  for (const Case& c : cases) {
    CFAttributedStringRef text = Text("Lumi", c.alignment);
    const Ink ink = Draw(text);
    EXPECT_GE(ink.left, c.minLeft) << int(c.alignment);
    EXPECT_LE(ink.left, c.maxLeft) << int(c.alignment);
    EXPECT_GE(ink.right, c.minRight) << int(c.alignment);
    EXPECT_LE(ink.right, c.maxRight) << int(c.alignment);
    // The first line hangs from the top of the frame (rows 10..90 of the canvas from the top).
    EXPECT_GE(ink.top, 10);
    EXPECT_LT(ink.top, 20);
    if (c.alignment == kCTTextAlignmentCenter) {
      // The frame's middle is 10 + 180 / 2 = 100.
      EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
    }
    EXPECT_EQ(ink.lines, 1);
    CFRelease(text);
  }
}

TEST(CTFrame, LinesWrapToTheWidthAndThoseThatDoNotFitAreLeftOut) {
  CFAttributedStringRef two = Text("one two\nthree", kCTTextAlignmentLeft);
  Ink ink = Draw(two);
  EXPECT_EQ(ink.lines, 2);
  // The newline counts as a character of the visible range: 7 + 1 + 5 = 13.
  EXPECT_EQ(ink.visible.length, 13);
  CFRelease(two);

  // Words wrap at the frame's width; in a frame two lines high the rest is not drawn.
  CFAttributedStringRef many = Text("alpha beta gamma delta epsilon zeta eta theta", kCTTextAlignmentLeft);
  // User space has its origin at the bottom, so y 40 to 90 on a canvas 100 high means rows 10 to
  // 60 from the top. The right edge is 10 + 120 = 130.
  ink = Draw(many, CGRectMake(10, 40, 120, 50));
  EXPECT_EQ(ink.lines, 2);
  // The whole text has 45 characters, so a shorter range shows that the frame reports only the
  // lines it kept.
  EXPECT_LT(ink.visible.length, 45);
  EXPECT_GT(ink.visible.length, 10);
  EXPECT_LE(ink.right, 130);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 60);  // inside the frame (rows 10..60 from the top)

  CTFramesetterRef setter = CTFramesetterCreateWithAttributedString(many);
  CFRange fit{};
  // A height of 0 sets no limit, so all 45 characters must fit, wrapped at 120. That takes more
  // height than four lines of 20.
  const CGSize size = CTFramesetterSuggestFrameSizeWithConstraints(setter, CFRangeMake(0, 0), nullptr,
                                                                   CGSizeMake(120, 0), &fit);
  EXPECT_EQ(fit.length, 45);
  EXPECT_LE(size.width, 120);
  EXPECT_GT(size.height, 4 * 20);
  CFRelease(setter);
  CFRelease(many);
}

TEST(CTFont, StyleWordsNameTheFacesOfAFamily) {
  // Style words at the end become traits and leave the family name. A missing family still keeps
  // its traits in the fallback, while a name that is only a style word gives the plain fallback.
  struct Case {
    const char* name;
    const char* family;
    CTFontSymbolicTraits traits;
  } cases[] = {
      {"DejaVu Sans", "DejaVu Sans", 0},
      {"DejaVu Serif Bold", "DejaVu Serif", kCTFontBoldTrait},
      {"DejaVu Sans-BoldItalic", "DejaVu Sans", kCTFontBoldTrait | kCTFontItalicTrait},
      {"Lucida Grande Bold", "DejaVu Sans", kCTFontBoldTrait},
      {"Bold", "DejaVu Sans", 0},
  };
  for (const Case& c : cases) {
    CFStringRef name = CFStringCreateWithCString(nullptr, c.name, kCFStringEncodingUTF8);
    CTFontRef font = CTFontCreateWithName(name, 20, nullptr);
    CFStringRef family = CTFontCopyFamilyName(font);
    char buffer[128] = {};
    CFStringGetCString(family, buffer, sizeof buffer, kCFStringEncodingUTF8);
    EXPECT_STREQ(buffer, c.family) << c.name;
    EXPECT_EQ(CTFontGetSymbolicTraits(font), c.traits) << c.name;
    CFRelease(family);
    CFRelease(font);
    CFRelease(name);
  }
  // A bold face inks more than the regular one.
  CFAttributedStringRef regular = Text("IIII", kCTTextAlignmentLeft, "DejaVu Sans", 30);
  // Same text and size as the regular line, so a wider box can only come from the face.
  CFAttributedStringRef bold = Text("IIII", kCTTextAlignmentLeft, "DejaVu Sans Bold", 30);
  const Ink a = Draw(regular), b = Draw(bold);
  EXPECT_GT(b.right - b.left, a.right - a.left);
  CFRelease(regular);
  CFRelease(bold);
}

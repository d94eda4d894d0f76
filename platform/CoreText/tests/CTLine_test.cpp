/*
 * Checks single lines of text: which font a name resolves to, what a line measures, and what
 * drawing it leaves in a bitmap. MakeLine builds a line from a string, a size and an optional
 * colour, and Canvas owns a transparent bitmap with its context and finds the box of the inked
 * pixels. The drawing tests set up the context's state first, since a line takes its position,
 * drawing mode, alpha and, when it has no colour of its own, its fill colour from there.
 */
#include <CoreText/CoreText.h>

#include <CoreGraphics/CoreGraphics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(CFStringRef s) {
  char buffer[256] = {};
  CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8);
  return buffer;
}

CFStringRef String(const char* text) { return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8); }

TEST(CTFont, MissingFamiliesFallBackToDejaVuSans) {
  struct Case {
    const char* asked;
    const char* drawn;
  };
  // Matching ignores case but reports the family as it is installed, as the mono case shows. A
  // number at the end of a name must not act as a size: "No Such Family 12" still has to report
  // 72.
  const Case cases[] = {{"Lucida Grande", "DejaVu Sans"},
                        {"DejaVu Serif", "DejaVu Serif"},
                        {"dejavu sans mono", "DejaVu Sans Mono"},
                        {"", "DejaVu Sans"},
                        {"No Such Family 12", "DejaVu Sans"}};
  for (const Case& k : cases) {
    CFStringRef name = String(k.asked);
    CTFontRef font = CTFontCreateWithName(name, 72, nullptr);
    CFStringRef family = CTFontCopyFamilyName(font);
    EXPECT_EQ(Text(family), k.drawn) << k.asked;
    EXPECT_EQ(CTFontGetSize(font), 72);
    EXPECT_GT(CTFontGetAscent(font), 50);
    EXPECT_GT(CTFontGetDescent(font), 5);
    EXPECT_EQ(CFGetTypeID(font), CTFontGetTypeID());
    CFRelease(family);
    CFRelease(font);
    CFRelease(name);
  }
  // No name and a size of 0 together give the default size of 12.
  CTFontRef small = CTFontCreateWithName(nullptr, 0, nullptr);
  EXPECT_EQ(CTFontGetSize(small), 12);
  CFRelease(small);
}

// A line in the given font, coloured from the context unless a colour is given.
CTLineRef MakeLine(const char* text, CGFloat size, CGColorRef colour = nullptr) {
  // This family resolves to DejaVu Sans, as the first case of the fallback test requires, so lines
  // made here go through the fallback as well.
  CFStringRef name = String("Lucida Grande");
  CTFontRef font = CTFontCreateWithName(name, size, nullptr);
  CFStringRef string = String(text);
  // Exactly one of the two colour attributes is present: the given colour, or the flag that defers
  // to the context's fill colour. The value chosen below must follow the same condition as the
  // key.
  const void* keys[] = {kCTFontAttributeName, colour ? kCTForegroundColorAttributeName
                                                     : kCTForegroundColorFromContextAttributeName};
  const void* values[] = {font, colour ? static_cast<const void*>(colour) : kCFBooleanTrue};
  CFDictionaryRef attributes =
      CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFAttributedStringRef attributed = CFAttributedStringCreate(nullptr, string, attributes);
  CTLineRef line = CTLineCreateWithAttributedString(attributed);
  // The line is the only object handed out, and the caller releases it.
  for (CFTypeRef o : {static_cast<CFTypeRef>(name), static_cast<CFTypeRef>(font), static_cast<CFTypeRef>(string),
                      static_cast<CFTypeRef>(attributes), static_cast<CFTypeRef>(attributed)})
    CFRelease(o);
  return line;
}

struct Canvas {
  // Zeroed memory is fully transparent, so a pixel with any alpha must have been drawn. The
  // context draws straight into this vector, which must keep its size and place while the context
  // lives.
  Canvas(size_t w, size_t h) : width(w), height(h), memory(w * h * 4, 0) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    context = CGBitmapContextCreate(memory.data(), w, h, 8, w * 4, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
  }
  // The destructor's body runs before members are destroyed, so the context goes while its pixels
  // still exist.
  ~Canvas() { CGContextRelease(context); }
  // Takes user-space coordinates with y counted from the bottom, while memory starts with the top
  // row: on a canvas 60 high, y 0 is row 59.
  const uint8_t* At(size_t x, size_t y) const { return &memory[((height - 1 - y) * width + x) * 4]; }
  // The user-space box of every pixel with some alpha.
  CGRect InkBox() const {
    // The minimums start past the far edge and the maximums at -1, so the first inked pixel
    // replaces them all.
    long x0 = long(width), y0 = long(height), x1 = -1, y1 = -1;
    for (size_t y = 0; y < height; ++y)
      for (size_t x = 0; x < width; ++x)
        if (At(x, y)[0]) {
          x0 = std::min(x0, long(x));
          x1 = std::max(x1, long(x));
          y0 = std::min(y0, long(y));
          y1 = std::max(y1, long(y));
        }
    // Both end pixels belong to the box, hence the + 1: columns 10 to 12 are 3 wide. No ink gives
    // the null rectangle, which the tests tell apart with CGRectIsNull.
    return x1 < 0 ? CGRectNull : CGRectMake(double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1));
  }
  size_t width, height;
  std::vector<uint8_t> memory;
  CGContextRef context;
};

TEST(CTLine, OneLineCentredInARectangle) {
  Canvas canvas(320, 120);
  CTLineRef line = MakeLine("Lumivex", 48);
  CGContextSetTextMatrix(canvas.context, CGAffineTransformIdentity);
  // At position 0, 0 the bounds come back relative to the line's own origin, which the centring
  // below relies on.
  CGContextSetTextPosition(canvas.context, 0, 0);
  const CGRect b = CTLineGetImageBounds(line, canvas.context);
  ASSERT_FALSE(CGRectIsEmpty(b));
  const CGRect rect = CGRectMake(20, 10, 280, 100);
  // Half the spare space is added to the rectangle's corner, and the ink's own offset is taken off
  // because ink seldom starts exactly at the origin. With bounds starting at x 4 and 180 wide, x
  // is 20 + (280 - 180) / 2 - 4 = 66, so ink runs from 70 to 250 with 50 free on either side.
  const CGPoint position{rect.origin.x + (rect.size.width - b.size.width) / 2 - b.origin.x,
                         rect.origin.y + (rect.size.height - b.size.height) / 2 - b.origin.y};
  CGContextSetTextPosition(canvas.context, position.x, position.y);
  const CGRect moved = CTLineGetImageBounds(line, canvas.context);
  EXPECT_NEAR(moved.origin.x, b.origin.x + position.x, 1e-9);
  EXPECT_NEAR(CGRectGetMidY(moved), CGRectGetMidY(rect), 1e-9);
  CGContextSetRGBFillColor(canvas.context, 1, 1, 1, 1);
  CTLineDraw(line, canvas.context);

  const CGRect inked = canvas.InkBox();
  ASSERT_FALSE(CGRectIsNull(inked));
  // The pixels touched cover the image bounds (to a pixel of antialiasing) and sit centred.
  EXPECT_NEAR(CGRectGetMidX(inked), CGRectGetMidX(rect), 1.0);
  EXPECT_NEAR(CGRectGetMidY(inked), CGRectGetMidY(rect), 1.0);
  EXPECT_NEAR(inked.size.width, b.size.width, 2.0);
  EXPECT_NEAR(inked.size.height, b.size.height, 2.0);
  bool opaqueWhite = false;
  for (size_t i = 0; i < canvas.memory.size(); i += 4)
    opaqueWhite = opaqueWhite || (canvas.memory[i] == 255 && canvas.memory[i + 1] == 255 && canvas.memory[i + 3] == 255);
  EXPECT_TRUE(opaqueWhite);  // the context's fill colour
  CFRelease(line);
}

TEST(CTLine, MeasuresGrowWithTheText) {
  CTLineRef short_ = MakeLine("Li", 20), long_ = MakeLine("Lumivex mixer", 20), empty = MakeLine("", 20);
  // The leading starts at -1 so that the 0 expected below proves it was written.
  CGFloat ascent = 0, descent = 0, leading = -1;
  const double width = CTLineGetTypographicBounds(short_, &ascent, &descent, &leading);
  EXPECT_GT(width, 5);
  EXPECT_GT(ascent, descent);
  EXPECT_GT(descent, 0);
  EXPECT_EQ(leading, 0);
  EXPECT_GT(CTLineGetTypographicBounds(long_, nullptr, nullptr, nullptr), 4 * width);
  // One glyph for each character, the space included: 7 + 1 + 5 = 13.
  EXPECT_EQ(CTLineGetGlyphCount(long_), 13);
  EXPECT_EQ(CTLineGetStringRange(long_).length, 13);
  EXPECT_EQ(CTLineGetTypographicBounds(empty, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(CGRectIsEmpty(CTLineGetImageBounds(empty, nullptr)));

  Canvas canvas(40, 20);
  CGContextSetTextPosition(canvas.context, 5, 5);
  // The drawing mode is part of the graphics state, so saving and restoring confines the invisible
  // mode to this one draw.
  CGContextSaveGState(canvas.context);
  CTLineDraw(empty, canvas.context);
  CGContextSetTextDrawingMode(canvas.context, kCGTextInvisible);
  CTLineDraw(short_, canvas.context);
  CGContextRestoreGState(canvas.context);
  EXPECT_TRUE(CGRectIsNull(canvas.InkBox()));  // nothing drawn
  for (CTLineRef l : {short_, long_, empty}) CFRelease(l);
}

TEST(CTLine, ColoursModesAndAlpha) {
  CGColorRef red = CGColorCreateGenericRGB(1, 0, 0, 1);
  struct Case {
    const char* what;
    CGColorRef colour;
    CGTextDrawingMode mode;
    double alpha;
    // A value of -2 stands for the half-alpha case, where only the alpha byte is checked.
    int channel;  // the byte that must reach 255 somewhere (A,R,G,B order), -1 when nothing is drawn
  };
  const Case cases[] = {
      {"own colour", red, kCGTextFill, 1, 1},
      {"context fill colour", nullptr, kCGTextFill, 1, 3},
      {"stroke colour", nullptr, kCGTextStroke, 1, 2},
      {"invisible", nullptr, kCGTextInvisible, 1, -1},
      {"half alpha", nullptr, kCGTextFill, 0.5, -2},
  };
  for (const Case& k : cases) {
    Canvas canvas(120, 60);
    CTLineRef line = MakeLine("HH", 40, k.colour);
    // Fill is blue, stroke green and the line's own colour red. Each source thus lands in a
    // different byte (3, 2 and 1), and the strongest byte tells which one was used.
    CGContextSetRGBFillColor(canvas.context, 0, 0, 1, 1);
    CGContextSetRGBStrokeColor(canvas.context, 0, 1, 0, 1);
    CGContextSetLineWidth(canvas.context, 3);
    CGContextSetTextDrawingMode(canvas.context, k.mode);
    CGContextSetAlpha(canvas.context, k.alpha);
    CGContextSetTextPosition(canvas.context, 10, 15);
    CTLineDraw(line, canvas.context);
    // The highest value of each byte over the whole canvas; pixels inside the strokes reach full
    // coverage, whatever the antialiased edges hold.
    int strongest[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < canvas.memory.size(); i += 4)
      for (int b = 0; b < 4; ++b) strongest[b] = std::max(strongest[b], int(canvas.memory[i + b]));
    if (k.channel == -1) {  // nothing drawn
      EXPECT_EQ(strongest[0], 0) << k.what;
    } else if (k.channel == -2) {
      // Half of 255 is 127.5, so rounding either way passes.
      EXPECT_NEAR(strongest[0], 128, 1) << k.what;
    } else {
      EXPECT_EQ(strongest[k.channel], 255) << k.what;
      // The other colour bytes must be 0 everywhere, so no second colour was mixed in.
      for (int b = 1; b < 4; ++b) {
        if (b == k.channel) continue;
        EXPECT_EQ(strongest[b], 0) << k.what << " byte " << b;
      }
    }
    CFRelease(line);
  }
  CGColorRelease(red);

  // Clipping modes add the glyphs to the clip.
  Canvas canvas(120, 60);
  CTLineRef line = MakeLine("HH", 40);
  CGContextSetTextPosition(canvas.context, 10, 15);
  CGContextSetTextDrawingMode(canvas.context, kCGTextClip);
  CTLineDraw(line, canvas.context);
  // Clip mode paints nothing by itself; its effect shows only in the fill that follows.
  EXPECT_TRUE(CGRectIsNull(canvas.InkBox()));
  CGContextSetRGBFillColor(canvas.context, 1, 0, 0, 1);
  // The fill covers all 120 columns, yet only the part inside the glyphs may appear: less than 80
  // wide and starting near the text position of 10.
  CGContextFillRect(canvas.context, CGRectMake(0, 0, 120, 60));
  const CGRect inked = canvas.InkBox();
  ASSERT_FALSE(CGRectIsNull(inked));
  EXPECT_LT(inked.size.width, 80);
  EXPECT_GE(inked.origin.x, 9);
  CFRelease(line);
}

}  // namespace

/*
 * Each call builds a Core Text line from the string and its attributes, measures or draws it, and
 * releases it again, so nothing is kept between calls. Measuring and drawing take the line's
 * height from the same ascent and descent, so a box of the measured size matches where the glyphs
 * are placed. Drawing needs a current graphics context and does nothing without one; measuring
 * does not. Text with a paragraph style leaves this path for the attributed string's drawing.
 */
#include "NSStringDrawing.h"

#include "NSAttributedStringDrawing.h"
#include "NSColor.h"
#include "NSFont.h"
#include "NSGraphicsContext.h"
#include "NSParagraphStyle.h"

NSString* const NSFontAttributeName = NSString::constant("NSFont");
NSString* const NSForegroundColorAttributeName = NSString::constant("NSColor");

namespace {

// A laid-out line and the font it used.
struct Line {
  CTLineRef line = nullptr;
  NSFont* font = nullptr;
  // Not copyable, because a second copy would release the same CTLine again.
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  Line(NSString* string, NSDictionary* attributes) {
    // A value of another class fails the cast and counts as missing, so the default applies.
    font = attributes ? dynamic_cast<NSFont*>(attributes->objectForKey(NSFontAttributeName)) : nil;
    if (!font) font = NSFont::systemFontOfSize(12);
    auto* color = attributes ? dynamic_cast<NSColor*>(attributes->objectForKey(NSForegroundColorAttributeName)) : nil;
    if (!color) color = NSColor::blackColor();
    const void* keys[2] = {kCTFontAttributeName, kCTForegroundColorAttributeName};
    const void* values[2] = {font->CTFont(), color->CGColor()};
    CFDictionaryRef cfAttributes =
        CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // A nil string is laid out as an empty one, so measuring it still gives the font's line
    // height.
    CFAttributedStringRef text =
        CFAttributedStringCreate(nullptr, string ? string->CFString() : CFSTR(""), cfAttributes);
    line = CTLineCreateWithAttributedString(text);
    CFRelease(text);
    CFRelease(cfAttributes);
  }
  ~Line() {
    if (line) CFRelease(line);
  }
  CGFloat width() const { return CGFloat(CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr)); }
  CGFloat ascent() const { return font->ascender(); }
  CGFloat descent() const { return -font->descender(); }
};

void DrawLine(const Line& line, NSPoint point) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  CGContextSaveGState(c);
  if (context->isFlipped()) {
    // The box's top edge is at point.y; glyphs are drawn upright in the flipped space.
    CGContextSetTextMatrix(c, CGAffineTransformMake(1, 0, 0, -1, point.x, point.y + line.ascent()));
  } else {
    // The point is the bottom of the box, so the baseline lies a descent above it: 103 for y 100
    // and descent 3.
    CGContextSetTextMatrix(c, CGAffineTransformMake(1, 0, 0, 1, point.x, point.y + line.descent()));
  }
  CTLineDraw(line.line, c);
  CGContextRestoreGState(c);
}

}  // namespace

NSSize NSString_NSStringDrawing::sizeWithAttributes(NSString* string, NSDictionary* attributes) {
  Line line(string, attributes);
  return NSMakeSize(line.width(), line.ascent() + line.descent());
}

void NSString_NSStringDrawing::drawAtPoint_withAttributes(NSString* string, NSPoint point, NSDictionary* attributes) {
  if (!string) return;
  Line line(string, attributes);
  DrawLine(line, point);
}

void NSString_NSStringDrawing::drawInRect_withAttributes(NSString* string, NSRect rect, NSDictionary* attributes) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!string || !context) return;
  // A paragraph style asks for placed, wrapped paragraphs: the attributed string's frame drawing.
  if (attributes && attributes->objectForKey(NSParagraphStyleAttributeName)) {
    NS::Ref<NSAttributedString> text = NS::Ref<NSAttributedString>::Adopt(
        NSAttributedString::alloc()->initWithString_attributes(string, attributes));
    NSAttributedString_NSStringDrawing::drawInRect(text, rect);
    return;
  }
  Line line(string, attributes);
  const CGFloat height = line.ascent() + line.descent();
  const NSPoint origin = context->isFlipped() ? rect.origin : NSMakePoint(NSMinX(rect), NSMaxY(rect) - height);
  CGContextSaveGState(context->CGContext());
  CGContextClipToRect(context->CGContext(), rect);
  DrawLine(line, origin);
  CGContextRestoreGState(context->CGContext());
}

std::vector<CGFloat> NSString_NSStringDrawing::caretOffsetsWithAttributes(NSString* string, NSDictionary* attributes) {
  std::vector<CGFloat> offsets{0};
  const NSUInteger length = string ? string->length() : 0;
  // Every prefix is laid out anew, so kerning counts; "ab" gives 0, the width of "a" and the width
  // of "ab".
  for (NSUInteger i = 1; i <= length; ++i) {
    Line prefix(string->substringToIndex(i), attributes);
    offsets.push_back(prefix.width());
  }
  return offsets;
}

/*
 * Turns attributed strings into Core Text strings and lays them out in frames, either to measure
 * them or to draw them. CreateCoreTextString is the common first step: size gives its result to a
 * framesetter, and drawInRect passes it to DrawFrame, which paints into the current graphics
 * context. drawAtPoint measures first and then goes through drawInRect, so both drawing calls
 * share one path. Each function releases the Core Foundation objects it creates, except for the
 * string that CreateCoreTextString returns.
 */
#include "NSAttributedStringDrawing.h"

#include "NSColor.h"
#include "NSFont.h"
#include "NSGraphicsContext.h"
#include "NSParagraphStyle.h"
#include "NSStringDrawing.h"

#include <cmath>

CFAttributedStringRef AppKit::CreateCoreTextString(NSAttributedString* string) {
  // A null string becomes an empty Core Text string, not a null result, so callers can lay it out
  // and release it without a check.
  CFAttributedStringRef plain = CFAttributedStringCreate(nullptr, string ? string->string()->CFString() : CFSTR(""),
                                                         nullptr);
  CFMutableAttributedStringRef text = CFAttributedStringCreateMutableCopy(nullptr, 0, plain);
  CFRelease(plain);
  if (!string) return text;
  CFAttributedStringBeginEditing(text);
  NSFont* defaultFont = NSFont::systemFontOfSize(12);
  // Steps from run to run, not by character: with runs {0, 5} and {5, 5}, loc goes 0, 5, 10 and
  // the loop ends.
  for (NSUInteger loc = 0; loc < string->length();) {
    NSRange run{};
    NSDictionary* attributes = string->attributesAtIndex_effectiveRange(loc, &run);
    auto* font = dynamic_cast<NSFont*>(attributes->objectForKey(NSFontAttributeName));
    auto* color = dynamic_cast<NSColor*>(attributes->objectForKey(NSForegroundColorAttributeName));
    auto* style = dynamic_cast<NSParagraphStyle*>(attributes->objectForKey(NSParagraphStyleAttributeName));
    const void* keys[3] = {kCTFontAttributeName, kCTForegroundColorAttributeName, kCTParagraphStyleAttributeName};
    const void* values[3] = {(font ? font : defaultFont)->CTFont(), (color ? color : NSColor::blackColor())->CGColor(),
                             (style ? style : NSParagraphStyle::defaultParagraphStyle())->CTParagraphStyle()};
    CFDictionaryRef ct =
        CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFAttributedStringSetAttributes(text, CFRangeMake(CFIndex(run.location), CFIndex(run.length)), ct, true);
    CFRelease(ct);
    loc = NSMaxRange(run);
  }
  CFAttributedStringEndEditing(text);
  return text;
}

namespace {

// Draws the frame of `rect` (user space of the current context), turned upright in a flipped context.
void DrawFrame(CFAttributedStringRef text, NSRect rect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  CTFramesetterRef framesetter = CTFramesetterCreateWithAttributedString(text);
  CGPathRef path = CGPathCreateWithRect(CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height),
                                        nullptr);
  // A range of length 0 stands for the text up to its end.
  CTFrameRef frame = CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0), path, nullptr);
  CGContextSaveGState(c);
  if (context->isFlipped()) {
    // Mirrors about the middle of the rectangle, so the text turns upright but stays in place. For
    // a rectangle from y 10 to 30 the shift is 40, and y becomes 40 - y: 10 and 30 change places.
    CGContextTranslateCTM(c, 0, NSMinY(rect) + NSMaxY(rect));
    CGContextScaleCTM(c, 1, -1);
  }
  CTFrameDraw(frame, c);
  CGContextRestoreGState(c);
  CFRelease(frame);
  CGPathRelease(path);
  CFRelease(framesetter);
}

}  // namespace

NSSize NSAttributedString_NSStringDrawing::size(NSAttributedString* string) {
  CFAttributedStringRef text = AppKit::CreateCoreTextString(string);
  CTFramesetterRef framesetter = CTFramesetterCreateWithAttributedString(text);
  const CGSize size = CTFramesetterSuggestFrameSizeWithConstraints(framesetter, CFRangeMake(0, 0), nullptr,
                                                                   CGSizeMake(0, 0), nullptr);
  CFRelease(framesetter);
  CFRelease(text);
  return NSMakeSize(size.width, size.height);
}

void NSAttributedString_NSStringDrawing::drawAtPoint(NSAttributedString* string, NSPoint point) {
  if (!string || !NSGraphicsContext::currentContext()) return;
  const NSSize needed = size(string);
  // One unit of slack so that rounding does not push the last line out of the frame.
  drawInRect(string, NSMakeRect(point.x, point.y, needed.width + 1, needed.height + 1));
}

void NSAttributedString_NSStringDrawing::drawInRect(NSAttributedString* string, NSRect rect) {
  if (!string || string->length() == 0 || !NSGraphicsContext::currentContext()) return;
  CFAttributedStringRef text = AppKit::CreateCoreTextString(string);
  DrawFrame(text, rect);
  CFRelease(text);
}

/*
 * A C string becomes a Core Foundation string, then an attributed string with the message's font,
 * then a Core Text line that is measured and drawn. The colours are set on the context, and the
 * styled text is marked to take its colour from there. A failure at one step leaves the later
 * objects null, so nothing is drawn, while the cleanup and state restore still run.
 */
#include "namespace_CoreGraphics_CoreTextMessage.h"

#include <CoreText/CoreText.h>

namespace CoreGraphics {

CoreTextMessage::CoreTextMessage()
    : mFontName(CFSTR("Lucida Grande")),
      mFontSize(72.0),
      mStrokeColor(kColorBlackOpaque),
      mFillColor(kColorBlueTranslucent),
      mBackgroundColor(kColorWhiteOpaque),
      mTextDrawingMode(kCGTextFill) {
  // Balances the release in the destructor and in SetFontName, which treat this constant like a
  // name set later.
  CFRetain(mFontName);
}

CoreTextMessage::~CoreTextMessage() {
  if (mFontName) CFRelease(mFontName);
}

void CoreTextMessage::SetFontName(CFStringRef fontName) {
  if (fontName) CFRetain(fontName);  // first, in case it is the name already held
  if (mFontName) CFRelease(mFontName);
  mFontName = fontName;
}

CFMutableAttributedStringRef CoreTextMessage::TextByAddingStyleAttributes(CFAttributedStringRef text) const {
  if (!text) return nullptr;
  CTFontRef font = CTFontCreateWithName(mFontName, mFontSize, nullptr);
  if (!font) return nullptr;
  CFMutableAttributedStringRef styled = CFAttributedStringCreateMutableCopy(nullptr, 0, text);
  if (styled) {
    const CFRange whole = CFRangeMake(0, CFAttributedStringGetLength(styled));
    CFAttributedStringSetAttribute(styled, whole, kCTFontAttributeName, font);
    // Without this attribute Core Text would draw in its own default colour and ignore the
    // context's fill colour.
    CFAttributedStringSetAttribute(styled, whole, kCTForegroundColorFromContextAttributeName, kCFBooleanTrue);
  }
  // The styled string holds its own reference to the font.
  CFRelease(font);
  return styled;
}

void CoreTextMessage::DrawTextInContextCenteredInRect(CGContextRef context, const char* utf8Text, CGRect rect) const {
  if (!context || !utf8Text) return;
  CGContextSaveGState(context);
  CGContextSetRGBFillColor(context, mFillColor.red, mFillColor.green, mFillColor.blue, mFillColor.alpha);
  CGContextSetRGBStrokeColor(context, mStrokeColor.red, mStrokeColor.green, mStrokeColor.blue, mStrokeColor.alpha);
  // A matrix left by earlier text drawing would otherwise scale or flip the glyphs.
  CGContextSetTextMatrix(context, CGAffineTransformIdentity);

  CFStringRef string = CFStringCreateWithCString(nullptr, utf8Text, kCFStringEncodingUTF8);
  CFAttributedStringRef plain = string ? CFAttributedStringCreate(nullptr, string, nullptr) : nullptr;
  CFMutableAttributedStringRef styled = plain ? TextByAddingStyleAttributes(plain) : nullptr;
  CTLineRef line = styled ? CTLineCreateWithAttributedString(styled) : nullptr;
  if (line) {
    // The ink box lies at an offset from the line's origin (the left bearing,
    // and the descent of letters below the baseline): the origin goes where
    // that box comes out centred.
    const CGRect bounds = CTLineGetImageBounds(line, context);
    // For a rectangle from 0 to 200, ink 120 wide and a left offset of 5, the line starts at 40 -
    // 5 = 35.
    const float x =
        float(rect.origin.x) + (float(rect.size.width) - float(bounds.size.width)) / 2 - float(bounds.origin.x);
    const float y =
        float(rect.origin.y) + (float(rect.size.height) - float(bounds.size.height)) / 2 - float(bounds.origin.y);
    CGContextSetTextDrawingMode(context, CGTextDrawingMode(mTextDrawingMode));
    CGContextSetTextPosition(context, x, y);
    CTLineDraw(line, context);
    CFRelease(line);
  }
  if (styled) CFRelease(styled);
  if (plain) CFRelease(plain);
  if (string) CFRelease(string);
  CGContextRestoreGState(context);
}

}  // namespace CoreGraphics

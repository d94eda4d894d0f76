// One line of text laid out from an attributed string, drawn at the context's text position.
#pragma once

#include "CTFont.h"

#include <CoreFoundation/CFAttributedString.h>
#include <CoreGraphics/CGContext.h>

struct __CTLine;
typedef const __CTLine* CTLineRef;

// Attributes read from the attributed string.
extern const CFStringRef kCTFontAttributeName;                       // CTFontRef
extern const CFStringRef kCTForegroundColorAttributeName;            // CGColorRef
extern const CFStringRef kCTForegroundColorFromContextAttributeName;  // CFBoolean: the context's fill colour

CFTypeID CTLineGetTypeID();
// Characters without a font use the fallback family at 12; without a colour, black.
CTLineRef CTLineCreateWithAttributedString(CFAttributedStringRef string);
CFIndex CTLineGetGlyphCount(CTLineRef line);
CFRange CTLineGetStringRange(CTLineRef line);
// The advance width; ascent, descent and leading when asked for.
double CTLineGetTypographicBounds(CTLineRef line, CGFloat* ascent, CGFloat* descent, CGFloat* leading);
// The box of the inked glyphs relative to the line's origin on the baseline, moved by the context's
// text position (when a context is given); CGRectZero for a line without ink.
CGRect CTLineGetImageBounds(CTLineRef line, CGContextRef context);
// Draws with the context's text matrix (the text position is its translation), text drawing mode,
// fill and stroke colours, line width, clip and alpha.
void CTLineDraw(CTLineRef line, CGContextRef context);

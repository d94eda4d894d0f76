// Frames: an attributed string laid out in a rectangle, paragraph by paragraph (paragraphs end at line
// feeds), each wrapped at word boundaries to the rectangle's width and placed by its paragraph style, the
// first line at the top of the rectangle. Lines that do not fit below the rectangle are not part of the
// frame. Fonts and colours are those of CTLine.h.
#pragma once

#include "CTLine.h"
#include "CTParagraphStyle.h"

#include <CoreGraphics/CGPath.h>

struct __CTFramesetter;
typedef const __CTFramesetter* CTFramesetterRef;
struct __CTFrame;
typedef const __CTFrame* CTFrameRef;

CFTypeID CTFramesetterGetTypeID();
CFTypeID CTFrameGetTypeID();
CTFramesetterRef CTFramesetterCreateWithAttributedString(CFAttributedStringRef string);
// The characters of `range` (length 0: to the end) laid out in the bounding box of `path` (a rectangle;
// other shapes use their bounding box). Attributes of the frame are ignored.
CTFrameRef CTFramesetterCreateFrame(CTFramesetterRef framesetter, CFRange range, CGPathRef path,
                                    CFDictionaryRef frameAttributes);
// The size the characters need at most `constraints` wide (0 or less: unbounded); the range they fill.
CGSize CTFramesetterSuggestFrameSizeWithConstraints(CTFramesetterRef framesetter, CFRange range,
                                                    CFDictionaryRef frameAttributes, CGSize constraints,
                                                    CFRange* fitRange);
// The characters that fit.
CFRange CTFrameGetVisibleStringRange(CTFrameRef frame);
CFIndex CTFrameGetLineCount(CTFrameRef frame);
// Draws in user space (y up) with the context's clip, alpha and blend mode; the text matrix is not used.
void CTFrameDraw(CTFrameRef frame, CGContextRef context);

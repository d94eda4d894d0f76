// NSString(NSStringDrawing): one line of text drawn into the current graphics context with Core Text.
// Attributes: NSFontAttributeName (NSFont, default the system font at 12) and
// NSForegroundColorAttributeName (NSColor, default black).
#pragma once

#include "NSGraphics.h"

#include <vector>

extern NSString* const NSFontAttributeName;
extern NSString* const NSForegroundColorAttributeName;

namespace NSString_NSStringDrawing {

// Width of the line and height of the font's line (ascent + descent).
NSSize sizeWithAttributes(NSString* string, NSDictionary* attributes);
// `point` is the corner of the line's box: the bottom left, or the top left in a flipped context.
void drawAtPoint_withAttributes(NSString* string, NSPoint point, NSDictionary* attributes);
// The line at the top left of the rectangle, clipped to it. With NSParagraphStyleAttributeName, the text is
// drawn as NSAttributedString's drawInRect: does (paragraphs wrapped and aligned).
void drawInRect_withAttributes(NSString* string, NSRect rect, NSDictionary* attributes);
// Where each caret position of the line lies, from the start of the line (length + 1 offsets).
std::vector<CGFloat> caretOffsetsWithAttributes(NSString* string, NSDictionary* attributes);

}  // namespace NSString_NSStringDrawing

// NSAttributedString(NSStringDrawing): rich text drawn into the current graphics context through Core Text
// frames: paragraphs split at line feeds, wrapped at word boundaries to the width given, each placed by its
// paragraph style. Attributes read: NSFontAttributeName (default the system font at 12),
// NSForegroundColorAttributeName (default black), NSParagraphStyleAttributeName (default natural alignment).
#pragma once

#include "NSGraphics.h"

#include <CoreText/CoreText.h>

namespace NSAttributedString_NSStringDrawing {

// The size the text needs on unbounded lines.
NSSize size(NSAttributedString* string);
// `point` is the corner of the text's box: the bottom left, or the top left in a flipped context.
void drawAtPoint(NSAttributedString* string, NSPoint point);
// The lines that fit, from the top of the rectangle, wrapped to its width; upright in flipped contexts too.
void drawInRect(NSAttributedString* string, NSRect rect);

}  // namespace NSAttributedString_NSStringDrawing

namespace AppKit {
// The text with its fonts, colours and paragraph styles as Core Text attributes (defaults filled in; other
// attributes dropped). The caller releases it.
CFAttributedStringRef CreateCoreTextString(NSAttributedString* string);
}  // namespace AppKit

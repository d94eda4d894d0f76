/*
 * Lays out an attributed string in a rectangle by giving each paragraph a Pango layout of its own
 * and keeping the lines that fit the height. LayOut does this work for both
 * CTFramesetterCreateFrame and CTFramesetterSuggestFrameSizeWithConstraints, so a suggested size
 * and a real frame follow the same rules. Its results gather in a Layout, measured in user-space
 * units with y down from the top. CTFrameDraw later paints the stored lines without laying out
 * again, turning their positions into user space with y up.
 */
#include "CTFrame.h"

#include "CTObjects.h"

#include <CoreGraphics/CGContextObject.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

struct __CTFramesetter final : CF::Object {
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("CTFramesetter");
    return type;
  }
  // Holds a copy, so later changes to a mutable string passed in do not reach frames made from
  // this framesetter.
  explicit __CTFramesetter(CFAttributedStringRef string)
      : CF::Object(Type()), mString(CFAttributedStringCreateCopy(nullptr, string)) {}
  ~__CTFramesetter() override { CFRelease(mString); }
  CFAttributedStringRef mString;
};

namespace {

// One line that fits: where its layout line sits, in frame units (y down from the frame's top).
struct PlacedLine {
  // Borrowed from the paragraph's PangoLayout: it stays valid while that layout lives and is not
  // changed, and is not released by itself.
  PangoLayoutLine* line;
  double x, baseline;
  PangoRectangle ink;  // relative to the line's origin on the baseline, y down
};

// One paragraph laid out, with the lines of it that fit.
struct Paragraph {
  // A reference owned by the enclosing Layout, whose destructor releases it.
  PangoLayout* layout;
  std::vector<PlacedLine> lines;
};

struct Layout {
  Layout() : context(CTNewPangoContext()) {}
  ~Layout() {
    for (Paragraph& p : paragraphs) g_object_unref(p.layout);
    g_object_unref(context);
  }
  // A copy would release the same Pango objects twice.
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  PangoContext* context;
  std::vector<Paragraph> paragraphs;
  // Counted in UTF-16 units of the whole string, not from the start of the requested range.
  CFRange visible{0, 0};
  CFIndex lineCount = 0;
  double usedWidth = 0, usedHeight = 0;
};

// UTF-16 units of the first `bytes` bytes of UTF-8 text.
CFIndex UTF16Length(const char* text, int bytes) {
  CFIndex units = 0;
  // Characters above U+FFFF take a surrogate pair in UTF-16: "a" followed by an emoji of 4 bytes
  // is 5 bytes here and 1 + 2 = 3 units. `bytes` must end on a character boundary.
  for (const char* p = text; p < text + bytes; p = g_utf8_next_char(p)) units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
  return units;
}

// `index` must lie inside the string, so callers check for an empty string first. A value of
// another type under the style key is ignored.
CTParagraphStyleRef StyleAt(CFAttributedStringRef string, CFIndex index) {
  CFDictionaryRef attributes = CFAttributedStringGetAttributes(string, index, nullptr);
  CFTypeRef style = attributes ? CFDictionaryGetValue(attributes, kCTParagraphStyleAttributeName) : nullptr;
  return style && CFGetTypeID(style) == CTParagraphStyleGetTypeID() ? static_cast<CTParagraphStyleRef>(style) : nullptr;
}

// Lays out the range paragraph by paragraph, `width` wide (0 or less: unbounded), keeping the lines whose
// bottom lies within `height`.
void LayOut(Layout& out, CFAttributedStringRef string, CFRange range, double width, double height) {
  const CFIndex total = CFAttributedStringGetLength(string);
  CFRange r = range;
  // A location outside the string becomes its end, and a length that is 0, negative or too long
  // becomes the rest. For 10 characters, location 4 with length 20 gives length 6.
  if (r.location < 0 || r.location > total) r.location = total;
  if (r.length <= 0 || r.location + r.length > total) r.length = total - r.location;
  out.visible = CFRangeMake(r.location, 0);
  CFStringRef characters = CFAttributedStringGetString(string);
  CTFontRef fallback = CTFontCreateWithName(nullptr, 12, nullptr);
  double top = 0;
  bool full = false;
  CFIndex start = r.location;
  const CFIndex end = r.location + r.length;
  // `start <= end` lets the loop reach a paragraph of no characters. In "a\n\nb" the middle
  // paragraph has start == stop == 2 and still gets a blank line; in "a\n" the last one is dropped
  // by the test below.
  while (!full && start <= end) {
    CFIndex stop = start;
    while (stop < end && CFStringGetCharacterAtIndex(characters, stop) != u'\n') ++stop;
    // An empty paragraph at the very end (after a final line feed, or of an empty string) has no line.
    if (stop == start && stop == end && start > r.location) break;

    PangoLayout* layout = pango_layout_new(out.context);
    // A paragraph without characters can start at the string's end, where there are no attributes
    // to read, so the last character's are used. For an empty string this is -1, hence the `total
    // > 0` tests.
    const CFIndex styleIndex = std::min(start, total - 1);
    CTFontRef font = total > 0 ? CTFontOfAttributes(CFAttributedStringGetAttributes(string, styleIndex, nullptr)) : nullptr;
    // The paragraph's base font gives an empty paragraph its line height and covers runs that name
    // no font; CTSetLayoutText adds the fonts of the runs over it.
    pango_layout_set_font_description(layout, (font ? font : fallback)->mDescription);
    CTSetLayoutText(layout, string, CFRangeMake(start, stop - start));
    if (width > 0) {
      pango_layout_set_width(layout, int(std::lround(width * PANGO_SCALE)));
      // Breaks fall between words, and inside a word when it is too wide for a line by itself.
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    // These defaults stand when there is no style. Natural and justified text both end up
    // left-aligned below, justified text being stretched as well.
    CTTextAlignment alignment = kCTTextAlignmentNatural;
    CGFloat spacing = 0;
    if (CTParagraphStyleRef style = total > 0 ? StyleAt(string, styleIndex) : nullptr) {
      CTParagraphStyleGetValueForSpecifier(style, kCTParagraphStyleSpecifierAlignment, sizeof alignment, &alignment);
      CTParagraphStyleGetValueForSpecifier(style, kCTParagraphStyleSpecifierLineSpacingAdjustment, sizeof spacing,
                                           &spacing);
    }
    pango_layout_set_alignment(layout, alignment == kCTTextAlignmentCenter  ? PANGO_ALIGN_CENTER
                                       : alignment == kCTTextAlignmentRight ? PANGO_ALIGN_RIGHT
                                                                            : PANGO_ALIGN_LEFT);
    pango_layout_set_justify(layout, alignment == kCTTextAlignmentJustified);
    pango_layout_set_spacing(layout, int(std::lround(spacing * PANGO_SCALE)));

    Paragraph paragraph{layout, {}};
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      PangoRectangle ink, logical;
      pango_layout_iter_get_line_extents(iter, &ink, &logical);
      const double bottom = top + double(logical.y + logical.height) / PANGO_SCALE;
      // Half a unit of tolerance keeps rounding from dropping a line that just fits: at height 40
      // a bottom of 40.4 stays and 40.6 ends the layout. `full` stops the paragraph loop too, so
      // no later paragraph is placed.
      if (bottom > height + 0.5) {
        full = true;
        break;
      }
      const double baseline = top + double(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE;
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      PangoRectangle lineInk;
      // Asked of the line, because these extents are relative to its baseline origin, as
      // PlacedLine needs; the iterator's are relative to the layout's.
      pango_layout_line_get_extents(line, &lineInk, nullptr);
      paragraph.lines.push_back({line, double(logical.x) / PANGO_SCALE, baseline, lineInk});
      out.usedWidth = std::max(out.usedWidth, double(logical.width) / PANGO_SCALE);
      out.usedHeight = bottom;
      ++out.lineCount;
      // Characters of the line, counted in UTF-16 units of the string.
      const CFIndex lineEnd = start + UTF16Length(pango_layout_get_text(layout), line->start_index + line->length);
      out.visible.length = lineEnd - r.location;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    if (!full) {
      PangoRectangle logical;
      pango_layout_get_extents(layout, nullptr, &logical);
      // The next paragraph begins where this one's layout ends.
      top += double(logical.height) / PANGO_SCALE;
      if (stop < end) out.visible.length = stop + 1 - r.location;  // the line feed belongs to the paragraph
    }
    // Stored even when the height ran out partway, because the lines already kept need the layout
    // and Layout must release it.
    out.paragraphs.push_back(std::move(paragraph));
    start = stop + 1;
  }
  CFRelease(fallback);
}

}  // namespace

struct __CTFrame final : CF::Object {
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("CTFrame");
    return type;
  }
  __CTFrame() : CF::Object(Type()) {}
  CGRect mRect{};
  Layout mLayout;
};

CFTypeID CTFramesetterGetTypeID() { return __CTFramesetter::Type(); }
CFTypeID CTFrameGetTypeID() { return __CTFrame::Type(); }

CTFramesetterRef CTFramesetterCreateWithAttributedString(CFAttributedStringRef string) {
  return string ? new __CTFramesetter(string) : nullptr;
}

CTFrameRef CTFramesetterCreateFrame(CTFramesetterRef framesetter, CFRange range, CGPathRef path, CFDictionaryRef) {
  if (!framesetter || !path) return nullptr;
  auto* frame = new __CTFrame;
  // Standardizing makes width and height non-negative, so a rectangle given with a negative size
  // lays out like its positive equal.
  frame->mRect = CGRectStandardize(CGPathGetBoundingBox(path));
  LayOut(frame->mLayout, framesetter->mString, range, frame->mRect.size.width, frame->mRect.size.height);
  return frame;
}

CGSize CTFramesetterSuggestFrameSizeWithConstraints(CTFramesetterRef framesetter, CFRange range, CFDictionaryRef,
                                                    CGSize constraints, CFRange* fitRange) {
  // Written before any early return, so the caller reads an empty range when there is no
  // framesetter.
  if (fitRange) *fitRange = CFRangeMake(0, 0);
  if (!framesetter) return CGSizeZero;
  Layout layout;
  // With an infinite height no line is ever too low, so the whole range is laid out.
  const double height = constraints.height > 0 ? constraints.height : std::numeric_limits<double>::infinity();
  LayOut(layout, framesetter->mString, range, constraints.width, height);
  if (fitRange) *fitRange = layout.visible;
  // Rounded up so that a frame of this size is no narrower than the text: a used width of 99.2
  // gives 100.
  return CGSizeMake(std::ceil(layout.usedWidth), std::ceil(layout.usedHeight));
}

CFRange CTFrameGetVisibleStringRange(CTFrameRef frame) { return frame ? frame->mLayout.visible : CFRangeMake(0, 0); }

CFIndex CTFrameGetLineCount(CTFrameRef frame) { return frame ? frame->mLayout.lineCount : 0; }

void CTFrameDraw(CTFrameRef frame, CGContextRef c) {
  if (!frame || !c || frame->mLayout.lineCount == 0) return;
  const CGRect rect = frame->mRect;
  // The inked box of every line, in user space, bounds what is painted.
  CGRect box = CGRectNull;
  for (const Paragraph& p : frame->mLayout.paragraphs)
    for (const PlacedLine& l : p.lines) {
      // Flips the ink box into user space. With the rectangle's top at 200, a baseline of 15 and
      // ink from -10 to 2 around it, the box starts at 200 - 15 - 2 = 183 and is 12 high.
      const CGRect ink = CGRectMake(rect.origin.x + l.x + double(l.ink.x) / PANGO_SCALE,
                                    CGRectGetMaxY(rect) - l.baseline - double(l.ink.y + l.ink.height) / PANGO_SCALE,
                                    double(l.ink.width) / PANGO_SCALE, double(l.ink.height) / PANGO_SCALE);
      // Lines without ink, such as blank ones, would add nothing to the box.
      if (ink.size.width > 0 && ink.size.height > 0) box = CGRectUnion(box, ink);
    }
  if (CGRectIsNull(box)) return;
  cairo_t* cr = c->mCairo;
  cairo_new_path(cr);
  c->Render(c->UserRectBox(CGRectInset(box, -1, -1)), false, [&](double) {
    for (const Paragraph& p : frame->mLayout.paragraphs)
      for (const PlacedLine& l : p.lines) {
        cairo_save(cr);
        cairo_translate(cr, rect.origin.x + l.x, CGRectGetMaxY(rect) - l.baseline);
        // Pango draws with y down, so without this flip the glyphs would stand upside down in user
        // space.
        cairo_scale(cr, 1, -1);
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout_line(cr, l.line);
        cairo_restore(cr);
      }
    // The current path is not part of what cairo_save keeps, so the point left by cairo_move_to is
    // cleared here.
    cairo_new_path(cr);
  });
}

/*
 * Turns an attributed string into a single Pango line, then measures it and paints it in a
 * graphics context. CTSetLayoutText translates fonts and colours into Pango attributes and also
 * serves the frame code, which calls it once per paragraph. Pango measures from the baseline with
 * y down in PANGO_SCALE units, and the measuring functions turn that into user-space units with y
 * up. CTLineDraw follows the context's text mode and matrix, painting first and then narrowing the
 * clip if the mode asks for it.
 */
#include "CTObjects.h"

#include <CoreGraphics/CGContextObject.h>

#include <algorithm>
#include <vector>

const CFStringRef kCTFontAttributeName = CFSTR("NSFont");
const CFStringRef kCTForegroundColorAttributeName = CFSTR("CTForegroundColor");
const CFStringRef kCTForegroundColorFromContextAttributeName = CFSTR("CTForegroundColorFromContext");

struct __CTLine final : CF::Object {
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("CTLine");
    return type;
  }
  __CTLine() : CF::Object(Type()), mContext(CTNewPangoContext()), mLayout(pango_layout_new(mContext)) {}
  ~__CTLine() override {
    g_object_unref(mLayout);
    g_object_unref(mContext);
  }
  // The line belongs to the layout, so callers must not release it. The read-only form lets Pango
  // keep its cached extents.
  PangoLayoutLine* Line() const { return pango_layout_get_line_readonly(mLayout, 0); }
  // The inked box in text space (y up, origin on the baseline).
  CGRect InkBox() const {
    PangoRectangle ink;
    pango_layout_line_get_extents(Line(), &ink, nullptr);
    if (ink.width <= 0 || ink.height <= 0) return CGRectZero;
    // The box's lower edge is the negated bottom of Pango's box: y = -10240 with height 12288 has
    // its bottom at 2048, giving -2, so the box runs from -2 to 10.
    return CGRectMake(double(ink.x) / PANGO_SCALE, -double(ink.y + ink.height) / PANGO_SCALE,
                      double(ink.width) / PANGO_SCALE, double(ink.height) / PANGO_SCALE);
  }

  // Must stay declared before mLayout, whose initializer uses it.
  PangoContext* mContext;
  PangoLayout* mLayout;
  CFIndex mLength = 0;
};

namespace {

std::string UTF8Of(CFStringRef string, CFRange range) {
  CFStringRef part = CFStringCreateWithSubstring(nullptr, string, range);
  const CFIndex size = CFStringGetMaximumSizeForEncoding(range.length, kCFStringEncodingUTF8) + 1;
  std::string text(size_t(size), '\0');
  CFStringGetCString(part, text.data(), size, kCFStringEncodingUTF8);
  CFRelease(part);
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

// Scales a component to 16 bits and rounds it: 0.5 gives 32768. `v` must lie in 0 to 1, as nothing
// is clamped here.
guint16 Channel(double v) { return guint16(v * 65535 + 0.5); }

}  // namespace

CFTypeID CTLineGetTypeID() { return __CTLine::Type(); }

void CTSetLayoutText(PangoLayout* layout, CFAttributedStringRef string, CFRange range) {
  CFStringRef characters = CFAttributedStringGetString(string);
  PangoAttrList* attributes = pango_attr_list_new();
  std::string text;
  const CFIndex end = range.location + range.length;
  // Walks the range one attribute run at a time, appending the run's text and the attributes that
  // cover it.
  for (CFIndex loc = range.location; loc < end;) {
    CFRange run{};
    CFDictionaryRef dictionary = CFAttributedStringGetAttributes(string, loc, &run);
    // A run may reach past the requested range, as when it crosses a line feed between paragraphs:
    // for a range ending at 5 and a run from 3 to 9, the text stops at 5.
    const CFIndex runEnd = std::min(end, run.location + run.length);
    // Pango counts attribute ranges in UTF-8 bytes, so both ends come from the size of the text
    // built so far; an "é" is one unit of the string but moves `stop` by 2.
    const guint start = guint(text.size());
    text += UTF8Of(characters, CFRangeMake(loc, runEnd - loc));
    const guint stop = guint(text.size());
    loc = runEnd;

    auto add = [&](PangoAttribute* attribute) {
      attribute->start_index = start;
      attribute->end_index = stop;
      // The list takes ownership of the attribute, so it is not freed here.
      pango_attr_list_insert(attributes, attribute);
    };
    CTFontRef font = CTFontOfAttributes(dictionary);
    if (font) add(pango_attr_font_desc_new(font->mDescription));
    // Runs that take the context's fill colour carry no colour: they draw in the cairo source.
    CFTypeRef fromContext = CFDictionaryGetValue(dictionary, kCTForegroundColorFromContextAttributeName);
    if (fromContext && CFGetTypeID(fromContext) == CFBooleanGetTypeID() &&
        CFBooleanGetValue(static_cast<CFBooleanRef>(fromContext)))
      continue;
    // A run with no colour, or with a value that is not a CGColor, is given black explicitly, so
    // it does not pick up the cairo source.
    CFTypeRef color = CFDictionaryGetValue(dictionary, kCTForegroundColorAttributeName);
    CG::RGBA rgba;  // black
    if (color && CFGetTypeID(color) == CGColorGetTypeID()) rgba = static_cast<const CGColor*>(color)->AsRGBA();
    add(pango_attr_foreground_new(Channel(rgba.r), Channel(rgba.g), Channel(rgba.b)));
    // Pango's foreground colour has no alpha, so opacity needs an attribute of its own.
    add(pango_attr_foreground_alpha_new(Channel(rgba.a)));
  }
  pango_layout_set_text(layout, text.c_str(), int(text.size()));
  pango_layout_set_attributes(layout, attributes);
  // The layout holds its own reference to the list.
  pango_attr_list_unref(attributes);
}

// Returns a borrowed font, or null when there is none or the value has another type; callers
// choose their own fallback.
CTFontRef CTFontOfAttributes(CFDictionaryRef attributes) {
  CFTypeRef font = attributes ? CFDictionaryGetValue(attributes, kCTFontAttributeName) : nullptr;
  return font && CFGetTypeID(font) == CTFontGetTypeID() ? static_cast<CTFontRef>(font) : nullptr;
}

CTLineRef CTLineCreateWithAttributedString(CFAttributedStringRef string) {
  if (!string) return nullptr;
  auto* line = new __CTLine;
  CTFontRef fallback = CTFontCreateWithName(nullptr, 12, nullptr);
  // The base font for runs without one. Pango copies the description, which is why the font can be
  // released below.
  pango_layout_set_font_description(line->mLayout, fallback->mDescription);
  pango_layout_set_single_paragraph_mode(line->mLayout, true);
  line->mLength = CFAttributedStringGetLength(string);
  CTSetLayoutText(line->mLayout, string, CFRangeMake(0, line->mLength));
  CFRelease(fallback);
  return line;
}

CFIndex CTLineGetGlyphCount(CTLineRef line) {
  if (!line) return 0;
  CFIndex count = 0;
  // A line is a list of runs, each holding its own glyph string, so the counts are added up.
  for (GSList* run = line->Line()->runs; run; run = run->next)
    count += static_cast<PangoGlyphItem*>(run->data)->glyphs->num_glyphs;
  return count;
}

CFRange CTLineGetStringRange(CTLineRef line) { return CFRangeMake(0, line ? line->mLength : 0); }

double CTLineGetTypographicBounds(CTLineRef line, CGFloat* ascent, CGFloat* descent, CGFloat* leading) {
  if (!line) return 0;
  PangoRectangle logical;
  pango_layout_line_get_extents(line->Line(), nullptr, &logical);
  // The logical box starts above the baseline, at a negative y: y = -12288 with height 15360 gives
  // an ascent of 12 and a descent of 3.
  if (ascent) *ascent = -double(logical.y) / PANGO_SCALE;
  if (descent) *descent = double(logical.y + logical.height) / PANGO_SCALE;
  if (leading) *leading = 0;
  return double(logical.width) / PANGO_SCALE;
}

CGRect CTLineGetImageBounds(CTLineRef line, CGContextRef context) {
  if (!line) return CGRectNull;
  const CGRect ink = line->InkBox();
  // An empty box is returned unmoved, since an offset would give a place to ink that is not there.
  if (CGRectIsEmpty(ink) || !context) return ink;
  const CGPoint position = CGContextGetTextPosition(context);
  return CGRectOffset(ink, position.x, position.y);
}

void CTLineDraw(CTLineRef line, CGContextRef c) {
  if (!line || !c) return;
  const CGTextDrawingMode mode = c->mState.textMode;
  const bool fill = mode == kCGTextFill || mode == kCGTextFillStroke || mode == kCGTextFillClip ||
                    mode == kCGTextFillStrokeClip;
  const bool stroke = mode == kCGTextStroke || mode == kCGTextFillStroke || mode == kCGTextStrokeClip ||
                      mode == kCGTextFillStrokeClip;
  // The clipping modes are the last values of the enumeration, from kCGTextFillClip up to plain
  // kCGTextClip. The invisible mode comes before them and sets none of the three flags.
  const bool clip = mode >= kCGTextFillClip;
  cairo_t* cr = c->mCairo;
  PangoLayoutLine* pangoLine = line->Line();
  const CGAffineTransform& t = c->mTextMatrix;
  const cairo_matrix_t textMatrix{t.a, t.b, t.c, t.d, t.tx, t.ty};
  // Text space (y up) to the glyphs' own space (y down), from the baseline at the text position.
  auto enterTextSpace = [&] {
    cairo_save(cr);
    cairo_transform(cr, &textMatrix);
    cairo_scale(cr, 1, -1);
    cairo_move_to(cr, 0, 0);
  };
  const CGRect ink = line->InkBox();
  if ((fill || stroke) && !CGRectIsEmpty(ink)) {
    // A stroke spreads half its width to either side of the outline; the full width leaves room
    // beyond that in the painted box.
    const CGFloat margin = stroke ? cairo_get_line_width(cr) : 0;
    const CGRect box = CGRectInset(CGRectApplyAffineTransform(ink, t), -margin, -margin);
    cairo_new_path(cr);
    c->Render(c->UserRectBox(box), false, [&](double) {
      if (fill) {
        c->SetSource(c->mState.fill, 1);
        enterTextSpace();
        pango_cairo_show_layout_line(cr, pangoLine);
        cairo_restore(cr);
        // Showing the line leaves a current point behind, which must not become part of the
        // stroke's path.
        cairo_new_path(cr);
      }
      if (stroke) {
        enterTextSpace();
        pango_cairo_layout_line_path(cr, pangoLine);
        cairo_restore(cr);  // the path stays; the line width applies in user space
        c->SetSource(c->mState.stroke, 1);
        cairo_stroke(cr);
      }
    });
  }
  // Done after painting, so this line's own fill and stroke are not cut by the new clip.
  if (clip) {
    cairo_new_path(cr);
    enterTextSpace();
    pango_cairo_layout_line_path(cr, pangoLine);
    // Restored before clipping, because a clip set inside the save would be lost again; the path
    // itself survives the restore.
    cairo_restore(cr);
    // With the winding rule, places where glyph outlines overlap in the same direction stay inside
    // the clip instead of becoming holes.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
  }
}

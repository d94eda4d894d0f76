/*
 * Resolves a requested font name to an installed family and keeps the answer as a Pango font
 * description, which layouts and metrics then share. Names are looked up in a table built once
 * from Pango's default cairo font map; a name that misses may still give up style words at its
 * end, which become traits. The metric getters measure the description in a fresh context from
 * CTNewPangoContext, the same setup that lines and frames are laid out with, so measured and drawn
 * text agree.
 */
#include "CTObjects.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <map>
#include <vector>

const char* const kCTFontFallbackFamilyName = "DejaVu Sans";

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Maps the lower-case name to the installed spelling. The static is built on the first call, which
// C++ makes thread-safe, so families installed later are not seen by a running process. Of two
// families differing just in case, the later one listed wins.
const std::map<std::string, std::string>& Families() {
  static const std::map<std::string, std::string>* const families = [] {
    auto* map = new std::map<std::string, std::string>;  // kept for the process
    PangoFontFamily** list = nullptr;
    int count = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &count);
    for (int i = 0; i < count; ++i) {
      const char* family = pango_font_family_get_name(list[i]);
      (*map)[Lower(family)] = family;
    }
    // The array belongs to the caller, but the families in it belong to the font map and must not
    // be released.
    g_free(list);
    return map;
  }();
  return *families;
}

// The installed family matching `name` without regard to case, or the fallback.
std::string InstalledFamily(const std::string& name) {
  const auto& families = Families();
  const auto found = families.find(Lower(name));
  return found != families.end() ? found->second : kCTFontFallbackFamilyName;
}

std::string UTF8(CFStringRef s) {
  if (!s) return {};
  // Sized for the worst case plus the terminating NUL; the text is cut back to its real length
  // after the conversion.
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
  std::string text(size_t(size), '\0');
  if (!CFStringGetCString(s, text.data(), size, kCFStringEncodingUTF8)) return {};
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

// The caller owns the returned metrics and must unref them, as the three getters below do.
PangoFontMetrics* MetricsOf(CTFontRef font) {
  PangoContext* context = CTNewPangoContext();
  PangoFontMetrics* metrics = pango_context_get_metrics(context, font->mDescription, nullptr);
  g_object_unref(context);
  return metrics;
}

}  // namespace

CFTypeID __CTFont::Type() {
  static const CFTypeID type = CF::RegisterType("CTFont");
  return type;
}

// `family` is expected to be resolved through InstalledFamily already; nothing is looked up here.
__CTFont::__CTFont(std::string family, CGFloat size, CTFontSymbolicTraits traits)
    : CF::Object(Type()), mFamily(std::move(family)), mSize(size), mTraits(traits),
      mDescription(pango_font_description_new()) {
  pango_font_description_set_family(mDescription, mFamily.c_str());
  // An absolute size is in device units and is not scaled by the context's resolution: size 12
  // becomes 12 * 1024 = 12288 Pango units.
  pango_font_description_set_absolute_size(mDescription, size * PANGO_SCALE);
  if (traits & kCTFontBoldTrait) pango_font_description_set_weight(mDescription, PANGO_WEIGHT_BOLD);
  if (traits & kCTFontItalicTrait) pango_font_description_set_style(mDescription, PANGO_STYLE_ITALIC);
}

__CTFont::~__CTFont() { pango_font_description_free(mDescription); }

// Returns a new reference that the caller must release. Hinting is off for outlines and metrics,
// so that advances are not rounded to whole pixels and text keeps its proportions at any size.
PangoContext* CTNewPangoContext() {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  // Pango keeps its own copy of the options, so they can go at once.
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 72);
  return context;
}

CFTypeID CTFontGetTypeID() { return __CTFont::Type(); }

CTFontRef CTFontCreateWithName(CFStringRef name, CGFloat size, const CGAffineTransform*) {
  std::string family = UTF8(name);
  CTFontSymbolicTraits traits = 0;
  // "Family Bold", "Family-BoldItalic" ...: a face of the family when the whole name is no family.
  if (InstalledFamily(family) == kCTFontFallbackFamilyName && Lower(family) != Lower(kCTFontFallbackFamilyName)) {
    static const std::pair<const char*, CTFontSymbolicTraits> kStyles[] = {
        {"bold", kCTFontBoldTrait}, {"italic", kCTFontItalicTrait}, {"oblique", kCTFontItalicTrait}, {"regular", 0}};
    // One word comes off per pass, until a pass finds none. "Foo-BoldItalic" loses "italic" to
    // become "Foo-Bold", then "bold" and the hyphen to become "Foo", with both traits set.
    for (bool found = true; found;) {
      found = false;
      const std::string lower = Lower(family);
      for (const auto& [word, trait] : kStyles) {
        const size_t n = std::char_traits<char>::length(word);
        // The name must be longer than the word, so a font called just "Bold" keeps its name.
        // Lower works byte by byte and keeps the length, which lets `family` be cut by the same
        // count.
        if (lower.size() > n && lower.compare(lower.size() - n, n, word) == 0) {
          family.resize(family.size() - n);
          while (!family.empty() && (family.back() == ' ' || family.back() == '-')) family.pop_back();
          traits |= trait;
          found = true;
          // `lower` no longer matches the shortened name, so the search has to start again with a
          // new copy.
          break;
        }
      }
    }
  }
  // Traits found above are kept even when the remaining family is not installed and the fallback
  // takes its place. A negative size counts as 12, like 0. The caller releases the font.
  return new __CTFont(InstalledFamily(family), size > 0 ? size : 12.0, traits);
}

CTFontSymbolicTraits CTFontGetSymbolicTraits(CTFontRef font) { return font ? font->mTraits : 0; }

CGFloat CTFontGetSize(CTFontRef font) { return font ? font->mSize : 0; }

CFStringRef CTFontCopyFamilyName(CTFontRef font) {
  return font ? CFStringCreateWithCString(nullptr, font->mFamily.c_str(), kCFStringEncodingUTF8) : nullptr;
}

CGFloat CTFontGetAscent(CTFontRef font) {
  if (!font) return 0;
  PangoFontMetrics* metrics = MetricsOf(font);
  const CGFloat ascent = CGFloat(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
  pango_font_metrics_unref(metrics);
  return ascent;
}

CGFloat CTFontGetDescent(CTFontRef font) {
  if (!font) return 0;
  PangoFontMetrics* metrics = MetricsOf(font);
  const CGFloat descent = CGFloat(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
  pango_font_metrics_unref(metrics);
  return descent;
}

CGFloat CTFontGetLeading(CTFontRef font) {
  if (!font) return 0;
  PangoFontMetrics* metrics = MetricsOf(font);
  // Leading is what the font's line height has beyond ascent and descent. The difference can be
  // zero or negative, and then no leading is reported.
  const int gap = pango_font_metrics_get_height(metrics) - pango_font_metrics_get_ascent(metrics) -
                  pango_font_metrics_get_descent(metrics);
  pango_font_metrics_unref(metrics);
  return gap > 0 ? CGFloat(gap) / PANGO_SCALE : 0;
}

CFArrayRef CTFontManagerCopyAvailableFontFamilyNames() {
  CFMutableArrayRef names = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  std::vector<std::string> sorted;
  for (const auto& [lower, family] : Families()) sorted.push_back(family);
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  for (const std::string& family : sorted) {
    CFStringRef name = CFStringCreateWithCString(nullptr, family.c_str(), kCFStringEncodingUTF8);
    CFArrayAppendValue(names, name);
    // The array retains the string through its callbacks, so the reference from the create call is
    // given up here.
    CFRelease(name);
  }
  return names;
}

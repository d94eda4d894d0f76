// Fonts. A font is a family and a size in user-space units. A family that is not installed is drawn
// with the fallback family "DejaVu Sans" (Debian package fonts-dejavu-core), never with whatever the
// font configuration would pick, so that text measures the same on every machine with that package.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>

#include <cstdint>

struct __CTFont;
typedef const __CTFont* CTFontRef;

// The family used for every name that is not an installed family.
extern const char* const kCTFontFallbackFamilyName;

typedef uint32_t CTFontSymbolicTraits;
enum : CTFontSymbolicTraits {
  kCTFontItalicTrait = 1 << 0,
  kCTFontBoldTrait = 1 << 1,
};

CFTypeID CTFontGetTypeID();
// `name` is a family name, matched without regard to case; size 0 means 12. The matrix is ignored. A name
// that is no family but ends in "Bold", "Italic", "Oblique" or "Regular" (after a blank or a hyphen) names
// that face of the family before it.
CTFontRef CTFontCreateWithName(CFStringRef name, CGFloat size, const CGAffineTransform* matrix);
CTFontSymbolicTraits CTFontGetSymbolicTraits(CTFontRef font);
CGFloat CTFontGetSize(CTFontRef font);
// The family actually drawn: the installed one asked for, or the fallback.
CFStringRef CTFontCopyFamilyName(CTFontRef font);
CGFloat CTFontGetAscent(CTFontRef font);
CGFloat CTFontGetDescent(CTFontRef font);
CGFloat CTFontGetLeading(CTFontRef font);

// The installed families' names, sorted (a CFArray of CFStrings; the caller releases it).
CFArrayRef CTFontManagerCopyAvailableFontFamilyNames();

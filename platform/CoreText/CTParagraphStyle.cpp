/*
 * Keeps two paragraph settings, alignment and line spacing, in a reference-counted CF object.
 * Creation starts from defaults and overwrites them from the caller's settings; nothing here
 * changes the object afterwards, and readers get values copied out by specifier. Both directions
 * accept a value only when its stated size is exactly that of the field.
 */
#include "CTParagraphStyle.h"

#include <CoreFoundation/CFRuntime.h>

#include <cstring>

const CFStringRef kCTParagraphStyleAttributeName = CFSTR("NSParagraphStyle");

struct __CTParagraphStyle final : CF::Object {
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("CTParagraphStyle");
    return type;
  }
  __CTParagraphStyle() : CF::Object(Type()) {}
  CTTextAlignment mAlignment = kCTTextAlignmentNatural;
  CGFloat mLineSpacing = 0;
};

CFTypeID CTParagraphStyleGetTypeID() { return __CTParagraphStyle::Type(); }

CTParagraphStyleRef CTParagraphStyleCreate(const CTParagraphStyleSetting* settings, size_t count) {
  auto* style = new __CTParagraphStyle;
  // Settings are applied in order, so a later one for the same specifier wins. A null array gives
  // a style of defaults whatever the count.
  for (size_t i = 0; settings && i < count; ++i) {
    const CTParagraphStyleSetting& s = settings[i];
    if (!s.value) continue;
    if (s.specifier == kCTParagraphStyleSpecifierAlignment && s.valueSize == sizeof(CTTextAlignment)) {
      const auto alignment = *static_cast<const CTTextAlignment*>(s.value);
      // A value above 4 is passed over: 7 would leave the alignment as it was.
      if (alignment <= kCTTextAlignmentNatural) style->mAlignment = alignment;
    } else if (s.specifier == kCTParagraphStyleSpecifierLineSpacingAdjustment && s.valueSize == sizeof(CGFloat)) {
      style->mLineSpacing = *static_cast<const CGFloat*>(s.value);
    }
  }
  return style;
}

bool CTParagraphStyleGetValueForSpecifier(CTParagraphStyleRef style, CTParagraphStyleSpecifier specifier,
                                          size_t valueBufferSize, void* valueBuffer) {
  if (!style || !valueBuffer) return false;
  if (specifier == kCTParagraphStyleSpecifierAlignment && valueBufferSize == sizeof(CTTextAlignment)) {
    // Copied as bytes, so the caller's buffer needs no particular alignment.
    std::memcpy(valueBuffer, &style->mAlignment, sizeof style->mAlignment);
    return true;
  }
  if (specifier == kCTParagraphStyleSpecifierLineSpacingAdjustment && valueBufferSize == sizeof(CGFloat)) {
    std::memcpy(valueBuffer, &style->mLineSpacing, sizeof style->mLineSpacing);
    return true;
  }
  return false;
}

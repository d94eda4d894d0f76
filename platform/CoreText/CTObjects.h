// Inside of the Core Text stand-in.
#pragma once

#include "CTFrame.h"

#include <CoreFoundation/CFRuntime.h>

#include <pango/pangocairo.h>

#include <string>

struct __CTFont final : CF::Object {
  static CFTypeID Type();
  __CTFont(std::string family, CGFloat size, CTFontSymbolicTraits traits);
  ~__CTFont() override;

  std::string mFamily;  // as installed
  CGFloat mSize;
  CTFontSymbolicTraits mTraits;
  PangoFontDescription* mDescription;  // the family at an absolute size of mSize user units
};

// A Pango context of the calling thread's font map, measuring in unhinted user-space units.
PangoContext* CTNewPangoContext();

// The layout's text and attributes (fonts, colours) from the characters of `range` of the string.
void CTSetLayoutText(PangoLayout* layout, CFAttributedStringRef string, CFRange range);
// The font of an attribute dictionary, or null.
CTFontRef CTFontOfAttributes(CFDictionaryRef attributes);

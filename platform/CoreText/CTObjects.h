// Inside of the Core Text stand-in.
#pragma once

#include "CTLine.h"

#include <CoreFoundation/CFRuntime.h>

#include <pango/pangocairo.h>

#include <string>

struct __CTFont final : CF::Object {
  static CFTypeID Type();
  __CTFont(std::string family, CGFloat size);
  ~__CTFont() override;

  std::string mFamily;  // as installed
  CGFloat mSize;
  PangoFontDescription* mDescription;  // the family at an absolute size of mSize user units
};

// A Pango context of the calling thread's font map, measuring in unhinted user-space units.
PangoContext* CTNewPangoContext();

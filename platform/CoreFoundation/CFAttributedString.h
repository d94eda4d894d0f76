// CFAttributedString: a string whose characters carry attribute dictionaries, kept as runs.
// The mutable form changes attributes only.
#pragma once

#include "CFDictionary.h"
#include "CFString.h"

namespace CF {
class AttributedString;
}

typedef const CF::AttributedString* CFAttributedStringRef;
typedef CF::AttributedString* CFMutableAttributedStringRef;

CFTypeID CFAttributedStringGetTypeID();
// Every character carries `attributes` (copied; null means none).
CFAttributedStringRef CFAttributedStringCreate(CFAllocatorRef alloc, CFStringRef str, CFDictionaryRef attributes);
CFAttributedStringRef CFAttributedStringCreateCopy(CFAllocatorRef alloc, CFAttributedStringRef aStr);
CFMutableAttributedStringRef CFAttributedStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength,
                                                                 CFAttributedStringRef aStr);

// Owned by the attributed string.
CFStringRef CFAttributedStringGetString(CFAttributedStringRef aStr);
CFIndex CFAttributedStringGetLength(CFAttributedStringRef aStr);
// The attributes at `loc` (owned by the attributed string), and the run they extend over.
CFDictionaryRef CFAttributedStringGetAttributes(CFAttributedStringRef aStr, CFIndex loc, CFRange* effectiveRange);
CFTypeRef CFAttributedStringGetAttribute(CFAttributedStringRef aStr, CFIndex loc, CFStringRef attrName,
                                         CFRange* effectiveRange);

void CFAttributedStringSetAttribute(CFMutableAttributedStringRef aStr, CFRange range, CFStringRef attrName,
                                    CFTypeRef value);
void CFAttributedStringSetAttributes(CFMutableAttributedStringRef aStr, CFRange range, CFDictionaryRef replacement,
                                     Boolean clearOtherAttributes);
void CFAttributedStringRemoveAttribute(CFMutableAttributedStringRef aStr, CFRange range, CFStringRef attrName);
void CFAttributedStringBeginEditing(CFMutableAttributedStringRef aStr);
void CFAttributedStringEndEditing(CFMutableAttributedStringRef aStr);

// NSRange: a location and a length in a string or an array.
#pragma once

#include "NSObjCRuntime.h"

// Two ranges are equal only when both fields match, so empty ranges at different locations differ.
struct NSRange {
  NSUInteger location;
  NSUInteger length;
  bool operator==(const NSRange&) const = default;
};

inline NSRange NSMakeRange(NSUInteger location, NSUInteger length) { return NSRange{location, length}; }
inline NSUInteger NSMaxRange(NSRange range) { return range.location + range.length; }
inline BOOL NSLocationInRange(NSUInteger location, NSRange range) {
  // The first test stops the subtraction from wrapping, and no end is computed that could
  // overflow. With {5, 3}, 7 gives 2 < 3 and is inside; 8 gives 3 and is outside.
  return location >= range.location && location - range.location < range.length;
}
inline BOOL NSEqualRanges(NSRange a, NSRange b) { return a == b; }
NSString* NSStringFromRange(NSRange range);
NSRange NSRangeFromString(NSString* text);

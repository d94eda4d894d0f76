/*
 * Does rectangle arithmetic on edges and converts geometry to and from text. Union, intersection
 * and rounding work out minimum and maximum edges first and turn them back into origin and size at
 * the end. NSIsEmptyRect is the shared test for rectangles without area, which most of the set
 * operations treat apart. The text readers share one number scanner, and the writers one
 * formatter.
 */
#include "NSGeometry.h"

#include "NSString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

const NSPoint NSZeroPoint = {0, 0};
const NSSize NSZeroSize = {0, 0};
const NSRect NSZeroRect = {{0, 0}, {0, 0}};

BOOL NSEqualPoints(NSPoint a, NSPoint b) { return a.x == b.x && a.y == b.y; }
BOOL NSEqualSizes(NSSize a, NSSize b) { return a.width == b.width && a.height == b.height; }
BOOL NSEqualRects(NSRect a, NSRect b) { return NSEqualPoints(a.origin, b.origin) && NSEqualSizes(a.size, b.size); }
// Put as a negated test so that a NaN width or height also counts as empty.
BOOL NSIsEmptyRect(NSRect r) { return !(r.size.width > 0 && r.size.height > 0); }

// Too large an inset gives a negative size, not zero: width 10 with dx 6 becomes -2, which
// NSIsEmptyRect reports as empty. Negative insets enlarge.
NSRect NSInsetRect(NSRect r, CGFloat dx, CGFloat dy) {
  return NSMakeRect(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

NSRect NSOffsetRect(NSRect r, CGFloat dx, CGFloat dy) {
  return NSMakeRect(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

NSRect NSIntegralRect(NSRect r) {
  if (NSIsEmptyRect(r)) return NSZeroRect;
  // Edges are rounded, not the size: x 0.5 with width 1 spans 0.5 to 1.5 and becomes 0 to 2, width
  // 2.
  const CGFloat x0 = std::floor(NSMinX(r)), y0 = std::floor(NSMinY(r));
  const CGFloat x1 = std::ceil(NSMaxX(r)), y1 = std::ceil(NSMaxY(r));
  return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

NSRect NSUnionRect(NSRect a, NSRect b) {
  // Empty rectangles are sorted out first, as the minimum and maximum below would stretch the
  // union to their origin.
  if (NSIsEmptyRect(a)) return NSIsEmptyRect(b) ? NSZeroRect : b;
  if (NSIsEmptyRect(b)) return a;
  const CGFloat x0 = std::min(NSMinX(a), NSMinX(b)), y0 = std::min(NSMinY(a), NSMinY(b));
  const CGFloat x1 = std::max(NSMaxX(a), NSMaxX(b)), y1 = std::max(NSMaxY(a), NSMaxY(b));
  return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

NSRect NSIntersectionRect(NSRect a, NSRect b) {
  const CGFloat x0 = std::max(NSMinX(a), NSMinX(b)), y0 = std::max(NSMinY(a), NSMinY(b));
  const CGFloat x1 = std::min(NSMaxX(a), NSMaxX(b)), y1 = std::min(NSMaxY(a), NSMaxY(b));
  // Rectangles that only touch do not intersect: 0 to 10 and 10 to 20 give x0 = x1 = 10.
  if (x1 <= x0 || y1 <= y0) return NSZeroRect;
  return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

// An empty inner rectangle is contained in nothing; equal rectangles contain each other.
BOOL NSContainsRect(NSRect outer, NSRect inner) {
  return !NSIsEmptyRect(inner) && NSMinX(inner) >= NSMinX(outer) && NSMinY(inner) >= NSMinY(outer) &&
         NSMaxX(inner) <= NSMaxX(outer) && NSMaxY(inner) <= NSMaxY(outer);
}

BOOL NSIntersectsRect(NSRect a, NSRect b) { return !NSIsEmptyRect(NSIntersectionRect(a, b)); }

BOOL NSPointInRect(NSPoint p, NSRect r) { return NSMouseInRect(p, r, YES); }

BOOL NSMouseInRect(NSPoint p, NSRect r, BOOL flipped) {
  if (NSIsEmptyRect(r) || p.x < NSMinX(r) || p.x >= NSMaxX(r)) return NO;
  // For y from 0 to 10, flipped holds 0 but not 10, and unflipped holds 10 but not 0. Stacked
  // rectangles therefore never both claim a shared edge.
  return flipped ? p.y >= NSMinY(r) && p.y < NSMaxY(r) : p.y > NSMinY(r) && p.y <= NSMaxY(r);
}

namespace {

// "%.17g" of each value, joined by the pattern: one formatting call, no string concatenation.
NSString* Format(const char* pattern, CGFloat a, CGFloat b, CGFloat c = 0, CGFloat d = 0) {
  // Seventeen significant digits let a double be read back exactly. Four values of at most 24
  // characters plus 12 of punctuation fit the buffer.
  char text[160];
  // The two-value patterns leave c and d unused, which printf-style functions permit.
  std::snprintf(text, sizeof text, pattern, a, b, c, d);
  return NSString::fromUTF8(text);
}

std::vector<double> Numbers(NSString* text, size_t wanted) {
  std::vector<double> numbers;
  if (!text) return std::vector<double>(wanted, 0.0);
  const std::string s = text->utf8();
  const char* p = s.c_str();
  while (*p && numbers.size() < wanted) {
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
      char* end = nullptr;
      const double v = std::strtod(p, &end);
      // A sign or point that starts no number leaves end at p, and the scan steps past it like any
      // other character.
      if (end != p) {
        numbers.push_back(v);
        p = end;
        continue;
      }
    }
    ++p;
  }
  // Callers index up to wanted without checking, so the result has exactly that length: "{5}" read
  // as a point gives 5 and 0.
  numbers.resize(wanted, 0.0);
  return numbers;
}

}  // namespace

NSString* NSStringFromPoint(NSPoint p) { return Format("{%.17g, %.17g}", p.x, p.y); }
NSString* NSStringFromSize(NSSize s) { return Format("{%.17g, %.17g}", s.width, s.height); }

NSString* NSStringFromRect(NSRect r) {
  return Format("{{%.17g, %.17g}, {%.17g, %.17g}}", r.origin.x, r.origin.y, r.size.width, r.size.height);
}

NSPoint NSPointFromString(NSString* text) {
  const auto n = Numbers(text, 2);
  return NSMakePoint(n[0], n[1]);
}

NSSize NSSizeFromString(NSString* text) {
  const auto n = Numbers(text, 2);
  return NSMakeSize(n[0], n[1]);
}

NSRect NSRectFromString(NSString* text) {
  const auto n = Numbers(text, 4);
  return NSMakeRect(n[0], n[1], n[2], n[3]);
}

/*
 * Rectangle arithmetic on plain values, plus conversion to and from a dictionary. A rectangle may
 * have a negative width or height, so most operations first pass it through CGRectStandardize,
 * which moves the origin to the lowest corner and makes the size positive. The null rectangle is a
 * separate case, marked by an infinite origin, and is usually tested before any arithmetic. An
 * empty rectangle with a finite origin is not null and still has a position.
 */
#include "CGGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr CGFloat kInf = std::numeric_limits<CGFloat>::infinity();
constexpr CGFloat kHuge = 8.98846567431158e307;  // half of the largest double, as Quartz's infinite rect
}  // namespace

const CGPoint CGPointZero = {0, 0};
const CGSize CGSizeZero = {0, 0};
const CGRect CGRectZero = {{0, 0}, {0, 0}};
const CGRect CGRectNull = {{kInf, kInf}, {0, 0}};
// Finite on purpose: the far edge is -kHuge + 2 * kHuge = kHuge, so edges can be computed without
// reaching infinity or NaN.
const CGRect CGRectInfinite = {{-kHuge, -kHuge}, {2 * kHuge, 2 * kHuge}};

// {10, 10, -4, 5} becomes {6, 10, 4, 5}, covering the same area.
CGRect CGRectStandardize(CGRect r) {
  if (CGRectIsNull(r)) return r;
  if (r.size.width < 0) {
    r.origin.x += r.size.width;
    r.size.width = -r.size.width;
  }
  if (r.size.height < 0) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  return r;
}

CGFloat CGRectGetMinX(CGRect r) { return CGRectStandardize(r).origin.x; }
CGFloat CGRectGetMinY(CGRect r) { return CGRectStandardize(r).origin.y; }
CGFloat CGRectGetMaxX(CGRect r) {
  r = CGRectStandardize(r);
  return r.origin.x + r.size.width;
}
CGFloat CGRectGetMaxY(CGRect r) {
  r = CGRectStandardize(r);
  return r.origin.y + r.size.height;
}
CGFloat CGRectGetMidX(CGRect r) {
  r = CGRectStandardize(r);
  return r.origin.x + r.size.width / 2;
}
CGFloat CGRectGetMidY(CGRect r) {
  r = CGRectStandardize(r);
  return r.origin.y + r.size.height / 2;
}
CGFloat CGRectGetWidth(CGRect r) { return std::fabs(r.size.width); }
CGFloat CGRectGetHeight(CGRect r) { return std::fabs(r.size.height); }

bool CGPointEqualToPoint(CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; }
bool CGSizeEqualToSize(CGSize a, CGSize b) { return a.width == b.width && a.height == b.height; }
bool CGRectEqualToRect(CGRect a, CGRect b) {
  // Null rectangles match whatever their other fields hold, since CGRectIsNull looks at origin.x
  // alone.
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectIsNull(a) && CGRectIsNull(b);
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  return CGPointEqualToPoint(a.origin, b.origin) && CGSizeEqualToSize(a.size, b.size);
}

bool CGRectIsNull(CGRect r) { return std::isinf(r.origin.x) && r.origin.x > 0; }
bool CGRectIsEmpty(CGRect r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }
bool CGRectIsInfinite(CGRect r) { return CGRectEqualToRect(r, CGRectInfinite); }

CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  r.origin.x += dx;
  r.origin.y += dy;
  r.size.width -= 2 * dx;
  r.size.height -= 2 * dy;
  // Insetting {0, 0, 10, 10} by 5 leaves an empty rectangle at {5, 5}; by 6 the size would be -2,
  // so the result is null. Negative insets grow the rectangle.
  return r.size.width < 0 || r.size.height < 0 ? CGRectNull : r;
}

CGRect CGRectIntegral(CGRect r) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  // Rounds outward so the result covers the input: x = 1.5 with width 2 spans 1.5 to 3.5, giving x
  // = 1 and width 3. Rounding the width by itself would give 2 and miss the far edge.
  const CGFloat x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
  const CGFloat x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectUnion(CGRect a, CGRect b) {
  // Null adds nothing to a union, but an empty rectangle does: {0, 0, 0, 0} with {5, 5, 1, 1}
  // gives {0, 0, 6, 6}.
  if (CGRectIsNull(a)) return CGRectStandardize(b);
  if (CGRectIsNull(b)) return CGRectStandardize(a);
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  const CGFloat x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
  const CGFloat x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectIntersection(CGRect a, CGRect b) {
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  const CGFloat x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
  const CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
  // The comparison is strict, so rectangles sharing just an edge give a zero-width or zero-height
  // result and not null.
  if (x1 < x0 || y1 < y0) return CGRectNull;
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  r.origin.x += dx;
  r.origin.y += dy;
  return r;
}

bool CGRectContainsPoint(CGRect r, CGPoint p) {
  if (CGRectIsNull(r)) return false;
  r = CGRectStandardize(r);
  // The low edges are inside and the high edges outside, so a point on the border between two
  // adjacent rectangles belongs to one of them. An empty rectangle contains no point.
  return p.x >= r.origin.x && p.x < CGRectGetMaxX(r) && p.y >= r.origin.y && p.y < CGRectGetMaxY(r);
}

bool CGRectContainsRect(CGRect a, CGRect b) {
  if (CGRectIsNull(b)) return true;
  // b lies inside a exactly when adding it does not enlarge a. If a is null and b is not, the
  // union is b, so the answer is false.
  return CGRectEqualToRect(CGRectUnion(a, b), CGRectStandardize(a));
}

bool CGRectIntersectsRect(CGRect a, CGRect b) {
  const CGRect s = CGRectIntersection(a, b);
  return !CGRectIsNull(s);
}

CFDictionaryRef CGRectCreateDictionaryRepresentation(CGRect rect) {
  const void* keys[] = {CFSTR("X"), CFSTR("Y"), CFSTR("Width"), CFSTR("Height")};
  const CGFloat numbers[] = {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
  const void* values[4];
  for (int i = 0; i < 4; ++i) values[i] = CFNumberCreate(nullptr, kCFNumberCGFloatType, &numbers[i]);
  CFDictionaryRef dict =
      CFDictionaryCreate(nullptr, keys, values, 4, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // The dictionary's value callbacks took their own references, so the ones from CFNumberCreate
  // are dropped here.
  for (const void* value : values) CFRelease(value);
  return dict;
}

bool CGRectMakeWithDictionaryRepresentation(CFDictionaryRef dict, CGRect* rect) {
  if (!dict || !rect) return false;
  CGFloat numbers[4];
  const CFStringRef keys[] = {CFSTR("X"), CFSTR("Y"), CFSTR("Width"), CFSTR("Height")};
  for (int i = 0; i < 4; ++i) {
    const void* value = CFDictionaryGetValue(dict, keys[i]);
    // A missing key or a value that isn't a number fails the call. *rect is assigned after the
    // loop, so it keeps its old contents on failure.
    if (!value || CFGetTypeID(value) != CFNumberGetTypeID()) return false;
    CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberCGFloatType, &numbers[i]);
  }
  *rect = CGRectMake(numbers[0], numbers[1], numbers[2], numbers[3]);
  return true;
}

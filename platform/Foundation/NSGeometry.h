// Points, sizes and rectangles of the object model. As in 64-bit Cocoa they are Quartz's own structs
// (CGFloat is a double), so a rectangle passes between a view and a Quartz context unchanged; y grows
// upward unless a view says it is flipped.
#pragma once

#include "NSObjCRuntime.h"

#include <CoreGraphics/CGGeometry.h>

class NSString;

typedef CGPoint NSPoint;
typedef CGSize NSSize;
typedef CGRect NSRect;

extern const NSPoint NSZeroPoint;
extern const NSSize NSZeroSize;
extern const NSRect NSZeroRect;

inline NSPoint NSMakePoint(CGFloat x, CGFloat y) { return NSPoint{x, y}; }
inline NSSize NSMakeSize(CGFloat width, CGFloat height) { return NSSize{width, height}; }
inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
  return NSRect{{x, y}, {width, height}};
}
inline CGFloat NSMinX(NSRect r) { return r.origin.x; }
inline CGFloat NSMidX(NSRect r) { return r.origin.x + r.size.width * 0.5; }
inline CGFloat NSMaxX(NSRect r) { return r.origin.x + r.size.width; }
inline CGFloat NSMinY(NSRect r) { return r.origin.y; }
inline CGFloat NSMidY(NSRect r) { return r.origin.y + r.size.height * 0.5; }
inline CGFloat NSMaxY(NSRect r) { return r.origin.y + r.size.height; }
inline CGFloat NSWidth(NSRect r) { return r.size.width; }
inline CGFloat NSHeight(NSRect r) { return r.size.height; }
inline NSRect NSRectFromCGRect(CGRect r) { return r; }
inline CGRect NSRectToCGRect(NSRect r) { return r; }
inline NSPoint NSPointFromCGPoint(CGPoint p) { return p; }
inline CGPoint NSPointToCGPoint(NSPoint p) { return p; }
inline NSSize NSSizeFromCGSize(CGSize s) { return s; }
inline CGSize NSSizeToCGSize(NSSize s) { return s; }

BOOL NSEqualPoints(NSPoint a, NSPoint b);
BOOL NSEqualSizes(NSSize a, NSSize b);
BOOL NSEqualRects(NSRect a, NSRect b);
// Empty: no width or no height (or a negative one).
BOOL NSIsEmptyRect(NSRect r);
NSRect NSInsetRect(NSRect r, CGFloat dx, CGFloat dy);
NSRect NSOffsetRect(NSRect r, CGFloat dx, CGFloat dy);
// The smallest rectangle of whole numbers that contains r; NSZeroRect for an empty one.
NSRect NSIntegralRect(NSRect r);
// An empty rectangle adds nothing to a union; the intersection of disjoint rectangles is NSZeroRect.
NSRect NSUnionRect(NSRect a, NSRect b);
NSRect NSIntersectionRect(NSRect a, NSRect b);
BOOL NSContainsRect(NSRect outer, NSRect inner);
BOOL NSIntersectsRect(NSRect a, NSRect b);
// The rectangle holds its minimum edges, not its maximum ones.
BOOL NSPointInRect(NSPoint p, NSRect r);
// Like NSPointInRect, with the top edge (maximum y in flipped coordinates) belonging to the rectangle's
// upper row of pixels: in a flipped view the minimum y is the top edge and belongs to it.
BOOL NSMouseInRect(NSPoint p, NSRect r, BOOL flipped);

// "{x, y}", "{w, h}" and "{{x, y}, {w, h}}"; the readers take the numbers in order and zero for missing ones.
NSString* NSStringFromPoint(NSPoint p);
NSString* NSStringFromSize(NSSize s);
NSString* NSStringFromRect(NSRect r);
NSPoint NSPointFromString(NSString* text);
NSSize NSSizeFromString(NSString* text);
NSRect NSRectFromString(NSString* text);

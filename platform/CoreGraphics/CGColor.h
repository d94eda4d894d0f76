// Colours: components in a colour space, the last one being alpha.
#pragma once

#include "CGColorSpace.h"

struct CGColor;
typedef CGColor* CGColorRef;

extern const CFStringRef kCGColorWhite;
extern const CFStringRef kCGColorBlack;
extern const CFStringRef kCGColorClear;

CFTypeID CGColorGetTypeID();
// `components` holds the space's components and then alpha; values are clamped to 0..1.
CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat* components);
CGColorRef CGColorCreateGenericRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat alpha);
CGColorRef CGColorCreateSRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
CGColorRef CGColorCreateCopy(CGColorRef color);
CGColorRef CGColorCreateCopyWithAlpha(CGColorRef color, CGFloat alpha);
// A shared colour that is never freed; null for an unknown name.
CGColorRef CGColorGetConstantColor(CFStringRef colorName);
CGColorRef CGColorRetain(CGColorRef color);
void CGColorRelease(CGColorRef color);

bool CGColorEqualToColor(CGColorRef a, CGColorRef b);
size_t CGColorGetNumberOfComponents(CGColorRef color);
const CGFloat* CGColorGetComponents(CGColorRef color);
CGFloat CGColorGetAlpha(CGColorRef color);
CGColorSpaceRef CGColorGetColorSpace(CGColorRef color);

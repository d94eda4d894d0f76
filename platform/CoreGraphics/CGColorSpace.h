// Colour spaces. They are tags: a model, a component count and (for named spaces) a name. Pixels are
// never converted between spaces; drawing in any RGB space writes the given components as they are.
#pragma once

#include "CGBase.h"

struct CGColorSpace;
typedef CGColorSpace* CGColorSpaceRef;

enum CGColorSpaceModel : int32_t {
  kCGColorSpaceModelUnknown = -1,
  kCGColorSpaceModelMonochrome = 0,
  kCGColorSpaceModelRGB = 1,
  kCGColorSpaceModelCMYK = 2,
  kCGColorSpaceModelLab = 3,
  kCGColorSpaceModelDeviceN = 4,
  kCGColorSpaceModelIndexed = 5,
  kCGColorSpaceModelPattern = 6,
};

enum CGColorRenderingIntent : int32_t {
  kCGRenderingIntentDefault = 0,
  kCGRenderingIntentAbsoluteColorimetric = 1,
  kCGRenderingIntentRelativeColorimetric = 2,
  kCGRenderingIntentPerceptual = 3,
  kCGRenderingIntentSaturation = 4,
};

// Names accepted by CGColorSpaceCreateWithName (and answered by CGColorSpaceCopyName). They are set
// before any ordinary static object is made, so static initialisers may use them.
extern const CFStringRef& kCGColorSpaceGenericGray;
extern const CFStringRef& kCGColorSpaceGenericGrayGamma2_2;
extern const CFStringRef& kCGColorSpaceGenericRGB;
extern const CFStringRef& kCGColorSpaceGenericRGBLinear;
extern const CFStringRef& kCGColorSpaceSRGB;
extern const CFStringRef& kCGColorSpaceAdobeRGB1998;

CFTypeID CGColorSpaceGetTypeID();
// Each call makes a new space.
CGColorSpaceRef CGColorSpaceCreateDeviceGray();
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateDeviceCMYK();
// Null for a name that is not listed above.
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name);
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);

size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space);
CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space);
// The name of a named space; null for the device spaces.
CFStringRef CGColorSpaceCopyName(CGColorSpaceRef space);

// Basic types of the Quartz 2D stand-in. Every CG object is a CoreFoundation object: CFRetain,
// CFRelease and CFGetTypeID work on them, and each type also has its own Retain/Release.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cfloat>

typedef double CGFloat;
constexpr CGFloat CGFLOAT_MIN = DBL_MIN;
constexpr CGFloat CGFLOAT_MAX = DBL_MAX;

typedef int32_t CGError;
enum : CGError {
  kCGErrorSuccess = 0,
  kCGErrorFailure = 1000,
  kCGErrorIllegalArgument = 1001,
};

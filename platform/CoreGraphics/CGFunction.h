// Functions that colour shadings: m inputs in a domain to n outputs in a range.
#pragma once

#include "CGBase.h"

struct CGFunction;
typedef CGFunction* CGFunctionRef;

typedef void (*CGFunctionEvaluateCallback)(void* info, const CGFloat* in, CGFloat* out);
typedef void (*CGFunctionReleaseInfoCallback)(void* info);

struct CGFunctionCallbacks {
  unsigned int version;
  CGFunctionEvaluateCallback evaluate;
  CGFunctionReleaseInfoCallback releaseInfo;
};

CFTypeID CGFunctionGetTypeID();
// domain holds 2 x domainDimension values, range 2 x rangeDimension (range may be null).
CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat* domain, size_t rangeDimension,
                               const CGFloat* range, const CGFunctionCallbacks* callbacks);
CGFunctionRef CGFunctionRetain(CGFunctionRef function);
void CGFunctionRelease(CGFunctionRef function);

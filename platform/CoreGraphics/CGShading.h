// Axial shadings: colours from a one-input function along the line from `start` to `end`.
#pragma once

#include "CGColorSpace.h"
#include "CGFunction.h"
#include "CGGeometry.h"

struct CGShading;
typedef CGShading* CGShadingRef;

CFTypeID CGShadingGetTypeID();
// The function answers the space's components, optionally followed by alpha.
CGShadingRef CGShadingCreateAxial(CGColorSpaceRef space, CGPoint start, CGPoint end, CGFunctionRef function,
                                  bool extendStart, bool extendEnd);
CGShadingRef CGShadingRetain(CGShadingRef shading);
void CGShadingRelease(CGShadingRef shading);

/*
 * Implements callback-backed functions and the axial shadings that use them for colour. A shading
 * retains its function and colour space, so the caller may release its own references straight
 * after creation. Evaluate takes one parameter, limits it to the domain, runs the callback and
 * limits the outputs to the range if one was given.
 */
#include "CGObjects.h"

#include <algorithm>

CFTypeID CGFunction::Type() {
  static const CFTypeID type = CF::RegisterType("CGFunction");
  return type;
}

CGFunction::~CGFunction() {
  if (mCallbacks.releaseInfo) mCallbacks.releaseInfo(mInfo);
}

std::vector<CGFloat> CGFunction::Evaluate(CGFloat t) const {
  // Inputs after the first stay 0, as one parameter is all that is supplied. Outputs start at 0,
  // so a component the callback leaves unwritten reads as 0.
  std::vector<CGFloat> in(std::max<size_t>(mInputs, 1), 0), out(mOutputs, 0);
  // With domain {0, 1}, t = 1.5 is evaluated at 1. The min and max put the bounds in order, which
  // std::clamp requires, so a domain of {1, 0} works too.
  in[0] = mDomain.size() >= 2 ? std::clamp(t, std::min(mDomain[0], mDomain[1]), std::max(mDomain[0], mDomain[1])) : t;
  if (mCallbacks.evaluate) mCallbacks.evaluate(mInfo, in.data(), out.data());
  for (size_t k = 0; k < mOutputs && 2 * k + 1 < mRange.size(); ++k)
    out[k] = std::clamp(out[k], mRange[2 * k], mRange[2 * k + 1]);
  return out;
}

CFTypeID CGFunctionGetTypeID() { return CGFunction::Type(); }

CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat* domain, size_t rangeDimension,
                               const CGFloat* range, const CGFunctionCallbacks* callbacks) {
  // Returning here leaves info with the caller, as releaseInfo runs just from the destructor of a
  // created function.
  if (!callbacks || !callbacks->evaluate || domainDimension == 0 || !domain || rangeDimension == 0) return nullptr;
  auto* function = new CGFunction;
  function->mInfo = info;
  function->mInputs = domainDimension;
  function->mOutputs = rangeDimension;
  function->mDomain.assign(domain, domain + 2 * domainDimension);
  if (range) function->mRange.assign(range, range + 2 * rangeDimension);
  function->mCallbacks = *callbacks;
  return function;
}

CGFunctionRef CGFunctionRetain(CGFunctionRef function) { return CG::Retained(function); }
void CGFunctionRelease(CGFunctionRef function) {
  if (function) function->Release();
}

CFTypeID CGShading::Type() {
  static const CFTypeID type = CF::RegisterType("CGShading");
  return type;
}

CGShading::~CGShading() {
  CGColorSpaceRelease(mSpace);
  CGFunctionRelease(mFunction);
}

CFTypeID CGShadingGetTypeID() { return CGShading::Type(); }

CGShadingRef CGShadingCreateAxial(CGColorSpaceRef space, CGPoint start, CGPoint end, CGFunctionRef function,
                                  bool extendStart, bool extendEnd) {
  // Extra outputs are accepted: a three-component space works with a function of three or four
  // outputs, but not two.
  if (!space || !function || function->mInputs != 1 || function->mOutputs < space->mComponents) return nullptr;
  auto* shading = new CGShading;
  shading->mSpace = CGColorSpaceRetain(space);
  shading->mFunction = CGFunctionRetain(function);
  shading->mStart = start;
  shading->mEnd = end;
  shading->mExtendStart = extendStart;
  shading->mExtendEnd = extendEnd;
  return shading;
}

CGShadingRef CGShadingRetain(CGShadingRef shading) { return CG::Retained(shading); }
void CGShadingRelease(CGShadingRef shading) {
  if (shading) shading->Release();
}

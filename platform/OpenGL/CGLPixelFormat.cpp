// Pixel formats: the attribute list, checked and kept.
#include "CGLRuntime.h"

namespace {

// Tells the parser whether the next list entry is this attribute's value. An attribute belongs
// either here or in IsSwitch: one in neither is refused, and a switch listed here would swallow
// the attribute after it.
bool TakesValue(int32_t attribute) {
  switch (attribute) {
    case kCGLPFAColorSize:
    case kCGLPFAAlphaSize:
    case kCGLPFADepthSize:
    case kCGLPFAStencilSize:
    case kCGLPFADisplayMask:
      return true;
  }
  return false;
}

bool IsSwitch(int32_t attribute) {
  switch (attribute) {
    case kCGLPFADoubleBuffer:
    case kCGLPFAOffScreen:
    case kCGLPFANoRecovery:
    case kCGLPFAAccelerated:
    case kCGLPFABackingStore:
    case kCGLPFAPBuffer:
      return true;
  }
  return false;
}

}  // namespace

CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute* attributes, CGLPixelFormatObj* pixelFormat,
                              GLint32* virtualScreens) {
  if (!attributes || !pixelFormat || !virtualScreens) return kCGLBadAddress;
  *pixelFormat = nullptr;
  *virtualScreens = 0;
  auto format = std::make_unique<CGLRuntime::PixelFormat>();
  // The list {kCGLPFAColorSize, 24, kCGLPFADoubleBuffer, 0} keeps three entries in mAttributes,
  // and mValues gets 24 for the colour size and 1 for double buffering. An early return frees the
  // half-built format through the unique_ptr.
  for (const CGLPixelFormatAttribute* at = attributes; *at != 0; ++at) {
    const int32_t attribute = *at;
    format->mAttributes.push_back(*at);
    if (TakesValue(attribute)) {
      ++at;
      if (*at < 0) return kCGLBadValue;
      format->mAttributes.push_back(*at);
      // When an attribute is repeated the last value wins here, while mAttributes keeps both.
      format->mValues[attribute] = *at;
      // An empty display mask is an error, whereas a mask that merely names other displays is
      // handled after the loop as no match.
      if (*at == 0 && attribute == kCGLPFADisplayMask) return kCGLBadValue;
    } else if (IsSwitch(attribute)) {
      format->mValues[attribute] = 1;
    } else {
      return kCGLBadAttribute;
    }
  }
  // The one display has mask 1.
  auto mask = format->mValues.find(kCGLPFADisplayMask);
  // Only bit 0 counts: mask 3 includes the display and passes, mask 2 does not. No match is not an
  // error, so callers must check for a null format even on kCGLNoError.
  if (mask != format->mValues.end() && !(mask->second & 1)) return kCGLNoError;
  *pixelFormat = format.release();
  *virtualScreens = 1;
  return kCGLNoError;
}

CGLPixelFormatObj CGLRetainPixelFormat(CGLPixelFormatObj pixelFormat) {
  if (pixelFormat) pixelFormat->mReferences.fetch_add(1, std::memory_order_relaxed);
  return pixelFormat;
}

void CGLReleasePixelFormat(CGLPixelFormatObj pixelFormat) {
  // Only the release that takes the count from 1 to 0 deletes the format, and acquire-release
  // order lets it see the other threads' earlier writes.
  if (pixelFormat && pixelFormat->mReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) delete pixelFormat;
}

uint32_t CGLGetPixelFormatRetainCount(CGLPixelFormatObj pixelFormat) {
  return pixelFormat ? pixelFormat->mReferences.load(std::memory_order_relaxed) : 0;
}

CGLError CGLDescribePixelFormat(CGLPixelFormatObj pixelFormat, GLint32 screen, CGLPixelFormatAttribute attribute,
                                GLint32* value) {
  if (!pixelFormat) return kCGLBadPixelFormat;
  if (!value) return kCGLBadAddress;
  if (screen != 0) return kCGLBadValue;
  // An unknown attribute is an error, but a known one that was not in the list is answered with 0
  // below.
  if (!TakesValue(attribute) && !IsSwitch(attribute)) return kCGLBadAttribute;
  auto found = pixelFormat->mValues.find(attribute);
  *value = found == pixelFormat->mValues.end() ? 0 : found->second;
  return kCGLNoError;
}

/*
 * Makes and describes colour spaces, and turns components of a space's model into the RGBA used
 * for drawing. Named spaces are found by comparing the name with the constants set up here; device
 * spaces have no name. The conversion looks at the model alone, so two RGB spaces with different
 * names give the same RGBA.
 */
#include "CGObjects.h"

#include <algorithm>

// The names are references bound (at compile time) to strings made before ordinary static objects,
// so that colour spaces made while the program loads, in any library, find their names.
namespace {
struct EarlyName {
  explicit EarlyName(const char* text) : string(__CFStringMakeConstantString(text)) {}
  CFStringRef string;
};
// The helper object stays in the unnamed namespace while the reference must be visible to other
// sources, so each use closes the namespace, defines the reference and opens it again. Priority
// 200 runs before static objects that have no priority.
#define CG_EARLY_NAME(name) \
  EarlyName s_##name __attribute__((init_priority(200)))(#name); \
  }                                                                \
  const CFStringRef& name = s_##name.string;                       \
  namespace {
CG_EARLY_NAME(kCGColorSpaceGenericGray)
CG_EARLY_NAME(kCGColorSpaceGenericGrayGamma2_2)
CG_EARLY_NAME(kCGColorSpaceGenericRGB)
CG_EARLY_NAME(kCGColorSpaceGenericRGBLinear)
CG_EARLY_NAME(kCGColorSpaceSRGB)
CG_EARLY_NAME(kCGColorSpaceAdobeRGB1998)
#undef CG_EARLY_NAME
}  // namespace

CFTypeID CGColorSpace::Type() {
  static const CFTypeID type = CF::RegisterType("CGColorSpace");
  return type;
}

bool CGColorSpace::Equals(const CF::Object& other) const {
  const auto& o = static_cast<const CGColorSpace&>(other);
  return mModel == o.mModel && mComponents == o.mComponents && CFEqual(mName, o.mName);
}

std::string CGColorSpace::Description() const {
  static const char* const kModels[] = {"Gray", "RGB", "CMYK", "Lab", "DeviceN", "Indexed", "Pattern"};
  std::string text = "<CGColorSpace ";
  // The range check keeps the Unknown model, -1, from being used as an index.
  text += mModel >= 0 && mModel <= kCGColorSpaceModelPattern ? kModels[mModel] : "Unknown";
  if (mName) text += std::string(" ") + CFStringGetCStringPtr(mName, kCFStringEncodingUTF8);
  return text + ">";
}

namespace CG {

// Entries past count read as 0 and the others are clamped to 0..1. In CMYK, {0.2, 0, 0, 0.5}
// leaves a factor of 1 - 0.5 = 0.5, giving red 0.8 x 0.5 = 0.4 and green and blue 0.5.
RGBA ToRGBA(CGColorSpaceModel model, const CGFloat* c, size_t count, bool withAlpha) {
  auto at = [&](size_t i) { return i < count ? std::clamp(double(c[i]), 0.0, 1.0) : 0.0; };
  RGBA out;
  size_t used = 0;
  switch (model) {
    case kCGColorSpaceModelMonochrome:
      out.r = out.g = out.b = at(0);
      used = 1;
      break;
    case kCGColorSpaceModelRGB:
      out = RGBA{at(0), at(1), at(2), 1};
      used = 3;
      break;
    case kCGColorSpaceModelCMYK: {
      const double k = 1 - at(3);
      out = RGBA{(1 - at(0)) * k, (1 - at(1)) * k, (1 - at(2)) * k, 1};
      used = 4;
      break;
    }
    default:
      break;
  }
  // Alpha is the entry after the model's own; without one, or when the caller says there is none,
  // the colour is opaque.
  out.a = withAlpha ? (count > used ? at(used) : 1.0) : 1.0;
  return out;
}

}  // namespace CG

CFTypeID CGColorSpaceGetTypeID() { return CGColorSpace::Type(); }

CGColorSpaceRef CGColorSpaceCreateDeviceGray() { return new CGColorSpace(kCGColorSpaceModelMonochrome, 1, nullptr); }
CGColorSpaceRef CGColorSpaceCreateDeviceRGB() { return new CGColorSpace(kCGColorSpaceModelRGB, 3, nullptr); }
CGColorSpaceRef CGColorSpaceCreateDeviceCMYK() { return new CGColorSpace(kCGColorSpaceModelCMYK, 4, nullptr); }

CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name) {
  const CFStringRef grey[] = {kCGColorSpaceGenericGray, kCGColorSpaceGenericGrayGamma2_2};
  const CFStringRef rgb[] = {kCGColorSpaceGenericRGB, kCGColorSpaceGenericRGBLinear, kCGColorSpaceSRGB,
                             kCGColorSpaceAdobeRGB1998};
  for (CFStringRef known : grey)
    if (CFEqual(name, known)) return new CGColorSpace(kCGColorSpaceModelMonochrome, 1, known);
  for (CFStringRef known : rgb)
    if (CFEqual(name, known)) return new CGColorSpace(kCGColorSpaceModelRGB, 3, known);
  return nullptr;
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) { return CG::Retained(space); }
void CGColorSpaceRelease(CGColorSpaceRef space) {
  if (space) space->Release();
}

size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space) { return space ? space->mComponents : 0; }
CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space) {
  return space ? space->mModel : kCGColorSpaceModelUnknown;
}
// The caller owns a reference to the result and must release it.
CFStringRef CGColorSpaceCopyName(CGColorSpaceRef space) {
  return space && space->mName ? static_cast<CFStringRef>(CFRetain(space->mName)) : nullptr;
}

/*
 * Colours are reference-counted objects holding a retained colour space and a vector whose last
 * entry is alpha. The create functions end in the constructor, which retains the space and clamps
 * the values, so a function that makes a space just for its colour releases it afterwards. The
 * getters lend pointers into the object without retaining them, and answer null or zero for a null
 * colour. The constant colours are built on first use and made immortal.
 */
#include "CGObjects.h"

#include <algorithm>

const CFStringRef kCGColorWhite = CFSTR("kCGColorWhite");
const CFStringRef kCGColorBlack = CFSTR("kCGColorBlack");
const CFStringRef kCGColorClear = CFSTR("kCGColorClear");

CFTypeID CGColor::Type() {
  static const CFTypeID type = CF::RegisterType("CGColor");
  return type;
}

CGColor::CGColor(CGColorSpaceRef space, std::vector<CGFloat> components)
    : CF::Object(Type()), mSpace(CGColorSpaceRetain(space)), mComponents(std::move(components)) {
  for (CGFloat& c : mComponents) c = std::clamp(c, CGFloat(0), CGFloat(1));
}

CGColor::~CGColor() { CGColorSpaceRelease(mSpace); }

// The space counts as well as the numbers: white as grey {1, 1} and as RGB {1, 1, 1, 1} are not
// equal. The cast needs the other object to be a CGColor.
bool CGColor::Equals(const CF::Object& other) const {
  const auto& o = static_cast<const CGColor&>(other);
  return CFEqual(mSpace, o.mSpace) && mComponents == o.mComponents;
}

CG::RGBA CGColor::AsRGBA() const {
  return CG::ToRGBA(CGColorSpaceGetModel(mSpace), mComponents.data(), mComponents.size(), true);
}

CFTypeID CGColorGetTypeID() { return CGColor::Type(); }

CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat* components) {
  if (!space || !components) return nullptr;
  // One entry more than the space has, for alpha: with an RGB space four values are read from the
  // caller's array.
  const size_t n = CGColorSpaceGetNumberOfComponents(space) + 1;
  return new CGColor(space, std::vector<CGFloat>(components, components + n));
}

namespace {
CGColorRef CreateNamed(CFStringRef spaceName, std::vector<CGFloat> components) {
  CGColorSpaceRef space = CGColorSpaceCreateWithName(spaceName);
  CGColorRef color = new CGColor(space, std::move(components));
  // The colour has taken its own reference, so this one can go.
  CGColorSpaceRelease(space);
  return color;
}
}  // namespace

CGColorRef CGColorCreateGenericRGB(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  return CreateNamed(kCGColorSpaceGenericRGB, {r, g, b, a});
}
CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat alpha) {
  return CreateNamed(kCGColorSpaceGenericGray, {gray, alpha});
}
CGColorRef CGColorCreateSRGB(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  return CreateNamed(kCGColorSpaceSRGB, {r, g, b, a});
}

CGColorRef CGColorCreateCopy(CGColorRef color) {
  return color ? new CGColor(color->mSpace, color->mComponents) : nullptr;
}

CGColorRef CGColorCreateCopyWithAlpha(CGColorRef color, CGFloat alpha) {
  if (!color) return nullptr;
  CGColorRef copy = new CGColor(color->mSpace, color->mComponents);
  // The constructor clamped the old alpha, not this one.
  copy->mComponents.back() = std::clamp(alpha, CGFloat(0), CGFloat(1));
  return copy;
}

CGColorRef CGColorGetConstantColor(CFStringRef colorName) {
  // All three constants are made in the first call, whichever name it asks for; later calls share
  // them.
  static CGColorRef const white = [] {
    CGColorRef c = CGColorCreateGenericGray(1, 1);
    c->MakeImmortal();
    return c;
  }();
  static CGColorRef const black = [] {
    CGColorRef c = CGColorCreateGenericGray(0, 1);
    c->MakeImmortal();
    return c;
  }();
  static CGColorRef const clear = [] {
    CGColorRef c = CGColorCreateGenericGray(0, 0);
    c->MakeImmortal();
    return c;
  }();
  if (CFEqual(colorName, kCGColorWhite)) return white;
  if (CFEqual(colorName, kCGColorBlack)) return black;
  if (CFEqual(colorName, kCGColorClear)) return clear;
  return nullptr;
}

CGColorRef CGColorRetain(CGColorRef color) { return CG::Retained(color); }
void CGColorRelease(CGColorRef color) {
  if (color) color->Release();
}

bool CGColorEqualToColor(CGColorRef a, CGColorRef b) { return CFEqual(a, b); }
size_t CGColorGetNumberOfComponents(CGColorRef color) { return color ? color->mComponents.size() : 0; }
// Points into the colour's own vector, so it must not be used after the colour is freed.
const CGFloat* CGColorGetComponents(CGColorRef color) { return color ? color->mComponents.data() : nullptr; }
CGFloat CGColorGetAlpha(CGColorRef color) { return color ? color->mComponents.back() : 0; }
CGColorSpaceRef CGColorGetColorSpace(CGColorRef color) { return color ? color->mSpace : nullptr; }

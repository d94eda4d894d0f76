/*
 * Represents a colour as clamped red, green, blue and alpha values plus the name of a colour
 * space, or as a pattern image. Grey colours store their level in all three channels, so drawing,
 * blending and hue conversion read the channels without asking about the space. The factories
 * funnel into make, which returns an autoreleased object; operations that alter a colour build a
 * new one the same way. set, setFill and setStroke push the channels into the current graphics
 * context, and CGColor builds a Core Graphics object on first use. Changing space relabels or
 * greys the channels, with no profile conversion.
 */
#include "NSColor.h"

#include "NSGraphicsContext.h"
#include "NSImage.h"

#include <algorithm>
#include <cmath>

NS_DEFINE_CLASS(NSColor, c) {
  c.classMethod("blackColor", &NSColor::blackColor);
  c.classMethod("whiteColor", &NSColor::whiteColor);
  c.classMethod("clearColor", &NSColor::clearColor);
  c.property("colorSpaceName", &NSColor::colorSpaceName);
  c.property("redComponent", &NSColor::redComponent);
  c.property("greenComponent", &NSColor::greenComponent);
  c.property("blueComponent", &NSColor::blueComponent);
  c.property("whiteComponent", &NSColor::whiteComponent);
  c.property("alphaComponent", &NSColor::alphaComponent);
  c.method("colorWithAlphaComponent:", &NSColor::colorWithAlphaComponent);
  c.method("set", &NSColor::set);
  c.method("setFill", &NSColor::setFill);
  c.method("setStroke", &NSColor::setStroke);
}

namespace {

CGFloat Clamp(CGFloat v) { return std::clamp(v, CGFloat(0), CGFloat(1)); }

bool IsWhiteSpace(NSString* space) {
  return space && (space->isEqualToString(NSCalibratedWhiteColorSpace) || space->isEqualToString(NSDeviceWhiteColorSpace));
}

bool IsRGBSpace(NSString* space) {
  return space && (space->isEqualToString(NSCalibratedRGBColorSpace) || space->isEqualToString(NSDeviceRGBColorSpace));
}

// The named colours are made once and never freed.
NSColor* Constant(NSColor* color) {
  // The expression hands over an autoreleased colour; the retain is what carries it past the
  // draining of the pool.
  color->retain()->MakeImmortal();
  return color;
}

}  // namespace

NSString* const NSPatternColorSpace = NSString::constant("NSPatternColorSpace");

NSColor::~NSColor() {
  if (mCGColor) CGColorRelease(mCGColor);
  if (mPatternImage) mPatternImage->release();
}

NSColor* NSColor::colorWithPatternImage(NSImage* image) {
  if (!image) return nil;
  NSColor* color = new_();
  color->mSpace = NSPatternColorSpace;
  // The colour keeps its own reference to the image, given up in the destructor.
  color->mPatternImage = static_cast<NSImage*>(image->retain());
  return color->autorelease();
}

NSColor* NSColor::make(NSString* space, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  NSColor* color = new_();
  color->mSpace = space;  // one of the constant names
  // Out of range components are cut, not rejected: a red of 1.5 is stored as 1 and an alpha of
  // -0.2 as 0.
  color->mRed = Clamp(r);
  color->mGreen = Clamp(g);
  color->mBlue = Clamp(b);
  color->mAlpha = Clamp(a);
  return color->autorelease();
}

NSColor* NSColor::colorWithCalibratedRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  return make(NSCalibratedRGBColorSpace, red, green, blue, alpha);
}
NSColor* NSColor::colorWithDeviceRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  return make(NSDeviceRGBColorSpace, red, green, blue, alpha);
}
NSColor* NSColor::colorWithSRGBRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  // The sRGB values are stored unchanged under the calibrated name, so the result equals a
  // calibrated colour made from the same numbers.
  return make(NSCalibratedRGBColorSpace, red, green, blue, alpha);
}
NSColor* NSColor::colorWithCalibratedWhite_alpha(CGFloat white, CGFloat alpha) {
  return make(NSCalibratedWhiteColorSpace, white, white, white, alpha);
}
NSColor* NSColor::colorWithDeviceWhite_alpha(CGFloat white, CGFloat alpha) {
  return make(NSDeviceWhiteColorSpace, white, white, white, alpha);
}

NSColor* NSColor::colorWithCGColor(CGColorRef color) {
  if (!color) return nil;
  // The count includes alpha, so 2 means a grey level with alpha and 4 may be RGB with alpha. The
  // model is checked for 4 because the count alone does not prove RGB. A CMYK colour has 5 and
  // gives nil.
  const size_t n = CGColorGetNumberOfComponents(color);
  const CGFloat* c = CGColorGetComponents(color);
  if (n == 2) return colorWithCalibratedWhite_alpha(c[0], c[1]);
  if (n == 4 && CGColorSpaceGetModel(CGColorGetColorSpace(color)) == kCGColorSpaceModelRGB)
    return colorWithCalibratedRed_green_blue_alpha(c[0], c[1], c[2], c[3]);
  return nil;
}

// Defines a class method whose local static is built on the first call, so later calls return the
// same object and the expression runs once. Callers get a shared colour they need not retain.
#define NS_NAMED_COLOR(name, expression)       \
  NSColor* NSColor::name() {                   \
    static NSColor* const sColor = Constant(expression); \
    return sColor;                             \
  }

// The commas within each expression sit inside its parentheses, so the preprocessor still sees two
// arguments. The neutral colours are made in the white space and therefore compare unequal to RGB
// colours with the same channels.
NS_NAMED_COLOR(blackColor, colorWithCalibratedWhite_alpha(0, 1))
NS_NAMED_COLOR(whiteColor, colorWithCalibratedWhite_alpha(1, 1))
NS_NAMED_COLOR(clearColor, colorWithCalibratedWhite_alpha(0, 0))
NS_NAMED_COLOR(grayColor, colorWithCalibratedWhite_alpha(0.5, 1))
NS_NAMED_COLOR(lightGrayColor, colorWithCalibratedWhite_alpha(2.0 / 3, 1))
NS_NAMED_COLOR(darkGrayColor, colorWithCalibratedWhite_alpha(1.0 / 3, 1))
NS_NAMED_COLOR(redColor, colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 1))
NS_NAMED_COLOR(greenColor, colorWithCalibratedRed_green_blue_alpha(0, 1, 0, 1))
NS_NAMED_COLOR(blueColor, colorWithCalibratedRed_green_blue_alpha(0, 0, 1, 1))
NS_NAMED_COLOR(yellowColor, colorWithCalibratedRed_green_blue_alpha(1, 1, 0, 1))
NS_NAMED_COLOR(orangeColor, colorWithCalibratedRed_green_blue_alpha(1, 0.5, 0, 1))
NS_NAMED_COLOR(windowBackgroundColor, colorWithCalibratedWhite_alpha(236.0 / 255, 1))
NS_NAMED_COLOR(controlColor, colorWithCalibratedWhite_alpha(1, 1))
NS_NAMED_COLOR(controlTextColor, colorWithCalibratedWhite_alpha(0, 1))
NS_NAMED_COLOR(textColor, colorWithCalibratedWhite_alpha(0, 1))
NS_NAMED_COLOR(textBackgroundColor, colorWithCalibratedWhite_alpha(1, 1))
NS_NAMED_COLOR(selectedTextBackgroundColor, colorWithCalibratedRed_green_blue_alpha(0.70, 0.84, 1.0, 1))
NS_NAMED_COLOR(selectedControlColor, colorWithCalibratedRed_green_blue_alpha(0.16, 0.43, 0.86, 1))
NS_NAMED_COLOR(keyboardFocusIndicatorColor, colorWithCalibratedRed_green_blue_alpha(0.23, 0.52, 0.96, 1))

NS_NAMED_COLOR(magentaColor, colorWithCalibratedRed_green_blue_alpha(1, 0, 1, 1))
NS_NAMED_COLOR(cyanColor, colorWithCalibratedRed_green_blue_alpha(0, 1, 1, 1))
NS_NAMED_COLOR(shadowColor, colorWithCalibratedWhite_alpha(0, 1))
NS_NAMED_COLOR(controlShadowColor, colorWithCalibratedWhite_alpha(0.5, 1))

#undef NS_NAMED_COLOR

bool NSColor::isGrey() const { return IsWhiteSpace(mSpace); }

NSColor* NSColor::colorUsingColorSpaceName(NSString* name) const {
  // A pattern has no channel values to convert, so it answers only to its own space name, with
  // itself.
  if (mPatternImage) return name && name->isEqualToString(NSPatternColorSpace) ? const_cast<NSColor*>(this) : nil;
  // Going to a white space flattens the colour to one level, and converting back to RGB does not
  // restore the hue. The other way nothing is lost: grey 0.5 becomes 0.5, 0.5, 0.5. An unknown or
  // nil name gives nil.
  if (IsWhiteSpace(name)) return make(name, whiteComponent(), whiteComponent(), whiteComponent(), mAlpha);
  if (IsRGBSpace(name)) return make(name, mRed, mGreen, mBlue, mAlpha);
  return nil;
}

NSColor* NSColor::colorWithAlphaComponent(CGFloat alpha) const {
  // Patterns come back unchanged, whatever alpha is asked for. The cast only drops the const of
  // this method; the object is not modified.
  if (mPatternImage) return const_cast<NSColor*>(this);
  return make(mSpace, mRed, mGreen, mBlue, alpha);
}

NSColor* NSColor::blendedColorWithFraction_ofColor(CGFloat fraction, NSColor* color) const {
  if (!color) return nil;
  // The fraction is the share of the other colour: 0 keeps this one, 1 gives the other, and black
  // blended 0.25 with white has channels of 0.25. Alpha is mixed too, and the result is calibrated
  // RGB even for two greys.
  const CGFloat f = Clamp(fraction);
  auto mix = [f](CGFloat a, CGFloat b) { return a * (1 - f) + b * f; };
  return make(NSCalibratedRGBColorSpace, mix(mRed, color->mRed), mix(mGreen, color->mGreen),
              mix(mBlue, color->mBlue), mix(mAlpha, color->mAlpha));
}

void NSColor::getRed_green_blue_alpha(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const {
  if (red) *red = mRed;
  if (green) *green = mGreen;
  if (blue) *blue = mBlue;
  if (alpha) *alpha = mAlpha;
}

void NSColor::getWhite_alpha(CGFloat* white, CGFloat* alpha) const {
  if (white) *white = whiteComponent();
  if (alpha) *alpha = mAlpha;
}

void NSColor::set() const {
  setFill();
  setStroke();
}

void NSColor::setFill() const {
  // Without a current context the call has no effect; the colour is not remembered for a later
  // one.
  if (NSGraphicsContext* context = NSGraphicsContext::currentContext())
    CGContextSetRGBFillColor(context->CGContext(), mRed, mGreen, mBlue, mAlpha);
}

void NSColor::setStroke() const {
  if (NSGraphicsContext* context = NSGraphicsContext::currentContext())
    CGContextSetRGBStrokeColor(context->CGContext(), mRed, mGreen, mBlue, mAlpha);
}

CGColorRef NSColor::CGColor() const {
  // Created once and kept until the destructor releases it. The caller gets a borrowed reference
  // and must retain it to outlive this colour. The cache is not refreshed, so the channels must
  // not change after the first call.
  if (!mCGColor)
    mCGColor = isGrey() ? CGColorCreateGenericGray(mRed, mAlpha) : CGColorCreateGenericRGB(mRed, mGreen, mBlue, mAlpha);
  return mCGColor;
}

BOOL NSColor::isEqual(id object) const {
  auto* other = dynamic_cast<NSColor*>(object);
  // Patterns are equal only when they share the same image object; a pattern and a plain colour
  // differ because one of the two pointers is null.
  if (other && (mPatternImage || other->mPatternImage)) return other->mPatternImage == mPatternImage;
  // The space name counts, so grey 0.5 and RGB 0.5, 0.5, 0.5 are different colours although they
  // draw with the same channels.
  return other && other->mSpace->isEqualToString(mSpace) && other->mRed == mRed && other->mGreen == mGreen &&
         other->mBlue == mBlue && other->mAlpha == mAlpha;
}

// Packs the channels as in 0xRRGGBB: pure red gives 255 * 65536 = 16711680. Space and alpha are
// left out, which keeps the rule that equal colours hash alike; colours differing only there
// merely collide.
NSUInteger NSColor::hash() const { return NSUInteger((mRed * 255 * 65536) + (mGreen * 255 * 256) + mBlue * 255); }

void NSColor::encodeWithCoder(NSCoder* coder) const {
  // Raised before anything is written, so a pattern leaves no partial entry in the archive.
  if (mPatternImage) NS::Raise(NSInvalidArgumentException, "a pattern colour cannot be archived");
  coder->encodeObject_forKey(mSpace, "NSColorSpace"_ns);
  coder->encodeDouble_forKey(mRed, "NSRed"_ns);
  coder->encodeDouble_forKey(mGreen, "NSGreen"_ns);
  coder->encodeDouble_forKey(mBlue, "NSBlue"_ns);
  coder->encodeDouble_forKey(mAlpha, "NSAlpha"_ns);
}

id NSColor::initWithCoder(NSCoder* coder) {
  auto* space = dynamic_cast<NSString*>(coder->decodeObjectOfClass_forKey(NSString::class_(), "NSColorSpace"_ns));
  // Stores the matching constant instead of the decoded string, because mSpace is not retained and
  // the decoded object may go away. The pattern name is not on the list, so it ends in the
  // exception below like an unknown name.
  for (NSString* known : {NSCalibratedRGBColorSpace, NSDeviceRGBColorSpace, NSCalibratedWhiteColorSpace,
                          NSDeviceWhiteColorSpace})
    if (space && space->isEqualToString(known)) mSpace = known;
  if (!mSpace) NS::Raise(NSInvalidUnarchiveOperationException, "a colour of no known colour space");
  // NaN fails both comparisons of clamp, so it is caught first.
  auto component = [&](const char* key) {
    const double v = coder->decodeDoubleForKey(NSString::stringWithUTF8String(key));
    return std::isnan(v) ? CGFloat(0) : Clamp(v);
  };
  mRed = component("NSRed");
  mGreen = component("NSGreen");
  mBlue = component("NSBlue");
  // An archive without alpha means opaque; reading the missing key as 0 would make the colour
  // invisible.
  mAlpha = coder->containsValueForKey("NSAlpha"_ns) ? component("NSAlpha") : 1;
  // Restores the rule that a grey has three equal channels, whatever the archive held: 0.2, 0.9,
  // 0.4 becomes 0.2 in each.
  if (isGrey()) mGreen = mBlue = mRed;
  return this;
}

NSString* NSColor::description() const {
  if (mPatternImage) return "NSPatternColorSpace"_ns;
  if (isGrey()) return NSString::stringWithFormat("%@ %g %g"_ns, mSpace, mRed, mAlpha);
  return NSString::stringWithFormat("%@ %g %g %g %g"_ns, mSpace, mRed, mGreen, mBlue, mAlpha);
}


NSControlTint NSColor::currentControlTint() { return NSDefaultControlTint; }

NSColor* NSColor::colorForControlTint(NSControlTint tint) {
  // The default and blue tints, and unknown values, share the last branch, whose numbers match
  // selectedControlColor.
  switch (tint) {
    case NSGraphiteControlTint: return colorWithCalibratedRed_green_blue_alpha(0.50, 0.55, 0.60, 1);
    case NSClearControlTint: return colorWithCalibratedWhite_alpha(0.85, 1);
    default: return colorWithCalibratedRed_green_blue_alpha(0.16, 0.43, 0.86, 1);  // the blue of selections
  }
}

NSColor* NSColor::colorWithCalibratedHue_saturation_brightness_alpha(CGFloat h, CGFloat s, CGFloat v, CGFloat a) {
  // Hue is cyclic, so it wraps where the others clamp: 1.25 becomes 0.25, -0.25 becomes 0.75, and
  // 1 becomes 0, which is red again.
  h = h - std::floor(h);
  s = std::clamp<CGFloat>(s, 0, 1);
  v = std::clamp<CGFloat>(v, 0, 1);
  CGFloat sector = h * 6, f = sector - std::floor(sector);
  // Within a sixth of the circle one channel stays at v, one at the low level p, and the third
  // falls (q) or rises (t) with f. Hue 0.5 at full saturation and brightness gives sector 3, f 0,
  // p 0 and q 1, hence 0, 1, 1: cyan.
  CGFloat p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  CGFloat r = v, g = t, b = p;
  // A tiny negative hue can round to exactly 1 when wrapped, making the sector 6; the remainder
  // sends it to case 0, red.
  switch (int(sector) % 6) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  return colorWithCalibratedRed_green_blue_alpha(r, g, b, a);
}

void NSColor::getHue_saturation_brightness_alpha(CGFloat* hue, CGFloat* saturation, CGFloat* brightness,
                                                 CGFloat* alpha) const {
  CGFloat mx = std::max({mRed, mGreen, mBlue}), mn = std::min({mRed, mGreen, mBlue});
  CGFloat d = mx - mn, h = 0;
  // With all channels equal there is no hue to compute and the division by d would fail, so greys
  // report hue 0 and saturation 0.
  if (d > 0) {
    if (mx == mRed) h = (mGreen - mBlue) / d;
    else if (mx == mGreen) h = 2 + (mBlue - mRed) / d;
    else h = 4 + (mRed - mGreen) / d;
    h /= 6;
    // Shades between magenta and red come out negative and are moved up a full turn: 1, 0, 0.5
    // gives -0.5 / 6, about -0.083, and ends as 0.917.
    if (h < 0) h += 1;
  }
  if (hue) *hue = h;
  // Black has a maximum of 0, so its saturation is set to 0 instead of dividing by it.
  if (saturation) *saturation = mx > 0 ? d / mx : 0;
  if (brightness) *brightness = mx;
  if (alpha) *alpha = mAlpha;
}

CGFloat NSColor::hueComponent() const {
  // Left uninitialised because the call below writes through each non-null pointer on every path,
  // greys included.
  CGFloat h;
  getHue_saturation_brightness_alpha(&h, nullptr, nullptr, nullptr);
  return h;
}
CGFloat NSColor::saturationComponent() const {
  CGFloat s;
  getHue_saturation_brightness_alpha(nullptr, &s, nullptr, nullptr);
  return s;
}
CGFloat NSColor::brightnessComponent() const {
  CGFloat v;
  getHue_saturation_brightness_alpha(nullptr, nullptr, &v, nullptr);
  return v;
}

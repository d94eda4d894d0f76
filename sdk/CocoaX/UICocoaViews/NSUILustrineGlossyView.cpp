/*
 * Shades a rectangle with a two-part vertical gradient derived from one colour, and wraps that in
 * views whose classes differ in their default colour. Each draw turns the colour and strength into
 * a parameter block, hands Quartz a callback that evaluates the block at a position, and runs the
 * shading from the top edge to the bottom. The block lasts for one draw, so a new colour leaves
 * nothing cached to rebuild.
 */
#include "NSUILustrineGlossyView.h"

#include <algorithm>
#include <cmath>

bool import_NSUIDrawGlossyGradient() { return true; }
bool import_NSUILustrineGlossyView() { return import_NSUIDrawGlossyGradient(); }
bool import_NSUIGlossyViews() { return import_NSUILustrineGlossyView(); }

NS_DEFINE_CLASS(NSUILustrineGlossyView, c) {
  c.property("glossyColor", &NSUILustrineGlossyView::glossyColor, &NSUILustrineGlossyView::setGlossyColor);
}
NS_DEFINE_CLASS(NSUIBlackGlossyView, c) {}
NS_DEFINE_CLASS(NSUIDarkGrayGlossyView, c) {}
NS_DEFINE_CLASS(NSUIGrayGlossyView, c) {}
NS_DEFINE_CLASS(NSUIBlueGlossyView, c) {}

NSUIGlossyGradientParameters NSUIGlossyGradientParametersFor(NSColor* colour, float strength) {
  NSUIGlossyGradientParameters p{};
  p.falloff = 1.2f;
  // With exp(-1.2) about 0.301 and the scale about 1.431, (e - offset) * scale maps an exponential
  // falling from 1 to 0.301 onto 1 to 0. All three values must change together.
  p.falloffOffset = std::exp(-1.2f);
  p.falloffScale = 1.0f / (1.0f - p.falloffOffset);

  NSColor* base = colour ? colour->colorUsingColorSpaceName(NSCalibratedRGBColorSpace) : nil;
  if (base) {
    p.baseColor[0] = float(base->redComponent());
    p.baseColor[1] = float(base->greenComponent());
    p.baseColor[2] = float(base->blueComponent());
    p.baseColor[3] = float(base->alphaComponent());
  } else {
    p.baseColor[0] = p.baseColor[1] = p.baseColor[2] = 0.5f;
    p.baseColor[3] = 1.0f;
  }
  NSColor* baseRGB = NSColor::colorWithCalibratedRed_green_blue_alpha(p.baseColor[0], p.baseColor[1], p.baseColor[2],
                                                                      p.baseColor[3]);
  CGFloat h, s, v, a;
  baseRGB->getHue_saturation_brightness_alpha(&h, &s, &v, &a);
  CGFloat th, ts, tv, ta;
  NSColor::yellowColor()->getHue_saturation_brightness_alpha(&th, &ts, &tv, &ta);
  if (s < 0.001) {
    h = th;
    s = 0.2;
  }
  // Hue is circular: a red at 0.97 becomes -0.03, so the blend towards yellow at about 0.167 takes
  // the short way and ends near 0.07. Hues from 0.7 to 0.95 lean towards magenta instead.
  if (h > 0.95) {
    h -= 1.0;
  } else if (h > 0.7) {
    NSColor::magentaColor()->getHue_saturation_brightness_alpha(&th, &ts, &tv, &ta);
  }
  // The pull q is 0.6 when the hue equals its target and weakens with distance. A blue at 0.667
  // lies 0.5 from yellow, so q is about 0.12 and the glow's hue about 0.605.
  const float q = (std::cos(float(h - th) * float(M_PI * double(1.4f))) + 1.0f) * 0.3f;
  NSColor* caustic = NSColor::colorWithCalibratedHue_saturation_brightness_alpha(h * (1 - q) + th * q, s,
                                                                                v * (1 - q) + tv * q, p.baseColor[3]);
  p.causticColor[0] = float(caustic->redComponent());
  p.causticColor[1] = float(caustic->greenComponent());
  p.causticColor[2] = float(caustic->blueComponent());
  p.causticColor[3] = float(caustic->alphaComponent());
  // A grey base keeps a grey glow: all channels take the largest one, the blended brightness. A
  // base of 0.5 gives 0.5 * 0.4 + 1 * 0.6 = 0.8.
  if (p.baseColor[0] == p.baseColor[1] && p.baseColor[1] == p.baseColor[2]) {
    const float top = std::max({p.causticColor[0], p.causticColor[1], p.causticColor[2]});
    p.causticColor[0] = p.causticColor[1] = p.causticColor[2] = top;
  }
  // Dark colours get less gloss: black has luminance 0 and gets none, while white at strength 0.5
  // starts at 0.3 and fades to 0.1.
  const float luminance = 0.299f * p.baseColor[0] + 0.587f * p.baseColor[1] + 0.114f * p.baseColor[2];
  const float g = strength * std::pow(luminance, 0.2f);
  p.glossStart = 0.6f * g;
  p.glossEnd = 0.2f * g;
  return p;
}

void NSUIGlossyGradientValue(const NSUIGlossyGradientParameters& p, float t, float out[4]) {
  if (t < 0.5f) {
    const float e = std::exp(-2 * p.falloff * t);
    // k runs from 0 at the top edge to 1 at the middle, changing fastest near the top.
    const float k = 1 - (e - p.falloffOffset) * p.falloffScale;
    const float white = p.glossStart + (p.glossEnd - p.glossStart) * k;
    for (int i = 0; i < 4; ++i) out[i] = p.baseColor[i] * (1 - white) + white;
  } else {
    const float e = std::exp(-p.falloff * (2 - 2 * t));
    // c is 0 at the middle and 1 at the bottom edge, rising fastest at the end. The white does not
    // carry over, so a glossy colour shows a step at the centre line.
    const float c = (e - p.falloffOffset) * p.falloffScale;
    for (int i = 0; i < 4; ++i) out[i] = p.baseColor[i] * (1 - c) + p.causticColor[i] * c;
  }
}

namespace {
void Evaluate(void* info, const CGFloat* in, CGFloat* out) {
  float values[4];
  NSUIGlossyGradientValue(*static_cast<const NSUIGlossyGradientParameters*>(info), float(in[0]), values);
  for (int i = 0; i < 4; ++i) out[i] = std::clamp<CGFloat>(values[i], 0, 1);
}
}  // namespace

void NSUIDrawGlossyGradient(CGContextRef c, NSColor* colour, float x, float y, float w, float h, float strength,
                            CFStringRef colorSpaceName) {
  if (!c) return;
  NSUIGlossyGradientParameters p = NSUIGlossyGradientParametersFor(colour, strength);
  const CGFloat domain[2] = {0, 1};
  const CGFloat range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  const CGFunctionCallbacks callbacks = {0, Evaluate, nullptr};
  // The function keeps a bare pointer to the local p, so it must not outlive this call. Three
  // colour components and alpha come out, so the named space must have three components.
  CGFunctionRef function = CGFunctionCreate(&p, 1, domain, 4, range, &callbacks);
  CGColorSpaceRef space = colorSpaceName ? CGColorSpaceCreateWithName(colorSpaceName) : nullptr;
  CGShadingRef shading = function && space ? CGShadingCreateAxial(space, CGPointMake(x, y + h), CGPointMake(x, y),
                                                                 function, false, false)
                                           : nullptr;
  if (shading) {
    CGContextSaveGState(c);
    CGContextClipToRect(c, CGRectMake(x, y, w, h));
    CGContextDrawShading(c, shading);
    CGContextRestoreGState(c);
    CGShadingRelease(shading);
  }
  if (space) CGColorSpaceRelease(space);
  if (function) CGFunctionRelease(function);
}

NSUILustrineGlossyView::~NSUILustrineGlossyView() {
  if (_glossyColor) _glossyColor->release();
}

id NSUILustrineGlossyView::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  setGlossyColor(defaultGlossyColor());
  return this;
}

id NSUILustrineGlossyView::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nil;
  setGlossyColor(defaultGlossyColor());
  return this;
}

void NSUILustrineGlossyView::setGlossyColor(NSColor* colour) {
  // Retaining before releasing keeps the colour alive when the same object is set again.
  if (colour) colour->retain();
  if (_glossyColor) _glossyColor->release();
  _glossyColor = colour;
}

void NSUILustrineGlossyView::drawRect(NSRect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  CGContextRef c = context ? context->CGContext() : nullptr;
  if (!c) return;
  NSRect b = bounds();
  CGContextSaveGState(c);
  NSUIDrawGlossyGradient(c, _glossyColor, float(b.origin.x), float(b.origin.y), float(b.size.width),
                         float(b.size.height), 0.5f, kCGColorSpaceSRGB);
  CGContextRestoreGState(c);
}

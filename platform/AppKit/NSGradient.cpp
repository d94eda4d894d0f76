/*
 * Blends linearly between two colours held as four RGBA components each. The initialiser converts
 * both colours to RGB once, and lookup and drawing then share Blend, so a drawn pixel and
 * interpolatedColorAtLocation follow the same formula. For drawing, Core Graphics gets an axial
 * shading that calls Evaluate for the colour at a position along the line.
 */
#include "NSGradient.h"

#include <algorithm>
#include <cmath>

NS_DEFINE_CLASS(NSGradient, c) {
  c.method("interpolatedColorAtLocation:", &NSGradient::interpolatedColorAtLocation);
  c.method("drawInRect:angle:", &NSGradient::drawInRect_angle);
}

namespace {

// Returns false for a nil colour or one that can't be converted to RGB, and leaves out untouched.
bool Components(NSColor* colour, CGFloat out[4]) {
  NSColor* rgb = colour ? colour->colorUsingColorSpaceName(NSCalibratedRGBColorSpace) : nil;
  if (!rgb) return false;
  out[0] = rgb->redComponent();
  out[1] = rgb->greenComponent();
  out[2] = rgb->blueComponent();
  out[3] = rgb->alphaComponent();
  return true;
}

void Blend(const CGFloat* start, const CGFloat* end, CGFloat t, CGFloat* out) {
  // Locations outside 0 to 1 give the nearer end colour. Within it, t = 0.25 between 0.2 and 0.6
  // gives 0.3.
  t = std::clamp<CGFloat>(t, 0, 1);
  for (int i = 0; i < 4; ++i) out[i] = start[i] + (end[i] - start[i]) * t;
}

// The info pointer leads to eight values, the start colour first and the end colour from index 4,
// as drawInRect_angle lays them out.
void Evaluate(void* info, const CGFloat* in, CGFloat* out) {
  const auto* ends = static_cast<const CGFloat*>(info);
  Blend(ends, ends + 4, in[0], out);
}

}  // namespace

NSGradient::~NSGradient() = default;

NSGradient* NSGradient::initWithStartingColor_endingColor(NSColor* start, NSColor* end) {
  if (!NSObject::init() || !Components(start, mStart) || !Components(end, mEnd)) {
    // A failed init gives up the allocated object, so the caller must go on with the returned
    // pointer and not the one it had from alloc.
    release();
    return nil;
  }
  return this;
}

NSColor* NSGradient::interpolatedColorAtLocation(CGFloat location) const {
  CGFloat c[4];
  Blend(mStart, mEnd, location, c);
  return NSColor::colorWithCalibratedRed_green_blue_alpha(c[0], c[1], c[2], c[3]);
}

void NSGradient::drawInRect_angle(NSRect rect, CGFloat angle) const {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  CGContextRef c = context ? context->CGContext() : nullptr;
  if (!c || rect.size.width <= 0 || rect.size.height <= 0) return;
  // The gradient line runs through the centre and reaches the corners farthest along it.
  const CGFloat radians = angle * M_PI / 180.0;
  const CGFloat dx = std::cos(radians), dy = std::sin(radians);
  // For a 200 by 100 rectangle this is 100 at 0 degrees, 50 at 90 and about 106 at 45.
  const CGFloat half = (std::fabs(dx) * rect.size.width + std::fabs(dy) * rect.size.height) / 2;
  const CGPoint centre = CGPointMake(NSMidX(rect), NSMidY(rect));
  const CGPoint from = CGPointMake(centre.x - dx * half, centre.y - dy * half);
  const CGPoint to = CGPointMake(centre.x + dx * half, centre.y + dy * half);

  // Evaluate reads this local array through the info pointer, so it has to outlive the drawing.
  // The null release callback leaves its memory alone.
  CGFloat ends[8];
  std::copy(mStart, mStart + 4, ends);
  std::copy(mEnd, mEnd + 4, ends + 4);
  const CGFloat domain[2] = {0, 1};
  const CGFloat range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  const CGFunctionCallbacks callbacks = {0, Evaluate, nullptr};
  CGFunctionRef function = CGFunctionCreate(ends, 1, domain, 4, range, &callbacks);
  CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
  CGShadingRef shading = function && space ? CGShadingCreateAxial(space, from, to, function, true, true) : nullptr;
  if (shading) {
    // The shading extends past both ends of its line, so the clip is what confines it to the
    // rectangle; restoring the state removes that clip again.
    CGContextSaveGState(c);
    CGContextClipToRect(c, rect);
    CGContextDrawShading(c, shading);
    CGContextRestoreGState(c);
    CGShadingRelease(shading);
  }
  if (space) CGColorSpaceRelease(space);
  if (function) CGFunctionRelease(function);
}

/*
 * Draws views of one flat colour, taken from the three colour floats and the opacity that each
 * view holds. The initialisers run a virtual hook that sets those values, so they are in place
 * before the first draw. The fixed-colour classes send drawRect to NSUIDrawColorViewShape, which
 * either calls back into the view's own shape methods or draws straight into the Quartz context.
 * Without a current context nothing is drawn, and colour changes are kept between a save and a
 * restore of the graphics state.
 */
#include "NSUIColorContentView.h"

#include <CoreG/namespace_CoreGraphics_RoundRectPath.h>
#include <CoreX/CoreMachDebugLog.h>

bool import_NSUIColorContentView() { return import_NSUIDrawLozenge(); }
bool import_NSUILozengeView() { return true; }
bool import_NSUIColorViews() { return true; }

NS_DEFINE_CLASS(NSUIColorContentView, c) {}
// Keep this list in step with the NSUI_COLOR_VIEW lines in the header: each class declared there
// is defined here.
#define NSUI_DEFINE(Name) NS_DEFINE_CLASS(Name, c) {}
NSUI_DEFINE(NSUIWhiteOpaqueView)
NSUI_DEFINE(NSUILightGreyOpaqueView)
NSUI_DEFINE(NSUIGreyOpaqueView)
NSUI_DEFINE(NSUIMedGreyOpaqueView)
NSUI_DEFINE(NSUIDarkGreyOpaqueView)
NSUI_DEFINE(NSUIBlackOpaqueView)
NSUI_DEFINE(NSUITransparentView)
NSUI_DEFINE(NSUIGreyStrokedRoundRectView)
NSUI_DEFINE(NSUIWhiteRoundRectView)
NSUI_DEFINE(NSUIGreyRoundRectView)
NSUI_DEFINE(NSUIDarkGreyRoundRectView)
NSUI_DEFINE(NSUIBlackRoundRectView)
NSUI_DEFINE(NSUIWhiteRoundRectViewCorner10)
NSUI_DEFINE(NSUIGreyRoundRectViewCorner10)
NSUI_DEFINE(NSUIMedGreyRoundRectViewCorner10)
NSUI_DEFINE(NSUIDarkGreyRoundRectViewCorner10)
NSUI_DEFINE(NSUIBlackRoundRectViewCorner10)
NSUI_DEFINE(NSUIWhiteRoundRectTopViewCorner10)
NSUI_DEFINE(NSUIGreyRoundRectTopViewCorner10)
NSUI_DEFINE(NSUIMedGreyRoundRectTopViewCorner10)
NSUI_DEFINE(NSUIDarkGreyRoundRectTopViewCorner10)
NSUI_DEFINE(NSUIBlackRoundRectTopViewCorner10)
NSUI_DEFINE(NSUIWhiteRoundRectBottomViewCorner10)
NSUI_DEFINE(NSUIGreyRoundRectBottomViewCorner10)
NSUI_DEFINE(NSUIMedGreyRoundRectBottomViewCorner10)
NSUI_DEFINE(NSUIDarkGreyRoundRectBottomViewCorner10)
NSUI_DEFINE(NSUIBlackRoundRectBottomViewCorner10)
NSUI_DEFINE(NSUIAccentRoundRectView)
NSUI_DEFINE(NSUIAccentRoundRectViewCorner10)
NSUI_DEFINE(NSUIBaseLozengeView)
NSUI_DEFINE(NSUIGreyLozengeView)
NSUI_DEFINE(NSUIMedGreyLozengeView)
NSUI_DEFINE(NSUIDarkGreyLozengeView)
NSUI_DEFINE(NSUIBlackLozengeView)
NSUI_DEFINE(NSUIAccentLozengeView)
NSUI_DEFINE(NSUIGreyCircleView)
NSUI_DEFINE(NSUIDarkGreyCircleView)
NSUI_DEFINE(NSUIBlackCircleView)
#undef NSUI_DEFINE

namespace {

CGContextRef CurrentQuartzContext() {
  // There is no current context outside drawing, so callers have to test the result for null.
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  return context ? context->CGContext() : nullptr;
}

void SetFill(CGContextRef c, const NSUIColorContentView* v) {
  CGContextSetRGBFillColor(c, v->viewColorRGB[0], v->viewColorRGB[1], v->viewColorRGB[2], v->alphaOpacity);
}

}  // namespace

id NSUIColorContentView::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  // This virtual call is made from an ordinary method, not a constructor, so the subclass's
  // override runs.
  initColorContentView();
  return this;
}

id NSUIColorContentView::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nil;
  initColorContentView();
  return this;
}

NSUIColorContentView* NSUIColorContentView::colorViewWith(float red, float green, float blue) {
  auto* view = static_cast<NSUIColorContentView*>(NSUIColorContentView::alloc()->init());
  if (!VERIFY(view)) return nil;
  // Replaces the colour the hook chose and leaves its opacity as it was.
  view->setColor(red, green, blue);
  return view;
}

void NSUIColorContentView::setColor(float red, float green, float blue) {
  viewColorRGB[0] = red;
  viewColorRGB[1] = green;
  viewColorRGB[2] = blue;
}

void NSUIColorContentView::drawRect(NSRect rect) {
  CGContextRef c = CurrentQuartzContext();
  if (!c) return;
  CGContextSaveGState(c);
  SetFill(c, this);
  // Filling just the rect to be redrawn is enough, since a flat colour has no shape to keep.
  CGContextFillRect(c, rect);
  CGContextRestoreGState(c);
}

void NSUIColorContentView::drawRect_EllipseRect(NSRect) {
  CGContextRef c = CurrentQuartzContext();
  if (!c) return;
  CGContextSaveGState(c);
  SetFill(c, this);
  // The ellipse is fitted to the bounds and not to the redrawn rect, or its shape would change
  // with each partial redraw.
  CGContextFillEllipseInRect(c, bounds());
  CGContextRestoreGState(c);
}

void NSUIColorContentView::drawRect_roundRect_withCorner_withFlags(NSRect, float corner, int flags) {
  NSRect b = bounds();
  NSRect r;
  switch (flags) {
    case 1: r = NSMakeRect(b.origin.x, b.origin.y - b.size.height / 2, b.size.width, 2 * b.size.height); break;
    // With bounds 100 by 40 at the origin this runs from y 0 to 80: the lower corners fall in the
    // view, the upper ones 40 above its top edge.
    case 2: r = NSMakeRect(b.origin.x, b.origin.y, b.size.width, 2 * b.size.height); break;
    case 3: r = b; break;
    // An unknown flag draws nothing and leaves the context untouched.
    default: return;
  }
  CGContextRef c = CurrentQuartzContext();
  if (!c) return;
  CGContextSaveGState(c);
  SetFill(c, this);
  CoreGraphics::DrawRoundRect(c, float(r.origin.x), float(r.origin.y), float(r.size.width), float(r.size.height), 0,
                              corner);
  CGContextRestoreGState(c);
}

void NSUIDrawColorViewShape(NSUIColorContentView* v, NSUIColorViewShape shape, NSRect rect) {
  CGContextRef c = CurrentQuartzContext();
  NSRect b = v->bounds();
  switch (shape) {
    // The qualified name turns off virtual dispatch. A plain drawRect call would reach the
    // subclass's override, which calls this function again without end.
    case NSUIColorViewShape::Fill: return v->NSUIColorContentView::drawRect(rect);
    case NSUIColorViewShape::RoundRect: return v->drawRect_roundRect(rect);
    case NSUIColorViewShape::Corner10: return v->drawRect_roundRect_withCorner_withFlags(rect, 10, 3);
    case NSUIColorViewShape::Corner10Top: return v->drawRect_roundRect_withCorner_withFlags(rect, 10, 1);
    case NSUIColorViewShape::Corner10Bottom: return v->drawRect_roundRect_withCorner_withFlags(rect, 10, 2);
    case NSUIColorViewShape::Lozenge:
      // The context may be null here; NSUIDrawLozenge tests it.
      return NSUIDrawLozenge(c, float(b.origin.x), float(b.origin.y), float(b.size.width), float(b.size.height),
                             v->viewColorRGB, v->alphaOpacity);
    case NSUIColorViewShape::Circle:
      // Wipes the whole bounds first, so nothing drawn earlier remains in the corners outside the
      // ellipse.
      if (c) CGContextClearRect(c, b);
      return v->drawRect_EllipseRect(rect);
    case NSUIColorViewShape::Stroked:
      if (!c) return;
      CGContextSaveGState(c);
      // The grey is fixed here and not read from viewColorRGB, so setColor has no effect on this
      // shape. The fill takes the view's opacity, which NSUIGreyStrokedRoundRectView inherits as
      // 0, while the stroke colour is opaque.
      CGContextSetRGBFillColor(c, 0.75, 0.75, 0.75, v->alphaOpacity);
      CGContextSetRGBStrokeColor(c, 0.75, 0.75, 0.75, 1.0);
      CoreGraphics::DrawRoundRect(c, float(b.origin.x), float(b.origin.y), float(b.size.width), float(b.size.height),
                                  3.0f, 0.25f);
      CGContextRestoreGState(c);
      return;
  }
}

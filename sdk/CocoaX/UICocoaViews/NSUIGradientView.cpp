/*
 * Paints a two-colour gradient over a view and strokes a border line on top. The two colours are
 * the source, and the gradient is built from them, so the initialisers set the colours first and a
 * colour setter rebuilds the gradient and asks for a redraw. The border path depends on the
 * frame's size and is also rebuilt when that changes. The view retains the five objects it holds
 * and releases them when destroyed.
 */
#include "NSUIGradientView.h"

#include <Foundation/NSPropertySetters.h>

bool import_NSUIGradientView() { return true; }
bool import_NSUIGradientViews() { return import_NSUIGradientView(); }

NS_DEFINE_CLASS(NSUIGradientView, c) {
  c.property("gradient", &NSUIGradientView::gradient, &NSUIGradientView::setGradient);
  c.property("border", &NSUIGradientView::border, &NSUIGradientView::setBorder);
  c.property("borderColor", &NSUIGradientView::borderColor, &NSUIGradientView::setBorderColor);
  c.property("startColor", &NSUIGradientView::startColor, &NSUIGradientView::setStartColor);
  c.property("endColor", &NSUIGradientView::endColor, &NSUIGradientView::setEndColor);
  c.classMethod("borderForFrameSize:", &NSUIGradientView::borderForFrameSize);
}
NS_DEFINE_CLASS(NSUIGradientLightGrayToDarkGrayView, c) {}
NS_DEFINE_CLASS(NSUIGradientDarkGrayToLightGrayView, c) {}
NS_DEFINE_CLASS(NSUIGradientGrayToDarkGrayView, c) {}
NS_DEFINE_CLASS(NSUIGradientDarkGrayToGrayView, c) {}
NS_DEFINE_CLASS(NSUIGradientLightGrayToGrayView, c) {}
NS_DEFINE_CLASS(NSUIGradientGrayToLightGrayView, c) {}
NS_DEFINE_CLASS(NSUIGradientBlackToDarkGrayView, c) {}
NS_DEFINE_CLASS(NSUIGradientDarkGrayToBlackView, c) {}

NSUIGradientView::~NSUIGradientView() {
  for (NSObject* held : {static_cast<NSObject*>(_gradient), static_cast<NSObject*>(_border),
                         static_cast<NSObject*>(_borderColor), static_cast<NSObject*>(_startColor),
                         static_cast<NSObject*>(_endColor)})
    if (held) held->release();
}

NSBezierPath* NSUIGradientView::borderForFrameSize(NSSize size) {
  NSBezierPath* path = NSBezierPath::bezierPath();
  path->moveToPoint(NSMakePoint(0, 0));
  path->lineToPoint(NSMakePoint(size.width, 0));
  return path;
}

id NSUIGradientView::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  // Has to run before initGradient, which reads the two colours set here.
  setDefaults();
  initGradient(frame);
  return this;
}

id NSUIGradientView::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nil;
  setDefaults();
  initGradient(frame());
  return this;
}

void NSUIGradientView::setDefaults() {
  setBorderColor(NSColor::shadowColor());
  // The fields are set directly, because setStartColor would build a gradient before the end
  // colour is known.
  NS::SetRetained(_startColor, gradientStartingColor());
  NS::SetRetained(_endColor, gradientEndingColor());
}

void NSUIGradientView::initGradient(NSRect rect) {
  NSGradient* gradient = NSGradient::alloc()->initWithStartingColor_endingColor(_startColor, _endColor);
  setGradient(gradient);
  // Drops the reference from alloc; setGradient has taken its own.
  if (gradient) gradient->release();
  setBorder(borderForFrameSize(rect.size));
}

void NSUIGradientView::setGradient(NSGradient* gradient) { NS::SetRetained(_gradient, gradient); }
void NSUIGradientView::setBorder(NSBezierPath* border) { NS::SetRetained(_border, border); }
void NSUIGradientView::setBorderColor(NSColor* colour) { NS::SetRetained(_borderColor, colour); }

void NSUIGradientView::setStartColor(NSColor* colour) {
  NS::SetRetained(_startColor, colour);
  // An NSGradient cannot be changed once made, so a new one is built. This also replaces a border
  // set through setBorder.
  initGradient(frame());
  setNeedsDisplay(YES);
}

void NSUIGradientView::setEndColor(NSColor* colour) {
  NS::SetRetained(_endColor, colour);
  initGradient(frame());
  setNeedsDisplay(YES);
}

void NSUIGradientView::setFrameSize(NSSize size) {
  NSView::setFrameSize(size);
  // The path has a fixed width, so without this a view widened from 200 to 300 would keep a line
  // of 200.
  setBorder(borderForFrameSize(size));
}

void NSUIGradientView::drawRect(NSRect) {
  // An angle of 90 puts the start colour at the bottom and the end colour at the top. The border
  // comes after it, or the gradient would cover the line.
  if (_gradient) _gradient->drawInRect_angle(bounds(), 90);
  if (_border && _borderColor) {
    _borderColor->setStroke();
    _border->stroke();
  }
}

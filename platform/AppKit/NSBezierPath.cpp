/*
 * Records moves, lines and closes in a list and replays them into the current Core Graphics
 * context when the path is stroked or filled. Drawing leaves the list untouched, so one path can
 * be drawn repeatedly, and addTo begins a new context path on each replay.
 */
#include "NSBezierPath.h"

#include <algorithm>

NS_DEFINE_CLASS(NSBezierPath, c) {
  c.classMethod("bezierPath", &NSBezierPath::bezierPath);
  c.method("moveToPoint:", &NSBezierPath::moveToPoint);
  c.method("lineToPoint:", &NSBezierPath::lineToPoint);
  c.method("closePath", &NSBezierPath::closePath);
  c.method("stroke", &NSBezierPath::stroke);
  c.method("fill", &NSBezierPath::fill);
  c.property("lineWidth", &NSBezierPath::lineWidth, &NSBezierPath::setLineWidth);
}

NSBezierPath* NSBezierPath::bezierPath() { return new_()->autorelease(); }

void NSBezierPath::moveToPoint(NSPoint point) { mElements.push_back({Kind::Move, point}); }

void NSBezierPath::lineToPoint(NSPoint point) {
  // Core Graphics needs a current point before a line. As closePath also ignores an empty list, a
  // list with elements always begins with a move.
  if (mElements.empty()) moveToPoint(NSZeroPoint);
  mElements.push_back({Kind::Line, point});
}

void NSBezierPath::closePath() {
  // The point is only a filler, which is why bounds skips Close elements.
  if (!mElements.empty()) mElements.push_back({Kind::Close, NSZeroPoint});
}

NSRect NSBezierPath::bounds() const {
  // False until the first point has set all four limits; starting from the zeros would pull the
  // origin into the box. Points (2, 3) and (5, 1) give origin (2, 1) and size 3 by 2.
  bool any = false;
  CGFloat minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (const Element& e : mElements) {
    if (e.kind == Kind::Close) continue;
    minX = any ? std::min(minX, e.point.x) : e.point.x;
    maxX = any ? std::max(maxX, e.point.x) : e.point.x;
    minY = any ? std::min(minY, e.point.y) : e.point.y;
    maxY = any ? std::max(maxY, e.point.y) : e.point.y;
    any = true;
  }
  return NSMakeRect(minX, minY, maxX - minX, maxY - minY);
}

void NSBezierPath::addTo(CGContextRef c) const {
  CGContextBeginPath(c);
  for (const Element& e : mElements) {
    switch (e.kind) {
      case Kind::Move: CGContextMoveToPoint(c, e.point.x, e.point.y); break;
      case Kind::Line: CGContextAddLineToPoint(c, e.point.x, e.point.y); break;
      case Kind::Close: CGContextClosePath(c); break;
    }
  }
}

void NSBezierPath::stroke() const {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  CGContextRef c = context ? context->CGContext() : nullptr;
  if (!c || mElements.empty()) return;
  // The line width belongs to the graphics state, so it is restored afterwards; fill changes no
  // state and needs no save.
  CGContextSaveGState(c);
  CGContextSetLineWidth(c, mLineWidth);
  addTo(c);
  CGContextStrokePath(c);
  CGContextRestoreGState(c);
}

void NSBezierPath::fill() const {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  CGContextRef c = context ? context->CGContext() : nullptr;
  if (!c || mElements.empty()) return;
  addTo(c);
  CGContextFillPath(c);
}

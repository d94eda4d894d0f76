// NSBezierPath: a path of straight segments in view coordinates, stroked or filled into the current graphics
// context. Only what the kit's views draw with: lines and closed figures.
#pragma once

#include "NSGraphicsContext.h"

#include <vector>

class NSBezierPath : public NSObject {
  NS_DECLARE_CLASS(NSBezierPath, NSObject)

public:
  // Autoreleased, empty.
  static NSBezierPath* bezierPath();
  static CGFloat defaultLineWidth() { return 1.0; }

  void moveToPoint(NSPoint point);
  // Starts at the origin when nothing was moved to.
  void lineToPoint(NSPoint point);
  void closePath();

  NSInteger elementCount() const { return NSInteger(mElements.size()); }
  BOOL isEmpty() const { return mElements.empty(); }
  // The smallest rectangle holding every point; zero for an empty path.
  NSRect bounds() const;
  CGFloat lineWidth() const { return mLineWidth; }
  void setLineWidth(CGFloat width) { mLineWidth = width; }

  // Into the current context with its colours; nothing without a context.
  void stroke() const;
  void fill() const;

private:
  enum class Kind { Move, Line, Close };
  struct Element {
    Kind kind;
    NSPoint point;
  };
  void addTo(CGContextRef context) const;
  std::vector<Element> mElements;
  CGFloat mLineWidth = defaultLineWidth();
};

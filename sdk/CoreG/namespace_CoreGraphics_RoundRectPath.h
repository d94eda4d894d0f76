// Rounded-rectangle paths. The path is built in units of the corner radii and
// drawn scaled by them, so a line width is given in those units too (0.125
// draws 1 pixel at radius 8): the kit's controls choose their stroke widths for
// that.
#pragma once

#include <CoreGraphics/CoreGraphics.h>

namespace CoreGraphics {

class RoundRectPath {
public:
  // With a zero radius the path is the plain rectangle of rect's size at the
  // origin.
  RoundRectPath(CGRect rect, float radiusX, float radiusY);
  ~RoundRectPath();
  RoundRectPath(const RoundRectPath&) = delete;
  RoundRectPath& operator=(const RoundRectPath&) = delete;

  bool IsRounded() const { return mRadiusX != 0 && mRadiusY != 0; }
  // Replaces the path from the stored rectangle and radii.
  void CreatePath();
  // Fills the path at rect's origin plus the offset; with a line width above 0
  // also strokes it.
  void DrawInContext(CGContextRef context, float offsetX, float offsetY, float lineWidth) const;

  CGPathRef mPath;
  CGRect mRect;
  float mRadiusX;
  float mRadiusY;
  float mUnitWidth;   // rect width / radius x
  float mUnitHeight;  // rect height / radius y
};

// A rounded rectangle filled (and stroked with a line width above 0) at (x, y).
// A radius below 1 is a fraction of the shorter side.
void DrawRoundRect(CGContextRef context, float x, float y, float width, float height, float lineWidth, float radius);

}  // namespace CoreGraphics

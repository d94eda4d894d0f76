// QuickDraw rectangles {top, left, bottom, right} and the placement operations that fit one size
// inside another. All arithmetic is integer; every halving divides toward zero.
#pragma once

#include <QuickTime/QuickDraw.h>

struct QSize {
  SInt16 width;
  SInt16 height;
};

struct QRect {
  SInt16 top = 0;
  SInt16 left = 0;
  SInt16 bottom = 0;
  SInt16 right = 0;

  QRect() = default;
  QRect(SInt16 inTop, SInt16 inLeft, SInt16 inBottom, SInt16 inRight)
      : top(inTop), left(inLeft), bottom(inBottom), right(inRight) {}
  QRect(const Rect& r) : top(r.top), left(r.left), bottom(r.bottom), right(r.right) {}
  operator Rect() const { return Rect{top, left, bottom, right}; }

  SInt16 Width() const { return SInt16(right - left); }
  SInt16 Height() const { return SInt16(bottom - top); }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const QRect& o) const = default;
};

// Where AlignSizeInRect puts a size: the corners, the middles of the edges, or (any other value)
// the top left corner.
enum QRectAlignment : int {
  kQRectAlignTopLeft = 0,
  kQRectAlignTopRight = 1,
  kQRectAlignBottomLeft = 2,
  kQRectAlignBottomRight = 3,
  kQRectAlignTopCentre = 4,
  kQRectAlignLeftCentre = 5,
  kQRectAlignRightCentre = 6,
  kQRectAlignBottomCentre = 7,
};

// Inner's size centred in outer.
QRect CenterRectInRect(const QRect& outer, const QRect& inner);
// Outer inset by half the difference on each side (an odd difference leaves one pixel more).
void InsetToCenteredSize(QRect& out, const QRect& outer, SInt16 width, SInt16 height);
// A rectangle of outer's size times scale, centred in outer.
QRect ScaleRectCentered(const QRect& outer, float scale);
// A rectangle of `size` placed in outer by alignment, `margin` away from the edges it touches.
QRect AlignSizeInRect(const QRect& outer, QSize size, int alignment, SInt16 margin);
QRect AlignRectInRect(const QRect& outer, const QRect& inner, int alignment, SInt16 margin);

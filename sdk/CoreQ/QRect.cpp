/*
 * Places one rectangle or size inside another by pure arithmetic. Centring is the base: scaling
 * uses it, and alignment takes its middle positions from it. Sums are done in int and narrowed to
 * SInt16 at the end.
 */
#include "QRect.h"

QRect CenterRectInRect(const QRect& outer, const QRect& inner) {
  // Outer height 100 and inner height 31 give an offset of 34, so rows 34 to 65. A larger inner
  // gets a negative offset and sticks out.
  const int top = outer.top + (outer.Height() - inner.Height()) / 2;
  const int left = outer.left + (outer.Width() - inner.Width()) / 2;
  return QRect(SInt16(top), SInt16(left), SInt16(top + inner.Height()), SInt16(left + inner.Width()));
}

void InsetToCenteredSize(QRect& out, const QRect& outer, SInt16 width, SInt16 height) {
  // The same inset is used on both sides, so height 31 in 100 gives 34 to 66, which is 32 rows.
  const int g = (outer.Height() - height) / 2;
  const int h = (outer.Width() - width) / 2;
  out = QRect(SInt16(outer.top + g), SInt16(outer.left + h), SInt16(outer.bottom - g), SInt16(outer.right - h));
}

QRect ScaleRectCentered(const QRect& outer, float scale) {
  return CenterRectInRect(outer, QRect(0, 0, SInt16(outer.Height() * scale), SInt16(outer.Width() * scale)));
}

QRect AlignSizeInRect(const QRect& outer, QSize size, int alignment, SInt16 margin) {
  // For size 40 x 20, margin 5 and outer {0, 0, 100, 200}, bottom right gives top 75, left 155.
  const int w = size.width, h = size.height, m = margin;
  const QRect centred = CenterRectInRect(outer, QRect(0, 0, size.height, size.width));
  const int cx = centred.left, cy = centred.top;
  // Every alignment measures from outer's own edges, wherever outer lies. Measuring the centred and
  // the default alignments from the origin instead gives the same rectangle for an outer at (0, 0)
  // but puts it beside or above an outer elsewhere.
  int top = outer.top + m, left = outer.left + m;
  switch (alignment) {
    case kQRectAlignTopLeft:
      break;
    case kQRectAlignTopRight:
      left = outer.right - (w + m);
      break;
    case kQRectAlignBottomLeft:
      top = outer.bottom - (h + m);
      break;
    case kQRectAlignBottomRight:
      top = outer.bottom - (h + m);
      left = outer.right - (w + m);
      break;
    case kQRectAlignTopCentre:
      left = cx;
      break;
    case kQRectAlignLeftCentre:
      top = cy;
      break;
    case kQRectAlignRightCentre:
      top = cy;
      left = outer.right - (w + m);
      break;
    case kQRectAlignBottomCentre:
      top = outer.bottom - (h + m);
      left = cx;
      break;
    default:
      break;
  }
  return QRect(SInt16(top), SInt16(left), SInt16(top + h), SInt16(left + w));
}

QRect AlignRectInRect(const QRect& outer, const QRect& inner, int alignment, SInt16 margin) {
  // Inner's position is ignored.
  return AlignSizeInRect(outer, QSize{inner.Width(), inner.Height()}, alignment, margin);
}

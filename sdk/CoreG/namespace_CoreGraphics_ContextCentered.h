// A scoped drawing context whose origin lies at the centre of a rectangle: the
// graphics state is saved when it starts and restored when it ends.
#pragma once

#include "namespace_CoreGraphics_Context.h"

#include <CoreGraphics/CoreGraphics.h>

namespace CoreGraphics {

class ContextCentered : public Context {
public:
  // For a rectangle at the origin, drawing is then centred on its centre, and
  // mRect describes the same area in the new coordinates. A missing context is
  // reported and nothing is drawn.
  ContextCentered(CGRect rect, CGContextRef context);
  ~ContextCentered() override;
  ContextCentered(const ContextCentered&) = delete;
  ContextCentered& operator=(const ContextCentered&) = delete;

  // Moves the origin from the centre to a corner: 0 bottom left, 1 top right, 2
  // top left, 3 bottom right (Quartz orientation). mRect keeps describing the
  // same area.
  void MoveOriginToCorner(int corner);

  CGContextRef mContext;
  float mOffsetX;
  float mOffsetY;
  CGRect mRect;
};

}  // namespace CoreGraphics

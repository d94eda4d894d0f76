// The drawing half of NSAffineTransform: it acts on the current graphics context's transform.
#include <Foundation/NSAffineTransform.h>

#include "NSGraphicsContext.h"

namespace {
CGAffineTransform ToCG(const NSAffineTransform* t) {
  const NSAffineTransformStruct m = t->transformStruct();
  return CGAffineTransformMake(m.m11, m.m12, m.m21, m.m22, m.tX, m.tY);
}
}  // namespace

void NSAffineTransform::concat() const {
  if (NSGraphicsContext* context = NSGraphicsContext::currentContext()) CGContextConcatCTM(context->CGContext(), ToCG(this));
}

NS_DEFINE_CATEGORY(NSAffineTransform, Drawing, c) {
  c.method("concat", &NSAffineTransform::concat);
}

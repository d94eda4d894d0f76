/*
 * Holds a short list of numbers behind factories that all go through make, which hands back an
 * autoreleased object, or nil when creation fails. The code here sets the values only there.
 */
#include "CIVector.h"

#include <string>

NS_DEFINE_CLASS(CIVector, c) {
  c.method("X", &CIVector::X);
  c.method("Y", &CIVector::Y);
  c.method("Z", &CIVector::Z);
  c.method("W", &CIVector::W);
}

CIVector* CIVector::make(std::vector<CGFloat> values) {
  CIVector* v = new_();
  if (!v) return nil;
  v->mValues = std::move(values);
  return v->autorelease();
}

CIVector* CIVector::vectorWithX(CGFloat x) { return make({x}); }
CIVector* CIVector::vectorWithX_Y(CGFloat x, CGFloat y) { return make({x, y}); }
CIVector* CIVector::vectorWithX_Y_Z(CGFloat x, CGFloat y, CGFloat z) { return make({x, y, z}); }
CIVector* CIVector::vectorWithX_Y_Z_W(CGFloat x, CGFloat y, CGFloat z, CGFloat w) { return make({x, y, z, w}); }
CIVector* CIVector::vectorWithCGPoint(CGPoint p) { return make({p.x, p.y}); }
CIVector* CIVector::vectorWithCGRect(CGRect r) { return make({r.origin.x, r.origin.y, r.size.width, r.size.height}); }

BOOL CIVector::isEqual(id object) const {
  // The cast gives null for nil or another class, hence NO. Counts must match too: (1) differs
  // from (1, 0) although Y is 0 in both.
  auto* other = dynamic_cast<const CIVector*>(object);
  return other && other->mValues == mValues;
}

NSString* CIVector::description() const {
  std::string text = "[";
  // std::to_string prints six decimals, as in [150.000000 150.000000].
  for (size_t i = 0; i < mValues.size(); ++i) text += (i ? " " : "") + std::to_string(mValues[i]);
  return NSString::stringWithUTF8String((text + "]").c_str());
}

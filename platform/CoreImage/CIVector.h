// CIVector: one to four numbers, the form Core Image filters take points and rectangles in
// (a rectangle is x, y, width, height).
#pragma once

#include <CoreGraphics/CoreGraphics.h>
#include <Foundation/Foundation.h>

#include <vector>

class CIVector : public NSObject {
  NS_DECLARE_CLASS(CIVector, NSObject)

public:
  static CIVector* vectorWithX(CGFloat x);
  static CIVector* vectorWithX_Y(CGFloat x, CGFloat y);
  static CIVector* vectorWithX_Y_Z(CGFloat x, CGFloat y, CGFloat z);
  static CIVector* vectorWithX_Y_Z_W(CGFloat x, CGFloat y, CGFloat z, CGFloat w);
  static CIVector* vectorWithCGPoint(CGPoint point);
  static CIVector* vectorWithCGRect(CGRect rect);

  size_t count() const { return mValues.size(); }
  // 0 beyond the count.
  CGFloat valueAtIndex(size_t index) const { return index < mValues.size() ? mValues[index] : 0; }
  CGFloat X() const { return valueAtIndex(0); }
  CGFloat Y() const { return valueAtIndex(1); }
  CGFloat Z() const { return valueAtIndex(2); }
  CGFloat W() const { return valueAtIndex(3); }
  CGPoint CGPointValue() const { return CGPointMake(X(), Y()); }
  CGRect CGRectValue() const { return CGRectMake(X(), Y(), Z(), W()); }

  BOOL isEqual(id object) const override;
  NSString* description() const override;

private:
  static CIVector* make(std::vector<CGFloat> values);
  std::vector<CGFloat> mValues;
};

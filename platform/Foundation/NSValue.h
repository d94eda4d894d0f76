// NSValue (a boxed C value: a range, a pointer, a point, a size or a rectangle) and NSNumber (a boxed boolean, integer or floating-point
// number), with their CF counterparts.
#pragma once

#include "NSGeometry.h"
#include "NSObject.h"
#include "NSRange.h"

class NSString;

class NSValue : public NSObject {
  NS_DECLARE_CLASS(NSValue, NSObject)

public:
  static NSValue* valueWithRange(NSRange range);
  static NSValue* valueWithPointer(const void* pointer);
  static NSValue* valueWithNonretainedObject(id object);
  static NSValue* valueWithPoint(NSPoint point);
  static NSValue* valueWithSize(NSSize size);
  static NSValue* valueWithRect(NSRect rect);
  NSRange rangeValue() const;
  void* pointerValue() const;
  id nonretainedObjectValue() const { return static_cast<id>(pointerValue()); }
  // Zero for a value of another kind.
  NSPoint pointValue() const;
  NSSize sizeValue() const;
  NSRect rectValue() const;
  // The Objective-C type encoding of the value ("{_NSRange=QQ}", "^v", "{CGPoint=dd}", "{CGSize=dd}",
  // "{CGRect={CGPoint=dd}{CGSize=dd}}", "c", "q", "Q", "f", "d").
  virtual const char* objCType() const;

  BOOL isEqual(id object) const override;
  NSUInteger hash() const override;
  NSString* description() const override;
  id copyWithZone(NSZone*) const override { return retain(); }

protected:
  enum class Kind { None, Range, Pointer, Point, Size, Rect };
  Kind mKind = Kind::None;
  NSRange mRange{};
  const void* mPointer = nullptr;
  NSRect mGeometry{};  // a point is the origin, a size the size
};

class NSNumber : public NSValue {
  NS_DECLARE_CLASS(NSNumber, NSValue)

public:
  static NSNumber* numberWithBool(BOOL value);
  static NSNumber* numberWithChar(char value);
  static NSNumber* numberWithInt(int value);
  static NSNumber* numberWithUnsignedInt(unsigned value);
  static NSNumber* numberWithLong(long value);
  static NSNumber* numberWithUnsignedLong(unsigned long value);
  static NSNumber* numberWithLongLong(long long value);
  static NSNumber* numberWithUnsignedLongLong(unsigned long long value);
  static NSNumber* numberWithInteger(NSInteger value);
  static NSNumber* numberWithUnsignedInteger(NSUInteger value);
  static NSNumber* numberWithFloat(float value);
  static NSNumber* numberWithDouble(double value);
  // The number of a CFNumber or CFBoolean, or nil for anything else.
  static NSNumber* fromCFNumber(CFTypeRef number);

  BOOL boolValue() const;
  char charValue() const { return char(longLongValue()); }
  int intValue() const { return int(longLongValue()); }
  unsigned unsignedIntValue() const { return unsigned(unsignedLongLongValue()); }
  long longValue() const { return long(longLongValue()); }
  unsigned long unsignedLongValue() const { return (unsigned long)unsignedLongLongValue(); }
  long long longLongValue() const;
  unsigned long long unsignedLongLongValue() const;
  NSInteger integerValue() const { return NSInteger(longLongValue()); }
  NSUInteger unsignedIntegerValue() const { return NSUInteger(unsignedLongLongValue()); }
  float floatValue() const { return float(doubleValue()); }
  double doubleValue() const;
  NSString* stringValue() const;
  const char* objCType() const override;
  BOOL isBoolean() const { return mNumberKind == NumberKind::Bool; }
  BOOL isFloatingPoint() const { return mNumberKind == NumberKind::Float || mNumberKind == NumberKind::Double; }

  // Numerical order, whatever the kinds.
  NSComparisonResult compare(NSNumber* other) const;
  BOOL isEqualToNumber(NSNumber* other) const;
  BOOL isEqual(id object) const override;
  NSUInteger hash() const override;
  NSString* description() const override;
  // A CFBoolean for booleans, else a CFNumber; the caller owns it.
  CFTypeRef copyCFNumber() const;

private:
  enum class NumberKind { Bool, Signed, Unsigned, Float, Double };
  static NSNumber* make(NumberKind kind, long long i, unsigned long long u, double d);
  NumberKind mNumberKind = NumberKind::Signed;
  long long mSigned = 0;
  unsigned long long mUnsigned = 0;
  double mDouble = 0;
};

// Ranges travel through selectors and key-value coding as NSValue.
template <>
struct NS::Boxing<NSRange> {
  static constexpr bool kScalar = true;
  static NSRange Unbox(id value);
  static id Box(NSRange value) { return NSValue::valueWithRange(value); }
};

// Geometry travels as NSValue too, and selectors as pointer values.
template <>
struct NS::Boxing<NSPoint> {
  static constexpr bool kScalar = true;
  static NSPoint Unbox(id value);
  static id Box(NSPoint value) { return NSValue::valueWithPoint(value); }
};

template <>
struct NS::Boxing<NSSize> {
  static constexpr bool kScalar = true;
  static NSSize Unbox(id value);
  static id Box(NSSize value) { return NSValue::valueWithSize(value); }
};

template <>
struct NS::Boxing<NSRect> {
  static constexpr bool kScalar = true;
  static NSRect Unbox(id value);
  static id Box(NSRect value) { return NSValue::valueWithRect(value); }
};

template <>
struct NS::Boxing<SEL> {
  static constexpr bool kScalar = false;  // nil is the null selector
  static SEL Unbox(id value);
  static id Box(SEL value) { return value ? NSValue::valueWithPointer(value) : nullptr; }
};

namespace NS {
// Records passed by address (in and out) travel through selectors as pointer values:
// `template <> struct NS::Boxing<Record*> : NS::PointerValueBoxing<Record> {};`
template <class T>
struct PointerValueBoxing {
  static constexpr bool kScalar = false;
  static T* Unbox(id value) {
    auto* v = dynamic_cast<NSValue*>(value);
    return v ? static_cast<T*>(v->pointerValue()) : nullptr;
  }
  static id Box(T* record) { return NSValue::valueWithPointer(record); }
};
}  // namespace NS

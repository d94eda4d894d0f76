/*
 * Stores numbers as either a 64-bit integer or a double, together with the type they were created
 * with, and booleans as two fixed objects of a separate type. CFNumberCreate reads the caller's
 * bytes by type, and CFNumberGetValue converts to a requested type and reports whether anything
 * was lost. The type switches here must agree: a new number type needs a place in creation,
 * reading, ByteSize and, for floats, IsFloatType.
 */
#include "CFNumber.h"

#include "CFRuntime.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace CF {

// A number keeps the type it was made with; integers up to 64 bits signed, floats as double.
class Number final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFNumber");
    return type;
  }
  Number(CFNumberType type, long long integer, double real, bool isFloat)
      : Object(Type()), mType(type), mInteger(integer), mReal(real), mIsFloat(isFloat) {}

  CFNumberType NumberType() const { return mType; }
  bool IsFloat() const { return mIsFloat; }
  long long Integer() const { return mInteger; }
  // Integers beyond 2^53 in magnitude may be rounded here, so integer pairs are compared without
  // it.
  double Real() const { return mIsFloat ? mReal : double(mInteger); }

  // The cast is unchecked, so the other object must already be known to be a Number. Two integers
  // are compared as such because 9007199254740993 and 9007199254740992 become the same double.
  bool Equals(const Object& other) const override {
    const auto& n = static_cast<const Number&>(other);
    if (!mIsFloat && !n.mIsFloat) return mInteger == n.mInteger;
    return Real() == n.Real();
  }
  CFHashCode Hash() const override { return mIsFloat ? std::hash<double>{}(mReal) : CFHashCode(mInteger); }
  std::string Description() const override {
    char text[64];
    // Seventeen significant digits are enough to tell any two doubles apart; 0.1 prints as
    // 0.10000000000000001.
    if (mIsFloat) std::snprintf(text, sizeof text, "%.17g", mReal);
    else std::snprintf(text, sizeof text, "%lld", mInteger);
    return text;
  }

private:
  CFNumberType mType;
  // mIsFloat decides which of the two values counts; CFNumberCreate sets the other to 0.
  long long mInteger;
  double mReal;
  bool mIsFloat;
};

class BooleanValue final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFBoolean");
    return type;
  }
  // The two instances live in static storage, so they are made immortal and no release may end in
  // deleting them.
  explicit BooleanValue(bool value) : Object(Type()), mValue(value) { MakeImmortal(); }
  bool Value() const { return mValue; }
  std::string Description() const override { return mValue ? "true" : "false"; }

private:
  bool mValue;
};

namespace {

const Number* AsNumber(CFNumberRef ref) { return Cast<Number>(ref, Number::Type()); }

bool IsFloatType(CFNumberType type) {
  return type == kCFNumberFloat32Type || type == kCFNumberFloat64Type || type == kCFNumberFloatType ||
         type == kCFNumberDoubleType || type == kCFNumberCGFloatType;
}

// Long, CFIndex, NSInteger and CGFloat count as 8 bytes, the same widths that creation and reading
// use. An unknown type gives 0.
CFIndex ByteSize(CFNumberType type) {
  switch (type) {
    case kCFNumberSInt8Type: case kCFNumberCharType: return 1;
    case kCFNumberSInt16Type: case kCFNumberShortType: return 2;
    case kCFNumberSInt32Type: case kCFNumberIntType: case kCFNumberFloat32Type: case kCFNumberFloatType: return 4;
    case kCFNumberSInt64Type: case kCFNumberLongType: case kCFNumberLongLongType: case kCFNumberFloat64Type:
    case kCFNumberDoubleType: case kCFNumberCFIndexType: case kCFNumberNSIntegerType: case kCFNumberCGFloatType:
      return 8;
    default: return 0;
  }
}

// Integer targets: store the value cast to the target's width; exact when it converts back unchanged.
template <class T>
bool StoreInteger(const Number& n, void* out) {
  T value;
  bool exact;
  if (n.IsFloat()) {
    const double d = n.Real();
    // Converting an out-of-range double to an integer is undefined in C++, so the limits are
    // tested before the cast. For int8_t, 300.0 stores 127, 2.9 stores 2, and NaN stores 0.
    if (std::isnan(d)) value = 0;
    else if (d <= double(std::numeric_limits<T>::min())) value = std::numeric_limits<T>::min();
    else if (d >= double(std::numeric_limits<T>::max())) value = std::numeric_limits<T>::max();
    else value = T(d);
    // Converting back exposes a lost fraction or a clamp: 2.9 stored as 2 is inexact, 2.0 is
    // exact.
    exact = !std::isnan(d) && double(value) == d;
  } else {
    // Unlike doubles, integers are not clamped but keep their low bits: 300 into int8_t stores 44
    // and reports inexact.
    value = T(n.Integer());
    exact = static_cast<long long>(value) == n.Integer();
  }
  // The value is written even when inexact. Copying bytes puts no alignment demand on the caller's
  // pointer.
  std::memcpy(out, &value, sizeof value);
  return exact;
}

template <class T>
bool StoreReal(const Number& n, void* out) {
  const T value = n.IsFloat() ? T(n.Real()) : T(n.Integer());
  std::memcpy(out, &value, sizeof value);
  // NaN differs from itself, so it is counted as exact explicitly. For float, 0.5 is exact and 0.1
  // is not.
  if (n.IsFloat()) return std::isnan(n.Real()) || double(value) == n.Real();
  // Where long double is wider than double, this shows rounding that a comparison in double would
  // hide, as for 2^53 + 1.
  return static_cast<long double>(value) == static_cast<long double>(n.Integer());
}

}  // namespace
}  // namespace CF

namespace {
// Made before the static initialisers of other modules run (they may read property lists at load)
// and never destroyed; the exported pointers are address constants, so they are never seen null.
union ImmortalBoolean {
  explicit ImmortalBoolean(bool value) : object(value) {}
  // A union does not destroy its members by itself, so the empty body leaves the boolean intact at
  // exit.
  ~ImmortalBoolean() {}
  CF::BooleanValue object;
};
// Lower priorities are initialised earlier, and those up to 100 are reserved for the
// implementation, so 101 is the earliest open to a program.
ImmortalBoolean sTrue __attribute__((init_priority(101))){true};
ImmortalBoolean sFalse __attribute__((init_priority(101))){false};
}  // namespace

const CFBooleanRef kCFBooleanTrue = &sTrue.object;
const CFBooleanRef kCFBooleanFalse = &sFalse.object;

CFTypeID CFNumberGetTypeID() { return CF::Number::Type(); }
CFTypeID CFBooleanGetTypeID() { return CF::BooleanValue::Type(); }

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  const auto* b = CF::Cast<CF::BooleanValue>(boolean, CF::BooleanValue::Type());
  return b && b->Value();
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
  if (!valuePtr) return nullptr;
  // The argument serves only to name the type to read. memcpy allows an unaligned valuePtr, which
  // must supply as many bytes as that type has.
  auto read = [&](auto sample) {
    decltype(sample) value;
    std::memcpy(&value, valuePtr, sizeof value);
    return value;
  };
  switch (type) {
    case kCFNumberSInt8Type: case kCFNumberCharType: return new CF::Number(type, read(int8_t()), 0, false);
    case kCFNumberSInt16Type: case kCFNumberShortType: return new CF::Number(type, read(int16_t()), 0, false);
    case kCFNumberSInt32Type: case kCFNumberIntType: return new CF::Number(type, read(int32_t()), 0, false);
    case kCFNumberSInt64Type: case kCFNumberLongType: case kCFNumberLongLongType: case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
      return new CF::Number(type, read(int64_t()), 0, false);
    case kCFNumberFloat32Type: case kCFNumberFloatType: return new CF::Number(type, 0, read(float()), true);
    case kCFNumberFloat64Type: case kCFNumberDoubleType: case kCFNumberCGFloatType:
      return new CF::Number(type, 0, read(double()), true);
    default: return nullptr;
  }
}

CFNumberType CFNumberGetType(CFNumberRef number) {
  const auto* n = CF::AsNumber(number);
  // 0 matches no number type, so it marks a reference that is not a number.
  return n ? n->NumberType() : 0;
}

CFIndex CFNumberGetByteSize(CFNumberRef number) {
  const auto* n = CF::AsNumber(number);
  return n ? CF::ByteSize(n->NumberType()) : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
  const auto* n = CF::AsNumber(number);
  return n && CF::IsFloatType(n->NumberType());
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
  const auto* n = CF::AsNumber(number);
  if (!n || !valuePtr) return false;
  // The requested type need not match the stored one. A false result can mean an inexact value was
  // stored or, for an unknown type, that nothing was written.
  switch (type) {
    case kCFNumberSInt8Type: case kCFNumberCharType: return CF::StoreInteger<int8_t>(*n, valuePtr);
    case kCFNumberSInt16Type: case kCFNumberShortType: return CF::StoreInteger<int16_t>(*n, valuePtr);
    case kCFNumberSInt32Type: case kCFNumberIntType: return CF::StoreInteger<int32_t>(*n, valuePtr);
    case kCFNumberSInt64Type: case kCFNumberLongType: case kCFNumberLongLongType: case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
      return CF::StoreInteger<int64_t>(*n, valuePtr);
    case kCFNumberFloat32Type: case kCFNumberFloatType: return CF::StoreReal<float>(*n, valuePtr);
    case kCFNumberFloat64Type: case kCFNumberDoubleType: case kCFNumberCGFloatType:
      return CF::StoreReal<double>(*n, valuePtr);
    default: return false;
  }
}

// References that are not numbers compare as equal. Two integers are compared exactly; once a
// float is involved both sides go through double.
CFComparisonResult CFNumberCompare(CFNumberRef a, CFNumberRef b, void*) {
  const auto* x = CF::AsNumber(a);
  const auto* y = CF::AsNumber(b);
  if (!x || !y) return kCFCompareEqualTo;
  if (!x->IsFloat() && !y->IsFloat())
    return x->Integer() < y->Integer() ? kCFCompareLessThan
           : x->Integer() > y->Integer() ? kCFCompareGreaterThan : kCFCompareEqualTo;
  return x->Real() < y->Real() ? kCFCompareLessThan
         : x->Real() > y->Real() ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

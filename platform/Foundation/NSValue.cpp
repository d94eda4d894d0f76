/*
 * Boxes C values as objects. A plain NSValue carries a kind tag that says which of its fields is
 * meaningful, and accessors for another kind answer zero or null. An NSNumber computes signed,
 * unsigned and floating-point forms once, when it is made, and its accessors then pick one by
 * number kind. Comparison works across kinds, and the hash follows the same idea of equality. The
 * functions at the end connect this to selectors by boxing C arguments and unboxing objects, with
 * nil read as zero for numbers.
 */
#include "NSValue.h"

#include "NSException.h"
#include "NSString.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

NS_DEFINE_CLASS(NSValue, c) {
  c.property("rangeValue", &NSValue::rangeValue);
}

NSValue* NSValue::valueWithRange(NSRange range) {
  NSValue* v = new_();
  v->mKind = Kind::Range;
  v->mRange = range;
  return v->autorelease();
}

NSValue* NSValue::valueWithPointer(const void* pointer) {
  NSValue* v = new_();
  v->mKind = Kind::Pointer;
  v->mPointer = pointer;
  return v->autorelease();
}

// Keeps only the address and does not retain the object, so the caller must keep it alive for as
// long as the value is used.
NSValue* NSValue::valueWithNonretainedObject(id object) { return valueWithPointer(object); }

// A value of another kind gives {0, 0}, which looks like a real empty range; objCType tells them
// apart.
NSRange NSValue::rangeValue() const { return mKind == Kind::Range ? mRange : NSRange{0, 0}; }

void* NSValue::pointerValue() const { return mKind == Kind::Pointer ? const_cast<void*>(mPointer) : nullptr; }

const char* NSValue::objCType() const {
  switch (mKind) {
    case Kind::Range: return "{_NSRange=QQ}";
    case Kind::Pointer: return "^v";
    case Kind::None: break;
  }
  return "";
}

BOOL NSValue::isEqual(id object) const {
  auto* other = dynamic_cast<NSValue*>(object);
  // A number is also an NSValue, so it is excluded by name; NSNumber::isEqual rejects plain values
  // in turn, which keeps equality the same in both directions.
  if (!other || dynamic_cast<NSNumber*>(other) || other->mKind != mKind) return NO;
  return mKind == Kind::Range ? mRange == other->mRange : mPointer == other->mPointer;
}

NSUInteger NSValue::hash() const {
  // The range {2, 3} hashes to 2 * 31 + 3 = 65. So does {0, 65}, and isEqual separates the two.
  return mKind == Kind::Range ? mRange.location * 31 + mRange.length : reinterpret_cast<NSUInteger>(mPointer);
}

NSString* NSValue::description() const {
  if (mKind == Kind::Range) return NSString::stringWithFormat("NSRange: {%lu, %lu}"_ns, mRange.location, mRange.length);
  return NSString::stringWithFormat("<%p>"_ns, mPointer);
}

NSRange NS::Boxing<NSRange>::Unbox(id value) {
  auto* v = dynamic_cast<NSValue*>(value);
  // Compares the text of the encoding, which no number returns. Unlike rangeValue, this raises for
  // a wrong kind instead of answering an empty range.
  if (!v || std::string_view(v->objCType()) != "{_NSRange=QQ}") {
    if (!value) Raise(NSInvalidArgumentException, "nil where a range was expected");
    RaiseArgumentClass(value, "NSValue of a range");
  }
  return v->rangeValue();
}

NS_DEFINE_CLASS(NSNumber, c) {
  c.property("boolValue", &NSNumber::boolValue);
  c.property("intValue", &NSNumber::intValue);
  c.property("integerValue", &NSNumber::integerValue);
  c.property("longLongValue", &NSNumber::longLongValue);
  c.property("unsignedIntegerValue", &NSNumber::unsignedIntegerValue);
  c.property("floatValue", &NSNumber::floatValue);
  c.property("doubleValue", &NSNumber::doubleValue);
  c.property("stringValue", &NSNumber::stringValue);
  c.method("compare:", &NSNumber::compare);
  c.method("isEqualToNumber:", &NSNumber::isEqualToNumber);
}

// Takes the same value in three forms, which the callers must have converted consistently. For a
// boolean only `i` counts, and any nonzero value selects the shared true object.
NSNumber* NSNumber::make(NumberKind kind, long long i, unsigned long long u, double d) {
  // The two booleans are shared, like the CFBoolean constants.
  if (kind == NumberKind::Bool) {
    // Built once, at the first boolean, and made immortal because every caller gets the same two
    // objects without a retain of its own.
    static NSNumber* const values[2] = {
        [] {
          auto* n = new NSNumber;
          n->mNumberKind = NumberKind::Bool;
          n->MakeImmortal();
          return n;
        }(),
        [] {
          auto* n = new NSNumber;
          n->mNumberKind = NumberKind::Bool;
          n->mSigned = 1;
          n->mUnsigned = 1;
          n->mDouble = 1;
          n->MakeImmortal();
          return n;
        }()};
    return values[i ? 1 : 0];
  }
  NSNumber* n = new_();
  n->mNumberKind = kind;
  n->mSigned = i;
  n->mUnsigned = u;
  n->mDouble = d;
  return n->autorelease();
}

NSNumber* NSNumber::numberWithBool(BOOL value) { return make(NumberKind::Bool, value, value, value); }
// A character is kept as an integer, so 'A' becomes 65 and also prints as "65".
NSNumber* NSNumber::numberWithChar(char value) { return make(NumberKind::Signed, value, value, value); }
NSNumber* NSNumber::numberWithInt(int value) { return numberWithLongLong(value); }
NSNumber* NSNumber::numberWithUnsignedInt(unsigned value) { return numberWithLongLong(value); }
NSNumber* NSNumber::numberWithLong(long value) { return numberWithLongLong(value); }
NSNumber* NSNumber::numberWithUnsignedLong(unsigned long value) { return numberWithUnsignedLongLong(value); }
NSNumber* NSNumber::numberWithInteger(NSInteger value) { return numberWithLongLong(value); }
NSNumber* NSNumber::numberWithUnsignedInteger(NSUInteger value) { return numberWithUnsignedLongLong(value); }

NSNumber* NSNumber::numberWithLongLong(long long value) {
  // The integer forms stay exact, while the double may round beyond 2^53. For -1 the unsigned form
  // wraps to 18446744073709551615 and the double is -1.0.
  return make(NumberKind::Signed, value, (unsigned long long)value, double(value));
}

NSNumber* NSNumber::numberWithUnsignedLongLong(unsigned long long value) {
  // Values that fit are stored as Signed, so the Unsigned kind always means more than LLONG_MAX: 5
  // becomes Signed, 2^63 Unsigned. copyCFNumber relies on this.
  if (value <= (unsigned long long)LLONG_MAX) return numberWithLongLong((long long)value);
  return make(NumberKind::Unsigned, (long long)value, value, double(value));
}

NSNumber* NSNumber::numberWithFloat(float value) {
  const double d = value;
  // Converting a double that is out of range to an integer is undefined in C++, so such values,
  // infinities and NaN get integer forms of 0. The limit lies just inside 2^63, about 9.223e18.
  const bool fits = std::isfinite(d) && d > -9.2e18 && d < 9.2e18;
  return make(NumberKind::Float, fits ? (long long)d : 0, fits && d > 0 ? (unsigned long long)d : 0, d);
}

NSNumber* NSNumber::numberWithDouble(double value) {
  const bool fits = std::isfinite(value) && value > -9.2e18 && value < 9.2e18;
  // For -2.5 the signed form is -2, the unsigned form 0 and the double -2.5; for 1e19 both integer
  // forms are 0.
  return make(NumberKind::Double, fits ? (long long)value : 0, fits && value > 0 ? (unsigned long long)value : 0, value);
}

NSNumber* NSNumber::fromCFNumber(CFTypeRef number) {
  if (!number) return nil;
  // Booleans have a CF type of their own and would be turned away by the number check that
  // follows.
  if (CFGetTypeID(number) == CFBooleanGetTypeID()) return numberWithBool(CFBooleanGetValue(static_cast<CFBooleanRef>(number)));
  if (CFGetTypeID(number) != CFNumberGetTypeID()) return nil;
  auto n = static_cast<CFNumberRef>(number);
  if (CFNumberIsFloatType(n)) {
    double d = 0;
    CFNumberGetValue(n, kCFNumberDoubleType, &d);
    // Keeping single precision matters for the text: 0.1f prints as "0.1", but the same value held
    // as a double prints as "0.10000000149011612".
    return CFNumberGetType(n) == kCFNumberFloat32Type || CFNumberGetType(n) == kCFNumberFloatType
               ? numberWithFloat(float(d))
               : numberWithDouble(d);
  }
  long long i = 0;
  CFNumberGetValue(n, kCFNumberLongLongType, &i);
  return numberWithLongLong(i);
}

CFTypeRef NSNumber::copyCFNumber() const {
  switch (mNumberKind) {
    // The constants are retained so that the caller can release the result just like a created
    // number.
    case NumberKind::Bool: return CFRetain(mSigned ? kCFBooleanTrue : kCFBooleanFalse);
    case NumberKind::Float: {
      // Loses nothing, since a Float number's double was widened from a float.
      const float f = float(mDouble);
      return CFNumberCreate(nullptr, kCFNumberFloat32Type, &f);
    }
    case NumberKind::Double: return CFNumberCreate(nullptr, kCFNumberFloat64Type, &mDouble);
    case NumberKind::Unsigned: {
      // Beyond SInt64: the nearest double, as CF keeps no unsigned 64-bit numbers.
      const double d = double(mUnsigned);
      // 18446744073709551615 becomes 2^64 here, and fromCFNumber would read it back as a Double.
      return CFNumberCreate(nullptr, kCFNumberFloat64Type, &d);
    }
    case NumberKind::Signed: break;
  }
  return CFNumberCreate(nullptr, kCFNumberSInt64Type, &mSigned);
}

BOOL NSNumber::boolValue() const {
  // The integer forms are truncated and would call 0.5 false.
  if (mNumberKind == NumberKind::Float || mNumberKind == NumberKind::Double) return mDouble != 0;
  return mSigned != 0 || mUnsigned != 0;
}

// An Unsigned number is beyond the signed range and wraps to a negative result: 2^63 gives
// LLONG_MIN. Floating-point numbers give their truncated form.
long long NSNumber::longLongValue() const { return mNumberKind == NumberKind::Unsigned ? (long long)mUnsigned : mSigned; }

unsigned long long NSNumber::unsignedLongLongValue() const {
  // An integer -1 wraps to 18446744073709551615, whereas a floating-point -1.0 gives the 0 chosen
  // when it was made.
  return mNumberKind == NumberKind::Signed || mNumberKind == NumberKind::Bool ? (unsigned long long)mSigned : mUnsigned;
}

double NSNumber::doubleValue() const { return mDouble; }

const char* NSNumber::objCType() const {
  switch (mNumberKind) {
    case NumberKind::Bool: return "c";
    case NumberKind::Signed: return "q";
    case NumberKind::Unsigned: return "Q";
    case NumberKind::Float: return "f";
    case NumberKind::Double: return "d";
  }
  return "q";
}

NSString* NSNumber::stringValue() const { return description(); }

NSString* NSNumber::description() const {
  char text[64];
  switch (mNumberKind) {
    case NumberKind::Bool:
    // Booleans print as 1 or 0.
    case NumberKind::Signed: std::snprintf(text, sizeof text, "%lld", mSigned); break;
    case NumberKind::Unsigned: std::snprintf(text, sizeof text, "%llu", mUnsigned); break;
    case NumberKind::Float: {
      // The shortest text that reads back as the same number.
      auto r = std::to_chars(text, text + sizeof text - 1, float(mDouble));
      *r.ptr = '\0';
      break;
    }
    case NumberKind::Double: {
      // to_chars writes no terminator, so it is given one byte less than the buffer to leave room
      // for it. 1.0 prints as "1".
      auto r = std::to_chars(text, text + sizeof text - 1, mDouble);
      *r.ptr = '\0';
      break;
    }
  }
  return NSString::stringWithUTF8String(text);
}

NSComparisonResult NSNumber::compare(NSNumber* other) const {
  if (!other) NS::Raise(NSInvalidArgumentException, "-[NSNumber compare:]: nil argument");
  const bool floating = isFloatingPoint() || other->isFloatingPoint();
  if (floating) {
    const double a = mDouble, b = other->mDouble;
    return a < b ? NSOrderedAscending : a > b ? NSOrderedDescending : NSOrderedSame;
  }
  // An Unsigned number's signed form is wrapped and looks negative, so its kind is checked first.
  const bool aNeg = mNumberKind != NumberKind::Unsigned && mSigned < 0;
  const bool bNeg = other->mNumberKind != NumberKind::Unsigned && other->mSigned < 0;
  // Signs are settled before magnitudes: -1 against 2^63 is ascending, while their unsigned forms
  // would say the opposite.
  if (aNeg != bNeg) return aNeg ? NSOrderedAscending : NSOrderedDescending;
  if (aNeg) return mSigned < other->mSigned ? NSOrderedAscending : mSigned > other->mSigned ? NSOrderedDescending : NSOrderedSame;
  // Neither is negative here, so the unsigned forms cover the full range of both.
  const unsigned long long a = unsignedLongLongValue(), b = other->unsignedLongLongValue();
  return a < b ? NSOrderedAscending : a > b ? NSOrderedDescending : NSOrderedSame;
}

// nil is simply unequal here, while compare raises for it.
BOOL NSNumber::isEqualToNumber(NSNumber* other) const { return other && compare(other) == NSOrderedSame; }

BOOL NSNumber::isEqual(id object) const {
  auto* other = dynamic_cast<NSNumber*>(object);
  // Kinds do not matter: true, 1 and 1.0 are all equal.
  return other && isEqualToNumber(other);
}

NSUInteger NSNumber::hash() const {
  // Equal numbers of different kinds hash alike: whole values by their integer.
  if (isFloatingPoint() && mDouble != std::floor(mDouble)) return std::hash<double>{}(mDouble);
  if (isFloatingPoint()) return std::hash<long long>{}((long long)mDouble);
  // Relies on std::hash treating equal bits in long long and unsigned long long alike, so that -1
  // and -1.0 hash the same.
  return std::hash<unsigned long long>{}(unsignedLongLongValue());
}

// A boxed true still answers isBoolean, although it equals a boxed 1.
id NS::BoxBool(bool value) { return NSNumber::numberWithBool(value); }
id NS::BoxInteger(long long value) { return NSNumber::numberWithLongLong(value); }
id NS::BoxUnsigned(unsigned long long value) { return NSNumber::numberWithUnsignedLongLong(value); }
id NS::BoxFloat(float value) { return NSNumber::numberWithFloat(value); }
id NS::BoxDouble(double value) { return NSNumber::numberWithDouble(value); }

namespace {

NSNumber* Number(id value) {
  if (!value) return nil;  // nil reads as zero
  auto* n = dynamic_cast<NSNumber*>(value);
  // There is no parsing: an NSString raises even if its text is a number.
  if (!n) NS::RaiseArgumentClass(value, "NSNumber");
  return n;
}

}  // namespace

bool NS::UnboxBool(id value) {
  NSNumber* n = Number(value);
  return n && n->boolValue();
}
long long NS::UnboxInteger(id value) {
  NSNumber* n = Number(value);
  return n ? n->longLongValue() : 0;
}
unsigned long long NS::UnboxUnsigned(id value) {
  NSNumber* n = Number(value);
  return n ? n->unsignedLongLongValue() : 0;
}
double NS::UnboxDouble(id value) {
  NSNumber* n = Number(value);
  return n ? n->doubleValue() : 0;
}

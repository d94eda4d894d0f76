// CFNumber and CFBoolean.
#pragma once

#include "CFBase.h"

typedef const CF::Number* CFNumberRef;
typedef const CF::BooleanValue* CFBooleanRef;

// The type is a plain integer, so a caller can pass a value outside the enumeration; creation then
// returns null and reading returns false.
typedef CFIndex CFNumberType;
enum : CFNumberType {
  kCFNumberSInt8Type = 1,
  kCFNumberSInt16Type = 2,
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5,
  kCFNumberFloat64Type = 6,
  kCFNumberCharType = 7,
  kCFNumberShortType = 8,
  kCFNumberIntType = 9,
  kCFNumberLongType = 10,
  kCFNumberLongLongType = 11,
  kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13,
  kCFNumberCFIndexType = 14,
  kCFNumberNSIntegerType = 15,
  kCFNumberCGFloatType = 16,
  // Equal to the last type above, so it must move when one is added.
  kCFNumberMaxType = 16,
};

CFTypeID CFNumberGetTypeID();
// valuePtr must point to a value of the width `type` implies; null gives null.
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType type, const void* valuePtr);
CFNumberType CFNumberGetType(CFNumberRef number);
CFIndex CFNumberGetByteSize(CFNumberRef number);
Boolean CFNumberIsFloatType(CFNumberRef number);
// Stores the value converted to `type`; answers whether the conversion was exact.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr);
// The context is ignored.
CFComparisonResult CFNumberCompare(CFNumberRef a, CFNumberRef b, void* context);

CFTypeID CFBooleanGetTypeID();
Boolean CFBooleanGetValue(CFBooleanRef boolean);
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;

// The CFNumber type used to read each C numeric type.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

struct T_numeric_base {
  // "kCFNumberSInt8Type" ... "kCFNumberCFIndexType"; "Unknown" for any other value.
  static const char* name_of(CFNumberType type);
};

template <class T>
struct T_numeric;

#define CORE_NUMERIC(Type, NumberType)                            \
  template <>                                                     \
  struct T_numeric<Type> : T_numeric_base {                       \
    static constexpr CFNumberType sNumberType = NumberType;       \
  }

CORE_NUMERIC(char, kCFNumberSInt8Type);
CORE_NUMERIC(short, kCFNumberSInt16Type);
CORE_NUMERIC(int, kCFNumberSInt32Type);
CORE_NUMERIC(long, kCFNumberSInt64Type);  // long is 64 bits wide in our LP64 build
CORE_NUMERIC(long long, kCFNumberSInt64Type);
CORE_NUMERIC(unsigned char, kCFNumberCharType);
CORE_NUMERIC(unsigned short, kCFNumberShortType);
CORE_NUMERIC(unsigned int, kCFNumberIntType);
CORE_NUMERIC(unsigned long, kCFNumberLongType);
CORE_NUMERIC(unsigned long long, kCFNumberLongLongType);
CORE_NUMERIC(float, kCFNumberFloatType);
CORE_NUMERIC(double, kCFNumberDoubleType);

#undef CORE_NUMERIC

static_assert(sizeof(long) == 8, "T_numeric<long> reads a 64-bit value");

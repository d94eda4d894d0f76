// 16.16 fixed-point numbers (Fixed) and their conversions. Results that do not fit saturate at
// 0x7FFFFFFF / 0x80000000, as the toolbox does.
#pragma once

#include <CoreFoundation/MacTypes.h>

#include <cmath>
#include <cstdint>

constexpr Fixed fixed1 = 0x00010000;
constexpr Fixed kFixedMax = 0x7FFFFFFF;
constexpr Fixed kFixedMin = Fixed(0x80000000);

namespace FixMathDetail {
constexpr Fixed Saturate(int64_t v) { return v > kFixedMax ? kFixedMax : v < kFixedMin ? kFixedMin : Fixed(v); }
}  // namespace FixMathDetail

constexpr Fixed IntToFixed(long a) { return FixMathDetail::Saturate(int64_t(a) * fixed1); }
constexpr Fixed Long2Fix(long a) { return IntToFixed(a); }
// Rounds to the nearest integer (halves away from zero).
constexpr long Fix2Long(Fixed a) { return a >= 0 ? long((int64_t(a) + 0x8000) >> 16) : -long((-int64_t(a) + 0x8000) >> 16); }
constexpr short FixedToInt(Fixed a) { return short(Fix2Long(a)); }
constexpr short FixRound(Fixed a) { return short(Fix2Long(a)); }
constexpr double Fix2X(Fixed a) { return double(a) / fixed1; }
constexpr float FixedToFloat(Fixed a) { return float(a) / fixed1; }

inline Fixed X2Fix(double x) {
  if (std::isnan(x)) return 0;
  return FixMathDetail::Saturate(int64_t(std::llround(std::fmax(std::fmin(x * fixed1, 4.0e18), -4.0e18))));
}
inline Fixed FloatToFixed(float a) { return X2Fix(a); }

constexpr Fixed FixMul(Fixed a, Fixed b) {
  const int64_t p = int64_t(a) * b;
  return FixMathDetail::Saturate(p >= 0 ? (p + 0x8000) >> 16 : -((-p + 0x8000) >> 16));
}
// Division by zero answers the largest value of the dividend's sign.
constexpr Fixed FixDiv(Fixed a, Fixed b) {
  if (b == 0) return a >= 0 ? kFixedMax : kFixedMin;
  return FixMathDetail::Saturate((int64_t(a) * fixed1) / b);
}
constexpr Fixed FixRatio(short numerator, short denominator) { return FixDiv(IntToFixed(numerator), IntToFixed(denominator)); }

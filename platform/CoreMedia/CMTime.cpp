/*
 * Does rational time arithmetic on value/timescale pairs, with flags that carry validity, rounding
 * and the non-numeric states. Sums and differences go through Combine, which brings both operands
 * to one timescale with CMTimeConvertScale; that in turn relies on ScaleRounded for the 128-bit
 * division. Failures come back as an invalid time rather than as an error code, so callers test
 * the flags of the result.
 */
#include "CMTime.h"

#include <cmath>
#include <cstdlib>
#include <numeric>

const CMTime kCMTimeInvalid = {0, 0, 0, 0};
const CMTime kCMTimeIndefinite = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};
const CMTime kCMTimeZero = {0, 1, kCMTimeFlags_Valid, 0};
const CMSampleTimingInfo kCMTimingInfoInvalid = {kCMTimeInvalid, kCMTimeInvalid, kCMTimeInvalid};

namespace {

// value * num / den with the given rounding, in 128 bits so large host times do not overflow.
bool ScaleRounded(__int128 value, __int128 num, __int128 den, CMTimeRoundingMethod method, int64_t& out,
                  bool& rounded) {
  if (den == 0) return false;
  // With a positive denominator the sign of the result is that of the product alone, which the
  // rounding below depends on.
  if (den < 0) { num = -num; den = -den; }
  const __int128 product = value * num;
  __int128 q = product / den;
  // The remainder takes the sign of the product, so its magnitude is used for the halfway test.
  const __int128 r = product % den;
  rounded = r != 0;
  if (r != 0) {
    const bool negative = product < 0;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    switch (method) {
      case kCMTimeRoundingMethod_RoundTowardZero: break;
      case kCMTimeRoundingMethod_RoundAwayFromZero: q += negative ? -1 : 1; break;
      case kCMTimeRoundingMethod_RoundTowardPositiveInfinity: if (!negative) q += 1; break;
      case kCMTimeRoundingMethod_RoundTowardNegativeInfinity: if (negative) q -= 1; break;
      default:
        // Half away from zero: 50000000/1000000000 at scale 30 gives q = 1 and r = 500000000;
        // twice r equals den, so q becomes 2. The QuickTime method and unknown values land here
        // too.
        if (twice >= den) q += negative ? -1 : 1;
        break;
    }
  }
  if (q > INT64_MAX || q < INT64_MIN) return false;
  out = int64_t(q);
  return true;
}

CMTime Combine(CMTime lhs, CMTime rhs, int sign) {
  if (!CMTIME_IS_VALID(lhs) || !CMTIME_IS_VALID(rhs)) return kCMTimeInvalid;
  if (!CMTIME_IS_NUMERIC(lhs) || !CMTIME_IS_NUMERIC(rhs)) return kCMTimeIndefinite;
  if (lhs.timescale == rhs.timescale) {
    CMTime t = lhs;
    t.value = lhs.value + sign * rhs.value;
    t.flags |= rhs.flags & kCMTimeFlags_HasBeenRounded;
    return t;
  }
  const int64_t lcm = std::lcm(int64_t(lhs.timescale), int64_t(rhs.timescale));
  // Scales 30 and 30000 meet at 30000 and lose nothing. When the common multiple exceeds the
  // largest timescale, the larger of the two scales is used and the conversions may round.
  int64_t scale = lcm <= kCMTimeMaxTimescale ? lcm : std::max(lhs.timescale, rhs.timescale);
  CMTime a = CMTimeConvertScale(lhs, int32_t(scale), kCMTimeRoundingMethod_Default);
  CMTime b = CMTimeConvertScale(rhs, int32_t(scale), kCMTimeRoundingMethod_Default);
  CMTime t = a;
  t.value = a.value + sign * b.value;
  t.flags |= b.flags & kCMTimeFlags_HasBeenRounded;
  return t;
}

}  // namespace

CMTime CMTimeMake(int64_t value, int32_t timescale) {
  if (timescale <= 0) return kCMTimeInvalid;
  return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale) {
  if (preferredTimescale <= 0 || std::isnan(seconds)) return kCMTimeInvalid;
  if (std::isinf(seconds))
    return CMTime{0, 0, kCMTimeFlags_Valid | (seconds > 0 ? kCMTimeFlags_PositiveInfinity
                                                          : kCMTimeFlags_NegativeInfinity), 0};
  const double value = std::round(seconds * preferredTimescale);
  CMTime t = CMTimeMake(int64_t(value), preferredTimescale);
  // 0.25 seconds at scale 30 is 7.5, stored as 8 and flagged as rounded.
  if (value != seconds * preferredTimescale) t.flags |= kCMTimeFlags_HasBeenRounded;
  return t;
}

double CMTimeGetSeconds(CMTime time) {
  if (!CMTIME_IS_NUMERIC(time)) return NAN;
  return double(time.value) / double(time.timescale);
}

CMTime CMTimeAdd(CMTime lhs, CMTime rhs) { return Combine(lhs, rhs, 1); }
CMTime CMTimeSubtract(CMTime lhs, CMTime rhs) { return Combine(lhs, rhs, -1); }

CMTime CMTimeConvertScale(CMTime time, int32_t newTimescale, CMTimeRoundingMethod method) {
  // A valid infinite or indefinite time has no value to scale and passes through unchanged; an
  // invalid time or a scale below 1 gives an invalid result.
  if (!CMTIME_IS_NUMERIC(time) || newTimescale <= 0) return CMTIME_IS_VALID(time) && newTimescale > 0 ? time
                                                                                                      : kCMTimeInvalid;
  if (time.timescale == newTimescale) return time;
  int64_t value = 0;
  bool rounded = false;
  if (!ScaleRounded(time.value, newTimescale, time.timescale, method, value, rounded)) return kCMTimeInvalid;
  // Starting from the old flags keeps an earlier rounding mark even when this conversion is exact.
  CMTime t{value, newTimescale, time.flags, time.epoch};
  if (rounded) t.flags |= kCMTimeFlags_HasBeenRounded;
  return t;
}

int32_t CMTimeCompare(CMTime a, CMTime b) {
  if (!CMTIME_IS_VALID(a) || !CMTIME_IS_VALID(b)) return CMTIME_IS_VALID(a) - CMTIME_IS_VALID(b);
  // Orders the non-numeric states around the numbers: negative infinity, numeric, positive
  // infinity, indefinite. Two times of the same non-numeric rank are equal.
  auto rank = [](CMTime t) {
    if (t.flags & kCMTimeFlags_NegativeInfinity) return 0;
    if (t.flags & kCMTimeFlags_PositiveInfinity) return 2;
    if (t.flags & kCMTimeFlags_Indefinite) return 3;
    return 1;
  };
  if (rank(a) != 1 || rank(b) != 1) return rank(a) < rank(b) ? -1 : rank(a) > rank(b) ? 1 : 0;
  // Cross-multiplying compares without rounding: 1/30 against 1001/30000 gives 30000 against
  // 30030, so -1. The products need 128 bits.
  const __int128 l = __int128(a.value) * b.timescale;
  const __int128 r = __int128(b.value) * a.timescale;
  return l < r ? -1 : l > r ? 1 : 0;
}

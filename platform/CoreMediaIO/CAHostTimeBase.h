// The host clock (mach_absolute_time) and its conversion to nanoseconds.
#pragma once

#include <Mach/mach_time.h>

#include <cstdint>

class CAHostTimeBase {
public:
  static uint64_t GetTheCurrentTime() { return mach_absolute_time(); }
  static uint64_t GetCurrentTimeInNanos() { return ConvertToNanos(GetTheCurrentTime()); }
  // Multiplies in 128 bits before dividing, so large times do not overflow on the way and only the
  // final fraction is dropped. With a timebase of 125/3, 24 ticks become 24 * 125 / 3 = 1000
  // nanoseconds.
  static uint64_t ConvertToNanos(uint64_t hostTime) {
    const auto& base = Timebase();
    return uint64_t((unsigned __int128)hostTime * base.numer / base.denom);
  }
  static uint64_t ConvertFromNanos(uint64_t nanos) {
    const auto& base = Timebase();
    return uint64_t((unsigned __int128)nanos * base.denom / base.numer);
  }

private:
  static const mach_timebase_info_data_t& Timebase() {
    static const mach_timebase_info_data_t base = [] {
      mach_timebase_info_data_t info{1, 1};
      // Falling back to 1/1 keeps both divisors nonzero.
      if (mach_timebase_info(&info) != 0 || info.numer == 0 || info.denom == 0) info = {1, 1};
      return info;
    }();
    return base;
  }
};

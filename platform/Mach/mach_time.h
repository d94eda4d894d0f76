// The host clock: mach absolute time counts nanoseconds of CLOCK_MONOTONIC, so the timebase is 1/1.
#pragma once

#include <Mach/mach_types.h>

#include <cstdint>

struct mach_timebase_info_data_t {
  uint32_t numer;
  uint32_t denom;
};
typedef mach_timebase_info_data_t* mach_timebase_info_t;

// Ticks since an arbitrary point before the process started; never goes backwards.
uint64_t mach_absolute_time();
// Fills in the factors that turn ticks into nanoseconds (ticks x numer / denom).
kern_return_t mach_timebase_info(mach_timebase_info_t info);

/*
 * Converts host clock ticks to nanoseconds with a timebase ratio that is read once and kept.
 */
#include "CoreMachElapsedTime.h"

#include <Mach/mach_time.h>

namespace {

struct Timebase {
  mach_timebase_info_data_t info{};
  bool valid = false;
  Timebase() { valid = mach_timebase_info(&info) == KERN_SUCCESS && info.denom != 0; }
};

}  // namespace

uint64_t CoreMachElapsedTime::GetNanoseconds() {
  static const Timebase timebase;
  if (!timebase.valid) return 0;
  // With a ratio of 125/3, 24 ticks become 1,000 nanoseconds.
  return mach_absolute_time() * timebase.info.numer / timebase.info.denom;
}

bool import_CoreMachElapsedTime() { return true; }

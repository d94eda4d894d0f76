// A stopwatch in nanoseconds of the host clock.
#pragma once

#include <cstdint>

class CoreMachElapsedTime {
public:
  CoreMachElapsedTime() = default;

  // Nanoseconds of the host clock; 0 from first use on when its timebase cannot be read.
  static uint64_t GetNanoseconds();

  void Start() { mStartTime = GetNanoseconds(); }
  uint64_t Elapsed_nsec() const { return GetNanoseconds() - mStartTime; }

private:
  uint64_t mStartTime = 0;
};

bool import_CoreMachElapsedTime();

// A start time on the system's Microseconds clock, in microseconds, and the time elapsed since.
#pragma once

#include <CarbonCore/DriverServices.h>

struct CoreElapsedTime {
  // Started at construction.
  CoreElapsedTime() { Start(); }

  static double NowMicroseconds() {
    UnsignedWide now{};
    ::Microseconds(&now);
    return double(now.hi) * 4294967296.0 + double(now.lo);
  }

  void Start() { mStartTime = NowMicroseconds(); }
  double ElapsedMicroseconds() const { return NowMicroseconds() - mStartTime; }
  double ElapsedSeconds() const { return ElapsedMicroseconds() / 1000000.0; }

  double mStartTime;
};

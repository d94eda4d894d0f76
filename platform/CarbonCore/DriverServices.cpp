/*
 * Splits a microsecond count into two 32-bit halves, taken from a replaceable clock or, when none
 * is set, from the system's monotonic one.
 */
#include "DriverServices.h"

#include <ctime>
#include <memory>
#include <mutex>

namespace {

std::mutex sClockMutex;
std::shared_ptr<const std::function<UInt64()>> sClock;

UInt64 MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return UInt64(now.tv_sec) * 1000000u + UInt64(now.tv_nsec) / 1000u;
}

}  // namespace

void Microseconds(UnsignedWide* microTickCount) {
  if (!microTickCount) return;
  std::shared_ptr<const std::function<UInt64()>> clock;
  {
    std::lock_guard lock(sClockMutex);
    // This copy keeps the function alive while it runs outside the lock, even if another thread
    // replaces the clock.
    clock = sClock;
  }
  const UInt64 now = clock ? (*clock)() : MonotonicMicroseconds();
  microTickCount->hi = UInt32(now >> 32);
  microTickCount->lo = UInt32(now);
}

void SetMicrosecondsClock(std::function<UInt64()> clock) {
  std::lock_guard lock(sClockMutex);
  sClock = clock ? std::make_shared<const std::function<UInt64()>>(std::move(clock)) : nullptr;
}

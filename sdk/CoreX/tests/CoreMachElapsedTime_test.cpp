/*
 * Checks by bounds that times are in nanoseconds: a 30 ms sleep must show at least 30,000,000, and
 * GetNanoseconds must lie less than a second after the host clock.
 */
#include <CoreX/CoreMachElapsedTime.h>

#include <gtest/gtest.h>

#include <Mach/mach_time.h>

#include <time.h>

TEST(CoreMachElapsedTime, CountsNanosecondsOfTheHostClock) {
  CoreMachElapsedTime clock;
  clock.Start();
  const uint64_t right = clock.Elapsed_nsec();
  EXPECT_LT(right, 1000u * 1000 * 1000);  // "small": well under a second

  timespec pause{0, 30 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  EXPECT_GE(clock.Elapsed_nsec(), 30u * 1000 * 1000);

  const uint64_t host = mach_absolute_time();
  const uint64_t now = CoreMachElapsedTime::GetNanoseconds();
  EXPECT_GE(now, host);
  EXPECT_LT(now - host, 1000u * 1000 * 1000);
}

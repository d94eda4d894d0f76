/*
 * Checks that the microsecond counter does not run backwards, splits into high and low words, and
 * follows a clock function set by the test until an empty one brings back the real clock.
 */
#include <CarbonCore/DriverServices.h>

#include <gtest/gtest.h>

namespace {

UInt64 Read() {
  UnsignedWide now{};
  Microseconds(&now);
  return UInt64(now.hi) << 32 | now.lo;
}

TEST(Microseconds, RunsForwardAndCanBeSteppedByHand) {
  const UInt64 first = Read();
  EXPECT_GE(Read(), first);

  UInt64 now = (UInt64(3) << 32) + 7;  // past the low word
  SetMicrosecondsClock([&now] { return now; });
  UnsignedWide wide{};
  Microseconds(&wide);
  EXPECT_EQ(wide.hi, 3u);
  EXPECT_EQ(wide.lo, 7u);
  now += 1000000;
  EXPECT_EQ(Read(), (UInt64(3) << 32) + 1000007);

  // The test clock refers to a local variable, so it must be taken out before the test returns.
  SetMicrosecondsClock({});
  EXPECT_GE(Read(), first) << "the monotonic clock again";
  Microseconds(nullptr);  // ignored
}

}  // namespace

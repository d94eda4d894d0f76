/*
 * Checks that absolute time counts in nanoseconds and moves on during a sleep, and that a file
 * descriptor can serve as a port name which deallocation closes.
 */
#include <Mach/mach.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

TEST(MachTime, TimebaseIsNanoseconds) {
  mach_timebase_info_data_t info{};
  ASSERT_EQ(mach_timebase_info(&info), KERN_SUCCESS);
  EXPECT_EQ(info.numer, 1u);
  EXPECT_EQ(info.denom, 1u);
  EXPECT_EQ(mach_timebase_info(nullptr), KERN_INVALID_ARGUMENT);
}

TEST(MachTime, FollowsTheMonotonicClock) {
  const uint64_t before = mach_absolute_time();
  // 20 ms. With a timebase of 1/1 the difference needs no scaling.
  timespec pause{0, 20 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  const uint64_t after = mach_absolute_time();
  EXPECT_GE(after - before, 20u * 1000 * 1000);
}

TEST(MachPort, DeallocateClosesTheDescriptor) {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Descriptor 0 would equal MACH_PORT_NULL, which is refused below.
  ASSERT_GT(fd, 0);
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), mach_port_t(fd)), KERN_SUCCESS);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(mach_port_deallocate(mach_task_self(), MACH_PORT_NULL), KERN_INVALID_NAME);
}

/*
 * Checks the spin lock's states, its exclusion under contention, and the values the atomic
 * operations answer and leave behind.
 */
#include <libkern/OSAtomic.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(OSSpinLock, TryFailsWhileHeld) {
  OSSpinLock lock = OS_SPINLOCK_INIT;
  EXPECT_TRUE(OSSpinLockTry(&lock));
  // The lock does not know its owner, so a second try by the same thread fails too.
  EXPECT_FALSE(OSSpinLockTry(&lock));
  OSSpinLockUnlock(&lock);
  EXPECT_TRUE(OSSpinLockTry(&lock));
  OSSpinLockUnlock(&lock);
}

// A plain counter guarded by the lock: lost updates show a lock that lets two threads in.
TEST(OSSpinLock, ExcludesOtherThreads) {
  OSSpinLock lock = OS_SPINLOCK_INIT;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        OSSpinLockLock(&lock);
        counter = counter + 1;
        OSSpinLockUnlock(&lock);
      }
    });
  for (auto& thread : threads) thread.join();
  // Four threads with 20000 rounds each make 80000 if no addition is lost.
  EXPECT_EQ(counter, 80000);
}

TEST(OSAtomic, ArithmeticAnswersTheNewValue) {
  volatile int32_t value = 5;
  EXPECT_EQ(OSAtomicAdd32(3, &value), 8);
  EXPECT_EQ(OSAtomicIncrement32Barrier(&value), 9);
  EXPECT_EQ(OSAtomicDecrement32(&value), 8);
  // The word goes 5, 8, 9, 8 above, so expecting 7 fails and must leave 8 in place.
  EXPECT_FALSE(OSAtomicCompareAndSwap32(7, 1, &value));
  EXPECT_EQ(value, 8);
  EXPECT_TRUE(OSAtomicCompareAndSwap32Barrier(8, 1, &value));
  EXPECT_EQ(value, 1);

  int target = 0;
  void* volatile pointer = nullptr;
  EXPECT_TRUE(OSAtomicCompareAndSwapPtr(nullptr, &target, &pointer));
  // The pointer now holds the address of target, so expecting null again fails.
  EXPECT_FALSE(OSAtomicCompareAndSwapPtrBarrier(nullptr, &target, &pointer));
  EXPECT_EQ(pointer, &target);
}

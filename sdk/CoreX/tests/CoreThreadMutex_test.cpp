/*
 * Checks a mutex record that is cleared by ZeroContents, made by Create and taken down by Destroy,
 * with mCreated telling whether the mutex exists. The tests lock mMutex directly with pthread
 * calls and use a second thread to see the lock from outside, since its owner can take it again.
 * Destroy must refuse while another thread holds the lock and leave the mutex usable.
 */
#include <CoreX/CoreThreadMutex.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {

// Runs `body` on another thread and waits for it.
template <class F>
auto OnAnotherThread(F body) {
  // The join comes before the return, so reading the result needs no lock.
  decltype(body()) result{};
  std::thread([&] { result = body(); }).join();
  return result;
}

TEST(CoreThreadMutex, RecursiveForItsOwnerExclusiveForOthers) {
  CoreThreadMutex record;
  record.ZeroContents();
  EXPECT_FALSE(record.mCreated);
  EXPECT_TRUE(record.Destroy());  // never created: nothing to do

  ASSERT_TRUE(record.Create());
  EXPECT_TRUE(record.mCreated);
  ASSERT_EQ(pthread_mutex_lock(&record.mMutex), 0);
  ASSERT_EQ(pthread_mutex_lock(&record.mMutex), 0);  // again, on the same thread
  EXPECT_EQ(pthread_mutex_trylock(&record.mMutex), 0);
  EXPECT_EQ(OnAnotherThread([&] { return pthread_mutex_trylock(&record.mMutex); }), EBUSY);
  // Two locks and the successful trylock count as three, so three unlocks are needed before
  // another thread can get in.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pthread_mutex_unlock(&record.mMutex), 0);
  EXPECT_EQ(OnAnotherThread([&] {
              const int locked = pthread_mutex_trylock(&record.mMutex);
              if (locked == 0) pthread_mutex_unlock(&record.mMutex);
              return locked;
            }),
            0);

  EXPECT_TRUE(record.Destroy());
  EXPECT_FALSE(record.mCreated);
  record.ZeroContents();
  const CoreThreadMutex zero{};
  EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0);
}

TEST(CoreThreadMutex, DestroyWhileAnotherThreadHoldsItFails) {
  CoreThreadMutex record;
  record.ZeroContents();
  ASSERT_TRUE(record.Create());
  std::atomic<bool> locked{false}, release{false};
  std::thread holder([&] {
    pthread_mutex_lock(&record.mMutex);
    locked = true;
    while (!release) std::this_thread::yield();
    pthread_mutex_unlock(&record.mMutex);
  });
  while (!locked) std::this_thread::yield();
  EXPECT_FALSE(record.Destroy());
  EXPECT_TRUE(record.mCreated);
  // The holder spins until this is set, so joining it first would hang.
  release = true;
  holder.join();
  // Still usable, and destroyed once free.
  EXPECT_EQ(pthread_mutex_lock(&record.mMutex), 0);
  EXPECT_EQ(pthread_mutex_unlock(&record.mMutex), 0);
  EXPECT_TRUE(record.Destroy());
}

}  // namespace

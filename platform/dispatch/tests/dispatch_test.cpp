/*
 * Exercises the main queue, serial queues and one-time initialisation with real threads.
 * Main-queue blocks run only while PumpMainUntil turns the run loop, so those tests must pump
 * before they expect results; serial-queue tests wait with dispatch_sync or a counter instead. The
 * blocks refer to locals of their test, so they have to finish before the test returns.
 */
#include <dispatch/dispatch.h>

#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the main run loop (this is the main thread) until `done` or a generous limit.
template <class Done>
void PumpMainUntil(Done done) {
  // The limit ends the loop if a block is lost. A turn waits about 0.05 seconds at most, so done()
  // is tested again even when nothing arrives.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < limit) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
}

TEST(DispatchMainQueue, BlocksRunOnTheMainThreadInFIFOOrder) {
  ASSERT_TRUE(_CFIsMainThread());
  // Needs no lock: the blocks that append to it are expected to run on the main thread, which also
  // reads it.
  std::vector<int> order;
  std::atomic<int> offMain{0};
  // From the main thread itself and from two other threads, each with its own ascending numbers.
  for (int i = 0; i < 50; ++i) dispatch_async(dispatch_get_main_queue(), [&, i] { order.push_back(i); });
  auto producer = [&](int base) {
    for (int i = 0; i < 50; ++i)
      dispatch_async(dispatch_get_main_queue(), [&, v = base + i] {
        if (!_CFIsMainThread()) ++offMain;
        order.push_back(v);
      });
  };
  std::thread a(producer, 1000), b(producer, 2000);
  a.join();
  b.join();
  PumpMainUntil([&] { return order.size() == 150; });
  ASSERT_EQ(order.size(), 150u);
  EXPECT_EQ(offMain, 0);
  // The main thread's own blocks were queued first, so they come first and in order; each producer's
  // blocks keep their order among the interleaving.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[size_t(i)], i);
  // Producer a queues 1000 to 1049 and b queues 2000 to 2049. The markers start one below, at 999
  // and 1999, so the first value of each passes the same comparison.
  int lastA = 999, lastB = 1999;
  for (size_t i = 50; i < order.size(); ++i) {
    int& last = order[i] < 2000 ? lastA : lastB;
    EXPECT_GT(order[i], last);
    last = order[i];
  }
  // No block is running here, so the label comes from the main-thread fallback and not from a
  // current queue.
  EXPECT_STREQ(dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL), "com.apple.main-thread");
}

TEST(DispatchMainQueue, SyncFromAWorkerWaitsForTheMainThread) {
  std::atomic<bool> returned{false};
  bool ranOnMain = false;
  std::thread worker([&] {
    dispatch_sync(dispatch_get_main_queue(), [&] { ranOnMain = _CFIsMainThread(); });
    returned = true;
  });
  // Pumping has to come before the join: the worker is waiting for this thread to run its block,
  // so joining first would deadlock.
  PumpMainUntil([&] { return returned.load(); });
  worker.join();
  EXPECT_TRUE(ranOnMain);
}

TEST(DispatchSerialQueue, RunsOneBlockAtATimeInOrder) {
  dispatch_queue_t queue = dispatch_queue_create("com.lumivex.test.serial", DISPATCH_QUEUE_SERIAL);
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> producers;
  std::mutex producerOrder;  // each producer queues its range whole, so the expected order is known
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&, p] {
      std::lock_guard lock(producerOrder);
      for (int i = 0; i < 100; ++i)
        dispatch_async(queue, [&, v = p * 100 + i] {
          // fetch_add answers the count before the addition, so anything but 0 means another block
          // is still inside. A wrong label is counted in overlaps too.
          if (running.fetch_add(1) != 0) ++overlaps;
          order.push_back(v);
          std::string label = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
          if (label != "com.lumivex.test.serial") ++overlaps;
          running.fetch_sub(1);
        });
    });
  }
  for (auto& t : producers) t.join();
  dispatch_sync(queue, [] {});  // everything queued before has run
  EXPECT_EQ(overlaps, 0);
  ASSERT_EQ(order.size(), 400u);
  // The producers may take their lock in any sequence, so only the order within each hundred is
  // checked: 200 must be followed by 201 to 299, wherever that range lands.
  for (size_t i = 0; i < order.size(); i += 100)
    for (size_t j = 1; j < 100; ++j) EXPECT_EQ(order[i + j], order[i] + int(j));
  dispatch_release(queue);
}

TEST(DispatchSerialQueue, QueuedBlocksKeepAReleasedQueueAlive) {
  dispatch_queue_t queue = dispatch_queue_create("com.lumivex.test.release", nullptr);
  std::atomic<int> ran{0};
  std::atomic<bool> go{false};
  // Holds the queue's thread until go is set, so the ten blocks after it are still waiting when
  // the owner releases the queue.
  dispatch_async(queue, [&] {
    while (!go) std::this_thread::yield();
    ++ran;
  });
  for (int i = 0; i < 10; ++i) dispatch_async(queue, [&] { ++ran; });
  dispatch_release(queue);  // the owner lets go while eleven blocks wait
  go = true;
  while (ran < 11) std::this_thread::yield();
  EXPECT_EQ(ran, 11);
}

TEST(DispatchSerialQueue, SyncRethrowsTheBlocksException) {
  dispatch_queue_t queue = dispatch_queue_create("com.lumivex.test.throw", nullptr);
  // The exception is thrown on the queue's thread and carried to this one; the next call shows
  // that the queue still accepts work.
  EXPECT_THROW(dispatch_sync(queue, [] { throw std::runtime_error("inside"); }), std::runtime_error);
  int value = 0;
  dispatch_sync(queue, [&] { value = 7; });  // the queue goes on
  EXPECT_EQ(value, 7);
  dispatch_release(queue);
}

TEST(DispatchOnce, RunsOnceWhileOthersWaitForIt) {
  dispatch_once_t once = 0;
  std::atomic<int> runs{0};
  // Holds the threads back until all have been created, which makes their calls likely to overlap.
  std::atomic<bool> ready{false};
  std::vector<std::thread> threads;
  std::atomic<int> sawIncomplete{0};
  int value = 0;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      while (!ready) std::this_thread::yield();
      dispatch_once(&once, [&] {
        ++runs;
        // The pause gives the other threads time to find the block running; one that returned too
        // early would read value as 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        value = 42;
      });
      if (value != 42) ++sawIncomplete;
    });
  }
  ready = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(sawIncomplete, 0);
  dispatch_once(&once, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

TEST(DispatchOnce, AThrowingBlockLeavesThePredicateUnset) {
  dispatch_once_t once = 0;
  EXPECT_THROW(dispatch_once(&once, [] { throw std::runtime_error("first"); }), std::runtime_error);
  int runs = 0;
  // The throw put the predicate back to 0, so this call runs its block and the next one finds it
  // done.
  dispatch_once(&once, [&] { ++runs; });
  dispatch_once(&once, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

}  // namespace

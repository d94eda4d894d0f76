/*
 * Treats each predicate as a three-state word: 0 before a run, kRunning during it, kDone after
 * success. The thread that swaps 0 for kRunning runs the block; others sleep until the state
 * changes, then return, or compete again after a throw.
 */
#include "dispatch.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

constexpr long kDone = ~0L;
constexpr long kRunning = 1;

// Waiting is rare (only while a first call runs), so all predicates share one condition.
std::mutex& WaitLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::condition_variable& WaitCondition() {
  static auto* condition = new std::condition_variable;
  return *condition;
}

}  // namespace

void dispatch_once(dispatch_once_t* predicate, dispatch_block_t block) {
  std::atomic_ref<long> state(*predicate);
  if (state.load(std::memory_order_acquire) == kDone) return;
  long expected = 0;
  if (state.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel)) {
    // The destructor publishes the outcome on return and on a throw alike; value is still 0 unless
    // block() came back normally.
    struct Finish {
      std::atomic_ref<long>& state;
      long value = 0;
      ~Finish() {
        {
          // Storing under the lock keeps a waiter from missing the notification between its test
          // and its sleep.
          std::lock_guard lock(WaitLock());
          state.store(value, std::memory_order_release);
        }
        WaitCondition().notify_all();
      }
    } finish{state};
    block();
    finish.value = kDone;
    return;
  }
  std::unique_lock lock(WaitLock());
  WaitCondition().wait(lock, [&] { return state.load(std::memory_order_acquire) != kRunning; });
  lock.unlock();
  if (state.load(std::memory_order_acquire) != kDone) dispatch_once(predicate, std::move(block));  // it threw
}

void dispatch_once_f(dispatch_once_t* predicate, void* context, dispatch_function_t function) {
  dispatch_once(predicate, [context, function] { function(context); });
}

/*
 * Implements spin locks and atomic operations on 32-bit and pointer words. The increments and
 * decrements go through the two add functions, and OSSpinLockLock repeats OSSpinLockTry. The
 * Barrier forms use sequentially consistent order; the others are relaxed, so they make the one
 * word atomic but order no other memory around it.
 */
#include "OSAtomic.h"

#include <atomic>
#include <sched.h>

namespace {

// The interface hands out plain (volatile) words; the operations are the compiler's atomic
// built-ins on those words, which is what std::atomic_ref does without the volatile qualifier.
template <class T>
T* Plain(volatile T* p) {
  return const_cast<T*>(p);
}

}  // namespace

void OSSpinLockLock(volatile OSSpinLock* lock) {
  // The first 100 failures retry at once; after that each failure yields, which lets a holder
  // waiting for this processor run and unlock.
  for (unsigned spins = 0; !OSSpinLockTry(lock); ++spins) {
    if (spins >= 100) sched_yield();
  }
}

bool OSSpinLockTry(volatile OSSpinLock* lock) {
  int32_t expected = 0;
  // Acquire pairs with the release in OSSpinLockUnlock, so the new holder sees what the last one
  // wrote. The false asks for the strong form, which does not fail on a free lock.
  return __atomic_compare_exchange_n(Plain(lock), &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}

// Stores 0 without checking who holds the lock, so only the holder may call it.
void OSSpinLockUnlock(volatile OSSpinLock* lock) { __atomic_store_n(Plain(lock), 0, __ATOMIC_RELEASE); }

void OSMemoryBarrier() { std::atomic_thread_fence(std::memory_order_seq_cst); }

int32_t OSAtomicAdd32(int32_t amount, volatile int32_t* value) {
  return __atomic_add_fetch(Plain(value), amount, __ATOMIC_RELAXED);
}

int32_t OSAtomicAdd32Barrier(int32_t amount, volatile int32_t* value) {
  return __atomic_add_fetch(Plain(value), amount, __ATOMIC_SEQ_CST);
}

int32_t OSAtomicIncrement32(volatile int32_t* value) { return OSAtomicAdd32(1, value); }
int32_t OSAtomicIncrement32Barrier(volatile int32_t* value) { return OSAtomicAdd32Barrier(1, value); }
int32_t OSAtomicDecrement32(volatile int32_t* value) { return OSAtomicAdd32(-1, value); }
int32_t OSAtomicDecrement32Barrier(volatile int32_t* value) { return OSAtomicAdd32Barrier(-1, value); }

bool OSAtomicCompareAndSwap32(int32_t oldValue, int32_t newValue, volatile int32_t* value) {
  // A failed exchange writes the value it found into oldValue, which is this function's own copy;
  // the caller learns only that it failed.
  return __atomic_compare_exchange_n(Plain(value), &oldValue, newValue, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
}

bool OSAtomicCompareAndSwap32Barrier(int32_t oldValue, int32_t newValue, volatile int32_t* value) {
  return __atomic_compare_exchange_n(Plain(value), &oldValue, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

bool OSAtomicCompareAndSwapPtr(void* oldValue, void* newValue, void* volatile* value) {
  return __atomic_compare_exchange_n(Plain(value), &oldValue, newValue, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
}

bool OSAtomicCompareAndSwapPtrBarrier(void* oldValue, void* newValue, void* volatile* value) {
  return __atomic_compare_exchange_n(Plain(value), &oldValue, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

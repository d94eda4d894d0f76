// Spin locks, memory barriers and 32-bit atomics on the language's atomics.
#pragma once

#include <cstdint>

// 0 is unlocked; anything else is locked.
typedef int32_t OSSpinLock;
#define OS_SPINLOCK_INIT 0

// Spins (yielding the processor after a short while) until the lock is taken.
void OSSpinLockLock(volatile OSSpinLock* lock);
// Answers whether the lock was free and is now taken.
bool OSSpinLockTry(volatile OSSpinLock* lock);
void OSSpinLockUnlock(volatile OSSpinLock* lock);

// A full barrier: no load or store moves across it.
void OSMemoryBarrier();

// Each answers the new value.
int32_t OSAtomicAdd32(int32_t amount, volatile int32_t* value);
int32_t OSAtomicAdd32Barrier(int32_t amount, volatile int32_t* value);
int32_t OSAtomicIncrement32(volatile int32_t* value);
int32_t OSAtomicIncrement32Barrier(volatile int32_t* value);
int32_t OSAtomicDecrement32(volatile int32_t* value);
int32_t OSAtomicDecrement32Barrier(volatile int32_t* value);
// Stores `newValue` when `*value` equals `oldValue`; answers whether it did.
bool OSAtomicCompareAndSwap32(int32_t oldValue, int32_t newValue, volatile int32_t* value);
bool OSAtomicCompareAndSwap32Barrier(int32_t oldValue, int32_t newValue, volatile int32_t* value);
bool OSAtomicCompareAndSwapPtr(void* oldValue, void* newValue, void* volatile* value);
bool OSAtomicCompareAndSwapPtrBarrier(void* oldValue, void* newValue, void* volatile* value);

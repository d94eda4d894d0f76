// A named serial dispatch queue that can be drained and let go of.
#pragma once

#include <dispatch/dispatch.h>
#include <libkern/OSAtomic.h>

class UDispatchQueueSerialAsync {
public:
  UDispatchQueueSerialAsync() = default;
  explicit UDispatchQueueSerialAsync(const char* name) { Construct(name); }
  ~UDispatchQueueSerialAsync() { DestructSync(); }
  UDispatchQueueSerialAsync(const UDispatchQueueSerialAsync&) = delete;
  UDispatchQueueSerialAsync& operator=(const UDispatchQueueSerialAsync&) = delete;

  // Drains any queue held, then makes a serial queue with that label.
  void Construct(const char* name);
  // Waits for every block queued so far, then lets go of the queue.
  void DestructSync();
  // Read without the lock: it changes only at construction and destruction.
  dispatch_queue_t Queue() const { return mQueue; }

private:
  OSSpinLock mLock = OS_SPINLOCK_INIT;
  dispatch_queue_t mQueue = nullptr;
};

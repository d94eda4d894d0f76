#include "UDispatchQueueSerialAsync.h"

void UDispatchQueueSerialAsync::Construct(const char* name) {
  DestructSync();
  OSSpinLockLock(&mLock);
  if (!mQueue) mQueue = dispatch_queue_create(name, DISPATCH_QUEUE_SERIAL);
  OSSpinLockUnlock(&mLock);
}

void UDispatchQueueSerialAsync::DestructSync() {
  // The queue is taken out under the lock and drained outside it: the wait may be long.
  OSSpinLockLock(&mLock);
  dispatch_queue_t queue = mQueue;
  mQueue = nullptr;
  OSSpinLockUnlock(&mLock);
  if (!queue) return;
  dispatch_sync(queue, [] {});
  dispatch_release(queue);
}

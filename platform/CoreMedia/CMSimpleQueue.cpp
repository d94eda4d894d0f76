/*
 * Keeps a bounded first-in, first-out list of pointers behind a C interface. Creation allocates
 * the object with its fixed capacity; the calls that touch the deque then take the object's mutex
 * first. Elements are held as bare addresses, neither retained nor freed, so what they point to
 * must outlive its stay in the queue.
 */
#include "CMSimpleQueue.h"

#include <CoreFoundation/CFRuntime.h>

#include <deque>
#include <mutex>

namespace CM {

class SimpleQueue final : public CF::Object {
public:
  // The function-local static registers the type once, on the first call, even when several
  // threads arrive together.
  static CFTypeID Type() {
    static const CFTypeID type = CF::RegisterType("CMSimpleQueue");
    return type;
  }
  explicit SimpleQueue(int32_t capacity) : Object(Type()), mCapacity(capacity) {}

  std::mutex mMutex;
  std::deque<const void*> mElements;
  const int32_t mCapacity;
};

}  // namespace CM

CFTypeID CMSimpleQueueGetTypeID() { return CM::SimpleQueue::Type(); }

OSStatus CMSimpleQueueCreate(CFAllocatorRef, int32_t capacity, CMSimpleQueueRef* queueOut) {
  if (!queueOut) return kCMSimpleQueueError_RequiredParameterMissing;
  if (capacity <= 0) return kCMSimpleQueueError_ParameterOutOfRange;
  *queueOut = new CM::SimpleQueue(capacity);
  return noErr;
}

OSStatus CMSimpleQueueEnqueue(CMSimpleQueueRef queue, const void* element) {
  // A null element is refused because Dequeue and GetHead return null to say the queue is empty.
  if (!queue || !element) return kCMSimpleQueueError_RequiredParameterMissing;
  std::lock_guard lock(queue->mMutex);
  // With capacity 2 and two elements waiting, 2 >= 2 refuses the third and leaves the queue as it
  // was.
  if (int32_t(queue->mElements.size()) >= queue->mCapacity) return kCMSimpleQueueError_QueueIsFull;
  queue->mElements.push_back(element);
  return noErr;
}

const void* CMSimpleQueueDequeue(CMSimpleQueueRef queue) {
  if (!queue) return nullptr;
  std::lock_guard lock(queue->mMutex);
  if (queue->mElements.empty()) return nullptr;
  const void* element = queue->mElements.front();
  queue->mElements.pop_front();
  return element;
}

const void* CMSimpleQueueGetHead(CMSimpleQueueRef queue) {
  if (!queue) return nullptr;
  std::lock_guard lock(queue->mMutex);
  return queue->mElements.empty() ? nullptr : queue->mElements.front();
}

OSStatus CMSimpleQueueReset(CMSimpleQueueRef queue) {
  if (!queue) return kCMSimpleQueueError_RequiredParameterMissing;
  std::lock_guard lock(queue->mMutex);
  queue->mElements.clear();
  return noErr;
}

// Needs no lock, since the capacity is const from construction on.
int32_t CMSimpleQueueGetCapacity(CMSimpleQueueRef queue) { return queue ? queue->mCapacity : 0; }

int32_t CMSimpleQueueGetCount(CMSimpleQueueRef queue) {
  if (!queue) return 0;
  std::lock_guard lock(queue->mMutex);
  return int32_t(queue->mElements.size());
}

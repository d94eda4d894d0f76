// CMSimpleQueue: a bounded FIFO of pointers, safe for one producer and one consumer on different threads.
#pragma once

#include <CoreMedia/CMBase.h>

namespace CM { class SimpleQueue; }
typedef CM::SimpleQueue* CMSimpleQueueRef;

CFTypeID CMSimpleQueueGetTypeID();
OSStatus CMSimpleQueueCreate(CFAllocatorRef allocator, int32_t capacity, CMSimpleQueueRef* queueOut);
// kCMSimpleQueueError_QueueIsFull when `capacity` elements wait.
OSStatus CMSimpleQueueEnqueue(CMSimpleQueueRef queue, const void* element);
// The oldest element, or null when empty.
const void* CMSimpleQueueDequeue(CMSimpleQueueRef queue);
const void* CMSimpleQueueGetHead(CMSimpleQueueRef queue);
OSStatus CMSimpleQueueReset(CMSimpleQueueRef queue);
int32_t CMSimpleQueueGetCapacity(CMSimpleQueueRef queue);
int32_t CMSimpleQueueGetCount(CMSimpleQueueRef queue);
inline float CMSimpleQueueGetFullness(CMSimpleQueueRef queue) {
  const int32_t capacity = CMSimpleQueueGetCapacity(queue);
  return capacity ? float(CMSimpleQueueGetCount(queue)) / float(capacity) : 0.0f;
}

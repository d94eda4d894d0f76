// Statuses shared by the CoreMedia stand-in.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

// The fixed underlying type lets these constants be returned as OSStatus without a cast. Each
// value is negative, so none can be mistaken for noErr, which is 0.
enum : OSStatus {
  kCMSimpleQueueError_AllocationFailed = -12770,
  kCMSimpleQueueError_RequiredParameterMissing = -12771,
  kCMSimpleQueueError_ParameterOutOfRange = -12772,
  kCMSimpleQueueError_QueueIsFull = -12773,
  kCMBlockBufferStructureAllocationFailedErr = -12700,
  kCMBlockBufferBadCustomBlockSourceErr = -12702,
  kCMBlockBufferBadLengthParameterErr = -12704,
  kCMBlockBufferBadPointerParameterErr = -12705,
  kCMFormatDescriptionError_InvalidParameter = -12710,
  kCMSampleBufferError_RequiredParameterMissing = -12731,
  kCMSampleBufferError_BadArgument = -12735,
};

typedef uint32_t CMVideoCodecType;

// Signed, like the fields of the format description that fills it.
struct CMVideoDimensions {
  int32_t width;
  int32_t height;
};

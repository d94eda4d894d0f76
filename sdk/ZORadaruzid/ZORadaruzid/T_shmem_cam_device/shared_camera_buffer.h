// The C interface of the shared camera component: seven functions exported by name, and the two
// records that cross the module boundary. Callers never link against the component; they load its
// bundle and look each function up by name (shared_vdig_bundle). Each function answers 1 on
// success and 0 on failure.
#pragma once

#include <CoreFoundation/MacTypes.h>

#include <cstddef>

#if defined(__cplusplus)
#define SHARED_CAMERA_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define SHARED_CAMERA_EXPORT __attribute__((visibility("default")))
#endif

// One frame slot. The caller sets the size to the record's size in its own build; the component
// accepts only its own build's size and fills the rest: slot address, 1280, 614400, 640, 480, '2vuy'.
typedef struct tagSHARED_CAMERA_BUFFER {
  UInt32 sizeofSHARED_CAMERA_BUFFER;
  char* frameBufferPtr;
  SInt32 frameBufferRowBytes;
  SInt32 frameBufferSizeBytes;
  SInt16 frameWidth;
  SInt16 frameHeight;
  UInt32 framePixelFormat;
} SHARED_CAMERA_BUFFER;

static_assert(sizeof(void*) != 8 || (sizeof(tagSHARED_CAMERA_BUFFER) == 32 &&
                                     offsetof(tagSHARED_CAMERA_BUFFER, frameBufferPtr) == 8 &&
                                     offsetof(tagSHARED_CAMERA_BUFFER, frameBufferRowBytes) == 16 &&
                                     offsetof(tagSHARED_CAMERA_BUFFER, frameBufferSizeBytes) == 20 &&
                                     offsetof(tagSHARED_CAMERA_BUFFER, frameWidth) == 24 &&
                                     offsetof(tagSHARED_CAMERA_BUFFER, frameHeight) == 26 &&
                                     offsetof(tagSHARED_CAMERA_BUFFER, framePixelFormat) == 28),
              "the 64-bit slot record");

// The application's control of the camera: size 8, and whether connections are allowed (non-zero).
typedef struct tagSHARED_CAMERA_CONTROL {
  UInt32 sizeofSHARED_CAMERA_CONTROL;
  UInt32 allowCameraConnections;
} SHARED_CAMERA_CONTROL;

static_assert(sizeof(tagSHARED_CAMERA_CONTROL) == 8, "the control record");

// SetCameraControl: opens the write view (creating the file); stores the allow word, 0 (all) for a
// non-zero flag, -1 (none) for zero.
SHARED_CAMERA_EXPORT int __public_fn_(tagSHARED_CAMERA_CONTROL* control);
// GetWriteableFrameBuffer_N: opens the write view; fills the record for slot n. A missing record or a
// wrong size leaves it alone; any other failure zeroes the whole record, its size included.
SHARED_CAMERA_EXPORT int __public_fn0(int Buffer_N, tagSHARED_CAMERA_BUFFER* buffer);
// SetCurrentReadBuffer: opens the write view; the marker from a slot address (null clears it).
SHARED_CAMERA_EXPORT int __public_fn1(void* frameBufferPtr);
// GetCurrentReadBuffer: opens the existing file; fills the record for the slot the marker names.
// Without a file or a frame, and while the allow word admits no connection, only the frame pointer
// is cleared.
SHARED_CAMERA_EXPORT int __public_fn2(tagSHARED_CAMERA_BUFFER* buffer);
// TryLockFrameBuffer, LockFrameBuffer (bounded wait), UnLockFrameBuffer: a slot's semaphore, by the
// slot's start address, in the existing file. A null address opens nothing. UnLockFrameBuffer
// releases only a lock this process took, and answers 0 when the file was cut short or replaced
// while it was held: the frame copied under the lock is then not to be used.
SHARED_CAMERA_EXPORT int __public_fn3(void* frameBufferPtr);
SHARED_CAMERA_EXPORT int __public_fn4(void* frameBufferPtr);
SHARED_CAMERA_EXPORT int __public_fn5(void* frameBufferPtr);

// The exports' types, for callers that look them up.
typedef int (*SharedCameraControlFunction)(tagSHARED_CAMERA_CONTROL*);
typedef int (*SharedCameraWriteBufferFunction)(int, tagSHARED_CAMERA_BUFFER*);
typedef int (*SharedCameraBufferFunction)(tagSHARED_CAMERA_BUFFER*);
typedef int (*SharedCameraPointerFunction)(void*);

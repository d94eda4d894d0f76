// The recursive mutex record that frame buffers embed to guard their pixel memory. The owner locks,
// tries and unlocks mMutex itself with the POSIX calls, and only while mCreated is set.
#pragma once

#include <pthread.h>

struct CoreThreadMutex {
  pthread_mutex_t mMutex;
  bool mCreated;

  // Initialises mMutex as a recursive mutex; mCreated (and the result) tell whether that worked.
  bool Create();
  // True when not created; otherwise destroys the mutex, which fails (false, still created and
  // usable) while a thread holds it.
  bool Destroy();
  // Zeroes the whole record, before Create and after Destroy.
  void ZeroContents();
};

/*
 * Creates and destroys a recursive POSIX mutex, with mCreated recording whether there is one to
 * destroy.
 */
#include "CoreThreadMutex.h"

#include <cstring>

bool CoreThreadMutex::Create() {
  pthread_mutexattr_t attributes;
  mCreated = false;
  if (::pthread_mutexattr_init(&attributes) != 0) return false;
  if (::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0)
    mCreated = ::pthread_mutex_init(&mMutex, &attributes) == 0;
  ::pthread_mutexattr_destroy(&attributes);
  return mCreated;
}

bool CoreThreadMutex::Destroy() {
  if (!mCreated) return true;
  if (::pthread_mutex_destroy(&mMutex) != 0) return false;
  mCreated = false;
  return true;
}

// This also clears mCreated, so after zeroing a live mutex Destroy would return true without
// destroying it.
void CoreThreadMutex::ZeroContents() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

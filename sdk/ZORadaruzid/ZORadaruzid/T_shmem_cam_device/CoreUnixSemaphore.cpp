#include "CoreUnixSemaphore.h"

#include <CoreX/CoreMachDebugLog.h>

#include <fcntl.h>

#include <cerrno>
#include <ctime>

CoreUnixSemaphore::~CoreUnixSemaphore() {
  if (IsOpen()) Close();
}

CoreUnixSemaphore::CoreUnixSemaphore(CoreUnixSemaphore&& other) noexcept : _semaphore_id(other._semaphore_id) {
  other.Init();
}

CoreUnixSemaphore& CoreUnixSemaphore::operator=(CoreUnixSemaphore&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) Close();
    _semaphore_id = other._semaphore_id;
    other.Init();
  }
  return *this;
}

bool CoreUnixSemaphore::Remove(const char* in_semaphore_name) {
  return in_semaphore_name && (::sem_unlink(in_semaphore_name) == 0 || errno == ENOENT);
}

bool CoreUnixSemaphore::OpenCreate(const char* in_semaphore_name) {
  if (IsOpen() || !in_semaphore_name) return false;
  const mode_t global_permissions_mode = kGlobalPermissionsMode;
  const unsigned initial_semaphore_value = kInitialSemaphoreValue;
  // SEM_FAILED is the null pointer here, so the handle itself is the success of the call.
  VERIFY(_semaphore_id=sem_open(in_semaphore_name,O_CREAT,global_permissions_mode,initial_semaphore_value));
  return IsOpen();
}

bool CoreUnixSemaphore::Wait() {
  if (!IsOpen()) return false;
  int result;
  while ((result = ::sem_wait(_semaphore_id)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

bool CoreUnixSemaphore::TimedWait(unsigned milliseconds) {
  if (!IsOpen()) return false;
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  int result;
  while ((result = ::sem_clockwait(_semaphore_id, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

bool CoreUnixSemaphore::TryWait() {
  if (!IsOpen()) return false;
  int result;
  while ((result = ::sem_trywait(_semaphore_id)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

bool CoreUnixSemaphore::Post() {
  if (!IsOpen()) return false;
  return ::sem_post(_semaphore_id) == 0;
}

bool CoreUnixSemaphore::Close() {
  if (!VERIFY(_semaphore_id!=NULL)) return false;
  const bool fOk = ::sem_close(_semaphore_id) == 0;
  Init();
  return fOk;
}

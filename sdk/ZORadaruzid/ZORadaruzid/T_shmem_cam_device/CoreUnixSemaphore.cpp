#include "CoreUnixSemaphore.h"

#include <CoreX/CoreMachDebugLog.h>
#include <Mach/UserRuntimeFolder.h>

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

// glibc keeps a named semaphore as a file of its name in the shared memory folder.
std::string CoreUnixSemaphore::PathOf(const char* in_semaphore_name) {
  return std::string("/dev/shm/sem.") + (in_semaphore_name ? in_semaphore_name : "");
}

namespace {

MachRuntime::NameCheck Check(const char* in_semaphore_name) {
  // Opening needs write access, so a semaphore others may read but not write is still ours alone.
  return MachRuntime::CheckName(AT_FDCWD, CoreUnixSemaphore::PathOf(in_semaphore_name).c_str(), S_IFREG,
                                MachRuntime::kNoWritingByOthers);
}

}  // namespace

std::string CoreUnixSemaphore::UnsafeReason(const char* in_semaphore_name) { return Check(in_semaphore_name).why; }

bool CoreUnixSemaphore::OpenCreate(const char* in_semaphore_name) {
  if (IsOpen() || !in_semaphore_name) return false;
  // The report names the mode as it always has; the mode itself is this user's alone.
  const mode_t global_permissions_mode = kPermissionsMode;
  const unsigned initial_semaphore_value = kInitialSemaphoreValue;
  // SEM_FAILED is the null pointer here, so the handle itself is the success of the call.
  VERIFY(_semaphore_id=sem_open(in_semaphore_name,O_CREAT,global_permissions_mode,initial_semaphore_value));
  // Another user may have made the name between the caller's check and the open.
  if (IsOpen() && Check(in_semaphore_name).state != MachRuntime::NameState::kOurs) Close();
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

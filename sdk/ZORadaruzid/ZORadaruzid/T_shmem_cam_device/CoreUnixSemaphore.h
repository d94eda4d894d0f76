// One named POSIX semaphore used as a lock between processes: opened with create-if-missing,
// permissions 0600 and initial value 1, closed when the process lets go of it. Only the camera's
// writer removes it, to start afresh under the same name (Remove).
//
// Semaphore names are one name space for the whole machine. A semaphore another user made, or may
// open, could be held or posted by that user at will: it is never used (Check, OpenCreate).
#pragma once

#include <semaphore.h>

#include <string>

class CoreUnixSemaphore {
public:
  // The user's own: nobody else can open it.
  static constexpr unsigned kPermissionsMode = 0600;
  static constexpr unsigned kInitialSemaphoreValue = 1;

  CoreUnixSemaphore() { Init(); }
  ~CoreUnixSemaphore();
  CoreUnixSemaphore(const CoreUnixSemaphore&) = delete;
  CoreUnixSemaphore& operator=(const CoreUnixSemaphore&) = delete;
  // The handle moves; `other` is left closed.
  CoreUnixSemaphore(CoreUnixSemaphore&& other) noexcept;
  CoreUnixSemaphore& operator=(CoreUnixSemaphore&& other) noexcept;

  // Takes the name out of the system: handles already open keep the old semaphore, the next
  // OpenCreate of the name makes a new, free one. True when the name is gone (or was not there).
  static bool Remove(const char* in_semaphore_name);
  // Why what stands at the name could be held or posted by another user (another user's, open to
  // others, not a semaphore's file); "" when it is this user's alone, or when there is nothing.
  static std::string UnsafeReason(const char* in_semaphore_name);
  // Where the system keeps the semaphore of that name.
  static std::string PathOf(const char* in_semaphore_name);

  // Refused while open, and when what it opened turns out not to be this user's own.
  bool OpenCreate(const char* in_semaphore_name);
  // Waits without a time-out.
  bool Wait();
  // Waits at most `milliseconds` (of the monotonic clock); false when the time ran out.
  bool TimedWait(unsigned milliseconds);
  // Takes the semaphore only when it is free at once.
  bool TryWait();
  bool Post();
  bool IsOpen() const { return _semaphore_id != SEM_FAILED; }
  // Closes this process's handle; the semaphore itself stays.
  bool Close();
  // Marks the handle closed without closing it.
  void Init() { _semaphore_id = SEM_FAILED; }

private:
  sem_t* _semaphore_id;
};

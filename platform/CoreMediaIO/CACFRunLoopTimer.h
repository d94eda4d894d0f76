// A CoreFoundation run-loop timer owned by an object: Fire runs on the run loop the timer was added to. The
// object may be destroyed on any thread, also while its run loop fires it on another one: the CoreFoundation
// timer holds a small anchor of its own rather than the object, and no Fire starts once destruction has begun.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

class CACFRunLoopTimer {
public:
  // Added to the current thread's run loop in the common modes. A first fire date of 0 lies in the past, so
  // the timer fires on the loop's next pass. mTimer stays null when the timer cannot be made.
  CACFRunLoopTimer(CFAbsoluteTime firstFireDate, CFTimeInterval interval);
  // Invalidates and releases the CoreFoundation timer. A Fire running on another thread is waited for; one
  // running on this thread (a timer destroyed from its own Fire) is not.
  virtual ~CACFRunLoopTimer();
  CACFRunLoopTimer(const CACFRunLoopTimer&) = delete;
  CACFRunLoopTimer& operator=(const CACFRunLoopTimer&) = delete;

  bool IsValid() const { return mTimer != nullptr; }
  virtual void Fire() = 0;

  // No Fire starts after this returns. True when one is still running on another thread: the destructor will
  // wait for it, so a caller holding what that Fire needs gives it up before destroying the timer.
  bool StopFiring();
  // After StopFiring: waits for a Fire still running on another thread. A subclass whose Fire reads its own
  // members calls it from its destructor, before they go (the base's destructor waits too late for them).
  void WaitWhileFiring();

  // The next Fire at `date` (one in the past: on the loop's next pass); the interval goes on from there.
  void SetNextFireDate(CFAbsoluteTime date);
  // Fires also once `fd` is readable, between the interval's fires, on the timer's run loop: once per call, so
  // the owner reads what is waiting and calls again to hear of more. -1 stops watching. The descriptor stays
  // the caller's. On the timer's run loop's thread only.
  void FireWhenReadable(int fd);

private:
  struct Anchor;
  static void FireCallBack(CFRunLoopTimerRef timer, void* info);
  static void ReadableCallBack(CFFileDescriptorRef descriptor, CFOptionFlags types, void* info);
  static void FireOwnerOf(Anchor* anchor);
  void StopWatching();

  CFRunLoopTimerRef mTimer = nullptr;
  CFRunLoopRef mRunLoop = nullptr;
  Anchor* mAnchor = nullptr;
  CFFileDescriptorRef mWatched = nullptr;
  CFRunLoopSourceRef mWatchSource = nullptr;
};

// A CoreFoundation run-loop timer owned by an object: Fire runs on the run loop the timer was added to.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

class CACFRunLoopTimer {
public:
  // Added to the current thread's run loop in the common modes. A first fire date of 0 lies in the past, so
  // the timer fires on the loop's next pass. mTimer stays null when the timer cannot be made.
  CACFRunLoopTimer(CFAbsoluteTime firstFireDate, CFTimeInterval interval);
  virtual ~CACFRunLoopTimer();
  CACFRunLoopTimer(const CACFRunLoopTimer&) = delete;
  CACFRunLoopTimer& operator=(const CACFRunLoopTimer&) = delete;

  bool IsValid() const { return mTimer != nullptr; }
  virtual void Fire() = 0;

private:
  static void FireCallBack(CFRunLoopTimerRef timer, void* info);
  CFRunLoopTimerRef mTimer = nullptr;
};

// Inside of CFRunLoop: the timer object.
#pragma once

#include "CFRunLoop.h"
#include "CFRunLoopImplementation.h"
#include "CFRuntime.h"

#include <cstdint>
#include <functional>

namespace CF {

class RunLoopTimer final : public Object {
public:
  using TimePoint = RunLoopImplementation::TimePoint;

  static CFTypeID Type();
  RunLoopTimer(CFAbsoluteTime fireDate, CFTimeInterval interval, CFIndex order);
  ~RunLoopTimer() override;

  // Calls the timer out (on its loop's thread, without the lock; the caller holds a reference). Afterwards,
  // unless the callout gave it a new date or invalidated it, a repeating timer moves to its first date after
  // the callout's end and a one-shot timer is invalidated.
  void Fire();
  void Invalidate();
  // A new date; a repeating timer's schedule continues from it. Under RunLoopLock.
  void SetNextLocked(TimePoint date);

  // All under RunLoopLock.
  TimePoint mNext;
  // A repeating timer's dates are counted from an anchor (its first date, or the last one set), each
  // computed whole, so that rounding never adds up to a drift.
  TimePoint mAnchor;
  int64_t mTicks = 0;  // intervals from mAnchor to mNext
  const double mInterval;
  const CFIndex mOrder;
  bool mValid = true;
  bool mFiring = false;
  bool mRescheduled = false;  // the fire date was set during the callout
  RunLoop* mLoop = nullptr;
  CFRunLoopTimerCallBack mCallout = nullptr;
  CFRunLoopTimerContext mContext{};
  std::function<void(CFRunLoopTimerRef)> mBlock;

private:
  double Step() const;  // the interval, at least a nanosecond
  TimePoint DateOfTick(int64_t tick) const;
  void AdvanceLocked(TimePoint now);
};

}  // namespace CF

// NSTimer: a run-loop timer that sends a message (or runs a block). A scheduled timer stays alive in its run
// loop until it is invalidated; a non-repeating timer invalidates itself after firing. The timer retains its
// target and user info until it is invalidated. Invalidate it on the thread whose run loop holds it.
#pragma once

#include "NSObject.h"

#include <functional>

class NSDate;

class NSTimer : public NSObject {
  NS_DECLARE_CLASS(NSTimer, NSObject)

public:
  ~NSTimer() override;
  // Scheduled: added to the current run loop in the default mode.
  static NSTimer* scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(NSTimeInterval interval, id target,
                                                                                  SEL selector, id userInfo,
                                                                                  BOOL repeats);
  static NSTimer* scheduledTimerWithTimeInterval_repeats_block(NSTimeInterval interval, BOOL repeats,
                                                               std::function<void(NSTimer*)> block);
  // Not scheduled: add it with -[NSRunLoop addTimer:forMode:].
  static NSTimer* timerWithTimeInterval_target_selector_userInfo_repeats(NSTimeInterval interval, id target,
                                                                         SEL selector, id userInfo, BOOL repeats);
  static NSTimer* timerWithTimeInterval_repeats_block(NSTimeInterval interval, BOOL repeats,
                                                      std::function<void(NSTimer*)> block);
  NSTimer* initWithFireDate_interval_target_selector_userInfo_repeats(NSDate* date, NSTimeInterval interval, id target,
                                                                      SEL selector, id userInfo, BOOL repeats);
  NSTimer* initWithFireDate_interval_repeats_block(NSDate* date, NSTimeInterval interval, BOOL repeats,
                                                   std::function<void(NSTimer*)> block);

  // Sends the message now; a non-repeating timer is then invalidated.
  void fire();
  void invalidate();
  BOOL isValid() const;
  NSDate* fireDate() const;
  void setFireDate(NSDate* date);
  NSTimeInterval timeInterval() const;  // 0 for a non-repeating timer
  id userInfo() const { return mUserInfo; }
  CFRunLoopTimerRef CFRunLoopTimer() const { return mTimer; }

private:
  static void Fired(CFRunLoopTimerRef timer, void* info);
  static void Invalidated(const void* info);
  void send();
  void releaseTargets();
  friend class NSRunLoop;
  void scheduled();

  CFRunLoopTimerRef mTimer = nullptr;
  id mTarget = nullptr;  // retained until invalidation
  SEL mSelector = nullptr;
  id mUserInfo = nullptr;  // retained until invalidation
  std::function<void(NSTimer*)> mBlock;
  std::atomic<bool> mHeldByRunLoop{false};
};

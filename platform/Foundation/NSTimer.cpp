/*
 * Wraps a CFRunLoopTimer in an object that sends a message or runs a block when it fires. Firing
 * comes in through Fired, or by hand through fire(), and both lead to send(). Invalidation, from
 * whatever side, reaches Invalidated as the release callback of the CF context, which lets go of
 * the target, the user info and the block. While scheduled, the timer owns one reference to
 * itself, tracked by mHeldByRunLoop: scheduled() takes it and Invalidated gives it back.
 */
#include "NSTimer.h"

#include "NSDate.h"
#include "NSRunLoop.h"
#include "NSString.h"

#include <CoreFoundation/CFRunLoopImplementation.h>

NS_DEFINE_CLASS(NSTimer, c) {
  c.method("fire", &NSTimer::fire);
  c.method("invalidate", &NSTimer::invalidate);
  c.property("userInfo", &NSTimer::userInfo);
  c.property("isValid", &NSTimer::isValid);
  c.property("timeInterval", &NSTimer::timeInterval);
}

NSTimer::~NSTimer() {
  if (mTimer) {
    CFRunLoopTimerInvalidate(mTimer);  // lets go of the target while the timer is still whole
    CFRelease(mTimer);
  }
  // Does nothing if the invalidation above has already cleared the fields.
  releaseTargets();
}

NSTimer* NSTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(NSTimeInterval interval, id target,
                                                                                 SEL selector, id userInfo,
                                                                                 BOOL repeats) {
  NSTimer* timer = timerWithTimeInterval_target_selector_userInfo_repeats(interval, target, selector, userInfo, repeats);
  NSRunLoop::currentRunLoop()->addTimer_forMode(timer, NSDefaultRunLoopMode);
  return timer;
}

NSTimer* NSTimer::scheduledTimerWithTimeInterval_repeats_block(NSTimeInterval interval, BOOL repeats,
                                                              std::function<void(NSTimer*)> block) {
  NSTimer* timer = timerWithTimeInterval_repeats_block(interval, repeats, std::move(block));
  NSRunLoop::currentRunLoop()->addTimer_forMode(timer, NSDefaultRunLoopMode);
  return timer;
}

// The result is autoreleased, so the caller must retain or schedule it to keep it past the current
// pool.
NSTimer* NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(NSTimeInterval interval, id target,
                                                                        SEL selector, id userInfo, BOOL repeats) {
  return alloc()
      ->initWithFireDate_interval_target_selector_userInfo_repeats(NSDate::dateWithTimeIntervalSinceNow(interval),
                                                                   interval, target, selector, userInfo, repeats)
      ->autorelease();
}

NSTimer* NSTimer::timerWithTimeInterval_repeats_block(NSTimeInterval interval, BOOL repeats,
                                                     std::function<void(NSTimer*)> block) {
  return alloc()
      ->initWithFireDate_interval_repeats_block(NSDate::dateWithTimeIntervalSinceNow(interval), interval, repeats,
                                                std::move(block))
      ->autorelease();
}

NSTimer* NSTimer::initWithFireDate_interval_target_selector_userInfo_repeats(NSDate* date, NSTimeInterval interval,
                                                                             id target, SEL selector, id userInfo,
                                                                             BOOL repeats) {
  mTarget = target ? target->retain() : nullptr;
  mSelector = selector;
  mUserInfo = userInfo ? userInfo->retain() : nullptr;
  // The run loop holds the timer while it is scheduled (see scheduled()); the CF timer only points back.
  CFRunLoopTimerContext context{0, this, nullptr, &Invalidated, nullptr};
  // No date means now, so the timer is due as soon as its loop runs.
  const double fireDate = date ? date->timeIntervalSinceReferenceDate() : CF::AbsoluteTimeNow();
  // CF takes an interval of 0 as "fire once", so a repeating timer needs a positive one: repeats
  // with 0 gives 0.0001 seconds, while 5 without repeats gives 0.
  mTimer = CFRunLoopTimerCreate(nullptr, fireDate, repeats ? (interval > 0 ? interval : 0.0001) : 0, 0, 0, &Fired,
                                &context);
  return this;
}

NSTimer* NSTimer::initWithFireDate_interval_repeats_block(NSDate* date, NSTimeInterval interval, BOOL repeats,
                                                          std::function<void(NSTimer*)> block) {
  mBlock = std::move(block);
  return initWithFireDate_interval_target_selector_userInfo_repeats(date, interval, nullptr, nullptr, nullptr, repeats);
}

void NSTimer::Fired(CFRunLoopTimerRef, void* info) {
  NS::Ref<NSTimer> timer(static_cast<NSTimer*>(info));  // it may be invalidated by its own message
  timer->send();
}

void NSTimer::Invalidated(const void* info) {
  auto* timer = static_cast<NSTimer*>(const_cast<void*>(info));
  timer->releaseTargets();
  // The exchange gives the reference back at most once. This release may destroy the timer, so it
  // comes last.
  if (timer->mHeldByRunLoop.exchange(false)) timer->release();
}

void NSTimer::send() {
  // The message may invalidate the timer and so release its target; this reference keeps the
  // target alive until the call returns.
  NS::Ref<NSObject> target(mTarget);
  if (mBlock) {
    // A copy is run because invalidating from inside the block clears mBlock, which would destroy
    // the closure while it executes.
    auto block = mBlock;
    block(this);
  } else if (target) {
    target->performSelector_withObject(mSelector, this);
  }
}

// The fields are cleared before anything is released, so a destructor that calls back into the
// timer finds them empty, and a second call does nothing.
void NSTimer::releaseTargets() {
  id target = mTarget, userInfo = mUserInfo;
  mTarget = nullptr;
  mUserInfo = nullptr;
  mBlock = nullptr;
  if (target) target->release();
  if (userInfo) userInfo->release();
}

void NSTimer::scheduled() {
  // Repeated calls take one reference in total. An invalid timer takes none, since the callback
  // that would give it back has already run.
  if (CFRunLoopTimerIsValid(mTimer) && !mHeldByRunLoop.exchange(true)) retain();
}

void NSTimer::fire() {
  // invalidate() can drop the run loop's reference, perhaps the last one, while this method is
  // still using the timer.
  NS::Ref<NSTimer> keep(this);
  // After invalidation there is neither block nor target, so this sends nothing.
  send();
  if (!CFRunLoopTimerDoesRepeat(mTimer)) invalidate();
}

void NSTimer::invalidate() { CFRunLoopTimerInvalidate(mTimer); }

BOOL NSTimer::isValid() const { return CFRunLoopTimerIsValid(mTimer); }

NSDate* NSTimer::fireDate() const {
  return NSDate::dateWithTimeIntervalSinceReferenceDate(CFRunLoopTimerGetNextFireDate(mTimer));
}

void NSTimer::setFireDate(NSDate* date) {
  if (date) CFRunLoopTimerSetNextFireDate(mTimer, date->timeIntervalSinceReferenceDate());
}

NSTimeInterval NSTimer::timeInterval() const { return CFRunLoopTimerGetInterval(mTimer); }

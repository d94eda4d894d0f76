// Event loops are the threads' CFRunLoops and event-loop timers are run-loop timers in the common
// modes, so movie timers keep firing while the application runs its loop in a modal or tracking mode.
#include "CarbonEvents.h"

#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFRunLoop.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace {

// Far enough to stand for "not until set again".
constexpr CFTimeInterval kDistantFuture = 1.0e10;

std::mutex& RegistryMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Timers that are installed; a reference not in here is refused instead of followed.
std::unordered_set<EventLoopTimerRef>& LiveTimers() {
  static auto* timers = new std::unordered_set<EventLoopTimerRef>;
  return *timers;
}

CFRunLoopRef RunLoopOf(EventLoopRef loop) { return reinterpret_cast<CFRunLoopRef>(loop); }

CFAbsoluteTime FireDate(EventTimerInterval delay) {
  return CFAbsoluteTimeGetCurrent() + (delay < 0 ? kDistantFuture : delay);
}

}  // namespace

struct __EventLoopTimer {
  EventLoopRef loop = nullptr;
  EventLoopTimerUPP proc = nullptr;
  void* data = nullptr;
  CFRunLoopTimerRef timer = nullptr;
};

namespace {

bool Live(EventLoopTimerRef timer) {
  std::lock_guard lock(RegistryMutex());
  return timer && LiveTimers().count(timer) != 0;
}

// The run loop keeps the CF timer alive through its callout, so the procedure may remove its own
// timer; nothing here touches the event-loop timer after the procedure returns.
void Fire(CFRunLoopTimerRef, void* info) {
  auto* timer = static_cast<EventLoopTimerRef>(info);
  timer->proc(timer, timer->data);
}

// Schedules a CF timer for `timer`; a timer that fired once has invalidated itself and is replaced.
void Schedule(EventLoopTimerRef timer, CFAbsoluteTime fireDate, CFTimeInterval interval) {
  if (timer->timer) {
    CFRunLoopTimerInvalidate(timer->timer);
    CFRelease(timer->timer);
  }
  CFRunLoopTimerContext context{0, timer, nullptr, nullptr, nullptr};
  timer->timer = CFRunLoopTimerCreate(nullptr, fireDate, interval, 0, 0, Fire, &context);
  CFRunLoopAddTimer(RunLoopOf(timer->loop), timer->timer, kCFRunLoopCommonModes);
}

}  // namespace

extern "C" {

EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr userRoutine) { return userRoutine; }
void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

EventLoopRef GetCurrentEventLoop(void) { return reinterpret_cast<EventLoopRef>(CFRunLoopGetCurrent()); }
EventLoopRef GetMainEventLoop(void) { return reinterpret_cast<EventLoopRef>(CFRunLoopGetMain()); }
const void* GetCFRunLoopFromEventLoop(EventLoopRef inEventLoop) { return RunLoopOf(inEventLoop); }

EventTime GetCurrentEventTime(void) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc, void* inTimerData,
                               EventLoopTimerRef* outTimer) {
  if (outTimer) *outTimer = nullptr;
  if (!inEventLoop || !inTimerProc || !outTimer || !std::isfinite(inInterval) || inInterval < 0 ||
      std::isnan(inFireDelay))
    return paramErr;
  auto* timer = new __EventLoopTimer{inEventLoop, inTimerProc, inTimerData, nullptr};
  {
    std::lock_guard lock(RegistryMutex());
    LiveTimers().insert(timer);
  }
  Schedule(timer, FireDate(inFireDelay), inInterval);
  *outTimer = timer;
  return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer) {
  {
    std::lock_guard lock(RegistryMutex());
    if (!inTimer || !LiveTimers().erase(inTimer)) return paramErr;
  }
  CFRunLoopTimerInvalidate(inTimer->timer);
  CFRelease(inTimer->timer);
  delete inTimer;
  return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire) {
  if (!Live(inTimer) || std::isnan(inNextFire)) return paramErr;
  if (CFRunLoopTimerIsValid(inTimer->timer))
    CFRunLoopTimerSetNextFireDate(inTimer->timer, FireDate(inNextFire));
  else
    Schedule(inTimer, FireDate(inNextFire), 0);  // a one-shot timer that has fired
  return noErr;
}

OSStatus RunCurrentEventLoop(EventTimeout inTimeout) {
  const CFTimeInterval seconds = inTimeout < 0 ? kDistantFuture : inTimeout;
  // A loop with nothing to run in the mode returns at once; there is nothing it could wait for.
  return CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds, false) == kCFRunLoopRunStopped ? eventLoopQuitErr
                                                                                         : eventLoopTimedOutErr;
}

OSStatus QuitEventLoop(EventLoopRef inEventLoop) {
  if (!inEventLoop) return paramErr;
  CFRunLoopStop(RunLoopOf(inEventLoop));
  return noErr;
}

}  // extern "C"

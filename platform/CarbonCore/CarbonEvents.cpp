// A small run loop per thread carrying the event-loop timers. It is deliberately minimal: once the
// CoreFoundation run loop exists, an event loop becomes a view of the thread's CFRunLoop and these
// timers become run-loop timers in its common modes, with the same functions on top.
#include "CarbonEvents.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Timers that are installed; a reference not in here is refused instead of followed.
std::unordered_set<EventLoopTimerRef>& LiveTimers() {
  static std::unordered_set<EventLoopTimerRef> timers;
  return timers;
}

bool IsMainThread() { return gettid() == getpid(); }

}  // namespace

struct __EventLoopTimer {
  EventLoopRef loop = nullptr;
  EventLoopTimerUPP proc = nullptr;
  void* data = nullptr;
  double interval = 0;
  double nextFire = kNever;
  int firing = 0;        // calls of the procedure in progress (a procedure may run the loop again)
  bool removed = false;  // removed while firing: freed when the last call returns
};

struct OpaqueEventLoopRef {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<EventLoopTimerRef> timers;  // in installation order
  bool quitRequested = false;

  ~OpaqueEventLoopRef() {
    std::lock_guard registry(RegistryMutex());
    for (EventLoopTimerRef timer : timers) {
      LiveTimers().erase(timer);
      if (timer->firing == 0) delete timer;
      else timer->removed = true;
    }
  }

  // The timer due first, or null.
  EventLoopTimerRef Earliest() const {
    EventLoopTimerRef earliest = nullptr;
    for (EventLoopTimerRef timer : timers)
      if (timer->nextFire != kNever && (!earliest || timer->nextFire < earliest->nextFire)) earliest = timer;
    return earliest;
  }
};

namespace {

std::chrono::steady_clock::time_point ClockPoint(double seconds) {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

OpaqueEventLoopRef* MainLoop() {
  static OpaqueEventLoopRef* loop = new OpaqueEventLoopRef;  // lives as long as the process
  return loop;
}

OpaqueEventLoopRef* ThreadLoop() {
  thread_local std::unique_ptr<OpaqueEventLoopRef> loop;
  if (!loop) loop = std::make_unique<OpaqueEventLoopRef>();
  return loop.get();
}

bool Valid(EventLoopTimerRef timer) {
  std::lock_guard registry(RegistryMutex());
  return timer && LiveTimers().count(timer) != 0;
}

// Next fire of a repeating timer after it fired late: the next point of its grid after now.
double NextOnGrid(double fired, double interval, double now) {
  double next = fired + interval;
  if (next <= now) next += std::floor((now - next) / interval + 1.0) * interval;
  return next;
}

}  // namespace

extern "C" {

EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr userRoutine) { return userRoutine; }
void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

EventLoopRef GetMainEventLoop(void) { return MainLoop(); }
EventLoopRef GetCurrentEventLoop(void) { return IsMainThread() ? MainLoop() : ThreadLoop(); }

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
  auto* timer = new __EventLoopTimer;
  timer->loop = inEventLoop;
  timer->proc = inTimerProc;
  timer->data = inTimerData;
  timer->interval = inInterval;
  timer->nextFire = inFireDelay < 0 ? kNever : GetCurrentEventTime() + inFireDelay;
  {
    std::lock_guard registry(RegistryMutex());
    LiveTimers().insert(timer);
  }
  {
    std::lock_guard lock(inEventLoop->mutex);
    inEventLoop->timers.push_back(timer);
  }
  inEventLoop->wake.notify_all();
  *outTimer = timer;
  return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer) {
  {
    std::lock_guard registry(RegistryMutex());
    if (!inTimer || !LiveTimers().erase(inTimer)) return paramErr;
  }
  EventLoopRef loop = inTimer->loop;
  std::lock_guard lock(loop->mutex);
  loop->timers.erase(std::remove(loop->timers.begin(), loop->timers.end(), inTimer), loop->timers.end());
  if (inTimer->firing > 0)
    inTimer->removed = true;
  else
    delete inTimer;
  return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire) {
  if (!Valid(inTimer) || std::isnan(inNextFire)) return paramErr;
  EventLoopRef loop = inTimer->loop;
  {
    std::lock_guard lock(loop->mutex);
    inTimer->nextFire = inNextFire < 0 ? kNever : GetCurrentEventTime() + inNextFire;
  }
  loop->wake.notify_all();
  return noErr;
}

OSStatus RunCurrentEventLoop(EventTimeout inTimeout) {
  EventLoopRef loop = GetCurrentEventLoop();
  const double deadline = inTimeout < 0 ? kNever : GetCurrentEventTime() + inTimeout;
  std::unique_lock lock(loop->mutex);
  for (;;) {
    if (loop->quitRequested) {
      loop->quitRequested = false;
      return eventLoopQuitErr;
    }
    const double now = GetCurrentEventTime();
    EventLoopTimerRef due = loop->Earliest();
    if (due && due->nextFire <= now) {
      // Scheduled before the call, so that the procedure may set another time or remove itself.
      const double fired = due->nextFire;
      due->nextFire = due->interval > 0 ? NextOnGrid(fired, due->interval, now) : kNever;
      ++due->firing;
      lock.unlock();
      due->proc(due, due->data);
      lock.lock();
      if (--due->firing == 0 && due->removed) delete due;
      continue;
    }
    if (now >= deadline) return eventLoopTimedOutErr;
    const double until = std::min(deadline, due ? due->nextFire : kNever);
    if (until == kNever)
      loop->wake.wait(lock);
    else
      loop->wake.wait_until(lock, ClockPoint(until));
  }
}

OSStatus QuitEventLoop(EventLoopRef inEventLoop) {
  if (!inEventLoop) return paramErr;
  {
    std::lock_guard lock(inEventLoop->mutex);
    inEventLoop->quitRequested = true;
  }
  inEventLoop->wake.notify_all();
  return noErr;
}

}  // extern "C"

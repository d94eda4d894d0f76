// The one seam between a CFRunLoop and the thread's event machinery. The run loop keeps modes, timers,
// sources and queued blocks itself; an implementation only waits and calls back. Registrations always
// describe the innermost run's mode: the run loop re-registers before each wait.
//
// Two implementations plug in here: the poll() one below (threads, plug-ins, tests, headless programs) and
// the display backend's, which drives the application's main thread from its toolkit's event loop and so
// keeps timers and sources running while the toolkit runs a loop of its own (menus, native panels).
#pragma once

#include "CFRunLoop.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace CF {

class RunLoopImplementation {
public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Callback = std::function<void()>;
  enum : short { kReadable = 1, kWritable = 2 };

  virtual ~RunLoopImplementation() = default;

  // Waits until a registered timer or notifier is due, a deferred call is posted, Wake() is called or `limit`
  // passes, then runs every callback that is due (deferred calls, then timers, then notifiers). Callbacks may
  // register, unregister and pump again (nested runs). Answers the number of callbacks run, or nothing when
  // the waiting failed (the implementation has reported why); the run in progress then stops.
  // Timers wake at their time point to well under a millisecond, never rounded to whole milliseconds.
  virtual std::optional<size_t> Pump(TimePoint limit) = 0;
  // Makes a Pump in progress, or the next one, return without waiting. Any thread.
  virtual void Wake() = 0;
  // Runs `call` on the loop's thread inside a coming Pump. Any thread.
  virtual void PostDeferred(Callback call) = 0;

  // One-shot timer; answers an id (never 0). Loop thread only, as the three below.
  virtual int RegisterTimer(TimePoint when, Callback fired) = 0;
  virtual void UnregisterTimer(int id) = 0;
  // Calls `ready` with kReadable/kWritable (plus kReadable for errors and hang-ups) while `fd` is ready for
  // one of `events`; level-triggered.
  virtual int RegisterNotifier(int fd, short events, std::function<void(short ready)> ready) = 0;
  virtual void UnregisterNotifier(int id) = 0;
};

std::unique_ptr<RunLoopImplementation> MakePollRunLoopImplementation();

// The deadline both implementations wait on: a timerfd armed at an absolute CLOCK_MONOTONIC time in
// nanoseconds. A poll timeout is relative and stretched by the thread's timer slack (50 µs by default), and a
// toolkit's timers count whole milliseconds; a timerfd expires at its time.
class DeadlineTimer {
public:
  using TimePoint = RunLoopImplementation::TimePoint;

  DeadlineTimer();  // throws std::system_error when the kernel gives no timerfd
  ~DeadlineTimer();
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  // Readable once the deadline has passed.
  int Descriptor() const { return mFd; }
  // Expires at `when` (disarmed for TimePoint::max()); a time already past expires at once. A failure is
  // reported and answers false.
  bool Arm(TimePoint when);
  // After the descriptor polled readable: takes the expiry, which leaves the timer disarmed.
  void Expired();

private:
  const int mFd;
  TimePoint mArmedAt = TimePoint::max();  // a fresh or expired timerfd is disarmed
};

// A forked child inherits the descriptors of the parent's run loops, and with them the kernel objects behind
// them: each process would take the other's wake-ups and re-arm the other's deadline, so that a loop waits past
// its timers. `renew` gives the child objects of its own under the same numbers (dup2), so that what watches a
// number goes on watching it. It runs in the child right after the fork, its only thread: no locks, no
// allocation. Registered for as long as `owner` lives.
void RenewInForkedChild(const void* owner, std::function<void()> renew);
void StopRenewingInForkedChild(const void* owner);
// Puts a new descriptor made for the child under `fd`'s number; a failure leaves the shared one.
void ReplaceDescriptor(int fd, int replacement);

// Replaces the implementation of `rl` (on its thread, outside any run of it): the display backend does this
// for the main run loop before the application runs it.
void SetRunLoopImplementation(CFRunLoopRef rl, std::unique_ptr<RunLoopImplementation> implementation);

// Foundation installs these so that every pass of a run loop, and every block of a dispatch queue, runs
// inside an autorelease pool. push answers a token that pop takes back.
struct AutoreleaseHooks {
  void* (*push)();
  void (*pop)(void* token);
};
void SetAutoreleaseHooks(AutoreleaseHooks hooks);
// A scope that pushes a pool when the hooks are installed.
class AutoreleaseScope {
public:
  AutoreleaseScope();
  ~AutoreleaseScope();
  AutoreleaseScope(const AutoreleaseScope&) = delete;
  AutoreleaseScope& operator=(const AutoreleaseScope&) = delete;

private:
  void* mToken = nullptr;
  void (*mPop)(void*) = nullptr;
};

// The steady clock and CFAbsoluteTime, for fire dates.
CFAbsoluteTime AbsoluteTimeNow();
RunLoopImplementation::TimePoint SteadyTimeFor(CFAbsoluteTime date);
CFAbsoluteTime AbsoluteTimeFor(RunLoopImplementation::TimePoint time);

}  // namespace CF

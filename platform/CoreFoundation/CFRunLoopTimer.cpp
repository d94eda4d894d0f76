// Run-loop timers: their schedule, their callouts, and the loop's list of them by mode.
#include "CFRunLoopObject.h"

#include <algorithm>

namespace CF {

using Clock = RunLoopImplementation::Clock;
using TimePoint = RunLoopImplementation::TimePoint;

CFTypeID RunLoopTimer::Type() {
  static const CFTypeID type = RegisterType("CFRunLoopTimer");
  return type;
}

// An interval of zero or less is stored as 0, which makes a one-shot timer. The first date is also
// the anchor, at tick 0, so a repeating timer counts its later dates from it.
RunLoopTimer::RunLoopTimer(CFAbsoluteTime fireDate, CFTimeInterval interval, CFIndex order)
    : Object(Type()), mNext(SteadyTimeFor(fireDate)), mAnchor(mNext), mInterval(interval > 0 ? interval : 0),
      mOrder(order) {}

// Invalidate nulls mContext.info once it has taken it over, so the info is released here only for
// a timer that was never invalidated, and never twice.
RunLoopTimer::~RunLoopTimer() {
  if (mContext.release && mContext.info) mContext.release(mContext.info);
}

// Copies what the callout needs under the lock and runs it without the lock, because a callout may
// call functions here that take RunLoopLock themselves, such as CFRunLoopTimerInvalidate.
void RunLoopTimer::Fire() {
  void* info;
  bool infoRetained;
  CFRunLoopTimerCallBack callout;
  std::function<void(CFRunLoopTimerRef)> block;  // a copy: the callout may invalidate the timer
  {
    std::lock_guard lock(RunLoopLock());
    mFiring = true;
    // Cleared before the callout, so that afterwards it is true only if a date was set in the
    // meantime.
    mRescheduled = false;
    info = mContext.info;
    // An extra reference is taken only when both callbacks exist, so that each retain here has its
    // release in AfterFire.
    infoRetained = info && mContext.retain && mContext.release;
    if (infoRetained) mContext.retain(info);  // alive through the callout
    callout = mCallout;
    block = mBlock;
  }
  // A scope guard: its destructor does the rescheduling when Fire is left, also by an exception
  // from the callout. It is declared after the block copy and so destroyed before it.
  struct AfterFire {
    RunLoopTimer* timer;
    void* info;
    bool infoRetained;
    ~AfterFire() {
      // The time after the callout, not the pass's: the dates that passed during this callout, or during the
      // callouts before it in the same pass, would otherwise come due at once, one after another.
      const auto now = Clock::now();
      bool invalidate = false;
      {
        std::lock_guard lock(RunLoopLock());
        timer->mFiring = false;
        if (timer->mValid && !timer->mRescheduled) {
          if (timer->mInterval > 0) timer->AdvanceLocked(now);
          else invalidate = true;
        }
      }
      // Invalidate takes the lock itself, so the decision made under the lock is carried out only
      // after it is let go.
      if (invalidate) timer->Invalidate();
      // Uses the saved info, since Invalidate has set the context's own pointer to null by now.
      // The release callback itself stays in the context.
      if (infoRetained) timer->mContext.release(info);
    }
  } after{this, info, infoRetained};
  // A block takes precedence; the plain callout is used only when there is none.
  if (block) block(this);
  else if (callout) callout(this, info);
}

// Detaches everything under the lock and releases it after unlocking, since a release can run
// destructors and user callbacks that come back for the lock. A second call finds mValid false and
// does nothing.
void RunLoopTimer::Invalidate() {
  std::vector<const Object*> drop;
  RunLoop* loop = nullptr;
  void* info = nullptr;
  std::function<void(CFRunLoopTimerRef)> block;
  {
    std::lock_guard lock(RunLoopLock());
    if (!mValid) return;
    mValid = false;
    loop = mLoop;
    if (loop) {
      // Our own reference keeps the loop alive until the Wake below, which happens outside the
      // lock.
      loop->Retain();
      loop->RemoveTimerEverywhereLocked(this, drop);
    }
    info = mContext.info;
    mContext.info = nullptr;
    block = std::move(mBlock);  // it may hold what keeps the timer's owner alive; dropped below
    mBlock = nullptr;
  }
  // The releases below may give up the last outside references to this timer, while mContext is
  // still being read; this one holds it until the end.
  Retain();
  if (info && mContext.release) mContext.release(info);
  for (const auto* o : drop) o->Release();
  if (loop) {
    loop->Wake();
    loop->Release();
  }
  Release();
}

// The given date becomes tick 0 of a new schedule. mRescheduled tells AfterFire to leave that date
// alone instead of advancing past it or ending a one-shot timer.
void RunLoopTimer::SetNextLocked(TimePoint date) {
  mNext = mAnchor = date;
  mTicks = 0;
  mRescheduled = true;
}

// The floor keeps the division in AdvanceLocked away from tiny divisors.
double RunLoopTimer::Step() const { return std::max(mInterval, 1e-9); }

// Rounds once, on the whole product: with an interval of 0.1 s, tick 30 lies 3 s from the anchor,
// not thirty rounded steps.
TimePoint RunLoopTimer::DateOfTick(int64_t tick) const {
  return mAnchor + std::chrono::round<Clock::duration>(std::chrono::duration<double>(double(tick) * Step()));
}

// Missed fires are dropped: the next date is the first of the schedule after now.
void RunLoopTimer::AdvanceLocked(TimePoint now) {
  // The usual case: with interval 1 s, anchor 0 and tick 2 just fired, a callout that ends at 2.3
  // gives tick 3, which is still ahead.
  mNext = DateOfTick(++mTicks);
  if (mNext > now) return;
  // Jumps over the missed ticks instead of stepping through them. With the same timer ending at
  // 5.5, behind is 5.5, mTicks becomes 5 and the loop below settles on tick 6.
  const double behind = std::chrono::duration<double>(now - mAnchor).count() / Step();
  // Up to this limit a double still holds every whole tick exactly. Beyond it the loop below
  // starts from tick 1 of the new anchor, one interval after now.
  if (behind > 1e15) {  // too many ticks to count from the anchor: a new schedule from now
    mAnchor = now;
    mTicks = 0;
  } else {
    // The quotient may round to just under a whole tick, so the count is never allowed to fall
    // behind the tick already reached.
    mTicks = std::max(mTicks, int64_t(behind));
  }
  // Repeats because a rounded date can still land on or before now; the result must lie strictly
  // after it.
  do {
    mNext = DateOfTick(++mTicks);
  } while (mNext <= now);
}

// Fires one timer per turn and searches the list afresh each time, because callouts run unlocked
// and may add or remove timers. A repeating timer moves past the end of its callout, so it does
// not come due twice in a pass.
void RunLoop::FireDueTimers(Run& run) {
  // What is due when the pass begins: timers whose callouts outlast their intervals would otherwise keep one
  // pass going for ever, and the loop's sources and blocks would wait.
  const auto now = Clock::now();
  for (;;) {
    RunLoopTimer* timer = nullptr;
    {
      std::lock_guard lock(RunLoopLock());
      // A timer that stopped the run ends the pass: a late wake that found several due fires no more of them.
      if (mStopped) break;
      for (auto& t : mTimers) {
        RunLoopTimer* c = t.timer;
        if (!c->mValid || c->mFiring || c->mNext > now || !t.modes.Contains(run.mode, mCommonModes)) continue;
        // Earliest date first, then the lower order: of two timers due together with orders 2 and
        // 0, the one with 0 goes first. On a full tie the one added earlier stays chosen.
        if (!timer || c->mNext < timer->mNext || (c->mNext == timer->mNext && c->mOrder < timer->mOrder)) timer = c;
      }
      if (!timer) break;
      timer->mFiring = true;  // not picked again by a nested run's pass
      // The callout may remove the timer from the loop and with it the list's reference; Fire
      // needs one to last until it returns.
      timer->Retain();
    }
    timer->Fire();
    timer->Release();
  }
}

// A timer belongs to one loop at a time, and an invalid one is not taken. The list holds one
// reference per timer, however many modes it is added to.
void RunLoop::AddTimer(RunLoopTimer* timer, const std::string& mode) {
  {
    std::lock_guard lock(RunLoopLock());
    if (!timer->mValid || (timer->mLoop && timer->mLoop != this)) return;
    auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const TimerEntry& e) { return e.timer == timer; });
    if (it == mTimers.end()) {
      timer->Retain();
      timer->mLoop = this;
      mTimers.push_back({timer, {{mode}}});
    } else {
      it->modes.names.insert(mode);
    }
  }
  // The new timer may be due before the date a sleeping loop is waiting for.
  mImpl->Wake();
}

// Takes away one mode. When the last is gone the entry goes too and mLoop is cleared, so the
// timer, still valid, can join another loop.
void RunLoop::RemoveTimer(RunLoopTimer* timer, const std::string& mode) {
  const Object* drop = nullptr;
  {
    std::lock_guard lock(RunLoopLock());
    auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const TimerEntry& e) { return e.timer == timer; });
    if (it == mTimers.end()) return;
    it->modes.names.erase(mode);
    if (it->modes.names.empty()) {
      timer->mLoop = nullptr;
      // The list's reference is given up after unlocking, as it may be the last and run the
      // destructor with its user callback.
      drop = timer;
      mTimers.erase(it);
    }
  }
  if (drop) drop->Release();
}

bool RunLoop::ContainsTimer(RunLoopTimer* timer, const std::string& mode) {
  std::lock_guard lock(RunLoopLock());
  for (const auto& t : mTimers)
    if (t.timer == timer) return t.modes.names.count(mode) || t.modes.Contains(mode, mCommonModes);
  return false;
}

TimePoint RunLoop::NextTimerDate(const std::string& mode) {
  std::lock_guard lock(RunLoopLock());
  // Stays at max when no valid timer is in the mode; CFRunLoopGetNextTimerFireDate turns that into
  // 0.
  TimePoint next = TimePoint::max();
  for (const auto& t : mTimers)
    if (t.timer->mValid && t.modes.Contains(mode, mCommonModes)) next = std::min(next, t.timer->mNext);
  return next;
}

// The caller holds the lock, so the list's reference is handed over in drop for release after
// unlocking.
void RunLoop::RemoveTimerEverywhereLocked(RunLoopTimer* timer, std::vector<const Object*>& drop) {
  auto it = std::find_if(mTimers.begin(), mTimers.end(), [&](const TimerEntry& e) { return e.timer == timer; });
  if (it == mTimers.end()) return;
  timer->mLoop = nullptr;
  drop.push_back(timer);
  mTimers.erase(it);
}

}  // namespace CF

using CF::RunLoopArgumentGiven;

CFTypeID CFRunLoopTimerGetTypeID() { return CF::RunLoopTimer::Type(); }

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags,
                                       CFIndex order, CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context) {
  auto* timer = new CF::RunLoopTimer(fireDate, interval, order);
  timer->mCallout = callout;
  if (context) {
    timer->mContext = *context;
    // What retain returns is what the timer keeps and later releases; without a retain callback
    // the pointer is stored as given.
    if (context->info && context->retain) timer->mContext.info = const_cast<void*>(context->retain(context->info));
  }
  return timer;
}

CFRunLoopTimerRef CFRunLoopTimerCreateWithHandler(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval,
                                                  CFOptionFlags, CFIndex order,
                                                  std::function<void(CFRunLoopTimerRef)> block) {
  auto* timer = new CF::RunLoopTimer(fireDate, interval, order);
  timer->mBlock = std::move(block);
  return timer;
}

void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  if (RunLoopArgumentGiven(rl, __func__, "run loop") && RunLoopArgumentGiven(timer, __func__, "timer") &&
      RunLoopArgumentGiven(mode, __func__, "mode"))
    rl->AddTimer(timer, CF::ModeName(mode));
}

void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  if (RunLoopArgumentGiven(rl, __func__, "run loop") && RunLoopArgumentGiven(timer, __func__, "timer") &&
      RunLoopArgumentGiven(mode, __func__, "mode"))
    rl->RemoveTimer(timer, CF::ModeName(mode));
}

Boolean CFRunLoopContainsTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  return RunLoopArgumentGiven(rl, __func__, "run loop") && RunLoopArgumentGiven(timer, __func__, "timer") &&
         RunLoopArgumentGiven(mode, __func__, "mode") && rl->ContainsTimer(timer, CF::ModeName(mode));
}

CFAbsoluteTime CFRunLoopGetNextTimerFireDate(CFRunLoopRef rl, CFRunLoopMode mode) {
  if (!RunLoopArgumentGiven(rl, __func__, "run loop") || !RunLoopArgumentGiven(mode, __func__, "mode")) return 0;
  const auto next = rl->NextTimerDate(CF::ModeName(mode));
  return next == CF::TimePoint::max() ? 0 : CF::AbsoluteTimeFor(next);
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer) {
  if (RunLoopArgumentGiven(timer, __func__, "timer")) timer->Invalidate();
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer) {
  if (!RunLoopArgumentGiven(timer, __func__, "timer")) return false;
  std::lock_guard lock(CF::RunLoopLock());
  return timer->mValid;
}

// Does not look at mValid, so an invalidated timer still answers its last date.
CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer) {
  if (!RunLoopArgumentGiven(timer, __func__, "timer")) return 0;
  CF::TimePoint next;
  {
    std::lock_guard lock(CF::RunLoopLock());
    next = timer->mNext;
  }
  return CF::AbsoluteTimeFor(next);
}

void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate) {
  if (!RunLoopArgumentGiven(timer, __func__, "timer")) return;
  CF::RunLoop* loop;
  {
    std::lock_guard lock(CF::RunLoopLock());
    if (!timer->mValid) return;
    timer->SetNextLocked(CF::SteadyTimeFor(fireDate));
    loop = timer->mLoop;
    // Retained under the lock, so the loop is still there for the Wake after it. A timer in no
    // loop just keeps its new date.
    if (loop) loop->Retain();
  }
  if (loop) {
    loop->Wake();
    loop->Release();
  }
}

// Needs no lock, as mInterval is const.
CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer) {
  return RunLoopArgumentGiven(timer, __func__, "timer") ? timer->mInterval : 0;
}

Boolean CFRunLoopTimerDoesRepeat(CFRunLoopTimerRef timer) {
  return RunLoopArgumentGiven(timer, __func__, "timer") && timer->mInterval > 0;
}

// The info is copied without a retain for the caller, and is null once the timer has been
// invalidated.
void CFRunLoopTimerGetContext(CFRunLoopTimerRef timer, CFRunLoopTimerContext* context) {
  if (!RunLoopArgumentGiven(timer, __func__, "timer") || !RunLoopArgumentGiven(context, __func__, "context")) return;
  std::lock_guard lock(CF::RunLoopLock());
  *context = timer->mContext;
}

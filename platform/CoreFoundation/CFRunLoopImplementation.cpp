// What the run-loop seam offers besides the implementations: swapping a loop's implementation, the autorelease
// hooks, and the conversions between CFAbsoluteTime and the steady clock.
#include "CFRunLoopImplementation.h"

#include "CFRunLoopObject.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <type_traits>

namespace CF {
namespace {

AutoreleaseHooks sAutoreleaseHooks{nullptr, nullptr};

struct ForkRenewals {
  std::mutex lock;  // held across the fork, so that the child finds the list whole
  std::map<const void*, std::function<void()>> renewals;
};

ForkRenewals& Renewals() {
  static auto* renewals = [] {
    auto* r = new ForkRenewals;  // never destroyed: loops of exiting threads may still unregister
    pthread_atfork([] { Renewals().lock.lock(); }, [] { Renewals().lock.unlock(); },
                   [] {
                     for (auto& [owner, renew] : Renewals().renewals) renew();
                     Renewals().lock.unlock();
                   });
    return r;
  }();
  return *renewals;
}

}  // namespace

void RenewInForkedChild(const void* owner, std::function<void()> renew) {
  ForkRenewals& r = Renewals();
  std::lock_guard lock(r.lock);
  r.renewals[owner] = std::move(renew);
}

void StopRenewingInForkedChild(const void* owner) {
  ForkRenewals& r = Renewals();
  std::lock_guard lock(r.lock);
  r.renewals.erase(owner);
}

void ReplaceDescriptor(int fd, int replacement) {
  if (replacement < 0) return;
  dup2(replacement, fd);  // the number comes without close-on-exec
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  close(replacement);
}

void SetRunLoopImplementation(CFRunLoopRef rl, std::unique_ptr<RunLoopImplementation> implementation) {
  if (RunLoopArgumentGiven(rl, __func__, "run loop") &&
      RunLoopArgumentGiven(implementation.get(), __func__, "implementation"))
    rl->SetImplementation(std::move(implementation));
}

void SetAutoreleaseHooks(AutoreleaseHooks hooks) { sAutoreleaseHooks = hooks; }

AutoreleaseScope::AutoreleaseScope() {
  if (sAutoreleaseHooks.push) {
    mToken = sAutoreleaseHooks.push();
    mPop = sAutoreleaseHooks.pop;
  }
}

AutoreleaseScope::~AutoreleaseScope() {
  if (mPop) mPop(mToken);
}

using Clock = RunLoopImplementation::Clock;
using TimePoint = RunLoopImplementation::TimePoint;

CFAbsoluteTime AbsoluteTimeNow() { return CFAbsoluteTimeGetCurrent(); }

TimePoint SteadyTimeFor(CFAbsoluteTime date) {
  const double delta = date - AbsoluteTimeNow();
  if (std::isnan(delta)) return Clock::now();
  if (delta > 1e9) return TimePoint::max();  // "distant future": beyond what the clock can hold
  const auto now = Clock::now();
  if (delta < -1e9) return now - std::chrono::seconds(1000000000);
  return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delta));
}

CFAbsoluteTime AbsoluteTimeFor(TimePoint time) {
  if (time == TimePoint::max()) return 1e300;
  return AbsoluteTimeNow() + std::chrono::duration<double>(time - Clock::now()).count();
}

static_assert(std::is_same_v<RunLoopImplementation::Clock, std::chrono::steady_clock>,
              "the timerfd counts on CLOCK_MONOTONIC, the steady clock's");

DeadlineTimer::DeadlineTimer() : mFd(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
  if (mFd < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
  RenewInForkedChild(this, [this] {
    ReplaceDescriptor(mFd, timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    mArmedAt = TimePoint::max();
  });
}

DeadlineTimer::~DeadlineTimer() {
  StopRenewingInForkedChild(this);
  close(mFd);
}

bool DeadlineTimer::Arm(TimePoint when) {
  if (when == mArmedAt) return true;
  itimerspec expiry{};
  if (when != TimePoint::max()) {
    // 0 would disarm: a time at or before the clock's start expires at its first nanosecond instead.
    const auto ns = std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count());
    expiry.it_value = {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
  }
  if (timerfd_settime(mFd, TFD_TIMER_ABSTIME, &expiry, nullptr) < 0) {
    ReportRunLoopProblem("CFRunLoopRunInMode", std::string("timerfd_settime failed: ") + std::strerror(errno));
    mArmedAt = TimePoint::min();  // unknown: the next Arm sets it whatever it asks
    return false;
  }
  mArmedAt = when;
  return true;
}

void DeadlineTimer::Expired() {
  uint64_t expirations;
  if (read(mFd, &expirations, sizeof expirations) == sizeof expirations) mArmedAt = TimePoint::max();
}

}  // namespace CF

// What the run-loop seam offers besides the implementations: swapping a loop's implementation, the autorelease
// hooks, and the conversions between CFAbsoluteTime and the steady clock.
#include "CFRunLoopImplementation.h"

#include "CFRunLoopObject.h"

#include <cmath>

namespace CF {
namespace {

AutoreleaseHooks sAutoreleaseHooks{nullptr, nullptr};

}  // namespace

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

}  // namespace CF

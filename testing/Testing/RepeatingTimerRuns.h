// A repeating timer on the current thread's run loop, put through what stops a run from firing it: a nested run
// in another mode, and another callout that outlasts several of its dates. Shared by the tests of each run-loop
// implementation; each case answers a line that says what happened, the same on any machine however loaded.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Testing {

enum class TimerInterruption {
  NestedRunInACommonMode,  // the timer is in the common modes: it fires in the nested run too
  NestedRunInAnotherMode,  // the timer is in the default mode only: its dates pass while the nested run goes on
  LongCallout,             // another timer's callout outlasts several of its dates
  OwnLongCallout,          // the timer's own callout does
};

struct RepeatingTimerCase {
  const char* name;
  TimerInterruption interruption;
  const char* expected;
};

inline const std::vector<RepeatingTimerCase>& RepeatingTimerCases() {
  static const std::vector<RepeatingTimerCase> cases = {
      {"nested run in a common mode", TimerInterruption::NestedRunInACommonMode,
       "outer stopped; nested stopped, 3 fires in it; 3 fires after it"},
      {"nested run in another mode", TimerInterruption::NestedRunInAnotherMode,
       "outer stopped; nested finished, 0 fires in it; 1 overdue fire, then 3 on schedule"},
      {"another timer's long callout", TimerInterruption::LongCallout,
       "outer stopped; 1 overdue fire, then 3 on schedule"},
      // The dates its callout overran are dropped: it goes on with the first one after.
      {"its own long callout", TimerInterruption::OwnLongCallout,
       "outer stopped; 0 overdue fires, then 4 on schedule"},
  };
  return cases;
}

// Runs the loop of the calling thread in its default mode until the case is over (30 s at most, which only a
// timer that stopped firing reaches).
inline std::string RunRepeatingTimerCase(TimerInterruption interruption) {
  // A mode of its own: a forked child's main loop may hold its parent's sources in the application's modes.
  const CFStringRef nestedMode = __CFStringMakeConstantString("com.lumivex.test.nested");
  constexpr double kInterval = 0.02;
  CFRunLoopRef rl = CFRunLoopGetCurrent();
  const bool common = interruption == TimerInterruption::NestedRunInACommonMode;
  if (common) CFRunLoopAddCommonMode(rl, nestedMode);

  bool interrupted = false;  // the nested run or the long callout is over
  CFAbsoluteTime interruptionEnd = 0;
  CFAbsoluteTime firstDate = 0;
  int firesDuring = 0;
  std::vector<CFAbsoluteTime> datesAfter;  // the dates of the fires after the interruption
  CFRunLoopTimerRef repeating = CFRunLoopTimerCreateWithHandler(
      nullptr, CFAbsoluteTimeGetCurrent() + kInterval, kInterval, 0, 0, [&](CFRunLoopTimerRef t) {
        if (firstDate == 0) {
          firstDate = CFRunLoopTimerGetNextFireDate(t);  // the date being fired
          if (interruption == TimerInterruption::OwnLongCallout) {
            usleep(useconds_t(kInterval * 5e6));
            interrupted = true;
            interruptionEnd = CFAbsoluteTimeGetCurrent();
          }
          return;
        }
        CFStringRef mode = CFRunLoopCopyCurrentMode(rl);
        const bool inNested = mode && CFEqual(mode, nestedMode);
        if (mode) CFRelease(mode);
        if (inNested) {
          if (++firesDuring == 3) CFRunLoopStop(rl);
        } else if (interrupted) {
          datesAfter.push_back(CFRunLoopTimerGetNextFireDate(t));  // the date being fired
          if (datesAfter.size() == (common ? 3u : 4u)) CFRunLoopStop(rl);
        }
      });
  CFRunLoopAddTimer(rl, repeating, common ? kCFRunLoopCommonModes : kCFRunLoopDefaultMode);

  CFRunLoopRunResult nested = 0;
  CFRunLoopTimerRef ender = nullptr;  // ends the nested run in another mode by leaving it empty
  CFRunLoopTimerRef opener = CFRunLoopTimerCreateWithHandler(
      nullptr, CFAbsoluteTimeGetCurrent() + kInterval * 1.5, 0, 0, 0, [&](CFRunLoopTimerRef) {
        if (interruption == TimerInterruption::OwnLongCallout) {
          return;
        } else if (interruption == TimerInterruption::LongCallout) {
          usleep(useconds_t(kInterval * 5e6));
        } else {
          if (!common) {
            ender = CFRunLoopTimerCreateWithHandler(nullptr, CFAbsoluteTimeGetCurrent() + kInterval * 5, 0, 0, 0,
                                                    [](CFRunLoopTimerRef) {});
            CFRunLoopAddTimer(rl, ender, nestedMode);
          }
          nested = CFRunLoopRunInMode(nestedMode, 30, false);
        }
        interrupted = true;
        interruptionEnd = CFAbsoluteTimeGetCurrent();
      });
  CFRunLoopAddTimer(rl, opener, kCFRunLoopDefaultMode);

  const CFRunLoopRunResult outer = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, false);
  CFRunLoopTimerInvalidate(repeating);
  CFRelease(repeating);
  CFRelease(opener);
  if (ender) CFRelease(ender);

  auto result = [](CFRunLoopRunResult r) -> std::string {
    return r == kCFRunLoopRunStopped ? "stopped" : r == kCFRunLoopRunFinished ? "finished"
           : r == kCFRunLoopRunTimedOut ? "timed out" : "result " + std::to_string(r);
  };
  std::string out = "outer " + result(outer) + "; ";
  if (interruption != TimerInterruption::LongCallout && interruption != TimerInterruption::OwnLongCallout)
    out += "nested " + result(nested) + ", " + std::to_string(firesDuring) + " fires in it; ";
  if (common) return out + std::to_string(datesAfter.size()) + " fires after it";
  // Overdue: due a half interval or more before the interruption ended. The rest lie on the timer's schedule,
  // whole intervals after its first date.
  int overdue = 0, onSchedule = 0;
  for (const CFAbsoluteTime date : datesAfter) {
    const double ticks = (date - firstDate) / kInterval;
    if (date < interruptionEnd - kInterval / 2) ++overdue;
    else if (ticks > 0.5 && std::abs(ticks - std::round(ticks)) < 0.1) ++onSchedule;
  }
  return out + std::to_string(overdue) + " overdue fire" + (overdue == 1 ? "" : "s") + ", then " +
         std::to_string(onSchedule) + " on schedule";
}

}  // namespace Testing

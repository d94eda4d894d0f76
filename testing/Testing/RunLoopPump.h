// Runs the current thread's run loop (default mode) in short turns until a condition holds, for tests that
// wait on replies, timers or sources. Only test programs that link Foundation include it.
#pragma once

#include <Foundation/NSDate.h>
#include <Foundation/NSRunLoop.h>

#include <chrono>
#include <functional>

namespace Testing {

// False when `seconds` passed before `done` answered true.
inline bool PumpUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end)
    NSRunLoop::currentRunLoop()->runMode_beforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.02));
  return done();
}

}  // namespace Testing

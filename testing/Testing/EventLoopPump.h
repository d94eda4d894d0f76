// Runs the current event loop (Carbon's RunCurrentEventLoop, which turns the thread's run loop) in short
// turns, for tests that wait on timers, movies and cameras. Only test programs that link CarbonCore include it.
#pragma once

#include <CarbonCore/CarbonEvents.h>

#include <chrono>
#include <functional>

namespace Testing {

// Until `done` answers true; false when `seconds` passed first.
inline bool RunUntil(const std::function<bool()>& done, double seconds = 10, double turn = 0.01) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    RunCurrentEventLoop(turn);
  }
  return true;
}

inline void RunFor(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) RunCurrentEventLoop(0.01);
}

}  // namespace Testing

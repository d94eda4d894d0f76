// How much longer a reader takes for ten times the input, to tell linear work from quadratic without asserting a
// time: the least of a few alternating runs at each size, timed by the thread's CPU clock (time the thread
// spends waiting on a loaded machine does not count). Linear work gives about 10, quadratic work about 100.
#pragma once

#include <algorithm>
#include <ctime>
#include <functional>
#include <limits>

namespace Testing {

inline double ThreadCPUSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// `prepare(size)` makes the input of that size (untimed) and returns the work to time on it, which may run
// several times.
inline double TenfoldGrowth(const std::function<std::function<void()>(size_t size)>& prepare, size_t size,
                            int rounds = 3) {
  const std::function<void()> work[2] = {prepare(size), prepare(10 * size)};
  double least[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (int round = 0; round < rounds; ++round) {
    for (int larger = 0; larger < 2; ++larger) {
      const double start = ThreadCPUSeconds();
      work[larger]();
      least[larger] = std::min(least[larger], ThreadCPUSeconds() - start);
    }
  }
  return least[1] / least[0];
}

}  // namespace Testing

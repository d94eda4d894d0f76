// The counter frames of the cross-process tests: every 32-bit word i of frame c holds c ^ (i x K),
// so a frame is whole when every word gives back the counter of word 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace test {

constexpr uint32_t kCounterSpread = 0x9E3779B1u;

inline void FillCounterFrame(void* frame, size_t bytes, uint32_t counter) {
  auto* words = static_cast<uint32_t*>(frame);
  for (size_t i = 0; i < bytes / 4; ++i) words[i] = counter ^ (uint32_t(i) * kCounterSpread);
}

// The frame's counter, or false when its words come from more than one frame.
inline bool CounterOfWholeFrame(const void* frame, size_t bytes, uint32_t& counter) {
  const auto* words = static_cast<const uint32_t*>(frame);
  counter = words[0];
  for (size_t i = 1; i < bytes / 4; ++i)
    if ((words[i] ^ (uint32_t(i) * kCounterSpread)) != counter) return false;
  return true;
}

}  // namespace test

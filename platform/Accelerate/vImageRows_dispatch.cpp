// The one place that chooses the row set: the best the processor runs, or less when the environment
// asks, once.
#include "vImageRows.h"

#include <atomic>
#include <cstdlib>

namespace vImageRows {

namespace {

// Positional tables, so the entries of each set must stand in the order of the members of Rows. An
// entry out of place but of the same type would still compile and call the wrong filter.
constexpr Rows kRowsC = {PermuteChannelsRow_C, ReverseChannelsRow_C, WidenRowWithEdges_C, FilterRowHorizontal_C,
                         FilterRowVertical_C, FilterRowHorizontalFixed_C, FilterRowVerticalFixed_C};
#ifdef VIMAGE_ROWS_X86
constexpr Rows kRowsSSE2 = {PermuteChannelsRow_SSE2, ReverseChannelsRow_SSE2, WidenRowWithEdges_SSE2,
                            FilterRowHorizontal_SSE2, FilterRowVertical_SSE2, FilterRowHorizontalFixed_SSE2,
                            FilterRowVerticalFixed_SSE2};
constexpr Rows kRowsAVX2 = {PermuteChannelsRow_AVX2, ReverseChannelsRow_AVX2, WidenRowWithEdges_AVX2,
                            FilterRowHorizontal_AVX2, FilterRowVertical_AVX2, FilterRowHorizontalFixed_AVX2,
                            FilterRowVerticalFixed_AVX2};
#endif

// A switch is on when set to anything but nothing or "0".
bool SwitchedOn(const char* name) {
  const char* value = std::getenv(name);
  // "00" or "false" count as on; only an unset or empty variable and a lone "0" are off.
  return value && *value && !(value[0] == '0' && value[1] == '\0');
}

// Null means no override. It points at one of the constant tables above, so nothing needs freeing
// and relaxed ordering suffices.
std::atomic<const Rows*> sForcedRows{nullptr};
std::atomic<bool> sFloatScaling{false};

}  // namespace

RowSet BestRowSet() {
#ifdef VIMAGE_ROWS_X86
  // Fills in the processor data __builtin_cpu_supports reads, in case this runs from a static
  // initialiser before the runtime has done so.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return kRowSetAVX2;
  return kRowSetSSE2;
#else
  return kRowSetC;
#endif
}

RowSet ChosenRowSet() {
  // The lambda runs on the first call, once even among threads; later changes to the environment
  // have no effect. Disabling SIMD wins over disabling AVX2, which merely steps down to SSE2.
  static const RowSet sChosen = [] {
    RowSet set = BestRowSet();
    if (SwitchedOn("LUMIVEX_DISABLE_SIMD")) return kRowSetC;
    if (SwitchedOn("LUMIVEX_DISABLE_AVX2") && set == kRowSetAVX2) set = kRowSetSSE2;
    return set;
  }();
  return sChosen;
}

const Rows& RowsOf(RowSet set) {
#ifdef VIMAGE_ROWS_X86
  if (set == kRowSetAVX2) return kRowsAVX2;
  if (set == kRowSetSSE2) return kRowsSSE2;
#endif
  return kRowsC;
}

const Rows& Chosen() {
  static const Rows& sRows = RowsOf(ChosenRowSet());
  // Read on every call, so forcing or resetting takes effect at the next Chosen(), while a
  // reference already taken keeps its old table.
  if (const Rows* forced = sForcedRows.load(std::memory_order_relaxed)) return *forced;
  return sRows;
}

// The processor is not checked: the set must be one it can run, as BestRowSet tells.
void ForceRowSetForTesting(RowSet set) { sForcedRows.store(&RowsOf(set), std::memory_order_relaxed); }

void ResetRowSetForTesting() { sForcedRows.store(nullptr, std::memory_order_relaxed); }

void UseFloatScalingForTesting(bool on) { sFloatScaling.store(on, std::memory_order_relaxed); }

bool FloatScalingForTesting() { return sFloatScaling.load(std::memory_order_relaxed); }

}  // namespace vImageRows

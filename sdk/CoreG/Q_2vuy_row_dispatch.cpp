// The one place that chooses the row variants: the best set the processor runs, or less when the
// environment asks, once.
#include <atomic>
#include <cstdlib>

#include "Q_2vuy_row.h"

namespace Q_2vuy_row {

namespace {

constexpr Rows kRowsC = {Row_2vuy_to_ARGB_C, Row_ARGB_to_2vuy_C, Row_ARGB_to_2vuy_Alpha_C, Row_Blend_C,
                         Row_BlendMask_C,    Row_ReduceTwoUp_C,  Row_ReduceBlendPIP_C,     Row_Levels_2vuy_C,
                         Row_Levels_yuvs_C};

// A switch is on when set to anything but nothing or "0".
bool SwitchedOn(const char* name) {
  const char* value = std::getenv(name);
  return value && *value && !(value[0] == '0' && value[1] == '\0');
}

std::atomic<const Rows*> sForcedRows{nullptr};

}  // namespace

RowSet BestRowSet() {
#ifdef Q_2VUY_ROW_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return kRowSetAVX2;
  return kRowSetSSE2;
#else
  return kRowSetC;
#endif
}

const Rows& RowsOf(RowSet set) {
#ifdef Q_2VUY_ROW_X86
  if (set == kRowSetAVX2) return kRowsAVX2;
  if (set == kRowSetSSE2) return kRowsSSE2;
#endif
  return kRowsC;
}

RowSet ChosenRowSet() {
  static const RowSet sChosen = [] {
    RowSet set = BestRowSet();
    if (SwitchedOn("LUMIVEX_DISABLE_SIMD")) return kRowSetC;
    if (SwitchedOn("LUMIVEX_DISABLE_AVX2") && set == kRowSetAVX2) set = kRowSetSSE2;
    return set;
  }();
  return sChosen;
}

void ForceRowSetForTesting(RowSet set) { sForcedRows.store(&RowsOf(set), std::memory_order_relaxed); }

void ResetRowSetForTesting() { sForcedRows.store(nullptr, std::memory_order_relaxed); }

}  // namespace Q_2vuy_row

const Q_2vuy_row::Rows& Q_2vuy_Rows() {
  static const Q_2vuy_row::Rows& sRows = Q_2vuy_row::RowsOf(Q_2vuy_row::ChosenRowSet());
  if (const Q_2vuy_row::Rows* forced = Q_2vuy_row::sForcedRows.load(std::memory_order_relaxed)) return *forced;
  return sRows;
}

// The one place that chooses the row variants: the best set the processor runs, once.
#include "Q_2vuy_row.h"

namespace Q_2vuy_row {

namespace {

constexpr Rows kRowsC = {Row_2vuy_to_ARGB_C, Row_ARGB_to_2vuy_C, Row_ARGB_to_2vuy_Alpha_C, Row_Blend_C,
                         Row_BlendMask_C,    Row_ReduceTwoUp_C,  Row_ReduceBlendPIP_C};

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

}  // namespace Q_2vuy_row

const Q_2vuy_row::Rows& Q_2vuy_Rows() {
  static const Q_2vuy_row::Rows& sRows = Q_2vuy_row::RowsOf(Q_2vuy_row::BestRowSet());
  return sRows;
}

// "Any width" rows: the vector row over whole vector steps, the C row over the pixel pairs left.
// Every kernel works pair by pair, so splitting a row anywhere on a pair boundary changes nothing.
#include "Q_2vuy_row.h"

namespace Q_2vuy_row {

#ifdef Q_2VUY_ROW_X86

void Row_2vuy_to_ARGB_Any_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  const int body = width & ~7;
  if (body > 0) Row_2vuy_to_ARGB_SSE2(src, dst, body);
  Row_2vuy_to_ARGB_C(src + 2 * body, dst + 4 * body, width - body);
}

void Row_2vuy_to_ARGB_Any_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  const int body = width & ~15;
  if (body > 0) Row_2vuy_to_ARGB_AVX2(src, dst, body);
  Row_2vuy_to_ARGB_C(src + 2 * body, dst + 4 * body, width - body);
}

void Row_ARGB_to_2vuy_Any_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  const int body = width & ~3;
  if (body > 0) Row_ARGB_to_2vuy_SSE2(src, dst, body);
  Row_ARGB_to_2vuy_C(src + 4 * body, dst + 2 * body, width - body);
}

void Row_ARGB_to_2vuy_Any_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  const int body = width & ~15;
  if (body > 0) Row_ARGB_to_2vuy_AVX2(src, dst, body);
  Row_ARGB_to_2vuy_C(src + 4 * body, dst + 2 * body, width - body);
}

void Row_ARGB_to_2vuy_Alpha_Any_SSE2(const uint8_t* src, uint8_t* dst, int width, float opacity) {
  const int body = width & ~3;
  if (body > 0) Row_ARGB_to_2vuy_Alpha_SSE2(src, dst, body, opacity);
  Row_ARGB_to_2vuy_Alpha_C(src + 4 * body, dst + 2 * body, width - body, opacity);
}

void Row_ARGB_to_2vuy_Alpha_Any_AVX2(const uint8_t* src, uint8_t* dst, int width, float opacity) {
  const int body = width & ~7;
  if (body > 0) Row_ARGB_to_2vuy_Alpha_AVX2(src, dst, body, opacity);
  Row_ARGB_to_2vuy_Alpha_C(src + 4 * body, dst + 2 * body, width - body, opacity);
}

void Row_Blend_Any_SSE2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, float t) {
  const int body = bytes & ~15;
  if (body > 0) Row_Blend_SSE2(dst, a, b, body, t);
  Row_Blend_C(dst + body, a + body, b + body, bytes - body, t);
}

void Row_Blend_Any_AVX2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, float t) {
  const int body = bytes & ~31;
  if (body > 0) Row_Blend_AVX2(dst, a, b, body, t);
  Row_Blend_C(dst + body, a + body, b + body, bytes - body, t);
}

void Row_BlendMask_Any_SSE2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int width, float t, const uint8_t* mask) {
  const int body = width & ~3;
  if (body > 0) Row_BlendMask_SSE2(dst, a, b, body, t, mask);
  Row_BlendMask_C(dst + 2 * body, a + 2 * body, b + 2 * body, width - body, t, mask + body);
}

void Row_BlendMask_Any_AVX2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int width, float t, const uint8_t* mask) {
  const int body = width & ~7;
  if (body > 0) Row_BlendMask_AVX2(dst, a, b, body, t, mask);
  Row_BlendMask_C(dst + 2 * body, a + 2 * body, b + 2 * body, width - body, t, mask + body);
}

void Row_ReduceTwoUp_Any_SSE2(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int width) {
  const int body = width & ~7;
  if (body > 0) Row_ReduceTwoUp_SSE2(dst, row0, row1, body);
  Row_ReduceTwoUp_C(dst + 2 * body, row0 + 4 * body, row1 + 4 * body, width - body);
}

void Row_ReduceTwoUp_Any_AVX2(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int width) {
  const int body = width & ~15;
  if (body > 0) Row_ReduceTwoUp_AVX2(dst, row0, row1, body);
  Row_ReduceTwoUp_C(dst + 2 * body, row0 + 4 * body, row1 + 4 * body, width - body);
}

void Row_ReduceBlendPIP_Any_SSE2(uint8_t* dst, const uint8_t* src, const uint8_t* under, int width, float opacity) {
  const int body = width & ~7;
  if (body > 0) Row_ReduceBlendPIP_SSE2(dst, src, under, body, opacity);
  Row_ReduceBlendPIP_C(dst + 2 * body, src + 4 * body, under + 2 * body, width - body, opacity);
}

void Row_ReduceBlendPIP_Any_AVX2(uint8_t* dst, const uint8_t* src, const uint8_t* under, int width, float opacity) {
  const int body = width & ~15;
  if (body > 0) Row_ReduceBlendPIP_AVX2(dst, src, under, body, opacity);
  Row_ReduceBlendPIP_C(dst + 2 * body, src + 4 * body, under + 2 * body, width - body, opacity);
}

#endif

}  // namespace Q_2vuy_row

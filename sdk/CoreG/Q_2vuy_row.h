// Row kernels of the '2vuy' frame operations.
//
// Every kernel exists as a plain C row that reads like its formula (suffix _C) and, on x86-64, as SSE2
// and AVX2 rows (suffixes _SSE2, _AVX2) that give bit-identical results. The vector rows handle a whole
// number of vector steps only; their "any width" wrappers (Q_2vuy_row_any.cpp) finish the remaining pixel
// pairs with the C row. The frame operations call the rows through Q_2vuy_Rows(), the one place that
// chooses a variant.
//
// The kernels know nothing of frames, owners or logging: pointers, widths in pixels (pairs are whole:
// an odd last pixel is not touched) and weights. Callers have checked the memory.
#pragma once

#include <cstdint>

namespace Q_2vuy_row {

// The colour arithmetic of both conversions (BT.709), one copy for the C, SSE2 and AVX2 rows.
struct YCbCrConstants {
  // ARGB to '2vuy': Y' = cr R + cg G + cb B; Cb from (B - Y') x cu, Cr from (R - Y') x cv.
  float cr, cg, cb, cu, cv;
  // Y' and the chroma differences into the studio range: 219/256 luma and 224/256 chroma, as the
  // frames have always been written (in double precision).
  double lumaRange, chromaRange;
  // Studio range to full-range RGB: R = y x yScale + v x rFromCr, G = y x yScale - u x gFromCb - v x
  // gFromCr, B = y x yScale + u x bFromCb, with y = Y - lumaOffset, u = Cb - chromaOffset, v likewise.
  float yScale, rFromCr, gFromCb, gFromCr, bFromCb;
  int lumaOffset, chromaOffset;
};

inline constexpr float kLumaWeightR = 0.2125f, kLumaWeightB = 0.0721f;
inline constexpr YCbCrConstants kYCbCr = {.cr = kLumaWeightR,
                                          .cg = 0.7154f,
                                          .cb = kLumaWeightB,
                                          .cu = float(0.5 / (1.0 - double(kLumaWeightB))),
                                          .cv = float(0.5 / (1.0 - double(kLumaWeightR))),
                                          .lumaRange = 219 * 0.00390625,
                                          .chromaRange = 0.875,
                                          .yScale = 1.1643828f,
                                          .rFromCr = 1.7927421f,
                                          .gFromCb = 0.21325f,
                                          .gFromCr = 0.53291017f,
                                          .bFromCb = 2.1124024f,
                                          .lumaOffset = 16,
                                          .chromaOffset = 128};

// The weight of one mask byte in the mask wipe, see Row_BlendMask_C.
float MaskWeight(uint8_t mask, float t);

// '2vuy' (Cb Y0 Cr Y1) to ARGB (A R G B), A = 255.
void Row_2vuy_to_ARGB_C(const uint8_t* src, uint8_t* dst, int width);
// ARGB to '2vuy', alpha ignored.
void Row_ARGB_to_2vuy_C(const uint8_t* src, uint8_t* dst, int width);
// ARGB to '2vuy', blended into the existing '2vuy' bytes by the source alpha times opacity.
void Row_ARGB_to_2vuy_Alpha_C(const uint8_t* src, uint8_t* dst, int width, float opacity);
// Every byte: trunc(a x (1 - t) + b x t); `bytes` is a byte count (any).
void Row_Blend_C(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, float t);
// The mask wipe: per pixel weight of b from its mask byte.
void Row_BlendMask_C(uint8_t* dst, const uint8_t* a, const uint8_t* b, int width, float t, const uint8_t* mask);
// Two rows of 2 x width pixels reduced to one row of width pixels (a half of the two-up band).
void Row_ReduceTwoUp_C(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int width);
// One row of 2 x width pixels reduced to width pixels and blended over `under` (the picture inset).
void Row_ReduceBlendPIP_C(uint8_t* dst, const uint8_t* src, const uint8_t* under, int width, float opacity);

// Plain copy of a 'yuvs' row (Y0 Cb Y1 Cr) in '2vuy' order.
void Row_yuvs_to_2vuy_C(const uint8_t* src, uint8_t* dst, int width);
// Luma through a byte table, written in '2vuy' order from a '2vuy' or a 'yuvs' row. The AVX2 rows look the
// table up with byte shuffles, sixteen entries at a time (gathers gain nothing on the processors we run
// on); SSE2 has no byte shuffle, so its set uses the C rows.
void Row_Levels_2vuy_C(const uint8_t* src, uint8_t* dst, int width, const uint8_t* table);
void Row_Levels_yuvs_C(const uint8_t* src, uint8_t* dst, int width, const uint8_t* table);

#if defined(__x86_64__) || defined(__i386__)
#define Q_2VUY_ROW_X86 1
void Row_2vuy_to_ARGB_SSE2(const uint8_t* src, uint8_t* dst, int width);
void Row_ARGB_to_2vuy_SSE2(const uint8_t* src, uint8_t* dst, int width);
void Row_ARGB_to_2vuy_Alpha_SSE2(const uint8_t* src, uint8_t* dst, int width, float opacity);
void Row_Blend_SSE2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, float t);
void Row_BlendMask_SSE2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int width, float t, const uint8_t* mask);
void Row_ReduceTwoUp_SSE2(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int width);
void Row_ReduceBlendPIP_SSE2(uint8_t* dst, const uint8_t* src, const uint8_t* under, int width, float opacity);

void Row_2vuy_to_ARGB_AVX2(const uint8_t* src, uint8_t* dst, int width);
void Row_ARGB_to_2vuy_AVX2(const uint8_t* src, uint8_t* dst, int width);
void Row_ARGB_to_2vuy_Alpha_AVX2(const uint8_t* src, uint8_t* dst, int width, float opacity);
void Row_Blend_AVX2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, float t);
void Row_BlendMask_AVX2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int width, float t, const uint8_t* mask);
void Row_ReduceTwoUp_AVX2(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int width);
void Row_ReduceBlendPIP_AVX2(uint8_t* dst, const uint8_t* src, const uint8_t* under, int width, float opacity);
void Row_Levels_2vuy_AVX2(const uint8_t* src, uint8_t* dst, int width, const uint8_t* table);
void Row_Levels_yuvs_AVX2(const uint8_t* src, uint8_t* dst, int width, const uint8_t* table);
#endif

// One set of rows, chosen for this CPU.
struct Rows {
  void (*m2vuy_to_ARGB)(const uint8_t*, uint8_t*, int);
  void (*mARGB_to_2vuy)(const uint8_t*, uint8_t*, int);
  void (*mARGB_to_2vuy_Alpha)(const uint8_t*, uint8_t*, int, float);
  void (*mBlend)(uint8_t*, const uint8_t*, const uint8_t*, int, float);
  void (*mBlendMask)(uint8_t*, const uint8_t*, const uint8_t*, int, float, const uint8_t*);
  void (*mReduceTwoUp)(uint8_t*, const uint8_t*, const uint8_t*, int);
  void (*mReduceBlendPIP)(uint8_t*, const uint8_t*, const uint8_t*, int, float);
  void (*mLevels_2vuy)(const uint8_t*, uint8_t*, int, const uint8_t*);
  void (*mLevels_yuvs)(const uint8_t*, uint8_t*, int, const uint8_t*);
};

#ifdef Q_2VUY_ROW_X86
// The vector rows in their "any width" wrappers.
extern const Rows kRowsSSE2;
extern const Rows kRowsAVX2;
#endif

enum RowSet : int { kRowSetC = 0, kRowSetSSE2 = 1, kRowSetAVX2 = 2 };

// The best set this CPU runs (AVX2 needs FMA as well), and the set of a given kind.
RowSet BestRowSet();
const Rows& RowsOf(RowSet set);

// The set the frame operations use: the best this CPU runs, unless the environment turns vector rows
// off to diagnose a fault: LUMIVEX_DISABLE_AVX2 (no AVX2 rows) or LUMIVEX_DISABLE_SIMD (C rows only), set
// to anything but empty or "0". Read once, on the first use.
RowSet ChosenRowSet();

// Tests: the frame operations use `set` (one this CPU runs) until ResetRowSetForTesting().
void ForceRowSetForTesting(RowSet set);
void ResetRowSetForTesting();

}  // namespace Q_2vuy_row

// The rows every frame operation uses: ChosenRowSet(), or the set a test forced.
const Q_2vuy_row::Rows& Q_2vuy_Rows();

// Inside of the Accelerate stand-in: the row functions behind the frame-level operations. They know
// nothing of buffers' owners and check nothing; the frame-level functions validate first.
//
// Every row exists as a plain C row (suffix _C) and, on x86-64, as SSE2 and AVX2 rows that give
// bit-identical results on any width (the vector body, then the pixels left one by one). The
// operations call them through Chosen(), the one place that picks a set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vImageRows {

// Channel i of each output pixel = channel map[i] of the input pixel; in place allowed.
void PermuteChannelsRow_C(const uint8_t* src, uint8_t* dst, size_t width, const uint8_t map[4]);
// The map {3, 2, 1, 0}: each pixel's four bytes reversed.
void ReverseChannelsRow_C(const uint8_t* src, uint8_t* dst, size_t width);

// A row of four-channel pixels as floats, with `pad` copies of the first and the last pixel on
// either side, so that filter windows reaching past the edges read the edge pixel.
void WidenRowWithEdges_C(const uint8_t* src, size_t width, size_t pad, float* dst);
// One row of the horizontal pass over a widened row (`row` points at its first real pixel):
// out[x] = sum over t of row[start[x] + t] x weight[x][t], four channels, `taps` (even) taps per
// pixel, each weight four times over (one per channel). The even taps and the odd ones are summed
// apart and then together: the order in which a vector register of two pixels sums them.
void FilterRowHorizontal_C(const float* row, float* dst, size_t dstWidth, int taps, const int32_t* start,
                           const float* weight);
// One row of the vertical pass: sum over t of rows[t][i] x weight[t] (taps of weight 0 after the
// first skipped), rounded and clamped; `sum` is a scratch row of `count` floats.
void FilterRowVertical_C(const float* const* rows, const float* weight, int taps, float* sum, uint8_t* dst,
                         size_t count);

// The fixed-point scaling rows: integer sums are exact, so every set gives the same bytes whatever order
// it adds in. Weights have kWeightBits fractional bits and those of one output pixel sum to exactly
// 1 << kWeightBits; the horizontal results keep kCarryBits fractional bits in 16 bits (a Lanczos overshoot
// of 255 stays far inside).
constexpr int kWeightBits = 14;
constexpr int kCarryBits = 6;
// One row of the horizontal pass over a row of pixels padded with copies of its edge pixels (`row` points
// at its first real pixel): out[x] = sum over t of row[start[x] + t] x the weight of tap t of x, four
// channels, rounded to kCarryBits fractional bits and saturated to 16 bits; every partial sum stays within
// 2^24 (the scaler's, 255 times a window's absolute weights, stay far inside). `taps` is even. The weights
// repeat every `period` outputs (even) and the table holds that many, by pairs of outputs so that a vector
// of two loads them as they are: for outputs 2k and 2k + 1 and each pair of taps, the pair's two weights
// of output 2k four times over (one per channel), then those of output 2k + 1; HorizontalFixedWeight finds
// one.
void FilterRowHorizontalFixed_C(const uint8_t* row, int16_t* dst, size_t dstWidth, int taps, const int32_t* start,
                                const int16_t* weight, size_t period);
inline size_t HorizontalFixedWeightCount(size_t period, int taps) { return (period + 1) / 2 * 8 * size_t(taps); }
inline size_t HorizontalFixedWeight(size_t x, int t, int channel, int taps) {
  return x / 2 * 8 * size_t(taps) + size_t(t / 2) * 16 + (x & 1) * 8 + size_t(2 * channel + (t & 1));
}
// One row of the vertical pass, in 16 bits: each rows[t][i] x weight[t] rounded to kVerticalBits
// fractional bits (VerticalFixedProduct: a vector multiply-high with rounding), the products summed with
// 16-bit wrap-around, the sum rounded and clamped to a byte (VerticalFixedResult). The scaler's sums stay
// far inside 16 bits. `taps` is even.
constexpr int kVerticalBits = kWeightBits + kCarryBits - 15;
void FilterRowVerticalFixed_C(const int16_t* const* rows, const int16_t* weight, int taps, uint8_t* dst,
                              size_t count);

struct Rows {
  decltype(&PermuteChannelsRow_C) permute;
  decltype(&ReverseChannelsRow_C) reverse;
  decltype(&WidenRowWithEdges_C) widen;
  decltype(&FilterRowHorizontal_C) horizontal;
  decltype(&FilterRowVertical_C) vertical;
  decltype(&FilterRowHorizontalFixed_C) horizontalFixed;
  decltype(&FilterRowVerticalFixed_C) verticalFixed;
};

#if defined(__x86_64__)
#define VIMAGE_ROWS_X86 1
void PermuteChannelsRow_SSE2(const uint8_t* src, uint8_t* dst, size_t width, const uint8_t map[4]);
void ReverseChannelsRow_SSE2(const uint8_t* src, uint8_t* dst, size_t width);
void WidenRowWithEdges_SSE2(const uint8_t* src, size_t width, size_t pad, float* dst);
void FilterRowHorizontal_SSE2(const float* row, float* dst, size_t dstWidth, int taps, const int32_t* start,
                              const float* weight);
void FilterRowVertical_SSE2(const float* const* rows, const float* weight, int taps, float* sum, uint8_t* dst,
                            size_t count);
void FilterRowHorizontalFixed_SSE2(const uint8_t* row, int16_t* dst, size_t dstWidth, int taps, const int32_t* start,
                                   const int16_t* weight, size_t period);
void FilterRowVerticalFixed_SSE2(const int16_t* const* rows, const int16_t* weight, int taps, uint8_t* dst,
                                 size_t count);

void PermuteChannelsRow_AVX2(const uint8_t* src, uint8_t* dst, size_t width, const uint8_t map[4]);
void ReverseChannelsRow_AVX2(const uint8_t* src, uint8_t* dst, size_t width);
void WidenRowWithEdges_AVX2(const uint8_t* src, size_t width, size_t pad, float* dst);
void FilterRowHorizontal_AVX2(const float* row, float* dst, size_t dstWidth, int taps, const int32_t* start,
                              const float* weight);
void FilterRowVertical_AVX2(const float* const* rows, const float* weight, int taps, float* sum, uint8_t* dst,
                            size_t count);
void FilterRowHorizontalFixed_AVX2(const uint8_t* row, int16_t* dst, size_t dstWidth, int taps, const int32_t* start,
                                   const int16_t* weight, size_t period);
void FilterRowVerticalFixed_AVX2(const int16_t* const* rows, const int16_t* weight, int taps, uint8_t* dst,
                                 size_t count);
#endif

// Ordered: a set runs on every processor that runs a later one.
enum RowSet { kRowSetC, kRowSetSSE2, kRowSetAVX2 };

// The best set this processor runs.
RowSet BestRowSet();
// The best set, or less when the environment asks (LUMIVEX_DISABLE_SIMD: the C rows;
// LUMIVEX_DISABLE_AVX2: no AVX2), decided once.
RowSet ChosenRowSet();
const Rows& RowsOf(RowSet set);
// The rows the operations use: the chosen set's, or the one a test forced.
const Rows& Chosen();
void ForceRowSetForTesting(RowSet set);
void ResetRowSetForTesting();
// The scaler on the float rows instead of the fixed-point ones: the yardstick of their precision.
void UseFloatScalingForTesting(bool on);
bool FloatScalingForTesting();

// A row of pixels with `pad` copies of its first and its last pixel on either side.
void PadRowWithEdges(const uint8_t* src, size_t width, size_t pad, uint8_t* dst);
// The `pad` copies of the edge pixels on either side of a widened row.
void WidenEdges(const uint8_t* src, size_t width, size_t pad, float* dst);
// The vector rows' tail: the pixels a vector step does not fill, pixel by pixel as the C row does it.
void FilterVerticalTail(const float* const* rows, const float* weight, int taps, uint8_t* dst, size_t from,
                        size_t count);
// Outputs `from` to `dstWidth` of a horizontal fixed-point row, pixel by pixel as the C row does them.
void FilterHorizontalFixedTail(const uint8_t* row, int16_t* dst, size_t from, size_t dstWidth, int taps,
                               const int32_t* start, const int16_t* weight, size_t period);
void FilterVerticalFixedTail(const int16_t* const* rows, const int16_t* weight, int taps, uint8_t* dst, size_t from,
                             size_t count);
// The rounding and the saturation of the fixed-point passes, shared by every set's tail.
inline int16_t HorizontalFixedResult(int32_t sum) {
  const int32_t value = (sum + (1 << (kWeightBits - kCarryBits - 1))) >> (kWeightBits - kCarryBits);
  return int16_t(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}
// (value x weight + 2^14) >> 15 from the product's two halves, as 16-bit vectors without a multiply-high
// with rounding take it: 2 x high + ((low >> 14) + 1) >> 1, the low half taken as unsigned.
inline int16_t VerticalFixedProduct(int16_t value, int16_t weight) {
  const int32_t product = int32_t(value) * weight;
  const auto high = uint16_t(product >> 16), low = uint16_t(product);
  return int16_t(uint16_t(high + high + uint16_t((uint16_t(low >> 14) + 1) >> 1)));
}
inline int16_t WrappingSum(int16_t a, int16_t b) { return int16_t(uint16_t(a) + uint16_t(b)); }
inline uint8_t VerticalFixedResult(int16_t sum) {
  const int16_t value = int16_t(WrappingSum(sum, 1 << (kVerticalBits - 1)) >> kVerticalBits);
  return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace vImageRows

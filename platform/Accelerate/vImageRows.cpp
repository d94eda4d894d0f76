/*
 * Portable row kernels for images of four interleaved channels: they reorder channel bytes, pad or
 * widen a row with its edge pixels, and resample in two passes, in float or in fixed point. The
 * horizontal pass reads a window of taps starting at start[x], which may lie before the first real
 * pixel, so the row has to be padded first. Its output rows, floats or 16-bit values with
 * kCarryBits fractional bits, are what the vertical pass blends into bytes. The tail helpers
 * repeat the same arithmetic from a given index, so a row begun by a vector loop ends with the
 * same bytes.
 */
#include "vImageRows.h"

#include <cstring>
#include <vector>

namespace vImageRows {

void PermuteChannelsRow_C(const uint8_t* src, uint8_t* dst, size_t width, const uint8_t map[4]) {
  for (size_t x = 0; x < width; ++x, src += 4, dst += 4) {
    // The whole pixel is copied before any write, since dst may be src. The map's entries index
    // this copy and must be 0 to 3.
    const uint8_t pixel[4] = {src[0], src[1], src[2], src[3]};
    dst[0] = pixel[map[0]];
    dst[1] = pixel[map[1]];
    dst[2] = pixel[map[2]];
    dst[3] = pixel[map[3]];
  }
}

void ReverseChannelsRow_C(const uint8_t* src, uint8_t* dst, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    uint32_t pixel;
    std::memcpy(&pixel, src + 4 * x, 4);
    pixel = __builtin_bswap32(pixel);
    std::memcpy(dst + 4 * x, &pixel, 4);
  }
}

void WidenEdges(const uint8_t* src, size_t width, size_t pad, float* dst) {
  // width must be at least 1: at 0 the unsigned width - 1 wraps around.
  const uint8_t* last = src + 4 * (width - 1);
  // dst holds width + 2 * pad pixels. With width 3 and pad 2 the real pixels are 2 to 4 and the
  // right-hand copies start at pixel 5, float 20.
  float* after = dst + 4 * (pad + width);
  for (size_t x = 0; x < pad; ++x)
    for (int c = 0; c < 4; ++c) {
      dst[4 * x + c] = float(src[c]);
      after[4 * x + c] = float(last[c]);
    }
}

void WidenRowWithEdges_C(const uint8_t* src, size_t width, size_t pad, float* dst) {
  WidenEdges(src, width, pad, dst);
  dst += 4 * pad;
  for (size_t i = 0; i < 4 * width; ++i) dst[i] = float(src[i]);
}

void FilterRowHorizontal_C(const float* row, float* dst, size_t dstWidth, int taps, const int32_t* start,
                           const float* weight) {
  // Four channels side by side: one vector multiply-add per tap.
  typedef float Channels __attribute__((vector_size(16)));
  auto load = [](const float* from) {
    Channels value;
    __builtin_memcpy(&value, from, sizeof value);
    return value;
  };
  for (size_t x = 0; x < dstWidth; ++x, weight += 4 * taps, dst += 4) {
    // start[x] can be negative, so it is widened as a signed value; an unsigned product would
    // wrap.
    const float* window = row + 4 * ptrdiff_t(start[x]);
    // Float addition depends on its order, so merging these two sums into one could change the
    // last bits and break the match with the vector rows.
    Channels even = {0, 0, 0, 0}, odd = {0, 0, 0, 0};
    for (int t = 0; t < taps; t += 2) {
      even += load(window + 4 * t) * load(weight + 4 * t);
      odd += load(window + 4 * t + 4) * load(weight + 4 * t + 4);
    }
    const Channels sum = even + odd;
    __builtin_memcpy(dst, &sum, sizeof sum);
  }
}

void FilterRowVertical_C(const float* const* rows, const float* weight, int taps, float* sum, uint8_t* dst,
                         size_t count) {
  // Tap by tap over the whole row: each pass is a plain multiply-add over contiguous floats.
  const float first = weight[0];
  const float* row = rows[0];
  // Tap 0 is applied even at weight 0, because this pass is what initialises the scratch row.
  for (size_t i = 0; i < count; ++i) sum[i] = row[i] * first;
  for (int t = 1; t < taps; ++t) {
    const float w = weight[t];
    if (w == 0) continue;
    row = rows[t];
    for (size_t i = 0; i < count; ++i) sum[i] += row[i] * w;
  }
  for (size_t i = 0; i < count; ++i) {
    // Clamping comes before the conversion, as a float outside the byte's range has no defined
    // result there. The largest value, 255.5, truncates to 255.
    const float clamped = sum[i] < 0 ? 0 : sum[i] > 255 ? 255 : sum[i];
    dst[i] = uint8_t(clamped + 0.5f);
  }
}

void PadRowWithEdges(const uint8_t* src, size_t width, size_t pad, uint8_t* dst) {
  for (size_t x = 0; x < pad; ++x) {
    std::memcpy(dst + 4 * x, src, 4);
    std::memcpy(dst + 4 * (pad + width + x), src + 4 * (width - 1), 4);
  }
  std::memcpy(dst + 4 * pad, src, 4 * width);
}

void FilterRowHorizontalFixed_C(const uint8_t* row, int16_t* dst, size_t dstWidth, int taps, const int32_t* start,
                                const int16_t* weight, size_t period) {
  // Four channels side by side in float over the row widened once: a byte times a 16-bit weight is exact in
  // float, and so are the sums while they stay within 2^24, as the row's contract has them.
  if (dstWidth == 0) return;
  typedef float Channels __attribute__((vector_size(16)));
  typedef int32_t Integers __attribute__((vector_size(16)));
  // The shift drops 14 - 6 = 8 bits, so kRound is 128. A byte of 255 under a total weight of 16384
  // sums to 4177920 and gives 16320, which is 255 * 64.
  const Integers kRound = Integers{} + (1 << (kWeightBits - kCarryBits - 1)), kLowest = Integers{} - 32768,
                 kHighest = Integers{} + 32767;
  // The starts need not ascend, so both extremes are searched for. Starts from -2 to 5 with 6 taps
  // need 13 pixels, -2 to 10.
  int32_t first = start[0], last = start[0];
  for (size_t x = 1; x < dstWidth; ++x) {
    first = first < start[x] ? first : start[x];
    last = last > start[x] ? last : start[x];
  }
  // The row and the weights as floats, each weight four times over, in the table's order.
  thread_local std::vector<float> sWidened, sWeights;
  const size_t span = 4 * (size_t(last - first) + size_t(taps)), weights = HorizontalFixedWeightCount(period, taps);
  if (sWidened.size() < span) sWidened.resize(span);
  if (sWeights.size() < weights) sWeights.resize(weights);
  const uint8_t* from = row + 4 * ptrdiff_t(first);
  for (size_t i = 0; i < span; ++i) sWidened[i] = float(from[i]);
  // Eight table entries alternate the weights of taps t and t + 1; they become four copies of one,
  // then four of the other. Each group of eight stays in place, so HorizontalFixedWeight's offsets
  // fit both tables.
  for (size_t i = 0; i < weights; i += 8)
    for (size_t c = 0; c < 4; ++c) {
      sWeights[i + c] = float(weight[i + 2 * c]);
      sWeights[i + 4 + c] = float(weight[i + 2 * c + 1]);
    }
  const float* widened = sWidened.data() - 4 * ptrdiff_t(first);
  auto load = [](const float* at) {
    Channels value;
    __builtin_memcpy(&value, at, sizeof value);
    return value;
  };
  size_t phase = 0;
  for (size_t x = 0; x < dstWidth; ++x) {
    const float* window = widened + 4 * ptrdiff_t(start[x]);
    // The table interleaves two outputs, hence the step of 16 per pair of taps. With 6 taps, phase
    // 1 reads from offsets 8, 24 and 40, and phase 2 starts at 48.
    const float* w = sWeights.data() + HorizontalFixedWeight(phase, 0, 0, taps);
    phase = phase + 1 == period ? 0 : phase + 1;
    Channels sum = {0, 0, 0, 0};
    for (int t = 0; t < taps; t += 2, w += 16)
      sum += load(window + 4 * t) * load(w) + load(window + 4 * t + 4) * load(w + 4);
    // HorizontalFixedResult on the four at once.
    Integers value = (__builtin_convertvector(sum, Integers) + kRound) >> (kWeightBits - kCarryBits);
    // Saturated while still 32 bits wide, since narrowing first would wrap.
    value = value < kLowest ? kLowest : value;
    value = value > kHighest ? kHighest : value;
    for (int c = 0; c < 4; ++c) dst[4 * x + size_t(c)] = int16_t(value[c]);
  }
}

void FilterHorizontalFixedTail(const uint8_t* row, int16_t* dst, size_t from, size_t dstWidth, int taps,
                               const int32_t* start, const int16_t* weight, size_t period) {
  // Resumes the weight cycle where the preceding outputs left it: from 5 with a period of 4 starts
  // at phase 1.
  size_t phase = from % period;
  for (size_t x = from; x < dstWidth; ++x) {
    const uint8_t* window = row + 4 * ptrdiff_t(start[x]);
    const int16_t* w = weight + HorizontalFixedWeight(phase, 0, 0, taps);
    phase = phase + 1 == period ? 0 : phase + 1;
    int32_t sum[4] = {0, 0, 0, 0};
    // The four channels have equal weights, so channel 0's pair serves them all.
    for (int t = 0; t < taps; t += 2, w += 16)
      for (int c = 0; c < 4; ++c) sum[c] += window[4 * t + c] * w[0] + window[4 * t + 4 + c] * w[1];
    for (int c = 0; c < 4; ++c) dst[4 * x + size_t(c)] = HorizontalFixedResult(sum[c]);
  }
}

namespace {

// All taps of a value in one pass, the taps' rows held apart: one loop over the row that vectorises.
template <int kTaps>
void VerticalFixedAllTaps(const int16_t* const* rows, const int16_t* weight, uint8_t* dst, size_t count) {
  // Local copies, because a write through the byte pointer dst could otherwise count as changing
  // the pointers or weights, forcing reloads in the loop.
  const int16_t* row[kTaps];
  int16_t w[kTaps];
  for (int t = 0; t < kTaps; ++t) row[t] = rows[t], w[t] = weight[t];
  for (size_t i = 0; i < count; ++i) {
    int16_t sum = VerticalFixedProduct(row[0][i], w[0]);
    for (int t = 1; t < kTaps; ++t) sum = WrappingSum(sum, VerticalFixedProduct(row[t][i], w[t]));
    // Two rows at 16320 (255 with 6 fractional bits), each weighted 8192, give products of 4080;
    // their sum 8160, plus 16 and shifted by 5, is 255.
    dst[i] = VerticalFixedResult(sum);
  }
}

}  // namespace

void FilterRowVerticalFixed_C(const int16_t* const* rows, const int16_t* weight, int taps, uint8_t* dst,
                              size_t count) {
  // Growing with the tent takes two taps, with the Lanczos window six.
  if (taps == 2) return VerticalFixedAllTaps<2>(rows, weight, dst, count);
  if (taps == 6) return VerticalFixedAllTaps<6>(rows, weight, dst, count);
  // Tap by tap over a block of the row: each pass a plain multiply-add over contiguous values.
  constexpr size_t kBlock = 256;
  // A block on the stack takes the place of a caller's scratch row; a count of 600 runs as 256,
  // 256 and 88.
  int16_t sum[kBlock];
  for (size_t from = 0; from < count; from += kBlock) {
    const size_t n = count - from < kBlock ? count - from : kBlock;
    for (size_t i = 0; i < n; ++i) sum[i] = 0;
    for (int t = 0; t < taps; ++t) {
      const int16_t w = weight[t];
      const int16_t* row = rows[t] + from;
      // Wrap-around sums agree in any order, so partial sums may overflow as long as the final one
      // fits 16 bits.
      for (size_t i = 0; i < n; ++i) sum[i] = WrappingSum(sum[i], VerticalFixedProduct(row[i], w));
    }
    for (size_t i = 0; i < n; ++i) dst[from + i] = VerticalFixedResult(sum[i]);
  }
}

void FilterVerticalFixedTail(const int16_t* const* rows, const int16_t* weight, int taps, uint8_t* dst, size_t from,
                             size_t count) {
  // count is the end index of the row, not the number of values left.
  for (size_t i = from; i < count; ++i) {
    int16_t sum = 0;
    for (int t = 0; t < taps; ++t) sum = WrappingSum(sum, VerticalFixedProduct(rows[t][i], weight[t]));
    dst[i] = VerticalFixedResult(sum);
  }
}

void FilterVerticalTail(const float* const* rows, const float* weight, int taps, uint8_t* dst, size_t from,
                        size_t count) {
  for (size_t i = from; i < count; ++i) {
    // Taps are added in the same order, with the same skipping of zero weights, as in
    // FilterRowVertical_C, which keeps the float rounding identical.
    float sum = rows[0][i] * weight[0];
    for (int t = 1; t < taps; ++t)
      if (weight[t] != 0) sum += rows[t][i] * weight[t];
    const float clamped = sum < 0 ? 0 : sum > 255 ? 255 : sum;
    dst[i] = uint8_t(clamped + 0.5f);
  }
}

}  // namespace vImageRows

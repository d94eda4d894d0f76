// AVX2 rows: eight floats or eight pixels a step; byte shuffles for the channel maps.
#include "vImageRows.h"

#include <immintrin.h>

#include <algorithm>
#include <vector>

namespace vImageRows {

namespace {

__m256i ShuffleOf(const uint8_t map[4]) {
  alignas(32) uint8_t bytes[32];
  for (int i = 0; i < 32; ++i) bytes[i] = uint8_t((i & ~3) + map[i & 3]);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

void Shuffle(const uint8_t* src, uint8_t* dst, size_t width, const uint8_t map[4]) {
  const __m256i shuffle = ShuffleOf(map);
  size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), _mm256_shuffle_epi8(pixels, shuffle));
  }
  PermuteChannelsRow_C(src + 4 * x, dst + 4 * x, width - x, map);
}

}  // namespace

void PermuteChannelsRow_AVX2(const uint8_t* src, uint8_t* dst, size_t width, const uint8_t map[4]) {
  Shuffle(src, dst, width, map);
}

void ReverseChannelsRow_AVX2(const uint8_t* src, uint8_t* dst, size_t width) {
  static const uint8_t kReverse[4] = {3, 2, 1, 0};
  Shuffle(src, dst, width, kReverse);
}

void WidenRowWithEdges_AVX2(const uint8_t* src, size_t width, size_t pad, float* dst) {
  WidenEdges(src, width, pad, dst);
  dst += 4 * pad;
  const size_t count = 4 * width;
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm256_storeu_ps(dst + i, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)));
    _mm256_storeu_ps(dst + i + 8, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8))));
  }
  for (; i < count; ++i) dst[i] = float(src[i]);
}

void FilterRowHorizontal_AVX2(const float* row, float* dst, size_t dstWidth, int taps, const int32_t* start,
                              const float* weight) {
  // Two neighbouring pixels of a window a load, against their two weights four times over: the even taps
  // sum in the low half, the odd ones in the high half. Two output pixels at once.
  auto fold = [](__m256 sum) { return _mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1)); };
  size_t x = 0;
  for (; x + 2 <= dstWidth; x += 2, weight += 8 * taps) {
    const float* a = row + 4 * ptrdiff_t(start[x]);
    const float* b = row + 4 * ptrdiff_t(start[x + 1]);
    const float* wb = weight + 4 * taps;
    __m256 sumA = _mm256_setzero_ps(), sumB = _mm256_setzero_ps();
    for (int t = 0; t < taps; t += 2) {
      sumA = _mm256_add_ps(sumA, _mm256_mul_ps(_mm256_loadu_ps(a + 4 * t), _mm256_loadu_ps(weight + 4 * t)));
      sumB = _mm256_add_ps(sumB, _mm256_mul_ps(_mm256_loadu_ps(b + 4 * t), _mm256_loadu_ps(wb + 4 * t)));
    }
    _mm_storeu_ps(dst + 4 * x, fold(sumA));
    _mm_storeu_ps(dst + 4 * x + 4, fold(sumB));
  }
  if (x < dstWidth) FilterRowHorizontal_C(row, dst + 4 * x, dstWidth - x, taps, start + x, weight);
}

void FilterRowVertical_AVX2(const float* const* rows, const float* weight, int taps, float* sum, uint8_t* dst,
                            size_t count) {
  // Thirty-two values a step, summed in registers over every tap, then rounded and packed to bytes.
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255), half = _mm256_set1_ps(0.5f);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256 s[4];
    const __m256 first = _mm256_set1_ps(weight[0]);
    for (int k = 0; k < 4; ++k) s[k] = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + i + 8 * k), first);
    for (int t = 1; t < taps; ++t) {
      if (weight[t] == 0) continue;
      const __m256 w = _mm256_set1_ps(weight[t]);
      for (int k = 0; k < 4; ++k) s[k] = _mm256_add_ps(s[k], _mm256_mul_ps(_mm256_loadu_ps(rows[t] + i + 8 * k), w));
    }
    __m256i v[4];
    for (int k = 0; k < 4; ++k)
      v[k] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_min_ps(_mm256_max_ps(s[k], zero), top), half));
    // The packs work within each half of the register; the permute puts the four-byte groups back in order.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_permutevar8x32_epi32(bytes, order));
  }
  FilterVerticalTail(rows, weight, taps, dst, i, count);
}

namespace {

// Pixels i and i + 1 of a row interleaved channel by channel and widened to 16 bits, eight values per i,
// for i from `first` to `last`: one load of them then feeds a multiply-add of a pair of taps with no
// shuffle. Built once a row, it is read by every window that covers i.
void PairNeighbours(const uint8_t* row, ptrdiff_t first, ptrdiff_t last, int16_t* paired) {
  ptrdiff_t i = first;
  for (; i + 3 <= last; i += 2, paired += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * i + 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(paired), _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(a, b)));
  }
  for (; i <= last; ++i, paired += 8)
    for (int c = 0; c < 4; ++c) {
      paired[2 * c] = row[4 * i + c];
      paired[2 * c + 1] = row[4 * i + 4 + c];
    }
}

// Two output pixels a register, one in each half, against their weights as the table holds them; four a
// step, packed to 16 bits together. `kTaps` fixes the count of the usual tables (0: `taps`), so that their
// loop unrolls.
template <int kTaps>
void HorizontalFixed(const uint8_t* row, int16_t* dst, size_t dstWidth, int taps, const int32_t* start,
                     const int16_t* weight, size_t period) {
  if (kTaps) taps = kTaps;
  if (dstWidth == 0) return;
  int32_t first = start[0], last = start[0];
  for (size_t x = 1; x < dstWidth; ++x) {
    first = std::min(first, start[x]);
    last = std::max(last, start[x]);
  }
  thread_local std::vector<int16_t> sPaired;
  const size_t pairs = size_t(last - first) + size_t(taps) - 1;
  if (sPaired.size() < 8 * pairs) sPaired.resize(8 * pairs);
  int16_t* paired = sPaired.data();
  PairNeighbours(row, first, ptrdiff_t(last) + taps - 2, paired);

  const __m256i round = _mm256_set1_epi32(1 << (kWeightBits - kCarryBits - 1));
  auto weigh = [&](const int16_t* w, auto load) {
    __m256i sum = _mm256_setzero_si256();
    for (int t = 0; t < taps; t += 2)
      sum = _mm256_add_epi32(
          sum, _mm256_madd_epi16(load(t), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 8 * t))));
    return _mm256_srai_epi32(_mm256_add_epi32(sum, round), kWeightBits - kCarryBits);
  };
  auto two = [&](size_t x, const int16_t* w) {
    const int16_t* a = paired + 8 * (start[x] - first);
    // Neighbouring outputs' windows mostly start on the same pixel or the next one when growing: then one
    // load gives both halves.
    switch (start[x + 1] - start[x]) {
      case 0:
        return weigh(w, [&](int t) {
          return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * t)));
        });
      case 1:
        return weigh(w, [&](int t) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 8 * t)); });
      default: {
        const int16_t* b = paired + 8 * (start[x + 1] - first);
        return weigh(w, [&](int t) {
          return _mm256_inserti128_si256(
              _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * t))),
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * t)), 1);
        });
      }
    }
  };
  const int16_t* const end = weight + HorizontalFixedWeightCount(period, taps);
  const int16_t* w = weight;
  auto next = [&] {
    const int16_t* current = w;
    w += 8 * taps;
    if (w == end) w = weight;
    return current;
  };
  size_t x = 0;
  for (; x + 4 <= dstWidth; x += 4) {
    const __m256i low = two(x, next());
    // The pack works within each half: pixels 0 2 1 3 until the permute.
    const __m256i packed = _mm256_packs_epi32(low, two(x + 2, next()));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  if (x + 2 <= dstWidth) {
    const __m256i sum = two(x, next());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x),
                     _mm_packs_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1)));
    x += 2;
  }
  FilterHorizontalFixedTail(row, dst, x, dstWidth, taps, start, weight, period);
}

}  // namespace

void FilterRowHorizontalFixed_AVX2(const uint8_t* row, int16_t* dst, size_t dstWidth, int taps, const int32_t* start,
                                   const int16_t* weight, size_t period) {
  // Growing with the tent takes two taps, with the Lanczos window six.
  if (taps == 2) return HorizontalFixed<2>(row, dst, dstWidth, taps, start, weight, period);
  if (taps == 6) return HorizontalFixed<6>(row, dst, dstWidth, taps, start, weight, period);
  HorizontalFixed<0>(row, dst, dstWidth, taps, start, weight, period);
}

namespace {

// Thirty-two values a step: a multiply-high with rounding and a 16-bit sum per tap, then one pack to bytes.
// The pack works within each half of the register; the permute puts the halves back in order. `kTaps` as in
// HorizontalFixed.
template <int kTaps>
void VerticalFixed(const int16_t* const* rows, const int16_t* weight, int taps, uint8_t* dst, size_t count) {
  const __m256i round = _mm256_set1_epi16(1 << (kVerticalBits - 1));
  auto load = [](const int16_t* from) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)); };
  // The usual tables' rows and weights held in registers: the stores to `dst` could otherwise alias them.
  const int16_t* row[kTaps ? kTaps : 1];
  __m256i w[kTaps ? kTaps : 1];
  if (kTaps)
    for (int t = 0; t < kTaps; ++t) row[t] = rows[t], w[t] = _mm256_set1_epi16(weight[t]);
  auto rowOf = [&](int t) { return kTaps ? row[t] : rows[t]; };
  auto weightOf = [&](int t) { return kTaps ? w[t] : _mm256_set1_epi16(weight[t]); };
  if (kTaps) taps = kTaps;
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i low = _mm256_mulhrs_epi16(load(rowOf(0) + i), weightOf(0));
    __m256i high = _mm256_mulhrs_epi16(load(rowOf(0) + i + 16), weightOf(0));
    for (int t = 1; t < taps; ++t) {
      low = _mm256_add_epi16(low, _mm256_mulhrs_epi16(load(rowOf(t) + i), weightOf(t)));
      high = _mm256_add_epi16(high, _mm256_mulhrs_epi16(load(rowOf(t) + i + 16), weightOf(t)));
    }
    low = _mm256_srai_epi16(_mm256_add_epi16(low, round), kVerticalBits);
    high = _mm256_srai_epi16(_mm256_add_epi16(high, round), kVerticalBits);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
  }
  FilterVerticalFixedTail(rows, weight, taps, dst, i, count);
}

}  // namespace

void FilterRowVerticalFixed_AVX2(const int16_t* const* rows, const int16_t* weight, int taps, uint8_t* dst,
                                 size_t count) {
  // Growing with the tent takes two taps, with the Lanczos window six.
  if (taps == 2) return VerticalFixed<2>(rows, weight, taps, dst, count);
  if (taps == 6) return VerticalFixed<6>(rows, weight, taps, dst, count);
  VerticalFixed<0>(rows, weight, taps, dst, count);
}

}  // namespace vImageRows

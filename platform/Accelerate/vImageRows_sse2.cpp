// SSE2 rows, x86-64's baseline: four floats or four pixels a step.
#include "vImageRows.h"

#include <emmintrin.h>

namespace vImageRows {

void PermuteChannelsRow_SSE2(const uint8_t* src, uint8_t* dst, size_t width, const uint8_t map[4]) {
  // Byte i of each pixel = byte map[i], shifted down out of its place and up into its new one (SSE2
  // has no byte shuffle).
  const __m128i low = _mm_set1_epi32(0xFF);
  // Shift counts in bits, kept in registers because _mm_srl_epi32 takes its count from one. Map
  // {2, 1, 0, 3} gives 16, 8, 0 and 24, which swaps the first and third channels.
  const __m128i down[4] = {_mm_cvtsi32_si128(8 * map[0]), _mm_cvtsi32_si128(8 * map[1]),
                           _mm_cvtsi32_si128(8 * map[2]), _mm_cvtsi32_si128(8 * map[3])};
  size_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
    __m128i out = _mm_and_si128(_mm_srl_epi32(pixels, down[0]), low);
    out = _mm_or_si128(out, _mm_slli_epi32(_mm_and_si128(_mm_srl_epi32(pixels, down[1]), low), 8));
    out = _mm_or_si128(out, _mm_slli_epi32(_mm_and_si128(_mm_srl_epi32(pixels, down[2]), low), 16));
    // This one needs no mask: shifting left by 24 pushes everything but the wanted byte out of the
    // pixel.
    out = _mm_or_si128(out, _mm_slli_epi32(_mm_srl_epi32(pixels, down[3]), 24));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), out);
  }
  // The plain row finishes the last 0 to 3 pixels, and does all of a row narrower than four. Each
  // step loads its pixels before storing over them, so src and dst may be the same row.
  PermuteChannelsRow_C(src + 4 * x, dst + 4 * x, width - x, map);
}

// The fixed order 3, 2, 1, 0 needs fewer shifts than the general map: the outer bytes trade places
// by shifts of 24, the inner two by shifts of 8 under a mask. Pixel 0x44332211 gives outer
// 0x11000044 and inner 0x00223300, together 0x11223344.
void ReverseChannelsRow_SSE2(const uint8_t* src, uint8_t* dst, size_t width) {
  const __m128i middle = _mm_set1_epi32(0x00FF00);
  size_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
    const __m128i outer = _mm_or_si128(_mm_slli_epi32(p, 24), _mm_srli_epi32(p, 24));
    const __m128i inner = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 8), middle),
                                       _mm_slli_epi32(_mm_and_si128(p, middle), 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_or_si128(outer, inner));
  }
  ReverseChannelsRow_C(src + 4 * x, dst + 4 * x, width - x);
}

void WidenRowWithEdges_SSE2(const uint8_t* src, size_t width, size_t pad, float* dst) {
  // Takes dst before it is advanced, since the padding starts there; the row itself then begins
  // after `pad` pixels of four floats.
  WidenEdges(src, width, pad, dst);
  dst += 4 * pad;
  const size_t count = 4 * width;
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // Interleaving with zero widens the bytes as unsigned, so 200 stays 200; the second round
    // below takes the 16-bit values to 32 bits, which the float conversion needs.
    const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
    _mm_storeu_ps(dst + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
    _mm_storeu_ps(dst + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
    _mm_storeu_ps(dst + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
    _mm_storeu_ps(dst + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
  }
  for (; i < count; ++i) dst[i] = float(src[i]);
}

// Each tap's weight is stored four times, once a channel, so an output pixel uses 4 x taps floats.
// `taps` must be even, because each step reads taps t and t + 1. Even and odd taps are summed
// apart and added last, the same order of additions as in the AVX2 row's two register halves.
void FilterRowHorizontal_SSE2(const float* row, float* dst, size_t dstWidth, int taps, const int32_t* start,
                              const float* weight) {
  for (size_t x = 0; x < dstWidth; ++x, weight += 4 * taps) {
    // The window is read without bounds checks: start[x] to start[x] + taps - 1 must lie within
    // the widened row, counted from `row`.
    const float* window = row + 4 * ptrdiff_t(start[x]);
    __m128 even = _mm_setzero_ps(), odd = _mm_setzero_ps();
    for (int t = 0; t < taps; t += 2) {
      even = _mm_add_ps(even, _mm_mul_ps(_mm_loadu_ps(window + 4 * t), _mm_loadu_ps(weight + 4 * t)));
      odd = _mm_add_ps(odd, _mm_mul_ps(_mm_loadu_ps(window + 4 * t + 4), _mm_loadu_ps(weight + 4 * t + 4)));
    }
    _mm_storeu_ps(dst + 4 * x, _mm_add_ps(even, odd));
  }
}

void FilterRowVertical_SSE2(const float* const* rows, const float* weight, int taps, float* sum, uint8_t* dst,
                            size_t count) {
  // Sixteen values a step, summed in registers over every tap, then rounded and packed to bytes.
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255), half = _mm_set1_ps(0.5f);
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128 s[4];
    const __m128 first = _mm_set1_ps(weight[0]);
    // Tap 0 sets up the sums, so it is multiplied even when its weight is zero and `taps` must be
    // at least 1. Later taps of zero weight are skipped without reading their rows.
    for (int k = 0; k < 4; ++k) s[k] = _mm_mul_ps(_mm_loadu_ps(rows[0] + i + 4 * k), first);
    for (int t = 1; t < taps; ++t) {
      if (weight[t] == 0) continue;
      const __m128 w = _mm_set1_ps(weight[t]);
      for (int k = 0; k < 4; ++k) s[k] = _mm_add_ps(s[k], _mm_mul_ps(_mm_loadu_ps(rows[t] + i + 4 * k), w));
    }
    __m128i v[4];
    // Clamping comes before the half is added and the fraction cut off: 254.6 becomes 255.1 and
    // then 255, 300 becomes 255.5 and then 255, and -3 becomes 0.5 and then 0.
    for (int k = 0; k < 4; ++k) v[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(_mm_max_ps(s[k], zero), top), half));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), bytes);
  }
  // Finishes the values from i on, fewer than sixteen.
  FilterVerticalTail(rows, weight, taps, dst, i, count);
}

void FilterRowHorizontalFixed_SSE2(const uint8_t* row, int16_t* dst, size_t dstWidth, int taps, const int32_t* start,
                                   const int16_t* weight, size_t period) {
  // Two neighbouring pixels of a window a step, their bytes interleaved channel by channel, so that one
  // multiply-add of pairs weighs both; two output pixels a step, packed to 16 bits together.
  const __m128i zero = _mm_setzero_si128();
  // Half of what the shift in `pixel` drops, so that the shift rounds to nearest. Where the
  // weights sum to 1 << kWeightBits, a flat channel value of 100 comes out as 100 << kCarryBits.
  const __m128i round = _mm_set1_epi32(1 << (kWeightBits - kCarryBits - 1));
  auto pixel = [&](const uint8_t* window, const int16_t* w) {
    __m128i sum = _mm_setzero_si128();
    for (int t = 0; t < taps; t += 2) {
      // Loads just the eight bytes of pixels t and t + 1, so an even window is never read past its
      // end.
      const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(window + 4 * t));
      // Bytes a0 a1 a2 a3 b0 b1 b2 b3 become a0 b0 a1 b1 a2 b2 a3 b3 in 16 bits; the multiply-add
      // then gives one 32-bit sum a channel.
      const __m128i paired = _mm_unpacklo_epi8(_mm_unpacklo_epi8(two, _mm_srli_si128(two, 4)), zero);
      const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * t));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(paired, weights));
    }
    return _mm_srai_epi32(_mm_add_epi32(sum, round), kWeightBits - kCarryBits);
  };
  const int16_t* const end = weight + HorizontalFixedWeightCount(period, taps);
  const int16_t* w = weight;
  size_t x = 0;
  for (; x + 2 <= dstWidth; x += 2) {
    const __m128i a = pixel(row + 4 * ptrdiff_t(start[x]), w);
    // The table holds the weights of two outputs interleaved: for each pair of taps, eight values
    // for the first pixel and then eight for the second. Hence the offset of 8 here and the stride
    // of 8 x t in `pixel`.
    const __m128i b = pixel(row + 4 * ptrdiff_t(start[x + 1]), w + 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_packs_epi32(a, b));
    w += 8 * taps;
    // The weights repeat after a period, so reading wraps to the start of the table. The test is
    // for equality, so the table must hold a whole number of steps of 8 x taps.
    if (w == end) w = weight;
  }
  FilterHorizontalFixedTail(row, dst, x, dstWidth, taps, start, weight, period);
}

void FilterRowVerticalFixed_SSE2(const int16_t* const* rows, const int16_t* weight, int taps, uint8_t* dst,
                                 size_t count) {
  // Sixteen values a step. SSE2 has no multiply-high with rounding: from the product's halves,
  // (a x w + 2^14) >> 15 = 2 x high + ((low >> 14) + 1) >> 1, low taken as unsigned.
  const __m128i one = _mm_set1_epi16(1), round = _mm_set1_epi16(1 << (kVerticalBits - 1));
  auto product = [&](const int16_t* from, __m128i w) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i high = _mm_mulhi_epi16(a, w), low = _mm_mullo_epi16(a, w);
    // The low half must be shifted as unsigned. For a = 3 and w = 16384 the product is 49152: high
    // is 0, low >> 14 is 3, and (3 + 1) >> 1 gives 2, which is 1.5 rounded. Taken as signed, low
    // would give 0.
    return _mm_add_epi16(_mm_add_epi16(high, high), _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(low, 14), one), 1));
  };
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i w = _mm_set1_epi16(weight[0]);
    __m128i first = product(rows[0] + i, w), second = product(rows[0] + i + 8, w);
    for (int t = 1; t < taps; ++t) {
      w = _mm_set1_epi16(weight[t]);
      // These additions wrap instead of saturating, so the running sums, and the rounding term
      // added after them, must fit in 16 signed bits.
      first = _mm_add_epi16(first, product(rows[t] + i, w));
      second = _mm_add_epi16(second, product(rows[t] + i + 8, w));
    }
    first = _mm_srai_epi16(_mm_add_epi16(first, round), kVerticalBits);
    second = _mm_srai_epi16(_mm_add_epi16(second, round), kVerticalBits);
    // The shift keeps the sign, so a sum below zero packs to 0 and one above 255 packs to 255.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(first, second));
  }
  FilterVerticalFixedTail(rows, weight, taps, dst, i, count);
}

}  // namespace vImageRows

// SSE2 rows, bit-identical to the C rows; the baseline of every x86-64 processor. Built without
// floating-point contraction. Without FMA the double-precision steps stay in double precision; the
// rounding of the conversions uses ceil(x - 0.5f), which equals trunc(double(x) + 0.49999999) for every
// float the formulas produce (see Q_2vuy_row_avx2.cpp).
#include "Q_2vuy_row.h"

#include <emmintrin.h>

#include <cstring>

namespace Q_2vuy_row {

namespace {

// ceil(x - 0.5f) without SSE4.1: truncation, plus one where it rounded down.
inline __m128i RoundUp49(__m128 x) {
  // The 0.5 is taken off first, so an exact half goes down: 16.5 becomes 16.0 and stays 16, while
  // 16.7 becomes 16.2 and ends as 17.
  const __m128 shifted = _mm_sub_ps(x, _mm_set1_ps(0.5f));
  const __m128i truncated = _mm_cvttps_epi32(shifted);
  // The comparison yields an all-ones lane, which is -1 as an integer, where truncation fell below
  // the shifted value; subtracting that lane adds the one. For a negative such as -1.2, truncation
  // to -1 is already the ceiling, so nothing is added.
  const __m128i roundedDown = _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(truncated), shifted));
  return _mm_sub_epi32(truncated, roundedDown);
}

// float(double(x) * c + d) for four lanes.
inline __m128 MulAddInDouble(__m128 x, double c, double d) {
  const __m128d vc = _mm_set1_pd(c), vd = _mm_set1_pd(d);
  const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(x), vc), vd);
  // The conversion to double reads only the two low lanes, so lanes 2 and 3 are moved down first.
  const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), vc), vd);
  // Rounding to float happens once, here, after both the product and the sum; a float step in
  // between could change the last bit.
  return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

// float(double(i) * c) (or / c) for four integer lanes.
inline __m128 IntTimesInDouble(__m128i i, double c) {
  const __m128d vc = _mm_set1_pd(c);
  const __m128d low = _mm_mul_pd(_mm_cvtepi32_pd(i), vc);
  // Lanes 2 and 3 go to the bottom because the integer conversion, too, reads only two lanes.
  const __m128d high = _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(i, _MM_SHUFFLE(3, 2, 3, 2))), vc);
  return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

// Divides by 255 first and multiplies by the opacity second, each step rounded in double. Folding
// them into one factor, opacity / 255, would round differently and could break bit identity with
// the C rows. An alpha of 255 at opacity 1 gives exactly 1.
inline __m128 IntOver255TimesInDouble(__m128i i, double opacity) {
  const __m128d d255 = _mm_set1_pd(255.0), vo = _mm_set1_pd(opacity);
  const __m128d low = _mm_mul_pd(_mm_div_pd(_mm_cvtepi32_pd(i), d255), vo);
  const __m128d high = _mm_mul_pd(_mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(i, _MM_SHUFFLE(3, 2, 3, 2))), d255), vo);
  return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

// The 16-byte helpers use the unaligned forms, so row pointers may start at any address.
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Reads just 8 bytes and clears the upper half of the register.
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// trunc(a x s + b x t) for 16 bytes.
inline __m128i BlendBytes16(__m128i a, __m128i b, __m128 s, __m128 t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i aw[2] = {_mm_unpacklo_epi8(a, zero), _mm_unpackhi_epi8(a, zero)};
  const __m128i bw[2] = {_mm_unpacklo_epi8(b, zero), _mm_unpackhi_epi8(b, zero)};
  __m128i out[4];
  for (int k = 0; k < 4; ++k) {
    // Output k covers bytes 4k to 4k + 3: k >> 1 picks the half that was widened to 16 bits, k & 1
    // the low or high four of it.
    const __m128i ad = (k & 1) ? _mm_unpackhi_epi16(aw[k >> 1], zero) : _mm_unpacklo_epi16(aw[k >> 1], zero);
    const __m128i bd = (k & 1) ? _mm_unpackhi_epi16(bw[k >> 1], zero) : _mm_unpacklo_epi16(bw[k >> 1], zero);
    // Truncation, not rounding: 10 and 13 at equal weights give 11.5, stored as 11.
    out[k] = _mm_cvttps_epi32(
        _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(ad), s), _mm_mul_ps(_mm_cvtepi32_ps(bd), t)));
  }
  // Packing in the order 0, 1, 2, 3 restores the byte order, and the saturating packs hold the
  // results to 0..255.
  return _mm_packus_epi16(_mm_packs_epi32(out[0], out[1]), _mm_packs_epi32(out[2], out[3]));
}

// Byte average that rounds down. The SSE2 average rounds up, and the lowest bit of x ^ y is set
// exactly when the sum is odd, so that bit is taken off again: 3 and 4 average to 4, less 1 is 3;
// 3 and 5 give 4 with nothing to take off.
inline __m128i AverageDown(__m128i x, __m128i y) {
  return _mm_sub_epi8(_mm_avg_epu8(x, y), _mm_and_si128(_mm_xor_si128(x, y), _mm_set1_epi8(1)));
}

struct Converted {
  __m128i y, cb, cr;  // y per pixel lane; cb, cr pair averages in the even lanes
};

// Memory order A R G B read as a little-endian lane puts alpha in the low byte and B in the top
// one, so B needs a shift but no mask. Alpha is ignored here.
inline Converted ConvertARGB4(__m128i px) {
  const __m128i byteMask = _mm_set1_epi32(0xff);
  const __m128 R = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), byteMask));
  const __m128 G = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), byteMask));
  const __m128 B = _mm_cvtepi32_ps(_mm_srli_epi32(px, 24));
  const YCbCrConstants& k = kYCbCr;
  // The sum is formed as (R + G) + B; another grouping could round differently in single
  // precision.
  const __m128 yPrime = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(k.cr), R), _mm_mul_ps(_mm_set1_ps(k.cg), G)),
                                   _mm_mul_ps(_mm_set1_ps(k.cb), B));
  const __m128 y = MulAddInDouble(yPrime, k.lumaRange, k.lumaOffset);
  // Both chroma values derive from the unscaled float luma, not from the scaled and rounded y.
  const __m128 cbScaled = MulAddInDouble(_mm_mul_ps(_mm_sub_ps(B, yPrime), _mm_set1_ps(k.cu)), k.chromaRange, k.chromaOffset);
  const __m128 crScaled = MulAddInDouble(_mm_mul_ps(_mm_sub_ps(R, yPrime), _mm_set1_ps(k.cv)), k.chromaRange, k.chromaOffset);
  const __m128i cb = RoundUp49(cbScaled), cr = RoundUp49(crScaled);
  // Each pixel's chroma is rounded before the pair is averaged, and the average rounds down: 128
  // and 131 give 259 >> 1 = 129. The 64-bit shift brings the odd lane down to its even neighbour;
  // the odd lanes of the result hold leftovers that PackPairs drops.
  return {RoundUp49(y), _mm_srli_epi32(_mm_add_epi32(cb, _mm_srli_epi64(cb, 32)), 1),
          _mm_srli_epi32(_mm_add_epi32(cr, _mm_srli_epi64(cr, 32)), 1)};
}

// Cb | Y0 << 8 | Cr << 16 | Y1 << 24 of two pairs (even lanes) in the low 8 bytes.
inline __m128i PackPairs(__m128i y, __m128i cb, __m128i cr) {
  // The 64-bit shift of y by 8 carries Y1 from bit 32 of the pair down to bit 24, while Y0 shifts
  // out to nothing as long as it is below 256. Nothing is masked here, so the values in use must
  // already lie in 0..255 or they spill into neighbouring bytes.
  const __m128i words = _mm_or_si128(_mm_or_si128(cb, _mm_slli_epi32(y, 8)),
                                     _mm_or_si128(_mm_slli_epi32(cr, 16), _mm_srli_epi64(y, 8)));
  // Lanes 0 and 2 hold the finished pairs; the odd lanes are discarded.
  return _mm_shuffle_epi32(words, _MM_SHUFFLE(2, 0, 2, 0));
}

}  // namespace

// Converts whole groups of eight pixels only: a width of 20 writes 16 pixels and leaves the last
// four of dst untouched.
void Row_2vuy_to_ARGB_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  const __m128i zero = _mm_setzero_si128(), alpha = _mm_set1_epi32(255), lowWord = _mm_set1_epi32(0xffff);
  const YCbCrConstants& k = kYCbCr;
  const __m128 kY = _mm_set1_ps(k.yScale), kRV = _mm_set1_ps(k.rFromCr), kGU = _mm_set1_ps(k.gFromCb),
               kGV = _mm_set1_ps(k.gFromCr), kBU = _mm_set1_ps(k.bFromCb);
  const __m128 lumaOffset = _mm_set1_ps(float(k.lumaOffset)), chromaOffset = _mm_set1_ps(float(k.chromaOffset));
  for (int x = 0; x + 8 <= width; x += 8, src += 16, dst += 32) {
    const __m128i s = Load16(src);
    for (int h = 0; h < 2; ++h) {
      // After widening, each 32-bit lane holds a chroma sample in its low word and a luma sample
      // in its high word.
      const __m128i words = h ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);  // two pairs
      const __m128i chroma = _mm_and_si128(words, lowWord);                                // Cb Cr Cb Cr
      const __m128 y = _mm_sub_ps(_mm_cvtepi32_ps(_mm_srli_epi32(words, 16)), lumaOffset);
      // Each chroma sample is repeated for both pixels of its pair, without interpolation: the
      // lanes become Cb0 Cb0 Cb1 Cb1, and likewise for Cr below.
      const __m128 u = _mm_sub_ps(_mm_cvtepi32_ps(_mm_shuffle_epi32(chroma, _MM_SHUFFLE(2, 2, 0, 0))), chromaOffset);
      const __m128 v = _mm_sub_ps(_mm_cvtepi32_ps(_mm_shuffle_epi32(chroma, _MM_SHUFFLE(3, 3, 1, 1))), chromaOffset);
      const __m128 ys = _mm_mul_ps(kY, y);
      const __m128 R = _mm_add_ps(ys, _mm_mul_ps(kRV, v));
      const __m128 G = _mm_sub_ps(_mm_sub_ps(ys, _mm_mul_ps(kGU, u)), _mm_mul_ps(kGV, v));
      const __m128 B = _mm_add_ps(ys, _mm_mul_ps(kBU, u));
      // Bytes A0-3 G0-3 R0-3 B0-3, then interleaved to A R G B per pixel.
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(alpha, RoundUp49(G)),
                                             _mm_packs_epi32(RoundUp49(R), RoundUp49(B)));
      // The packs above have already clamped out-of-range colours to 0..255. This step gives A0 R0
      // A1 R1 and so on in the low half and G0 B0 G1 B1 and so on in the high half; the 16-bit
      // interleave then joins them pixel by pixel.
      const __m128i arGb = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
      Store16(dst + 16 * h, _mm_unpacklo_epi16(arGb, _mm_srli_si128(arGb, 8)));
    }
  }
}

// Takes four pixels, two chroma pairs, per step; a remainder of up to three pixels is not written.
void Row_ARGB_to_2vuy_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x + 4 <= width; x += 4, src += 16, dst += 8) {
    const Converted c = ConvertARGB4(Load16(src));
    Store8(dst, PackPairs(c.y, c.cb, c.cr));
  }
}

// Composites the converted pixels over what dst already holds, so dst must contain a valid 2vuy
// row beforehand. The weight of the new picture is the pixel's alpha times the opacity.
void Row_ARGB_to_2vuy_Alpha_SSE2(const uint8_t* src, uint8_t* dst, int width, float opacity) {
  const __m128i zero = _mm_setzero_si128(), lowWord = _mm_set1_epi32(0xffff);
  const __m128 one = _mm_set1_ps(1), half = _mm_set1_ps(0.5f);
  for (int x = 0; x + 4 <= width; x += 4, src += 16, dst += 8) {
    const __m128i px = Load16(src);
    const Converted c = ConvertARGB4(px);
    const __m128 a = IntOver255TimesInDouble(_mm_and_si128(px, _mm_set1_epi32(0xff)), opacity);
    const __m128 oneMinusA = _mm_sub_ps(one, a);
    // The shuffle swaps the two pixels of each pair, so both lanes get the pair's mean weight.
    // Chroma is shared by two pixels and cannot follow each alpha: with weights 1 and 0, the old
    // chroma keeps 0.5.
    const __m128 oldChromaWeight =
        _mm_mul_ps(_mm_add_ps(_mm_shuffle_ps(oneMinusA, oneMinusA, _MM_SHUFFLE(2, 3, 0, 1)), oneMinusA), half);
    const __m128 newChromaWeight = _mm_sub_ps(one, oldChromaWeight);

    // The old pixels are read before the store below overwrites the same 8 bytes.
    const __m128i old = _mm_unpacklo_epi8(Load8(dst), zero);
    const __m128i oldChroma = _mm_and_si128(old, lowWord);
    const __m128 oldY = _mm_cvtepi32_ps(_mm_srli_epi32(old, 16));
    const __m128 oldCb = _mm_cvtepi32_ps(_mm_shuffle_epi32(oldChroma, _MM_SHUFFLE(2, 2, 0, 0)));
    const __m128 oldCr = _mm_cvtepi32_ps(_mm_shuffle_epi32(oldChroma, _MM_SHUFFLE(3, 3, 1, 1)));

    // Luma uses each pixel's own weight and truncates: old 16 and new 235 at a = 0.5 give 125.5,
    // stored as 125.
    const __m128i y = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(oldY, oneMinusA), _mm_mul_ps(_mm_cvtepi32_ps(c.y), a)));
    const __m128i cb = _mm_cvttps_epi32(
        _mm_add_ps(_mm_mul_ps(oldCb, oldChromaWeight), _mm_mul_ps(_mm_cvtepi32_ps(c.cb), newChromaWeight)));
    const __m128i cr = _mm_cvttps_epi32(
        _mm_add_ps(_mm_mul_ps(oldCr, oldChromaWeight), _mm_mul_ps(_mm_cvtepi32_ps(c.cr), newChromaWeight)));
    Store8(dst, PackPairs(y, cb, cr));
  }
}

// The length counts bytes, not pixels, and only whole blocks of 16 are written. At t = 0 the
// result is exactly a, at t = 1 exactly b.
void Row_Blend_SSE2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, float t) {
  const __m128 vt = _mm_set1_ps(t), vs = _mm_set1_ps(1 - t);
  for (int i = 0; i + 16 <= bytes; i += 16) Store16(dst + i, BlendBytes16(Load16(a + i), Load16(b + i), vs, vt));
}

// Dissolves from a to b with a mask of one byte per pixel, four pixels per step. Brighter mask
// pixels reach b earlier.
void Row_BlendMask_SSE2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int width, float t, const uint8_t* mask) {
  const __m128i zero = _mm_setzero_si128();
  const __m128 one = _mm_set1_ps(1), half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2), vt = _mm_set1_ps(t);
  for (int x = 0; x + 4 <= width; x += 4, a += 8, b += 8, dst += 8, mask += 4) {
    int32_t maskBytes;
    // Copying exactly four bytes avoids both an aligned-access assumption and a read past the mask
    // group.
    std::memcpy(&maskBytes, mask, 4);
    const __m128i m = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(maskBytes), zero), zero);
    const __m128 level = IntTimesInDouble(m, 1.0 / 255);
    // The weight of b is 2 x (level + t) x t, held to 1. At t = 0.5 a mask of 0 gives 0.5, and a
    // mask of 255 gives 1.5, cut to 1. At t = 0 the weight is 0 and at t = 1 it is 1, whatever the
    // mask, so the dissolve starts and ends clean.
    const __m128 g = _mm_min_ps(_mm_mul_ps(_mm_mul_ps(two, _mm_add_ps(level, vt)), vt), one);
    const __m128 gSwap = _mm_shuffle_ps(g, g, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 gc = _mm_mul_ps(_mm_add_ps(g, gSwap), half);
    const __m128 oneMinusG = _mm_sub_ps(one, g);
    // The chroma weight of a is averaged from the two 1 - g values rather than taken as 1 - gc,
    // which could round differently.
    const __m128 ac = _mm_mul_ps(_mm_add_ps(oneMinusG, _mm_sub_ps(one, gSwap)), half);
    const __m128i aw = _mm_unpacklo_epi8(Load8(a), zero), bw = _mm_unpacklo_epi8(Load8(b), zero);
    __m128i out[2];
    for (int p = 0; p < 2; ++p) {  // bytes Cb Y0 Cr Y1 of pair p
      // Interleaving pair-mean and per-pixel weights gives the order Cb Y0 Cr Y1; both chroma
      // lanes get the same mean.
      const __m128 wa = p ? _mm_unpackhi_ps(ac, oneMinusG) : _mm_unpacklo_ps(ac, oneMinusG);
      const __m128 wb = p ? _mm_unpackhi_ps(gc, g) : _mm_unpacklo_ps(gc, g);
      const __m128i ad = p ? _mm_unpackhi_epi16(aw, zero) : _mm_unpacklo_epi16(aw, zero);
      const __m128i bd = p ? _mm_unpackhi_epi16(bw, zero) : _mm_unpacklo_epi16(bw, zero);
      out[p] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(ad), wa), _mm_mul_ps(_mm_cvtepi32_ps(bd), wb)));
    }
    const __m128i words = _mm_packs_epi32(out[0], out[1]);
    // Only the low 8 bytes are stored, so the same words can fill both halves of the pack.
    Store8(dst, _mm_packus_epi16(words, words));
  }
}

// Halves the picture both ways, averaging the two rows first and neighbouring pairs second. Both
// averages round down, so the order matters: 1 and 2 above 2 and 2 give 1 and 2, then 1, though
// the true mean is 1.75.
void Row_ReduceTwoUp_SSE2(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int width) {
  // 8 output pixels (16 bytes) from 16 source pixels (32 bytes) of each row.
  for (int x = 0; x + 8 <= width; x += 8, dst += 16, row0 += 32, row1 += 32) {
    // The casts change only the type, so that the two-register float shuffle can pick whole 4-byte
    // pairs; no value is converted.
    const __m128 r0 = _mm_castsi128_ps(AverageDown(Load16(row0), Load16(row1)));
    const __m128 r1 = _mm_castsi128_ps(AverageDown(Load16(row0 + 16), Load16(row1 + 16)));
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(r0, r1, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 1, 3, 1)));
    Store16(dst, AverageDown(even, odd));
  }
}

// Halves one source row horizontally and blends it over the row in under, with opacity as the
// weight of the reduced picture.
void Row_ReduceBlendPIP_SSE2(uint8_t* dst, const uint8_t* src, const uint8_t* under, int width, float opacity) {
  const __m128 vt = _mm_set1_ps(opacity), vs = _mm_set1_ps(1 - opacity);
  const __m128i chromaBytes = _mm_set1_epi32(0x00ff00ff), byte1 = _mm_set1_epi32(0x0000ff00);
  // Two output pairs from four source pairs (16 bytes): with the even source pairs E and the odd ones O,
  // Cb and Cr average E and O, Y0 averages the two lumas of E, Y1 those of O.
  auto reduce4 = [&](const uint8_t* s) {
    const __m128i pairs = Load16(s);
    const __m128i even = _mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i odd = _mm_shuffle_epi32(pairs, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128i chroma = AverageDown(even, odd);
    // Shifting by 16 puts Y1 on top of Y0 in byte 1, the only byte of this average that is kept.
    const __m128i y0 = AverageDown(even, _mm_srli_epi32(even, 16));
    const __m128i y1 = AverageDown(odd, _mm_srli_epi32(odd, 16));
    // The mean luma of the odd pair also lies in byte 1 and moves up to byte 3, the place of Y1.
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(chroma, chromaBytes), _mm_and_si128(y0, byte1)),
                        _mm_slli_epi32(_mm_and_si128(y1, byte1), 16));
  };
  for (int x = 0; x + 8 <= width; x += 8, dst += 16, src += 32, under += 16) {
    // Each reduce4 result repeats its 8 useful bytes, so the low halves of two calls make a full
    // 16.
    const __m128i reduced = _mm_unpacklo_epi64(reduce4(src), reduce4(src + 16));
    Store16(dst, BlendBytes16(Load16(under), reduced, vs, vt));
  }
}

}  // namespace Q_2vuy_row

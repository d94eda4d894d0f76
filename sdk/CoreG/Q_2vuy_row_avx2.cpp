// AVX2 rows (with FMA), bit-identical to the C rows. Built with -mavx2 -mfma and without
// floating-point contraction: the only fused multiply-adds are the written ones, each replacing a
// double-precision step whose exact result is then rounded once to single precision.
//
// Two facts make the single-precision vector arithmetic match the C rows:
// - trunc(double(x) + 0.49999999) == ceil(x - 0.5f) for every float x the kernels produce: x - 0.5f is
//   exact for x >= 0.5 (|x| < 2^23), and a float x >= 0.5 cannot lie strictly between n + 0.5 and
//   n + 0.50000001, so both round halves down; for x < 0.5 both give at most 0.
// - float(double(p) * c + d) == fmaf(p, c, d) when the double expression is exact or its error cannot
//   reach a rounding boundary of the float result: true for luma (p < 256, c = 219/256, d = 16) and
//   chroma (c = 0.875, d = 128) on the values these formulas produce.
// The exactness tests compare every variant with the C rows over every input of the converters.
#include "Q_2vuy_row.h"

#include <immintrin.h>

namespace Q_2vuy_row {

namespace {

inline __m256i RoundUp49(__m256 x) {
  const __m256 shifted = _mm256_sub_ps(x, _mm256_set1_ps(0.5f));
  return _mm256_cvttps_epi32(_mm256_round_ps(shifted, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC));
}

// Dword lanes from bytes of a 16-byte block broadcast to both halves (-1 gives zero).
#define Q_BYTES_TO_DWORDS(b0, b1, b2, b3, b4, b5, b6, b7)                                                      \
  _mm256_setr_epi8(b0, -1, -1, -1, b1, -1, -1, -1, b2, -1, -1, -1, b3, -1, -1, -1, b4, -1, -1, -1, b5, -1, -1, \
                   -1, b6, -1, -1, -1, b7, -1, -1, -1)

inline __m256i Broadcast16(const uint8_t* p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

inline __m256 BytesToFloat8(const uint8_t* p) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

// Four vectors of eight dwords (in byte order 0-7, 8-15, 16-23, 24-31) to 32 saturated bytes.
inline __m256i PackDwordsToBytes(__m256i d0, __m256i d1, __m256i d2, __m256i d3) {
  const __m256i w01 = _mm256_packs_epi32(d0, d1);
  const __m256i w23 = _mm256_packs_epi32(d2, d3);
  const __m256i bytes = _mm256_packus_epi16(w01, w23);
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// trunc(a x s + b x t) for 32 bytes: the cross-fade and the picture inset.
inline __m256i BlendBytes32(const uint8_t* a, const uint8_t* b, __m256 s, __m256 t) {
  __m256i out[4];
  for (int k = 0; k < 4; ++k) {
    const __m256 fa = BytesToFloat8(a + 8 * k);
    const __m256 fb = BytesToFloat8(b + 8 * k);
    out[k] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(fa, s), _mm256_mul_ps(fb, t)));
  }
  return PackDwordsToBytes(out[0], out[1], out[2], out[3]);
}

// Floor of the byte-wise average ((x + y) >> 1).
inline __m256i AverageDown(__m256i x, __m256i y) {
  const __m256i roundedUp = _mm256_avg_epu8(x, y);
  return _mm256_sub_epi8(roundedUp, _mm256_and_si256(_mm256_xor_si256(x, y), _mm256_set1_epi8(1)));
}

// The new Cb Y0 Cr Y1 of eight ARGB pixels: Y per pixel lane, Cb and Cr (pair averages) in even lanes.
struct Converted {
  __m256i y, cb, cr;
};

inline Converted ConvertARGB8(__m256i px) {
  const __m256 R = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, Q_BYTES_TO_DWORDS(1, 5, 9, 13, 1, 5, 9, 13)));
  const __m256 G = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, Q_BYTES_TO_DWORDS(2, 6, 10, 14, 2, 6, 10, 14)));
  const __m256 B = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, Q_BYTES_TO_DWORDS(3, 7, 11, 15, 3, 7, 11, 15)));
  const __m256 yPrime =
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(const_cr), R), _mm256_mul_ps(_mm256_set1_ps(const_cg), G)),
                    _mm256_mul_ps(_mm256_set1_ps(const_cb), B));
  const __m256 y = _mm256_fmadd_ps(yPrime, _mm256_set1_ps(219.0f / 256.0f), _mm256_set1_ps(16.0f));
  const __m256 pu = _mm256_mul_ps(_mm256_sub_ps(B, yPrime), _mm256_set1_ps(const_cu));
  const __m256 pv = _mm256_mul_ps(_mm256_sub_ps(R, yPrime), _mm256_set1_ps(const_cv));
  const __m256i cb = RoundUp49(_mm256_fmadd_ps(pu, _mm256_set1_ps(0.875f), _mm256_set1_ps(128.0f)));
  const __m256i cr = RoundUp49(_mm256_fmadd_ps(pv, _mm256_set1_ps(0.875f), _mm256_set1_ps(128.0f)));
  // (cb0 + cb1) >> 1 in the even lane of each pair.
  const __m256i cbPair = _mm256_srli_epi32(_mm256_add_epi32(cb, _mm256_srli_epi64(cb, 32)), 1);
  const __m256i crPair = _mm256_srli_epi32(_mm256_add_epi32(cr, _mm256_srli_epi64(cr, 32)), 1);
  return {RoundUp49(y), cbPair, crPair};
}

}  // namespace

void Row_2vuy_to_ARGB_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  const __m256i yIndex = Q_BYTES_TO_DWORDS(1, 3, 5, 7, 9, 11, 13, 15);
  const __m256i uIndex = Q_BYTES_TO_DWORDS(0, 0, 4, 4, 8, 8, 12, 12);
  const __m256i vIndex = Q_BYTES_TO_DWORDS(2, 2, 6, 6, 10, 10, 14, 14);
  // Bytes R0-3 G0-3 A0-3 B0-3 of each half to A R G B per pixel.
  const __m256i toARGB = _mm256_setr_epi8(8, 0, 4, 12, 9, 1, 5, 13, 10, 2, 6, 14, 11, 3, 7, 15, 8, 0, 4, 12, 9, 1, 5,
                                          13, 10, 2, 6, 14, 11, 3, 7, 15);
  const __m256i alpha = _mm256_set1_epi32(255);
  const __m256 kY = _mm256_set1_ps(1.1643828f), kRV = _mm256_set1_ps(1.7927421f), kGU = _mm256_set1_ps(0.21325f),
               kGV = _mm256_set1_ps(0.53291017f), kBU = _mm256_set1_ps(2.1124024f);
  const __m256 k16 = _mm256_set1_ps(16), k128 = _mm256_set1_ps(128);
  // The halves hold pixels 0-3 and 4-7 of each block of eight.
  for (int x = 0; x + 8 <= width; x += 8, src += 16, dst += 32) {
    const __m256i s = Broadcast16(src);
    const __m256 y = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(s, yIndex)), k16);
    const __m256 u = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(s, uIndex)), k128);
    const __m256 v = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(s, vIndex)), k128);
    const __m256 ys = _mm256_mul_ps(kY, y);
    const __m256 R = _mm256_add_ps(ys, _mm256_mul_ps(kRV, v));
    const __m256 G = _mm256_sub_ps(_mm256_sub_ps(ys, _mm256_mul_ps(kGU, u)), _mm256_mul_ps(kGV, v));
    const __m256 B = _mm256_add_ps(ys, _mm256_mul_ps(kBU, u));
    const __m256i rg = _mm256_packs_epi32(RoundUp49(R), RoundUp49(G));
    const __m256i ab = _mm256_packs_epi32(alpha, RoundUp49(B));
    const __m256i bytes = _mm256_packus_epi16(rg, ab);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_shuffle_epi8(bytes, toARGB));
  }
}

void Row_ARGB_to_2vuy_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  const __m256i evenLanes = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  for (int x = 0; x + 8 <= width; x += 8, src += 32, dst += 16) {
    const Converted c = ConvertARGB8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)));
    // Cb | Y0 << 8 | Cr << 16 | Y1 << 24 in the even lanes.
    const __m256i words = _mm256_or_si256(_mm256_or_si256(c.cb, _mm256_slli_epi32(c.y, 8)),
                                          _mm256_or_si256(_mm256_slli_epi32(c.cr, 16), _mm256_srli_epi64(c.y, 8)));
    const __m256i packed = _mm256_permutevar8x32_epi32(words, evenLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(packed));
  }
}

void Row_ARGB_to_2vuy_Alpha_AVX2(const uint8_t* src, uint8_t* dst, int width, float opacity) {
  const __m256i evenLanes = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256 one = _mm256_set1_ps(1), half = _mm256_set1_ps(0.5f);
  const __m256d opacityD = _mm256_set1_pd(opacity), d255 = _mm256_set1_pd(255.0);
  for (int x = 0; x + 8 <= width; x += 8, src += 32, dst += 16) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const Converted c = ConvertARGB8(px);
    // a = A / 255 x opacity in double, stored as single.
    const __m256i A = _mm256_shuffle_epi8(px, Q_BYTES_TO_DWORDS(0, 4, 8, 12, 0, 4, 8, 12));
    const __m128 aLow = _mm256_cvtpd_ps(
        _mm256_mul_pd(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(A)), d255), opacityD));
    const __m128 aHigh = _mm256_cvtpd_ps(
        _mm256_mul_pd(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(A, 1)), d255), opacityD));
    const __m256 a = _mm256_set_m128(aHigh, aLow);
    const __m256 oneMinusA = _mm256_sub_ps(one, a);
    // c = ((1 - a1) + (1 - a0)) x 0.5 for both lanes of a pair.
    const __m256 oldChromaWeight = _mm256_mul_ps(
        _mm256_add_ps(_mm256_shuffle_ps(oneMinusA, oneMinusA, _MM_SHUFFLE(2, 3, 0, 1)), oneMinusA), half);
    const __m256 newChromaWeight = _mm256_sub_ps(one, oldChromaWeight);

    const __m256i old = Broadcast16(dst);
    const __m256 oldY = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(old, Q_BYTES_TO_DWORDS(1, 3, 5, 7, 9, 11, 13, 15)));
    const __m256 oldCb = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(old, Q_BYTES_TO_DWORDS(0, 0, 4, 4, 8, 8, 12, 12)));
    const __m256 oldCr = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(old, Q_BYTES_TO_DWORDS(2, 2, 6, 6, 10, 10, 14, 14)));

    const __m256i y = _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(oldY, oneMinusA), _mm256_mul_ps(_mm256_cvtepi32_ps(c.y), a)));
    const __m256i cb = _mm256_cvttps_epi32(_mm256_add_ps(
        _mm256_mul_ps(oldCb, oldChromaWeight), _mm256_mul_ps(_mm256_cvtepi32_ps(c.cb), newChromaWeight)));
    const __m256i cr = _mm256_cvttps_epi32(_mm256_add_ps(
        _mm256_mul_ps(oldCr, oldChromaWeight), _mm256_mul_ps(_mm256_cvtepi32_ps(c.cr), newChromaWeight)));
    const __m256i words = _mm256_or_si256(_mm256_or_si256(cb, _mm256_slli_epi32(y, 8)),
                                          _mm256_or_si256(_mm256_slli_epi32(cr, 16), _mm256_srli_epi64(y, 8)));
    const __m256i packed = _mm256_permutevar8x32_epi32(words, evenLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(packed));
  }
}

void Row_Blend_AVX2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, float t) {
  const __m256 vt = _mm256_set1_ps(t), vs = _mm256_set1_ps(1 - t);
  for (int i = 0; i + 32 <= bytes; i += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), BlendBytes32(a + i, b + i, vs, vt));
}

void Row_BlendMask_AVX2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int width, float t, const uint8_t* mask) {
  const __m256 one = _mm256_set1_ps(1), half = _mm256_set1_ps(0.5f), two = _mm256_set1_ps(2);
  const __m256 vt = _mm256_set1_ps(t);
  const __m256d inverse255 = _mm256_set1_pd(1.0 / 255);
  const __m256i lowIndex = Q_BYTES_TO_DWORDS(0, 1, 2, 3, 8, 9, 10, 11);
  const __m256i highIndex = Q_BYTES_TO_DWORDS(4, 5, 6, 7, 12, 13, 14, 15);
  for (int x = 0; x + 8 <= width; x += 8, a += 16, b += 16, dst += 16, mask += 8) {
    const __m256i m = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask)));
    const __m128 levelLow = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(m)), inverse255));
    const __m128 levelHigh =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(m, 1)), inverse255));
    const __m256 level = _mm256_set_m128(levelHigh, levelLow);
    const __m256 g = _mm256_min_ps(_mm256_mul_ps(_mm256_mul_ps(two, _mm256_add_ps(level, vt)), vt), one);
    const __m256 gSwap = _mm256_shuffle_ps(g, g, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256 gc = _mm256_mul_ps(_mm256_add_ps(g, gSwap), half);
    const __m256 oneMinusG = _mm256_sub_ps(one, g);
    const __m256 oneMinusGSwap = _mm256_sub_ps(one, gSwap);
    const __m256 ac = _mm256_mul_ps(_mm256_add_ps(oneMinusG, oneMinusGSwap), half);
    // Byte weights Cb Y0 Cr Y1: halves hold bytes 0-3 | 8-11 (low) and 4-7 | 12-15 (high).
    const __m256 wbLow = _mm256_unpacklo_ps(gc, g), wbHigh = _mm256_unpackhi_ps(gc, g);
    const __m256 waLow = _mm256_unpacklo_ps(ac, oneMinusG), waHigh = _mm256_unpackhi_ps(ac, oneMinusG);
    const __m256i va = Broadcast16(a), vb = Broadcast16(b);
    const __m256i outLow = _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(va, lowIndex)), waLow),
                      _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(vb, lowIndex)), wbLow)));
    const __m256i outHigh = _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(va, highIndex)), waHigh),
                      _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(vb, highIndex)), wbHigh)));
    const __m256i words = _mm256_packs_epi32(outLow, outHigh);  // halves: bytes 0-7 | 8-15
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const __m256i ordered = _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(ordered));
  }
}

void Row_ReduceTwoUp_AVX2(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int width) {
  // 16 output pixels (32 bytes) from 32 source pixels (64 bytes) of each row.
  for (int x = 0; x + 16 <= width; x += 16, dst += 32, row0 += 64, row1 += 64) {
    const __m256i r0 = AverageDown(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1)));
    const __m256i r1 = AverageDown(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + 32)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + 32)));
    // Even and odd source pairs side by side.
    const __m256 f0 = _mm256_castsi256_ps(r0), f1 = _mm256_castsi256_ps(r1);
    const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(f0, f1, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256i reduced = _mm256_permute4x64_epi64(AverageDown(even, odd), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), reduced);
  }
}

void Row_ReduceBlendPIP_AVX2(uint8_t* dst, const uint8_t* src, const uint8_t* under, int width, float opacity) {
  // Per 8 source bytes Cb Ya Cr Yb Cb' Yc Cr' Yd: Cb = avg(Cb, Cb'), Y0 = avg(Ya, Yb), Cr = avg(Cr, Cr'),
  // Y1 = avg(Yc, Yd).
  const __m256i firstIndex =
      _mm256_setr_epi8(0, 1, 2, 5, 8, 9, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 5, 8, 9, 10, 13, -1, -1, -1,
                       -1, -1, -1, -1, -1);
  const __m256i secondIndex =
      _mm256_setr_epi8(4, 3, 6, 7, 12, 11, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, 4, 3, 6, 7, 12, 11, 14, 15, -1, -1,
                       -1, -1, -1, -1, -1, -1);
  const __m256 vt = _mm256_set1_ps(opacity), vs = _mm256_set1_ps(1 - opacity);
  alignas(32) uint8_t reduced[32];
  for (int x = 0; x + 16 <= width; x += 16, dst += 32, src += 64, under += 32) {
    // Each 16-byte half gives 8 reduced bytes; four halves give 32.
    for (int h = 0; h < 2; ++h) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * h));
      const __m256i r = AverageDown(_mm256_shuffle_epi8(s, firstIndex), _mm256_shuffle_epi8(s, secondIndex));
      const __m256i packed = _mm256_permute4x64_epi64(r, _MM_SHUFFLE(3, 1, 2, 0));
      _mm_store_si128(reinterpret_cast<__m128i*>(reduced + 16 * h), _mm256_castsi256_si128(packed));
    }
    // trunc(reduced x opacity + under x (1 - opacity)), the cross-fade with the inset as its second frame.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), BlendBytes32(under, reduced, vs, vt));
  }
}

}  // namespace Q_2vuy_row

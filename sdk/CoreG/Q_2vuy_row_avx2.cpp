// AVX2 rows (with FMA), bit-identical to the C rows. Built with -mavx2 -mfma and without
// floating-point contraction: the only fused multiply-adds are the written ones, each one rounding a
// value that the C row also rounds once, or rounding to an integer (RoundHalfDown; see below).
//
// Facts that make the single-precision vector arithmetic match the C rows:
// - trunc(double(x) + 0.49999999) == ceil(x - 0.5f) for every float x the kernels produce: x - 0.5f is
//   exact for x >= 0.5 (|x| < 2^23), and a float x >= 0.5 cannot lie strictly between n + 0.5 and
//   n + 0.50000001, so both round halves down; for x < 0.5 both give at most 0. RoundHalfDown
//   computes exactly that.
// - R and B of the '2vuy' conversion never fall exactly on n + 0.5 with n odd (R depends on Y and Cr only,
//   B on Y and Cb only; the exactness test runs every pair), so rounding to nearest even gives them in one
//   conversion. G does, so it is rounded half down.
// - float(double(p) * c + d) == fmaf(p, c, d) when the double expression is exact or its error cannot
//   reach a rounding boundary of the float result: true for luma (p < 256, c = 219/256, d = 16) and
//   chroma (c = 0.875, d = 128) on the values these formulas produce.
// - fmaf(k, n, -k x m) == float(k x (n - m)) exactly when k x m is exact (m a power of two or small).
// - Scaling by a power of two is exact: a byte masked in place and converted as 256 x b or 65536 x b,
//   times a weight divided by the same power, is the C row's product.
// - A byte b becomes the float 2^23 + b by writing b into the low bits of 2^23's pattern; then
//   fmaf(2^23 + b, w, -2^23 x w) == float(b x w) exactly (2^23 x w is exact).
// The exactness tests compare every variant with the C rows over every input of the converters and of
// the byte blend.
#include "Q_2vuy_row.h"

#include <immintrin.h>

namespace Q_2vuy_row {

namespace {

// ceil(x - 0.5) on the multiply-add units, leaving the add units free: x lowered by one part in 2^24 and
// rounded to the nearest integer in the magic sum 1.5 x 2^23 + x, whose pattern then holds the integer in
// its low bits. The lowering is less than one unit in the last place of x, so it only decides exact
// halves, and sends them down. (A negative x may round up instead; callers clamp those to 0.)
constexpr float kMagic = 12582912.0f;
inline __m256 RoundedPattern(__m256 x) { return _mm256_fmadd_ps(x, _mm256_set1_ps(1.0f - 0x1p-24f), _mm256_set1_ps(kMagic)); }

inline __m256i RoundHalfDown(__m256 x) {
  return _mm256_sub_epi32(_mm256_castps_si256(RoundedPattern(x)), _mm256_castps_si256(_mm256_set1_ps(kMagic)));
}

// The same at half scale, (magic + n) / 2, exact because the half-scale sum lands where floats are spaced
// by 0.5.
inline __m256 HalfRoundedPattern(__m256 x) {
  return _mm256_fmadd_ps(x, _mm256_set1_ps(0.5f - 0x1p-25f), _mm256_set1_ps(kMagic / 2));
}

// magic + ((n0 + n1) >> 1) from RoundedPattern of one value and HalfRoundedPattern of the other: their sum
// less (magic + n0) x 2^-25, which lies between 0.374 and 0.376, sends a half-way sum down and leaves a
// whole one whole.
inline __m256 PairAveragePattern(__m256 rounded0, __m256 halfRounded1) {
  return _mm256_fmadd_ps(rounded0, _mm256_set1_ps(0.5f - 0x1p-25f), halfRounded1);
}

// (c0 + c1) >> 1 of each pair, in its even lane.
inline __m256i PairAverage(__m256i c) { return _mm256_srli_epi32(_mm256_add_epi32(c, _mm256_srli_epi64(c, 32)), 1); }

// Dword lanes from bytes of a 16-byte block broadcast to both halves (-1 gives zero).
#define Q_BYTES_TO_DWORDS(b0, b1, b2, b3, b4, b5, b6, b7)                                                      \
  _mm256_setr_epi8(b0, -1, -1, -1, b1, -1, -1, -1, b2, -1, -1, -1, b3, -1, -1, -1, b4, -1, -1, -1, b5, -1, -1, \
                   -1, b6, -1, -1, -1, b7, -1, -1, -1)

inline __m256i Broadcast16(const uint8_t* p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The weights of trunc(a x s + b x t), s = 1 - t, with the bias that removes 2^23 x weight from the product
// of a 2^23-float pattern.
struct BlendWeights {
  __m256 s, t, sBias, tBias;
  explicit BlendWeights(float weight) {
    const float rest = 1 - weight;
    s = _mm256_set1_ps(rest);
    t = _mm256_set1_ps(weight);
    sBias = _mm256_set1_ps(-8388608.0f * rest);
    tBias = _mm256_set1_ps(-8388608.0f * weight);
  }
};

// trunc(a x s + b x t) for 32 bytes (the cross-fade and the picture inset). Each 16-bit word of a and b
// becomes a dword 2^23-float pattern; masks pick out its low byte (2^23 + v) or its high byte
// (2^23 + 256 v). The same weights serve both: the high byte's sum is exactly 256 times its formula, so
// its truncation holds the result in bits 8-15.
inline __m256i BlendBytes32(__m256i a, __m256i b, const BlendWeights& w) {
  const __m256i exponent = _mm256_set1_epi16(0x4B00);
  const __m256i lowByte = _mm256_set1_epi32(0x4B0000FF), highByte = _mm256_set1_epi32(0x4B00FF00);
  auto blend = [&](__m256i wa, __m256i wb, __m256i mask) {
    const __m256 pa = _mm256_fmadd_ps(_mm256_castsi256_ps(_mm256_and_si256(wa, mask)), w.s, w.sBias);
    const __m256 pb = _mm256_fmadd_ps(_mm256_castsi256_ps(_mm256_and_si256(wb, mask)), w.t, w.tBias);
    return _mm256_cvttps_epi32(_mm256_add_ps(pa, pb));
  };
  const __m256i a0 = _mm256_unpacklo_epi16(a, exponent), b0 = _mm256_unpacklo_epi16(b, exponent);
  const __m256i a1 = _mm256_unpackhi_epi16(a, exponent), b1 = _mm256_unpackhi_epi16(b, exponent);
  // Words of the low bytes, and of the high bytes in place; the packs restore the word order.
  const __m256i low = _mm256_packus_epi32(blend(a0, b0, lowByte), blend(a1, b1, lowByte));
  const __m256i high = _mm256_packus_epi32(blend(a0, b0, highByte), blend(a1, b1, highByte));
  return _mm256_or_si256(low, _mm256_and_si256(high, _mm256_set1_epi16(int16_t(0xFF00))));
}

inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Floor of the byte-wise average ((x + y) >> 1).
inline __m256i AverageDown(__m256i x, __m256i y) {
  const __m256i roundedUp = _mm256_avg_epu8(x, y);
  return _mm256_sub_epi8(roundedUp, _mm256_and_si256(_mm256_xor_si256(x, y), _mm256_set1_epi8(1)));
}

// Y, Cb and Cr of eight ARGB pixels, one per lane (not yet averaged over pairs).
struct Converted {
  __m256i y, cb, cr;
};

// The first half of the ARGB conversion: R and B, and the weighted sum Y' of eight pixels. G is masked in
// place and converted scaled by 65536; its weight carries the inverse power of two, so the product is the
// C row's.
struct LumaSum {
  __m256 r, b, yPrime;
};

inline LumaSum LumaSumOf(__m256i px) {
  const __m256 R = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(px, Q_BYTES_TO_DWORDS(1, 5, 9, 13, 1, 5, 9, 13)));
  const __m256 G65536 = _mm256_cvtepi32_ps(_mm256_and_si256(px, _mm256_set1_epi32(0xFF0000)));
  const __m256 B = _mm256_cvtepi32_ps(_mm256_srli_epi32(px, 24));
  const __m256 yPrime = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kYCbCr.cr), R),
                                                    _mm256_mul_ps(_mm256_set1_ps(kYCbCr.cg / 65536), G65536)),
                                      _mm256_mul_ps(_mm256_set1_ps(kYCbCr.cb), B));
  return {R, B, yPrime};
}

// The second half: Y, Cb and Cr of eight pixels before rounding (the scaling and offset are exact in double
// precision, so one rounding to single as in the C row).
inline __m256 LumaLevel(const LumaSum& p) {
  return _mm256_fmadd_ps(p.yPrime, _mm256_set1_ps(float(kYCbCr.lumaRange)), _mm256_set1_ps(float(kYCbCr.lumaOffset)));
}

inline __m256 ChromaLevel(__m256 difference, float scale) {
  return _mm256_fmadd_ps(_mm256_mul_ps(difference, _mm256_set1_ps(scale)), _mm256_set1_ps(float(kYCbCr.chromaRange)),
                         _mm256_set1_ps(float(kYCbCr.chromaOffset)));
}

inline __m256 CbLevel(const LumaSum& p) { return ChromaLevel(_mm256_sub_ps(p.b, p.yPrime), kYCbCr.cu); }
inline __m256 CrLevel(const LumaSum& p) { return ChromaLevel(_mm256_sub_ps(p.r, p.yPrime), kYCbCr.cv); }

inline Converted ConvertARGB8(__m256i px) {
  const LumaSum p = LumaSumOf(px);
  return {RoundHalfDown(LumaLevel(p)), RoundHalfDown(CbLevel(p)), RoundHalfDown(CrLevel(p))};
}

// The first half of the '2vuy' conversion for sixteen pixels: the chroma products of the eight pairs and
// the luma products of the even and the odd pixels.
struct ChromaLuma {
  __m256 rv, gu, gv, bu, yEven, yOdd;
};

inline ChromaLuma ChromaLumaOf(__m256i s) {
  // k x (C - c0) as one multiply-add: c0 x k is exact, so one rounding as in the C row. Bytes masked in
  // place come scaled by 256 or 65536, and their weight carries the inverse power of two.
  auto product = [](__m256 c, float k, float scale, float c0) {
    return _mm256_fmadd_ps(_mm256_set1_ps(k / scale), c, _mm256_set1_ps(-c0 * k));
  };
  const __m256 cb = _mm256_cvtepi32_ps(_mm256_and_si256(s, _mm256_set1_epi32(0xFF)));
  const __m256 cr65536 = _mm256_cvtepi32_ps(_mm256_and_si256(s, _mm256_set1_epi32(0xFF0000)));
  const __m256 y0x256 = _mm256_cvtepi32_ps(_mm256_and_si256(s, _mm256_set1_epi32(0xFF00)));
  const __m256 y1 = _mm256_cvtepi32_ps(_mm256_srli_epi32(s, 24));
  const YCbCrConstants& k = kYCbCr;
  const float yZero = float(k.lumaOffset), cZero = float(k.chromaOffset);
  return {product(cr65536, k.rFromCr, 65536, cZero), product(cb, k.gFromCb, 1, cZero),
          product(cr65536, k.gFromCr, 65536, cZero), product(cb, k.bFromCb, 1, cZero),
          product(y0x256, k.yScale, 256, yZero),     product(y1, k.yScale, 1, yZero)};
}

// The second half: R, G and B of every pixel rounded, clamped and stored as ARGB (64 bytes).
inline void StoreARGB16(uint8_t* dst, const ChromaLuma& c) {
  const __m256i toARGB = _mm256_setr_epi8(8, 0, 4, 12, 9, 1, 5, 13, 10, 2, 6, 14, 11, 3, 7, 15, 8, 0, 4, 12, 9, 1, 5,
                                          13, 10, 2, 6, 14, 11, 3, 7, 15);  // R0-3 G0-3 A0-3 B0-3 to ARGB
  const __m256i alpha = _mm256_set1_epi32(255);
  auto argb = [&](__m256 ys) {
    const __m256 R = _mm256_add_ps(ys, c.rv);
    const __m256 G = _mm256_sub_ps(_mm256_sub_ps(ys, c.gu), c.gv);
    const __m256 B = _mm256_add_ps(ys, c.bu);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(_mm256_cvtps_epi32(R), RoundHalfDown(G)),
                                              _mm256_packs_epi32(alpha, _mm256_cvtps_epi32(B)));
    return _mm256_shuffle_epi8(bytes, toARGB);
  };
  const __m256i even = argb(c.yEven), odd = argb(c.yOdd);  // halves: pairs 0-3 | 4-7
  const __m256i low = _mm256_unpacklo_epi32(even, odd), high = _mm256_unpackhi_epi32(even, odd);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permute2x128_si256(low, high, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_permute2x128_si256(low, high, 0x31));
}

// The even and the odd pixels of sixteen ARGB pixels, each pair's two pixels in the same lane; lanes hold
// pairs 0 1 4 5 | 2 3 6 7.
struct PairHalves {
  LumaSum even, odd;
};

inline PairHalves PairHalvesOf(const uint8_t* src) {
  const __m256 p0 = _mm256_castsi256_ps(Load32(src)), p1 = _mm256_castsi256_ps(Load32(src + 32));
  return {LumaSumOf(_mm256_castps_si256(_mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0)))),
          LumaSumOf(_mm256_castps_si256(_mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1))))};
}

// Eight '2vuy' pairs: luma rounded per pixel, chroma rounded per pixel and averaged per pair, all as float
// patterns whose low byte is the result, then laid side by side.
inline void Store2vuyPairs(uint8_t* dst, const PairHalves& h) {
  const __m256i cbBits =
      _mm256_castps_si256(PairAveragePattern(RoundedPattern(CbLevel(h.even)), HalfRoundedPattern(CbLevel(h.odd))));
  const __m256i crBits =
      _mm256_castps_si256(PairAveragePattern(RoundedPattern(CrLevel(h.even)), HalfRoundedPattern(CrLevel(h.odd))));
  const __m256i y0Bits = _mm256_castps_si256(RoundedPattern(LumaLevel(h.even)));
  const __m256i y1Bits = _mm256_castps_si256(RoundedPattern(LumaLevel(h.odd)));
  const __m256i chroma = _mm256_blend_epi16(cbBits, _mm256_slli_epi32(crBits, 16), 0xAA);  // Cb 0 Cr 0
  const __m256i luma01 = _mm256_blend_epi16(y0Bits, _mm256_slli_epi32(y1Bits, 16), 0xAA);  // Y0 0 Y1 0
  const __m256i pairs = _mm256_or_si256(chroma, _mm256_slli_epi32(luma01, 8));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permute4x64_epi64(pairs, _MM_SHUFFLE(3, 1, 2, 0)));
}

}  // namespace

// Both converters run as a two-stage pipeline: each step starts the next sixteen pixels' first half while
// it finishes the current ones, so the long chains of dependent float operations overlap.

void Row_2vuy_to_ARGB_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 16) return;
  ChromaLuma current = ChromaLumaOf(Load32(src));
  for (int x = 16; x + 16 <= width; x += 16, src += 32, dst += 64) {
    const ChromaLuma next = ChromaLumaOf(Load32(src + 32));
    StoreARGB16(dst, current);
    current = next;
  }
  StoreARGB16(dst, current);
}

void Row_ARGB_to_2vuy_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 16) return;
  PairHalves current = PairHalvesOf(src);
  for (int x = 16; x + 16 <= width; x += 16, src += 64, dst += 32) {
    const PairHalves next = PairHalvesOf(src + 64);
    Store2vuyPairs(dst, current);
    current = next;
  }
  Store2vuyPairs(dst, current);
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
        _mm256_mul_ps(oldCb, oldChromaWeight), _mm256_mul_ps(_mm256_cvtepi32_ps(PairAverage(c.cb)), newChromaWeight)));
    const __m256i cr = _mm256_cvttps_epi32(_mm256_add_ps(
        _mm256_mul_ps(oldCr, oldChromaWeight), _mm256_mul_ps(_mm256_cvtepi32_ps(PairAverage(c.cr)), newChromaWeight)));
    const __m256i words = _mm256_or_si256(_mm256_or_si256(cb, _mm256_slli_epi32(y, 8)),
                                          _mm256_or_si256(_mm256_slli_epi32(cr, 16), _mm256_srli_epi64(y, 8)));
    const __m256i packed = _mm256_permutevar8x32_epi32(words, evenLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(packed));
  }
}

void Row_Blend_AVX2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, float t) {
  const BlendWeights weights(t);
  int i = 0;
  for (; i + 64 <= bytes; i += 64) {
    const __m256i first = BlendBytes32(Load32(a + i), Load32(b + i), weights);
    const __m256i second = BlendBytes32(Load32(a + i + 32), Load32(b + i + 32), weights);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), second);
  }
  if (i + 32 <= bytes)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), BlendBytes32(Load32(a + i), Load32(b + i), weights));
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
  const BlendWeights weights(opacity);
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
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), BlendBytes32(Load32(under), Load32(reduced), weights));
  }
}

// ---- Levels: luma through a byte table, 32 pixels a step.

namespace {

// 32 bytes through a 256-byte table, sixteen entries at a time: in step t, v - 16t lies in 0..15 exactly
// for the bytes of that block, and the saturating add of 0x70 sets the top bit (a zero from the shuffle)
// for all others.
inline __m256i LookUp32(__m256i v, const __m256i (&blocks)[16]) {
  const __m256i sixteen = _mm256_set1_epi8(16), select = _mm256_set1_epi8(0x70);
  __m256i result = _mm256_setzero_si256();
  for (int t = 0; t < 16; ++t, v = _mm256_sub_epi8(v, sixteen))
    result = _mm256_or_si256(result, _mm256_shuffle_epi8(blocks[t], _mm256_adds_epu8(v, select)));
  return result;
}

// kLumaFirst: 'yuvs' (Y0 Cb Y1 Cr), else '2vuy' (Cb Y0 Cr Y1); the output is '2vuy'.
template <bool kLumaFirst>
void LevelsRow(const uint8_t* src, uint8_t* dst, int width, const uint8_t* table) {
  __m256i blocks[16];
  for (int t = 0; t < 16; ++t)
    blocks[t] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * t)));
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  for (int x = 0; x + 32 <= width; x += 32, src += 64, dst += 64) {
    const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
    // Each 16-bit group holds one luma and one chroma byte; the lumas are packed, looked up and put back
    // as the high byte of each group (the packing's lane order is undone by the unpacking's).
    const __m256i luma0 = kLumaFirst ? _mm256_and_si256(s0, lowBytes) : _mm256_srli_epi16(s0, 8);
    const __m256i luma1 = kLumaFirst ? _mm256_and_si256(s1, lowBytes) : _mm256_srli_epi16(s1, 8);
    const __m256i chroma0 = kLumaFirst ? _mm256_srli_epi16(s0, 8) : _mm256_and_si256(s0, lowBytes);
    const __m256i chroma1 = kLumaFirst ? _mm256_srli_epi16(s1, 8) : _mm256_and_si256(s1, lowBytes);
    const __m256i levels = LookUp32(_mm256_packus_epi16(luma0, luma1), blocks);
    const __m256i zero = _mm256_setzero_si256();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_or_si256(chroma0, _mm256_unpacklo_epi8(zero, levels)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32),
                        _mm256_or_si256(chroma1, _mm256_unpackhi_epi8(zero, levels)));
  }
}

}  // namespace

void Row_Levels_2vuy_AVX2(const uint8_t* src, uint8_t* dst, int width, const uint8_t* table) {
  LevelsRow<false>(src, dst, width, table);
}

void Row_Levels_yuvs_AVX2(const uint8_t* src, uint8_t* dst, int width, const uint8_t* table) {
  LevelsRow<true>(src, dst, width, table);
}

}  // namespace Q_2vuy_row

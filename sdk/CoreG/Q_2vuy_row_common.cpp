// The plain C rows. Each one reads like its formula: single-precision products and sums, the
// 0.49999999 added in double precision, truncation toward zero. This file is built without
// floating-point contraction, so no product and sum is fused into one rounding.
#include "Q_2vuy_row.h"

#include <algorithm>

namespace Q_2vuy_row {

namespace {

// A single-precision result rounded as the conversions round: 0.49999999 added in double precision,
// truncated toward zero.
inline int RoundUp49(float value) { return int(double(value) + 0.49999999); }

inline uint8_t ClampByte(int value) { return uint8_t(std::clamp(value, 0, 255)); }

// One ARGB pixel's share of a '2vuy' pair.
struct LumaChroma {
  int y, cb, cr;
};

inline LumaChroma ToLumaChroma(const uint8_t* argb) {
  const int R = argb[1], G = argb[2], B = argb[3];
  const float yPrime = kYCbCr.cr * R + kYCbCr.cg * G + kYCbCr.cb * B;
  const float y = float(double(yPrime) * kYCbCr.lumaRange + kYCbCr.lumaOffset);
  const float cb = float(double((B - yPrime) * kYCbCr.cu) * kYCbCr.chromaRange + kYCbCr.chromaOffset);
  const float cr = float(double((R - yPrime) * kYCbCr.cv) * kYCbCr.chromaRange + kYCbCr.chromaOffset);
  return {RoundUp49(y), RoundUp49(cb), RoundUp49(cr)};
}

}  // namespace

float MaskWeight(uint8_t mask, float t) {
  const float level = float(mask * (1.0 / 255));
  return std::min(1.0f, 2 * (level + t) * t);
}

void Row_2vuy_to_ARGB_C(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x + 1 < width; x += 2, src += 4, dst += 8) {
    const int u = src[0] - kYCbCr.chromaOffset;
    const int v = src[2] - kYCbCr.chromaOffset;
    for (int i = 0; i < 2; ++i) {
      const int y = src[1 + 2 * i] - kYCbCr.lumaOffset;
      const float R = kYCbCr.yScale * y + kYCbCr.rFromCr * v;
      const float G = kYCbCr.yScale * y - kYCbCr.gFromCb * u - kYCbCr.gFromCr * v;
      const float B = kYCbCr.yScale * y + kYCbCr.bFromCb * u;
      uint8_t* out = dst + 4 * i;
      out[0] = 255;
      out[1] = ClampByte(RoundUp49(R));
      out[2] = ClampByte(RoundUp49(G));
      out[3] = ClampByte(RoundUp49(B));
    }
  }
}

void Row_ARGB_to_2vuy_C(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x + 1 < width; x += 2, src += 8, dst += 4) {
    const LumaChroma p0 = ToLumaChroma(src);
    const LumaChroma p1 = ToLumaChroma(src + 4);
    dst[0] = uint8_t(unsigned(p0.cb + p1.cb) >> 1);
    dst[1] = uint8_t(p0.y);
    dst[2] = uint8_t(unsigned(p0.cr + p1.cr) >> 1);
    dst[3] = uint8_t(p1.y);
  }
}

void Row_ARGB_to_2vuy_Alpha_C(const uint8_t* src, uint8_t* dst, int width, float opacity) {
  for (int x = 0; x + 1 < width; x += 2, src += 8, dst += 4) {
    const LumaChroma p0 = ToLumaChroma(src);
    const LumaChroma p1 = ToLumaChroma(src + 4);
    const int newCb = int(unsigned(p0.cb + p1.cb) >> 1);
    const int newCr = int(unsigned(p0.cr + p1.cr) >> 1);
    const float a0 = float(src[0] / 255.0 * opacity);
    const float a1 = float(src[4] / 255.0 * opacity);
    const float c = ((1 - a1) + (1 - a0)) * 0.5f;  // weight of the old chroma
    dst[0] = uint8_t(int(dst[0] * c + newCb * (1 - c)));
    dst[1] = uint8_t(int(dst[1] * (1 - a0) + p0.y * a0));
    dst[2] = uint8_t(int(dst[2] * c + newCr * (1 - c)));
    dst[3] = uint8_t(int(dst[3] * (1 - a1) + p1.y * a1));
  }
}

void Row_Blend_C(uint8_t* dst, const uint8_t* a, const uint8_t* b, int bytes, float t) {
  const float s = 1 - t;
  for (int i = 0; i < bytes; ++i) dst[i] = uint8_t(int(a[i] * s + b[i] * t));
}

void Row_BlendMask_C(uint8_t* dst, const uint8_t* a, const uint8_t* b, int width, float t, const uint8_t* mask) {
  for (int x = 0; x + 1 < width; x += 2, a += 4, b += 4, dst += 4, mask += 2) {
    const float g0 = MaskWeight(mask[0], t);
    const float g1 = MaskWeight(mask[1], t);
    const float gc = (g0 + g1) * 0.5f;
    const float ac = ((1 - g0) + (1 - g1)) * 0.5f;
    const uint8_t cb = uint8_t(int(a[0] * ac + b[0] * gc));
    const uint8_t y0 = uint8_t(int(a[1] * (1 - g0) + b[1] * g0));
    const uint8_t cr = uint8_t(int(a[2] * ac + b[2] * gc));
    const uint8_t y1 = uint8_t(int(a[3] * (1 - g1) + b[3] * g1));
    dst[0] = cb;
    dst[1] = y0;
    dst[2] = cr;
    dst[3] = y1;
  }
}

void Row_ReduceTwoUp_C(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int width) {
  // Output pair j from source pairs 2j and 2j + 1 (bytes Cb Ya Cr Yb, Cb' Yc Cr' Yd) of both rows:
  // each byte averaged over the rows, then over the two pairs: Cb from Cb, Cb'; Y0 from Ya, Yc;
  // Cr from Cr, Cr'; Y1 from Yb, Yd.
  for (int x = 0; x + 1 < width; x += 2, dst += 4, row0 += 8, row1 += 8) {
    for (int k = 0; k < 4; ++k) {
      const int first = (row0[k] + row1[k]) >> 1;
      const int second = (row0[k + 4] + row1[k + 4]) >> 1;
      dst[k] = uint8_t((first + second) >> 1);
    }
  }
}

void Row_ReduceBlendPIP_C(uint8_t* dst, const uint8_t* src, const uint8_t* under, int width, float opacity) {
  // Output pair k from the four source pixels 4k..4k + 3 (bytes Cb Ya Cr Yb Cb' Yc Cr' Yd):
  // Cb from Cb, Cb'; Y0 from Ya, Yb; Cr from Cr, Cr'; Y1 from Yc, Yd.
  const float under_weight = 1 - opacity;
  for (int x = 0; x + 1 < width; x += 2, dst += 4, src += 8, under += 4) {
    const int reduced[4] = {(src[0] + src[4]) >> 1, (src[1] + src[3]) >> 1, (src[2] + src[6]) >> 1,
                            (src[5] + src[7]) >> 1};
    for (int k = 0; k < 4; ++k) dst[k] = uint8_t(int(reduced[k] * opacity + under[k] * under_weight));
  }
}

void Row_yuvs_to_2vuy_C(const uint8_t* src, uint8_t* dst, int width) {
  // Swapping the bytes of each 16-bit word turns Y0 Cb Y1 Cr into Cb Y0 Cr Y1 (the compiler vectorises it).
  for (int x = 0; x + 1 < width; x += 2, src += 4, dst += 4) {
    const uint8_t y0 = src[0], cb = src[1], y1 = src[2], cr = src[3];
    dst[0] = cb;
    dst[1] = y0;
    dst[2] = cr;
    dst[3] = y1;
  }
}

void Row_Levels_2vuy_C(const uint8_t* src, uint8_t* dst, int width, const uint8_t* table) {
  for (int x = 0; x + 1 < width; x += 2, src += 4, dst += 4) {
    const uint8_t cb = src[0], y0 = src[1], cr = src[2], y1 = src[3];
    dst[0] = cb;
    dst[1] = table[y0];
    dst[2] = cr;
    dst[3] = table[y1];
  }
}

void Row_Levels_yuvs_C(const uint8_t* src, uint8_t* dst, int width, const uint8_t* table) {
  for (int x = 0; x + 1 < width; x += 2, src += 4, dst += 4) {
    const uint8_t y0 = src[0], cb = src[1], y1 = src[2], cr = src[3];
    dst[0] = cb;
    dst[1] = table[y0];
    dst[2] = cr;
    dst[3] = table[y1];
  }
}

}  // namespace Q_2vuy_row

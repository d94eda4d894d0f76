/*
 * Converts 8-bit bitmaps to and from float pixels in R, G, B, A order, where byte 255 stands for
 * 1.0. ChannelOffsets describes a format by byte offsets, and OrderOf recognises those offsets
 * again so that whole rows can be reordered as 32-bit words. Reading reorders a row and then
 * scales it; writing scales and clamps first and reorders last. Offsets that OrderOf does not
 * recognise take a loop that moves one channel at a time.
 */
#include "CIPixelFormat.h"

#include "CIRaster.h"

#include <algorithm>
#include <cstring>

namespace CI {

// An unknown format leaves the offsets unset, so they must not be used after a false answer.
bool ChannelOffsets(CIFormat format, int o[4]) {
  switch (format) {
    case kCIFormatARGB8: o[0] = 1, o[1] = 2, o[2] = 3, o[3] = 0; return true;
    case kCIFormatBGRA8: o[0] = 2, o[1] = 1, o[2] = 0, o[3] = 3; return true;
    case kCIFormatRGBA8: o[0] = 0, o[1] = 1, o[2] = 2, o[3] = 3; return true;
    default: return false;
  }
}

namespace {

// Pixels as 32-bit words of a little-endian host: R, G, B, A bytes read as R | G << 8 | B << 16 | A << 24.
enum class Order { RGBA, ARGB, BGRA, Other };

// Must list each layout ChannelOffsets can give; one that is absent here still converts correctly,
// but through the slower loop.
Order OrderOf(const int o[4]) {
  if (o[0] == 0 && o[1] == 1 && o[2] == 2 && o[3] == 3) return Order::RGBA;
  if (o[0] == 1 && o[1] == 2 && o[2] == 3 && o[3] == 0) return Order::ARGB;
  if (o[0] == 2 && o[1] == 1 && o[2] == 0 && o[3] == 3) return Order::BGRA;
  return Order::Other;
}

// Whole rows of words moved between an order and R, G, B, A; plain shifts the compiler vectorises.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void ToRGBA(const uint32_t* __restrict in,
                                                              uint32_t* __restrict out, long width, Order order) {
  switch (order) {
    case Order::ARGB:  // A, R, G, B bytes: the word rotated by 8
      // Bytes 11 22 33 44 (hex) read as 0x44332211; the shifts give 0x00443322 and 0x11000000,
      // together 0x11443322, which is stored as 22 33 44 11, so alpha has moved to the end.
      for (long x = 0; x < width; ++x) out[x] = (in[x] >> 8) | (in[x] << 24);
      break;
    case Order::BGRA:  // B, G, R, A: swap the first and third bytes
      for (long x = 0; x < width; ++x)
        out[x] = (in[x] & 0xFF00FF00u) | ((in[x] & 0xFFu) << 16) | ((in[x] >> 16) & 0xFFu);
      break;
    default:
      std::memcpy(out, in, size_t(width) * 4);
  }
}

// Undoes ToRGBA: alpha rotates back the other way, while swapping the first and third bytes is its
// own inverse. For this and the other cloned functions the loader picks the version that suits the
// processor.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void FromRGBA(const uint32_t* __restrict in,
                                                                uint32_t* __restrict out, long width, Order order) {
  switch (order) {
    case Order::ARGB:
      for (long x = 0; x < width; ++x) out[x] = (in[x] << 8) | (in[x] >> 24);
      break;
    case Order::BGRA:
      for (long x = 0; x < width; ++x)
        out[x] = (in[x] & 0xFF00FF00u) | ((in[x] & 0xFFu) << 16) | ((in[x] >> 16) & 0xFFu);
      break;
    default:
      std::memcpy(out, in, size_t(width) * 4);
  }
}

__attribute__((target_clones("arch=x86-64-v3", "default"))) void BytesToUnit(const uint8_t* __restrict in,
                                                                   float* __restrict out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = float(in[i]) * (1.0f / 255.0f);
}

__attribute__((target_clones("arch=x86-64-v3", "default"))) void UnitToBytes(const float* __restrict in,
                                                                   uint8_t* __restrict out, size_t count) {
  // Compare-and-select clamps (a NaN gives 0) that the vectoriser turns into min and max.
  for (size_t i = 0; i < count; ++i) {
    float v = in[i] > 0.0f ? in[i] : 0.0f;
    v = v < 1.0f ? v : 1.0f;
    // Adding a half before truncating rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128, and 1.0
    // becomes 255.5, cut to 255.
    out[i] = uint8_t(int(v * 255.0f + 0.5f));
  }
}

}  // namespace

void BytesToFloats(const uint8_t* bytes, size_t rowBytes, long width, long height, const int o[4],
                   std::vector<float>& out) {
  out = TakeBuffer(size_t(width) * size_t(height) * 4);
  const Order order = OrderOf(o);
  std::vector<uint32_t> row(static_cast<size_t>(width)), rgba(static_cast<size_t>(width));
  for (long y = 0; y < height; ++y) {
    // Input rows are rowBytes apart and may be padded; the float rows follow each other without
    // gaps.
    const uint8_t* p = bytes + size_t(y) * rowBytes;
    float* f = out.data() + size_t(y) * size_t(width) * 4;
    if (order == Order::Other) {
      for (long x = 0; x < width; ++x, p += 4, f += 4)
        for (int c = 0; c < 4; ++c) f[c] = p[o[c]] * (1.0f / 255.0f);
      continue;
    }
    // Copied into a row of words first, because the caller's bytes need not be aligned for 32-bit
    // reads.
    std::memcpy(row.data(), p, size_t(width) * 4);
    ToRGBA(row.data(), rgba.data(), width, order);
    BytesToUnit(reinterpret_cast<const uint8_t*>(rgba.data()), f, size_t(width) * 4);
  }
}

void FloatsToBytes(const float* in, uint8_t* out, long width, const int o[4]) {
  const Order order = OrderOf(o);
  if (order == Order::Other) {
    for (long x = 0; x < width; ++x, in += 4, out += 4)
      for (int c = 0; c < 4; ++c) out[o[c]] = uint8_t(std::clamp(in[c], 0.0f, 1.0f) * 255.0f + 0.5f);
    return;
  }
  // Scratch rows kept for each thread, so converting an image row by row does not allocate every
  // time and threads do not share them.
  thread_local std::vector<uint32_t> rgba, ordered;
  rgba.resize(size_t(width));
  ordered.resize(size_t(width));
  UnitToBytes(in, reinterpret_cast<uint8_t*>(rgba.data()), size_t(width) * 4);
  FromRGBA(rgba.data(), ordered.data(), width, order);
  // Exactly width * 4 bytes are written, so padding after the row in the caller's bitmap stays as
  // it was.
  std::memcpy(out, ordered.data(), size_t(width) * 4);
}

}  // namespace CI

#include "vImage_Geometry.h"

#include "vImageRows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

namespace {

constexpr vImage_Flags kKnownFlags =
    kvImageDoNotTile | kvImageEdgeExtend | kvImageHighQualityResampling | kvImageGetTempBufferSize;
constexpr size_t kAlignment = 64;
constexpr vImagePixelCount kMaxSide = 1u << 20;

size_t Aligned(size_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

// The filter along one axis: for each output position the first source position of its window
// (before clamping to the picture) and `Taps()` weights that add up to 1.
struct Axis {
  vImagePixelCount in;
  vImagePixelCount out;
  bool lanczos;

  double Scale() const { return double(in) / double(out); }
  double Radius() const { return lanczos ? 3.0 : 1.0; }
  // Shrinking widens the kernel by the scale, so every source pixel contributes.
  double Support() const { return Radius() * std::max(Scale(), 1.0); }
  // The open window (centre - support, centre + support) holds at most this many positions.
  int Taps() const { return int(std::ceil(2 * Support())); }
  // How far a window may reach past either edge, also with a tap of weight 0 added to make pairs.
  size_t Pad() const { return size_t(Taps()) + 1; }
  size_t StartBytes() const { return Aligned(size_t(out) * sizeof(int32_t)); }
  // The table's shape: `TableTaps(group)` taps per output position (whole groups, the extra ones of
  // weight 0), each weight `copies` times.
  int TableTaps(int group) const { return (Taps() + group - 1) / group * group; }
  size_t WeightBytes(int group, int copies) const {
    return Aligned(size_t(out) * size_t(TableTaps(group)) * size_t(copies) * sizeof(float));
  }

  double Kernel(double x) const {
    x = std::fabs(x);
    if (x >= Radius()) return 0;
    if (!lanczos) return 1 - x;
    if (x < 1e-9) return 1;
    const double px = std::numbers::pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
  }

  // The last tables built on this thread for one axis: a stream scales every frame alike, and the
  // kernel's sines cost as much as a quarter of a frame's filtering.
  struct Tables {
    vImagePixelCount in = 0, out = 0;
    bool lanczos = false;
    std::vector<int32_t> start;
    std::vector<float> weight;
  };

  void Build(int32_t* start, float* weight, int group, int copies, Tables& cache) const {
    const int taps = Taps();
    if (cache.in != in || cache.out != out || cache.lanczos != lanczos) {
      cache.start.resize(out);
      cache.weight.resize(size_t(out) * size_t(taps));
      const double scale = Scale(), kernelScale = std::max(scale, 1.0), support = Support();
      std::vector<double> values(static_cast<size_t>(taps));
      for (vImagePixelCount o = 0; o < out; ++o) {
        const double center = (double(o) + 0.5) * scale - 0.5;
        const long first = long(std::floor(center - support)) + 1;
        double total = 0;
        for (int t = 0; t < taps; ++t) total += values[size_t(t)] = Kernel((double(first + t) - center) / kernelScale);
        for (int t = 0; t < taps; ++t) cache.weight[size_t(o) * size_t(taps) + size_t(t)] = float(values[size_t(t)] / total);
        cache.start[o] = int32_t(first);
      }
      cache.in = in, cache.out = out, cache.lanczos = lanczos;
    }
    std::copy(cache.start.begin(), cache.start.end(), start);
    const int tableTaps = TableTaps(group);
    for (vImagePixelCount o = 0; o < out; ++o)
      for (int t = 0; t < tableTaps; ++t) {
        const float w = t < taps ? cache.weight[size_t(o) * size_t(taps) + size_t(t)] : 0.0f;
        std::fill_n(weight + (size_t(o) * size_t(tableTaps) + size_t(t)) * size_t(copies), copies, w);
      }
  }
};

bool HasPixels(const vImage_Buffer* buffer) {
  return buffer->width > 0 && buffer->height > 0 && buffer->width <= kMaxSide && buffer->height <= kMaxSide;
}

}  // namespace

vImage_Error vImageScale_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void* tempBuffer,
                                  vImage_Flags flags) {
  if (!src || !dest) return kvImageNullPointerArgument;
  if (flags & ~kKnownFlags) return kvImageUnknownFlagsBit;
  if (!HasPixels(src) || !HasPixels(dest)) return kvImageInvalidParameter;

  const bool lanczos = flags & kvImageHighQualityResampling;
  const Axis across{src->width, dest->width, lanczos};
  const Axis down{src->height, dest->height, lanczos};
  // Horizontal results of the source rows that the current output row needs, kept in a ring of
  // as many rows as a vertical window spans, so each source row is filtered once.
  const int ringRows = down.Taps();
  const size_t rowBytes = Aligned(size_t(dest->width) * 4 * sizeof(float));
  const size_t widenedBytes = Aligned((size_t(src->width) + 2 * across.Pad()) * 4 * sizeof(float));
  // The horizontal pass takes its taps in pairs, each weight four times over (one per channel); the
  // vertical one each weight once.
  const size_t tempSize = across.StartBytes() + across.WeightBytes(2, 4) + down.StartBytes() + down.WeightBytes(1, 1) +
                          Aligned(size_t(ringRows) * sizeof(int32_t)) + Aligned(size_t(ringRows) * sizeof(float*)) +
                          widenedBytes + size_t(ringRows + 1) * rowBytes;
  if (flags & kvImageGetTempBufferSize) return vImage_Error(tempSize);

  if (!src->data || !dest->data) return kvImageNullPointerArgument;
  if (src->rowBytes < src->width * 4 || dest->rowBytes < dest->width * 4) return kvImageInvalidParameter;

  void* allocated = nullptr;
  if (!tempBuffer) {
    tempBuffer = allocated = std::aligned_alloc(kAlignment, Aligned(tempSize));
    if (!tempBuffer) return kvImageMemoryAllocationError;
  }
  auto* cursor = static_cast<uint8_t*>(tempBuffer);
  auto carve = [&cursor](size_t bytes) {
    uint8_t* region = cursor;
    cursor += Aligned(bytes);
    return region;
  };
  auto* acrossStart = reinterpret_cast<int32_t*>(carve(across.StartBytes()));
  auto* acrossWeight = reinterpret_cast<float*>(carve(across.WeightBytes(2, 4)));
  auto* downStart = reinterpret_cast<int32_t*>(carve(down.StartBytes()));
  auto* downWeight = reinterpret_cast<float*>(carve(down.WeightBytes(1, 1)));
  auto* ringSource = reinterpret_cast<int32_t*>(carve(size_t(ringRows) * sizeof(int32_t)));
  auto* rows = reinterpret_cast<const float**>(carve(size_t(ringRows) * sizeof(float*)));
  auto* widened = reinterpret_cast<float*>(carve(widenedBytes));
  auto* sum = reinterpret_cast<float*>(carve(rowBytes));
  uint8_t* ring = cursor;
  thread_local Axis::Tables sAcross, sDown;
  try {
    across.Build(acrossStart, acrossWeight, 2, 4, sAcross);
    down.Build(downStart, downWeight, 1, 1, sDown);
  } catch (const std::bad_alloc&) {
    std::free(allocated);
    return kvImageMemoryAllocationError;
  }
  std::fill(ringSource, ringSource + ringRows, -1);

  const auto* in = static_cast<const uint8_t*>(src->data);
  auto* out = static_cast<uint8_t*>(dest->data);
  const float* widenedRow = widened + 4 * across.Pad();
  const vImageRows::Rows& kernels = vImageRows::Chosen();
  for (vImagePixelCount y = 0; y < dest->height; ++y) {
    for (int t = 0; t < ringRows; ++t) {
      // Rows above and below the picture repeat its edge rows. The rows of one window are
      // consecutive and no more than the ring holds, so their slots are distinct.
      const int32_t sourceRow = std::clamp<int32_t>(downStart[y] + t, 0, int32_t(src->height) - 1);
      const int slot = int(sourceRow % ringRows);
      auto* slotRow = reinterpret_cast<float*>(ring + size_t(slot) * rowBytes);
      if (ringSource[slot] != sourceRow) {
        kernels.widen(in + size_t(sourceRow) * src->rowBytes, src->width, across.Pad(), widened);
        kernels.horizontal(widenedRow, slotRow, dest->width, across.TableTaps(2), acrossStart, acrossWeight);
        ringSource[slot] = sourceRow;
      }
      rows[t] = slotRow;
    }
    kernels.vertical(rows, downWeight + y * size_t(ringRows), ringRows, sum, out + y * dest->rowBytes,
                     size_t(dest->width) * 4);
  }
  std::free(allocated);
  return kvImageNoError;
}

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
// The rounding errors of a window's fixed-point weights add up with its taps; past these (shrinking by
// about 10 with the Lanczos window, 30 with the tent) they could reach a level, and the float rows scale.
constexpr int kMaxFixedPointTaps = 64;
// The longest repeat of the horizontal weights looked for.
constexpr size_t kMaxPeriod = 64;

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
  size_t Pad() const { return size_t(TableTaps(2)) + 1; }
  size_t StartBytes() const { return Aligned(size_t(out) * sizeof(int32_t)); }
  // The table's shape: `TableTaps(group)` taps per output position (whole groups, the extra ones of
  // weight 0), each weight `copies` times.
  int TableTaps(int group) const { return (Taps() + group - 1) / group * group; }
  size_t WeightBytes(int group, int copies) const {
    return Aligned(size_t(out) * size_t(TableTaps(group)) * size_t(copies) * sizeof(float));
  }
  // The fixed-point tables take their taps in pairs; the horizontal one by pairs of outputs, each weight
  // once per channel (vImageRows::HorizontalFixedWeight), the vertical one each weight once.
  size_t FixedWeightBytes(bool horizontal) const {
    const size_t count = horizontal ? vImageRows::HorizontalFixedWeightCount(out, TableTaps(2))
                                    : size_t(out) * size_t(TableTaps(2));
    return Aligned(count * sizeof(int16_t));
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
    std::vector<int16_t> fixed;
    // Outputs after which the fixed-point weights repeat (even): a stretch by a ratio of small numbers
    // has few phases, and their table stays in the first-level cache.
    size_t period = 0;
  };

  void Cache(Tables& cache) const {
    const int taps = Taps();
    if (cache.in != in || cache.out != out || cache.lanczos != lanczos) {
      cache.start.resize(out);
      cache.weight.resize(size_t(out) * size_t(taps));
      cache.fixed.resize(size_t(out) * size_t(taps));
      const double scale = Scale(), kernelScale = std::max(scale, 1.0), support = Support();
      std::vector<double> values(static_cast<size_t>(taps));
      for (vImagePixelCount o = 0; o < out; ++o) {
        const double center = (double(o) + 0.5) * scale - 0.5;
        const long first = long(std::floor(center - support)) + 1;
        double total = 0;
        for (int t = 0; t < taps; ++t) total += values[size_t(t)] = Kernel((double(first + t) - center) / kernelScale);
        for (int t = 0; t < taps; ++t) cache.weight[size_t(o) * size_t(taps) + size_t(t)] = float(values[size_t(t)] / total);
        cache.start[o] = int32_t(first);
        // Rounded weights, their sum made exactly one by the largest: a flat picture stays flat.
        int16_t* fixed = &cache.fixed[size_t(o) * size_t(taps)];
        int sum = 0, largest = 0;
        for (int t = 0; t < taps; ++t) {
          fixed[t] = int16_t(std::lround(values[size_t(t)] / total * (1 << vImageRows::kWeightBits)));
          sum += fixed[t];
          if (fixed[t] > fixed[largest]) largest = t;
        }
        fixed[largest] = int16_t(fixed[largest] + (1 << vImageRows::kWeightBits) - sum);
      }
      cache.period = (size_t(out) + 1) / 2 * 2;
      for (size_t period = 2; period <= kMaxPeriod && period < out; period += 2)
        if (std::equal(cache.fixed.begin() + ptrdiff_t(period * size_t(taps)), cache.fixed.end(),
                       cache.fixed.begin())) {
          cache.period = period;
          break;
        }
      cache.in = in, cache.out = out, cache.lanczos = lanczos;
    }
  }

  void Build(int32_t* start, float* weight, int group, int copies, Tables& cache) const {
    Cache(cache);
    const int taps = Taps();
    std::copy(cache.start.begin(), cache.start.end(), start);
    const int tableTaps = TableTaps(group);
    for (vImagePixelCount o = 0; o < out; ++o)
      for (int t = 0; t < tableTaps; ++t) {
        const float w = t < taps ? cache.weight[size_t(o) * size_t(taps) + size_t(t)] : 0.0f;
        std::fill_n(weight + (size_t(o) * size_t(tableTaps) + size_t(t)) * size_t(copies), copies, w);
      }
  }

  void BuildFixed(int32_t* start, int16_t* weight, bool horizontal, Tables& cache) const {
    Cache(cache);
    const int taps = Taps(), tableTaps = TableTaps(2);
    std::copy(cache.start.begin(), cache.start.end(), start);
    const size_t outputs = horizontal ? std::min<size_t>(out, cache.period) : out;
    if (horizontal) std::fill_n(weight, vImageRows::HorizontalFixedWeightCount(cache.period, tableTaps), 0);
    for (size_t o = 0; o < outputs; ++o)
      for (int t = 0; t < tableTaps; ++t) {
        const int16_t w = t < taps ? cache.fixed[size_t(o) * size_t(taps) + size_t(t)] : 0;
        if (!horizontal)
          weight[size_t(o) * size_t(tableTaps) + size_t(t)] = w;
        else
          for (int c = 0; c < 4; ++c) weight[vImageRows::HorizontalFixedWeight(o, t, c, tableTaps)] = w;
      }
  }
};

bool HasPixels(const vImage_Buffer* buffer) {
  return buffer->width > 0 && buffer->height > 0 && buffer->width <= kMaxSide && buffer->height <= kMaxSide;
}

// Carves the temporary buffer into aligned regions, in order.
struct Carver {
  uint8_t* cursor;
  template <typename T>
  T* Take(size_t bytes) {
    uint8_t* region = cursor;
    cursor += Aligned(bytes);
    return reinterpret_cast<T*>(region);
  }
};

// The two passes share their shape: horizontal results of the source rows that the current output row
// needs are kept in a ring of as many rows as a vertical window spans, so each source row is filtered once.
// Rows above and below the picture repeat its edge rows. The rows of one window are consecutive and no more
// than the ring holds, so their slots are distinct.
template <typename Value, typename Filter, typename Combine>
void RunPasses(const vImage_Buffer* src, const vImage_Buffer* dest, const int32_t* downStart, int ringRows,
               int32_t* ringSource, const Value** rows, uint8_t* ring, size_t rowBytes, Filter filter,
               Combine combine) {
  std::fill(ringSource, ringSource + ringRows, -1);
  const auto* in = static_cast<const uint8_t*>(src->data);
  auto* out = static_cast<uint8_t*>(dest->data);
  for (vImagePixelCount y = 0; y < dest->height; ++y) {
    for (int t = 0; t < ringRows; ++t) {
      const int32_t sourceRow = std::clamp<int32_t>(downStart[y] + t, 0, int32_t(src->height) - 1);
      const int slot = int(sourceRow % ringRows);
      auto* slotRow = reinterpret_cast<Value*>(ring + size_t(slot) * rowBytes);
      if (ringSource[slot] != sourceRow) {
        filter(in + size_t(sourceRow) * src->rowBytes, slotRow);
        ringSource[slot] = sourceRow;
      }
      rows[t] = slotRow;
    }
    combine(y, out + y * dest->rowBytes);
  }
}

// The float passes: the yardstick the fixed-point ones are held to.
size_t FloatTempSize(const Axis& across, const Axis& down, const vImage_Buffer* src, const vImage_Buffer* dest) {
  const int ringRows = down.Taps();
  const size_t rowBytes = Aligned(size_t(dest->width) * 4 * sizeof(float));
  const size_t widenedBytes = Aligned((size_t(src->width) + 2 * across.Pad()) * 4 * sizeof(float));
  // The horizontal pass takes its taps in pairs, each weight four times over (one per channel); the
  // vertical one each weight once.
  return across.StartBytes() + across.WeightBytes(2, 4) + down.StartBytes() + down.WeightBytes(1, 1) +
         Aligned(size_t(ringRows) * sizeof(int32_t)) + Aligned(size_t(ringRows) * sizeof(float*)) + widenedBytes +
         size_t(ringRows + 1) * rowBytes;
}

void ScaleFloat(const Axis& across, const Axis& down, const vImage_Buffer* src, const vImage_Buffer* dest,
                Carver carver, Axis::Tables& acrossCache, Axis::Tables& downCache) {
  const int ringRows = down.Taps();
  const size_t rowBytes = Aligned(size_t(dest->width) * 4 * sizeof(float));
  auto* acrossStart = carver.Take<int32_t>(across.StartBytes());
  auto* acrossWeight = carver.Take<float>(across.WeightBytes(2, 4));
  auto* downStart = carver.Take<int32_t>(down.StartBytes());
  auto* downWeight = carver.Take<float>(down.WeightBytes(1, 1));
  auto* ringSource = carver.Take<int32_t>(size_t(ringRows) * sizeof(int32_t));
  auto* rows = carver.Take<const float*>(size_t(ringRows) * sizeof(float*));
  auto* widened = carver.Take<float>((size_t(src->width) + 2 * across.Pad()) * 4 * sizeof(float));
  auto* sum = carver.Take<float>(rowBytes);
  across.Build(acrossStart, acrossWeight, 2, 4, acrossCache);
  down.Build(downStart, downWeight, 1, 1, downCache);

  const float* widenedRow = widened + 4 * across.Pad();
  const vImageRows::Rows& kernels = vImageRows::Chosen();
  RunPasses<float>(
      src, dest, downStart, ringRows, ringSource, rows, carver.cursor, rowBytes,
      [&](const uint8_t* line, float* result) {
        kernels.widen(line, src->width, across.Pad(), widened);
        kernels.horizontal(widenedRow, result, dest->width, across.TableTaps(2), acrossStart, acrossWeight);
      },
      [&](vImagePixelCount y, uint8_t* line) {
        kernels.vertical(rows, downWeight + y * size_t(ringRows), ringRows, sum, line, size_t(dest->width) * 4);
      });
}

// The fixed-point passes: taps in pairs (the extra one of weight 0).
size_t FixedTempSize(const Axis& across, const Axis& down, const vImage_Buffer* src, const vImage_Buffer* dest) {
  const int ringRows = down.Taps(), pairedRows = down.TableTaps(2);
  const size_t rowBytes = Aligned(size_t(dest->width) * 4 * sizeof(int16_t));
  const size_t paddedBytes = Aligned((size_t(src->width) + 2 * across.Pad()) * 4);
  return across.StartBytes() + across.FixedWeightBytes(true) + down.StartBytes() + down.FixedWeightBytes(false) +
         Aligned(size_t(ringRows) * sizeof(int32_t)) + Aligned(size_t(pairedRows) * sizeof(int16_t*)) +
         paddedBytes + size_t(ringRows) * rowBytes;
}

void ScaleFixed(const Axis& across, const Axis& down, const vImage_Buffer* src, const vImage_Buffer* dest,
                Carver carver, Axis::Tables& acrossCache, Axis::Tables& downCache) {
  const int ringRows = down.Taps(), pairedRows = down.TableTaps(2);
  const size_t rowBytes = Aligned(size_t(dest->width) * 4 * sizeof(int16_t));
  auto* acrossStart = carver.Take<int32_t>(across.StartBytes());
  auto* acrossWeight = carver.Take<int16_t>(across.FixedWeightBytes(true));
  auto* downStart = carver.Take<int32_t>(down.StartBytes());
  auto* downWeight = carver.Take<int16_t>(down.FixedWeightBytes(false));
  auto* ringSource = carver.Take<int32_t>(size_t(ringRows) * sizeof(int32_t));
  auto* rows = carver.Take<const int16_t*>(size_t(pairedRows) * sizeof(int16_t*));
  auto* padded = carver.Take<uint8_t>((size_t(src->width) + 2 * across.Pad()) * 4);
  across.BuildFixed(acrossStart, acrossWeight, true, acrossCache);
  down.BuildFixed(downStart, downWeight, false, downCache);

  const uint8_t* paddedRow = padded + 4 * across.Pad();
  const vImageRows::Rows& kernels = vImageRows::Chosen();
  RunPasses<int16_t>(
      src, dest, downStart, ringRows, ringSource, rows, carver.cursor, rowBytes,
      [&](const uint8_t* line, int16_t* result) {
        vImageRows::PadRowWithEdges(line, src->width, across.Pad(), padded);
        kernels.horizontalFixed(paddedRow, result, dest->width, across.TableTaps(2), acrossStart, acrossWeight,
                                acrossCache.period);
      },
      [&](vImagePixelCount y, uint8_t* line) {
        // The tap that completes the last pair weighs 0; any row will do.
        for (int t = ringRows; t < pairedRows; ++t) rows[t] = rows[0];
        kernels.verticalFixed(rows, downWeight + y * size_t(pairedRows), pairedRows, line, size_t(dest->width) * 4);
      });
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
  const bool floatRows = vImageRows::FloatScalingForTesting() || across.Taps() > kMaxFixedPointTaps ||
                         down.Taps() > kMaxFixedPointTaps;
  const size_t tempSize = floatRows ? FloatTempSize(across, down, src, dest) : FixedTempSize(across, down, src, dest);
  if (flags & kvImageGetTempBufferSize) return vImage_Error(tempSize);

  if (!src->data || !dest->data) return kvImageNullPointerArgument;
  if (src->rowBytes < src->width * 4 || dest->rowBytes < dest->width * 4) return kvImageInvalidParameter;

  void* allocated = nullptr;
  if (!tempBuffer) {
    tempBuffer = allocated = std::aligned_alloc(kAlignment, Aligned(tempSize));
    if (!tempBuffer) return kvImageMemoryAllocationError;
  }
  // The kernel tables of the last sizes, per thread: a stream scales every frame alike.
  thread_local Axis::Tables sAcross, sDown;
  vImage_Error result = kvImageNoError;
  try {
    const Carver carver{static_cast<uint8_t*>(tempBuffer)};
    if (floatRows)
      ScaleFloat(across, down, src, dest, carver, sAcross, sDown);
    else
      ScaleFixed(across, down, src, dest, carver, sAcross, sDown);
  } catch (const std::bad_alloc&) {
    result = kvImageMemoryAllocationError;
  }
  std::free(allocated);
  return result;
}

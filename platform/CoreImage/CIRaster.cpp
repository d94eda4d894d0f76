#include "CIRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace CI {

namespace {
constexpr long kLimit = 1L << 30;
constexpr size_t kPoolBuffers = 16;
constexpr size_t kPoolFloats = size_t(64) << 20;  // 256 MB kept at most

// Set once the thread's pool has been destroyed at thread exit: images released later than that (by an
// autorelease pool emptied at thread exit, say) free their buffers instead of giving them back. A bool
// has no destructor, so it can still be read then.
thread_local bool tPoolGone = false;

struct Pool {
  std::vector<std::vector<float>> buffers;
  size_t floats = 0;
  ~Pool() { tPoolGone = true; }
};
Pool& ThreadPool() {
  thread_local Pool pool;
  return pool;
}
}  // namespace

std::vector<float> TakeBuffer(size_t count) {
  if (tPoolGone) return std::vector<float>(count, 0.0f);
  Pool& pool = ThreadPool();
  // The smallest kept buffer that is large enough.
  size_t best = pool.buffers.size();
  for (size_t i = 0; i < pool.buffers.size(); ++i)
    if (pool.buffers[i].capacity() >= count &&
        (best == pool.buffers.size() || pool.buffers[i].capacity() < pool.buffers[best].capacity()))
      best = i;
  std::vector<float> buffer;
  if (best < pool.buffers.size()) {
    buffer = std::move(pool.buffers[best]);
    pool.buffers.erase(pool.buffers.begin() + long(best));
    pool.floats -= buffer.capacity();
  }
  buffer.assign(count, 0.0f);
  return buffer;
}

void GiveBack(std::vector<float>&& buffer) {
  if (buffer.capacity() == 0 || tPoolGone) return;
  Pool& pool = ThreadPool();
  if (buffer.capacity() > kPoolFloats) return;
  while (!pool.buffers.empty() &&
         (pool.buffers.size() >= kPoolBuffers || pool.floats + buffer.capacity() > kPoolFloats)) {
    pool.floats -= pool.buffers.front().capacity();
    pool.buffers.erase(pool.buffers.begin());
  }
  pool.floats += buffer.capacity();
  pool.buffers.push_back(std::move(buffer));
  buffer = {};
}

PixelRect PixelRect::Intersect(const PixelRect& o) const {
  long x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  long x1 = std::min(MaxX(), o.MaxX()), y1 = std::min(MaxY(), o.MaxY());
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::Covering(CGRect r) {
  if (CGRectIsNull(r) || CGRectIsEmpty(r)) return {};
  double x0 = std::clamp(std::floor(CGRectGetMinX(r)), double(-kLimit), double(kLimit));
  double y0 = std::clamp(std::floor(CGRectGetMinY(r)), double(-kLimit), double(kLimit));
  double x1 = std::clamp(std::ceil(CGRectGetMaxX(r)), double(-kLimit), double(kLimit));
  double y1 = std::clamp(std::ceil(CGRectGetMaxY(r)), double(-kLimit), double(kLimit));
  return {long(x0), long(y0), long(x1 - x0), long(y1 - y0)};
}

bool Raster::Allocate(const PixelRect& r) {
  rect = r;
  GiveBack(std::move(pixels));
  pixels = {};
  if (r.IsEmpty()) {
    rect.width = rect.height = 0;
    return true;
  }
  if (size_t(r.width) > kMaxRasterPixels / size_t(r.height)) return false;
  try {
    pixels = TakeBuffer(size_t(r.width) * size_t(r.height) * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

std::vector<float> GaussianKernel(double sigma) {
  if (!(sigma > 0)) return {1.0f};
  size_t n = size_t(std::ceil(3.0 * std::min(sigma, 1000.0)));
  std::vector<double> w(n + 1);
  double sum = 0;
  for (size_t k = 0; k <= n; ++k) {
    w[k] = std::exp(-double(k * k) / (2.0 * sigma * sigma));
    sum += k ? 2 * w[k] : w[k];
  }
  std::vector<float> out(n + 1);
  for (size_t k = 0; k <= n; ++k) out[k] = float(w[k] / sum);
  return out;
}

namespace {

// The two steps of the kernel over a whole row, which stays in the first-level cache; built for AVX2 and FMA (x86-64-v3)
// as well as the baseline, the loader picking one for the processor.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void ScaleRow(float* __restrict out,
                                                                const float* __restrict in, float w,
                                                                size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = w * in[i];
}

__attribute__((target_clones("arch=x86-64-v3", "default"))) void AddPairRow(float* __restrict out,
                                                                  const float* __restrict a,
                                                                  const float* __restrict b, float w,
                                                                  size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] += w * (a[i] + b[i]);
}

}  // namespace

void WeightedPairSum(const float* centre, const float* const* lower, const float* const* upper,
                     const float* weights, size_t n, float* out, size_t count) {
  ScaleRow(out, centre, weights[0], count);
  for (size_t k = 1; k <= n; ++k) AddPairRow(out, lower[k - 1], upper[k - 1], weights[k], count);
}

void BlurClamped(const Raster& src, Raster& dst, const std::vector<float>& weights) {
  const size_t n = weights.size() - 1;
  const PixelRect& s = src.rect;
  const PixelRect& d = dst.rect;
  if (d.IsEmpty() || s.IsEmpty()) return;

  // Horizontal pass: rows d.y - n .. d.MaxY() + n (clamped to src), columns of dst, into `mid`.
  const long rowLo = std::max(s.y, d.y - long(n)), rowHi = std::min(s.MaxY(), d.MaxY() + long(n));
  const size_t midWidth = size_t(d.width) * 4;
  std::vector<float> mid = TakeBuffer(size_t(rowHi - rowLo) * midWidth);
  std::vector<float> padded = TakeBuffer((size_t(d.width) + 2 * n) * 4);
  std::vector<const float*> lower(n + 1), upper(n + 1);
  for (long y = rowLo; y < rowHi; ++y) {
    const float* row = src.Row(y);
    // Columns d.x - n .. d.MaxX() + n, each clamped into the source row.
    for (long i = 0; i < d.width + 2 * long(n); ++i) {
      long x = std::clamp(d.x - long(n) + i, s.x, s.MaxX() - 1);
      std::memcpy(&padded[size_t(i) * 4], row + size_t(x - s.x) * 4, 4 * sizeof(float));
    }
    const float* centre = padded.data() + 4 * n;
    for (size_t k = 1; k <= n; ++k) {
      lower[k - 1] = centre - 4 * k;
      upper[k - 1] = centre + 4 * k;
    }
    WeightedPairSum(centre, lower.data(), upper.data(), weights.data(), n, &mid[size_t(y - rowLo) * midWidth],
                    midWidth);
  }

  // Vertical pass: the same kernel over the rows above and below, clamped to the rows the source has.
  auto midRow = [&](long yy) { return &mid[size_t(std::clamp(yy, rowLo, rowHi - 1) - rowLo) * midWidth]; };
  for (long y = d.y; y < d.MaxY(); ++y) {
    for (size_t k = 1; k <= n; ++k) {
      lower[k - 1] = midRow(y - long(k));
      upper[k - 1] = midRow(y + long(k));
    }
    WeightedPairSum(midRow(y), lower.data(), upper.data(), weights.data(), n,
                    dst.Row(y) + size_t(d.x - dst.rect.x) * 4, midWidth);
  }
  GiveBack(std::move(padded));
  GiveBack(std::move(mid));
}

void SampleBilinear(const Raster& src, double x, double y, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  const PixelRect& r = src.rect;
  if (r.IsEmpty() || !std::isfinite(x) || !std::isfinite(y)) return;
  double fx = x - 0.5, fy = y - 0.5;
  double x0f = std::floor(fx), y0f = std::floor(fy);
  if (x0f < double(r.x - 1) || x0f > double(r.MaxX()) || y0f < double(r.y - 1) || y0f > double(r.MaxY())) return;
  long x0 = long(x0f), y0 = long(y0f);
  float tx = float(fx - x0f), ty = float(fy - y0f);
  const float weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
  const long xs[4] = {x0, x0 + 1, x0, x0 + 1};
  const long ys[4] = {y0, y0, y0 + 1, y0 + 1};
  for (int i = 0; i < 4; ++i) {
    if (weights[i] == 0 || xs[i] < r.x || xs[i] >= r.MaxX() || ys[i] < r.y || ys[i] >= r.MaxY()) continue;
    const float* p = src.At(xs[i], ys[i]);
    for (int c = 0; c < 4; ++c) out[c] += weights[i] * p[c];
  }
}

}  // namespace CI

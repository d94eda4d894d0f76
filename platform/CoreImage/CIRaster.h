// Inside of the Core Image stand-in: the pixels a recipe renders into and the row kernels. A raster is
// a rectangle of whole pixels in image space (origin at the bottom left, y up); its rows are stored
// bottom-up, each pixel as four floats R, G, B, A in 0..1 with alpha premultiplied.
#pragma once

#include <CoreGraphics/CGGeometry.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CI {

// A rectangle of whole pixels.
struct PixelRect {
  long x = 0, y = 0, width = 0, height = 0;

  bool IsEmpty() const { return width <= 0 || height <= 0; }
  long MaxX() const { return x + width; }
  long MaxY() const { return y + height; }
  PixelRect Intersect(const PixelRect& other) const;
  PixelRect Inset(long by) const { return {x + by, y + by, width - 2 * by, height - 2 * by}; }
  // The smallest pixel rectangle holding `rect`; rectangles beyond +-2^30 are cut there.
  static PixelRect Covering(CGRect rect);
};

// Float buffers are kept per thread and handed out again: a frame's renders then reuse memory that is
// already mapped instead of faulting in fresh pages for every intermediate image.
std::vector<float> TakeBuffer(size_t count);  // count zeros
void GiveBack(std::vector<float>&& buffer);

struct Raster {
  Raster() = default;
  ~Raster() { GiveBack(std::move(pixels)); }
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;

  PixelRect rect;
  std::vector<float> pixels;  // rect.width x rect.height x 4

  // Transparent pixels over `r`; false when the size does not fit in memory sensibly.
  bool Allocate(const PixelRect& r);
  float* Row(long y) { return pixels.data() + size_t(y - rect.y) * size_t(rect.width) * 4; }
  const float* Row(long y) const { return pixels.data() + size_t(y - rect.y) * size_t(rect.width) * 4; }
  float* At(long x, long y) { return Row(y) + size_t(x - rect.x) * 4; }
  const float* At(long x, long y) const { return Row(y) + size_t(x - rect.x) * 4; }
};

// Largest raster a render makes (pixels); larger requests fail rather than exhaust memory.
constexpr size_t kMaxRasterPixels = size_t(1) << 28;

// Normalised Gaussian weights w[0..n] (one side, w[0] the centre) for standard deviation `sigma`, with
// n = ceil(3 sigma); sigma <= 0 gives the single weight 1.
std::vector<float> GaussianKernel(double sigma);

// out[i] = w[0] centre[i] + sum for k in 1..n of w[k] (lower[k-1][i] + upper[k-1][i]), i in [0, count):
// the one kernel of both blur passes (taps along a row, or rows above and below).
void WeightedPairSum(const float* centre, const float* const* lower, const float* const* upper,
                     const float* weights, size_t n, float* out, size_t count);

// The separable blur of `src` into `dst` (over dst.rect, which must lie inside src.rect); samples
// beyond src.rect take the value of the nearest edge pixel.
void BlurClamped(const Raster& src, Raster& dst, const std::vector<float>& weights);

// Bilinear sample at (x, y) in image space (pixel centres at half units); transparent beyond `src`.
void SampleBilinear(const Raster& src, double x, double y, float out[4]);

}  // namespace CI

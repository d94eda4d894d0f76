/*
 * Renders by pulling: a node asked for a region works out which part of its input it needs, has
 * RenderInto draw that into a raster of its own, and computes its pixels from the result. A raster
 * arrives zeroed, so a node just skips the pixels it has nothing for and they stay transparent.
 * Render changes no member, so nodes can be shared between recipes, and a failed allocation
 * anywhere below travels up as false. The node classes are reachable only through the Make
 * functions at the end.
 */
#include "CIRecipe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace CI {

// Allocation comes first because it sets out.rect and zeroes the pixels, both of which Render
// relies on. An empty rectangle succeeds without visiting the node.
bool RenderInto(const Node& node, const PixelRect& rect, Raster& out) {
  return out.Allocate(rect) && (rect.IsEmpty() || node.Render(out));
}

namespace {

class Source final : public Node {
public:
  Source(std::vector<float> pixels, long width, long height)
      : mPixels(std::move(pixels)), mWidth(width), mHeight(height) {}
  // The pixels go to the buffer pool of whichever thread drops the last reference.
  ~Source() override { GiveBack(std::move(mPixels)); }
  CGRect Extent() const override { return CGRectMake(0, 0, CGFloat(mWidth), CGFloat(mHeight)); }
  bool Render(Raster& out) const override {
    PixelRect area = out.rect.Intersect({0, 0, mWidth, mHeight});
    for (long y = area.y; y < area.MaxY(); ++y) {
      // Stored rows run top-down while y runs up, so row y is found at mHeight - 1 - y: with a
      // height of 3, y = 0 reads stored row 2.
      const float* row = mPixels.data() + (size_t(mHeight - 1 - y) * size_t(mWidth) + size_t(area.x)) * 4;
      std::memcpy(out.At(area.x, y), row, size_t(area.width) * 4 * sizeof(float));
    }
    return true;
  }

private:
  std::vector<float> mPixels;
  long mWidth, mHeight;
};

class Transform final : public Node {
public:
  Transform(NodePtr input, CGAffineTransform t)
      : mInput(std::move(input)), mTransform(t), mInverse(CGAffineTransformInvert(t)) {}
  // The result is the bounding box of the transformed rectangle, so after a rotation it also takes
  // in corners that render transparent. An infinite extent is passed on untouched so that it still
  // tests as infinite.
  CGRect Extent() const override {
    CGRect e = mInput->Extent();
    return CGRectIsInfinite(e) ? e : CGRectApplyAffineTransform(e, mTransform);
  }
  bool Render(Raster& out) const override {
    const PixelRect& r = out.rect;
    const CGAffineTransform& m = mTransform;
    if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == std::floor(m.tx) && m.ty == std::floor(m.ty)) {
      // Whole-pixel shift: render the input there and move the rows.
      Raster in;
      // Both rasters have the same width and height, so their arrays have the same layout and can
      // be swapped while out.rect stays. With tx = 2, output column 5 takes input column 3.
      if (!RenderInto(*mInput, {r.x - long(m.tx), r.y - long(m.ty), r.width, r.height}, in)) return false;
      out.pixels.swap(in.pixels);
      return true;
    }
    CGRect source = CGRectApplyAffineTransform(
        CGRectMake(CGFloat(r.x), CGFloat(r.y), CGFloat(r.width), CGFloat(r.height)), mInverse);
    // The region is grown by one pixel for the neighbours bilinear sampling reads, then cut to the
    // input's extent to bound the allocation. For a 4 x 3 input doubled, output 8 x 6 maps back to
    // 4 x 3, grows to 6 x 5 and is cut to 4 x 3 again.
    PixelRect need = PixelRect::Covering(CGRectInset(source, -1, -1)).Intersect(PixelRect::Covering(mInput->Extent()));
    Raster in;
    if (!RenderInto(*mInput, need, in)) return false;
    const CGAffineTransform& v = mInverse;
    for (long y = r.y; y < r.MaxY(); ++y) {
      for (long x = r.x; x < r.MaxX(); ++x) {
        double px = x + 0.5, py = y + 0.5;
        // Pixel centres are mapped, not corners. For the flip y' = 3 - y, output row 0 has its
        // centre at 0.5 and reads 2.5, exactly the centre of input row 2.
        SampleBilinear(in, v.a * px + v.c * py + v.tx, v.b * px + v.d * py + v.ty, out.At(x, y));
      }
    }
    return true;
  }

private:
  NodePtr mInput;
  CGAffineTransform mTransform, mInverse;
};

class Crop final : public Node {
public:
  Crop(NodePtr input, CGRect rect) : mInput(std::move(input)), mRect(rect) {}
  CGRect Extent() const override { return CGRectIntersection(mInput->Extent(), mRect); }
  bool Render(Raster& out) const override {
    // A rectangle that misses the input gives a null extent, which Covering turns into an empty
    // one.
    PixelRect keep = out.rect.Intersect(PixelRect::Covering(Extent()));
    if (keep.IsEmpty()) return true;
    Raster in;
    if (!RenderInto(*mInput, keep, in)) return false;
    // A pixel stays when its centre lies inside the rectangle.
    for (long y = keep.y; y < keep.MaxY(); ++y) {
      // Covering rounds outwards, so a fractional rectangle needs this test: one starting at x =
      // 2.6 covers column 2, whose centre 2.5 is dropped. A centre exactly on an edge is dropped
      // too.
      if (!(y + 0.5 > CGRectGetMinY(mRect) && y + 0.5 < CGRectGetMaxY(mRect))) continue;
      for (long x = keep.x; x < keep.MaxX(); ++x)
        if (x + 0.5 > CGRectGetMinX(mRect) && x + 0.5 < CGRectGetMaxX(mRect))
          std::memcpy(out.At(x, y), in.At(x, y), 4 * sizeof(float));
    }
    return true;
  }

private:
  NodePtr mInput;
  CGRect mRect;
};

// The input blurred into `out` (allocated, transparent), the source taken from out's rect grown by the
// kernel (within the input's extent, where edge pixels extend).
bool BlurInto(const Node& input, const std::vector<float>& weights, Raster& out) {
  PixelRect extent = PixelRect::Covering(input.Extent());
  PixelRect inside = out.rect.Intersect(extent);
  if (inside.IsEmpty()) return true;
  long n = long(weights.size()) - 1;
  Raster src;
  // Growing by n gives the kernel real neighbours. Cutting back to the extent makes BlurClamped
  // repeat the image's own edge pixels instead of blending in transparent ones. A radius of 1.5
  // gives n = ceil(4.5) = 5.
  if (!RenderInto(input, inside.Inset(-n).Intersect(extent), src)) return false;
  if (inside.x == out.rect.x && inside.width == out.rect.width && inside.y == out.rect.y &&
      inside.height == out.rect.height) {
    BlurClamped(src, out, weights);
    return true;
  }
  // BlurClamped needs its target to lie inside the source, so a partly covered region is blurred
  // separately and copied, leaving the rest of `out` transparent.
  Raster part;
  if (!part.Allocate(inside)) return false;
  BlurClamped(src, part, weights);
  for (long y = inside.y; y < inside.MaxY(); ++y)
    std::memcpy(out.At(inside.x, y), part.Row(y), size_t(inside.width) * 4 * sizeof(float));
  return true;
}

class Blur final : public Node {
public:
  Blur(NodePtr input, double radius) : mInput(std::move(input)), mWeights(GaussianKernel(radius)) {}
  CGRect Extent() const override { return mInput->Extent(); }
  bool Render(Raster& out) const override { return BlurInto(*mInput, mWeights, out); }

private:
  NodePtr mInput;
  std::vector<float> mWeights;
};

class Bloom final : public Node {
public:
  Bloom(NodePtr input, double radius, double intensity)
      : mInput(std::move(input)), mWeights(GaussianKernel(radius)), mIntensity(float(intensity)) {}
  CGRect Extent() const override { return mInput->Extent(); }
  bool Render(Raster& out) const override {
    Raster glow;
    // The input is rendered twice, here grown for the kernel and below as it is. The glow covers
    // out's own rectangle, so one index addresses the same channel in both.
    if (!glow.Allocate(out.rect) || !BlurInto(*mInput, mWeights, glow)) return false;
    if (!mInput->Render(out)) return false;
    const float k = mIntensity;
    float* o = out.pixels.data();
    const float* g = glow.pixels.data();
    // Alpha goes through the same formula, so opaque stays opaque. With value and glow 0.5 and k =
    // 0.9 the result is 0.5 + 0.9 x 0.5 x 0.5 = 0.725. The clamp matters for intensities outside
    // 0..1.
    for (size_t i = 0, n = out.pixels.size(); i < n; ++i)
      o[i] = std::clamp(o[i] + k * g[i] * (1.0f - o[i]), 0.0f, 1.0f);
    return true;
  }

private:
  NodePtr mInput;
  std::vector<float> mWeights;
  float mIntensity;
};

class Bump final : public Node {
public:
  Bump(NodePtr input, CGPoint centre, double radius, double scale)
      : mInput(std::move(input)), mCentre(centre), mRadius(radius), mScale(scale) {}
  CGRect Extent() const override { return mInput->Extent(); }
  bool Render(Raster& out) const override {
    const PixelRect& r = out.rect;
    // This also keeps the division by r2 below away from zero.
    if (!(mRadius > 0) || mScale == 0) return mInput->Render(out);
    // Inside the circle a pixel reads at most radius x (1 + |scale|) from the centre.
    double reach = mRadius * (1 + std::fabs(mScale)) + 2;
    PixelRect circle = PixelRect::Covering(CGRectMake(mCentre.x - reach, mCentre.y - reach, 2 * reach, 2 * reach));
    // The union of both rectangles is needed, as a pixel in `out` may read a part of the circle
    // outside it.
    PixelRect need = {std::min(r.x, circle.x), std::min(r.y, circle.y), 0, 0};
    need.width = std::max(r.MaxX(), circle.MaxX()) - need.x;
    need.height = std::max(r.MaxY(), circle.MaxY()) - need.y;
    need = need.Intersect(PixelRect::Covering(mInput->Extent()));
    Raster in;
    if (!RenderInto(*mInput, need, in)) return false;
    const double r2 = mRadius * mRadius;
    for (long y = r.y; y < r.MaxY(); ++y) {
      for (long x = r.x; x < r.MaxX(); ++x) {
        double dx = x + 0.5 - mCentre.x, dy = y + 0.5 - mCentre.y;
        double d2 = dx * dx + dy * dy;
        float* o = out.At(x, y);
        if (d2 >= r2) {
          // `in` was cut to the input's extent, so a pixel beyond it has nothing to copy.
          if (x >= in.rect.x && x < in.rect.MaxX() && y >= in.rect.y && y < in.rect.MaxY())
            std::memcpy(o, in.At(x, y), 4 * sizeof(float));
          continue;
        }
        // t falls from 1 at the centre to 0 at the rim, where f is 1 and the picture joins the
        // unchanged part without a jump. With radius 10, scale 0.5 and d = 5, t = 0.75 and f =
        // 0.71875, so the pixel reads 3.59 from the centre.
        double t = 1 - d2 / r2;
        double f = 1 - mScale * t * t;
        SampleBilinear(in, mCentre.x + dx * f, mCentre.y + dy * f, o);
      }
    }
    return true;
  }

private:
  NodePtr mInput;
  CGPoint mCentre;
  double mRadius, mScale;
};

}  // namespace

// `pixels` must hold width x height x 4 floats; Render indexes it without checking.
NodePtr MakeSource(std::vector<float> pixels, long width, long height) {
  return std::make_shared<Source>(std::move(pixels), width, height);
}
NodePtr MakeTransform(NodePtr input, CGAffineTransform transform) {
  return std::make_shared<Transform>(std::move(input), transform);
}
NodePtr MakeCrop(NodePtr input, CGRect rectangle) { return std::make_shared<Crop>(std::move(input), rectangle); }
NodePtr MakeBlur(NodePtr input, double radius) { return std::make_shared<Blur>(std::move(input), radius); }
NodePtr MakeBloom(NodePtr input, double radius, double intensity) {
  return std::make_shared<Bloom>(std::move(input), radius, intensity);
}
NodePtr MakeBumpDistortion(NodePtr input, CGPoint centre, double radius, double scale) {
  return std::make_shared<Bump>(std::move(input), centre, radius, scale);
}

}  // namespace CI

// Inside of the Core Image stand-in: an image is a recipe, a tree of nodes evaluated only when a
// context renders a region of it. Nodes are immutable and shared between the images built on them.
#pragma once

#include "CIRaster.h"

#include <CoreGraphics/CGAffineTransform.h>

#include <memory>

namespace CI {

class Node {
public:
  virtual ~Node() = default;
  // The part of the plane the image covers; nothing outside it is visible (transparent).
  virtual CGRect Extent() const = 0;
  // Fills `out` (allocated, transparent, over its own rect); false when memory runs out.
  virtual bool Render(Raster& out) const = 0;
};
using NodePtr = std::shared_ptr<const Node>;

// Pixels held by the recipe: rows top-down in `pixels`, premultiplied RGBA floats, extent (0, 0, w, h).
NodePtr MakeSource(std::vector<float> pixels, long width, long height);
NodePtr MakeTransform(NodePtr input, CGAffineTransform transform);
NodePtr MakeCrop(NodePtr input, CGRect rectangle);
// Gaussian blur of standard deviation `radius`; edges extend the nearest pixel, so the extent stays.
NodePtr MakeBlur(NodePtr input, double radius);
// The input with its blurred copy screened over it: in + intensity x blur x (1 - in), per channel.
NodePtr MakeBloom(NodePtr input, double radius, double intensity);
// Within `radius` of `centre` a pixel p shows the input at centre + (p - centre) x f, where
// f = 1 - scale x (1 - (d / radius)^2)^2 and d = |p - centre|: scale > 0 magnifies the middle, scale < 0
// dents it (shrinks); outside the radius the input is unchanged.
NodePtr MakeBumpDistortion(NodePtr input, CGPoint centre, double radius, double scale);

// Renders `node` over `rect`; false when memory runs out.
bool RenderInto(const Node& node, const PixelRect& rect, Raster& out);

}  // namespace CI

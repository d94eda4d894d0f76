// Point lists for the mask shapes and the Quartz paths built from them: regular polygons, stars and
// bursts on an ellipse, flowers, superformula curves; polylines, arc chains, ellipses at points and
// closed cubic curves.
#pragma once

#include <CoreGraphics/CoreGraphics.h>

#include <vector>

namespace CoreGeometry {

// Points centred on the origin, made for a size (width, height).
class PathVertices {
public:
  explicit PathVertices(CGSize size) : mSize(size) {}
  virtual ~PathVertices();

  std::vector<CGPoint> mPoints;
  CGSize mSize;
};

enum EquilateralKind : int {
  kEquilateral_Polygon = 0,
  kEquilateral_Star = 1,
  kEquilateral_Burst = 2,
};

// N points on the ellipse (cos t x width/2, sin t x height/2), t = k x 2pi/N. N is raised to 3; a burst
// rounds N down to even, the other kinds cap it at 25. A polygon starts at angle 0; a star visits
// every s-th point, s = trunc(N/2 - 0.5); a burst is a fan of wedges from the centre between the
// angles start..end (degrees).
class EquilateralVertices : public PathVertices {
public:
  EquilateralVertices(CGSize size, int count, int kind, float startDegrees = 0, float endDegrees = 360);
};

// A rose of k petals (3..17): from the centre, rho = sin(k theta) x (0.5 + gain) for theta 0..360
// degrees in steps of 0.1 (coarse clear) or 2 (coarse set).
class FlowerVertices : public PathVertices {
public:
  FlowerVertices(CGSize size, bool coarse, int petals, float gain);
};

// The superformula r(phi) = (|cos(m phi/4)/a|^N2 + |sin(m phi/4)/b|^N3)^(-1/(N1 + 0.005)), count + 1
// samples over the turns, scaled to size/2 about the centre. A sample whose radius is not finite (a
// zero sum, an exponent that divides by zero) is the centre. Normalising divides by the largest |x| or
// |y| of the curve when that is finite and not 0. Points equal to the previous at 1/100 precision, or
// closer than a non-zero minimum step, are left out.
class SupershapeFn : public PathVertices {
public:
  SupershapeFn(float size, CGPoint centre, float m = 1, float n1 = 1, float n2 = 1, float n3 = 1, float a = 1,
               float b = 1, int count = 512, float turns = 1, float minimumStep = 0, bool normalise = false);
  // The radius at phi (radians); not finite where the formula breaks down.
  static double Radius(double phi, double m, double n1, double n2, double n3, double a, double b);
};

// A cubic curve from start to end with two controls.
struct CubicCurve {
  CGPoint start, end, control1, control2;
};

// Each returns a new immutable path the caller releases, or null for fewer than two points.
// The points offset by origin, joined by lines; closed on request.
CGPathRef CreatePolylinePath(const std::vector<CGPoint>& points, CGPoint origin, bool close);
// Tangent arcs through the points (from each point toward the next, radius = distance x 3.14 x 0.5).
CGPathRef CreateArcsPath(const std::vector<CGPoint>& points, CGPoint origin, bool close);
// An ellipse of the size centred on each point.
CGPathRef CreateEllipsesPath(const std::vector<CGPoint>& points, CGSize size);
// The curves in order, a new subpath wherever one does not start where the last ended; closed.
CGPathRef CreateCurvesPath(const std::vector<CubicCurve>& curves);
// A rectangle with corners rounded by radius (held to half the shorter side).
CGPathRef CreateRoundedRectPath(CGRect rect, CGFloat radius);

}  // namespace CoreGeometry

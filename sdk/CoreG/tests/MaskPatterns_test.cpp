// Mask screens and shapes, each drawn at 64 x 48 and compared with a picture computed here from its
// formula (shapes and paths supersampled, so anti-aliased edges agree on average); the vertex kinds and
// the special points of the angular screens.
#include <Testing/ReportCapture.h>

#include <CoreG/namespace_CoreGeometry_PathVertices.h>
#include <CoreG/namespace_CoreGeometry_PerlinNoise.h>
#include <CoreG/namespace_CoreGraphics_MaskContext_Patterns.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using CoreGraphics::MaskContext;
using CoreGraphics::MaskPatternParams;
namespace Patterns = CoreGraphics::MaskPatterns;

namespace {

// Unequal sides make a mix-up of width and height show in the picture. Many parameters in the
// tables are worked out for this size, where the longer side is 64.
constexpr int kW = 64, kH = 48;
constexpr double kPi = 3.14159265358979323846;

// Fields not named here stay zero. Among the references in this file only the superformula shapes
// read detail.
MaskPatternParams Params(float angle, float size, float amount, float level, float detail = 0.5f) {
  MaskPatternParams p{};
  p.angle = angle;
  p.size = size;
  p.amount = amount;
  p.level = level;
  p.detail = detail;
  return p;
}

using Picture = std::vector<double>;  // grey 0..255 by memory row, top first

// A point in Quartz coordinates (origin bottom left) -> grey 0..255, averaged over 4 x 4 samples.
Picture Supersampled(const std::function<double(double, double)>& grey) {
  Picture picture(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel in both directions. Memory row 0 is the
      // top one, so its samples have y between 47 and 48.
      double sum = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) sum += grey(x + (i + 0.5) / 4, kH - y - (j + 0.5) / 4);
      picture[y * kW + x] = sum / 16;
    }
  return picture;
}

// Memory pixel (x, y) -> grey, exactly.
Picture PerPixel(const std::function<double(int, int)>& grey) {
  // The function gets the memory row. References that think in Quartz rows turn it round
  // themselves with kH - 1 - y.
  Picture picture(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) picture[y * kW + x] = grey(x, y);
  return picture;
}

// Non-zero winding of a closed polygon.
bool InsidePolygon(const std::vector<CGPoint>& poly, double x, double y) {
  // Counts the edges crossed by a ray to the right, upward ones as +1 and downward ones as -1. The
  // half-open comparison of y makes a shared vertex count once. Overlaps stay filled: the rings of
  // a seven-pointed star with winding 2 would be holes under an even-odd rule.
  int winding = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const CGPoint& a = poly[i];
    // The modulo joins the last point to the first, so callers need not repeat it.
    const CGPoint& b = poly[(i + 1) % poly.size()];
    const double cross = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
    if (a.y <= y && b.y > y && cross > 0) ++winding;
    if (a.y > y && b.y <= y && cross < 0) --winding;
  }
  return winding != 0;
}

// Quartz point -> the shape's own frame: centred on the mask and turned back by the angle.
CGPoint Local(double qx, double qy, double angleDegrees) {
  // The angle is negated because the point is turned and not the shape. At 90 degrees a point 10
  // to the right of the centre becomes (0, -10) in the shape's frame.
  const double dx = qx - kW / 2.0, dy = qy - kH / 2.0, a = -angleDegrees * kPi / 180;
  return CGPointMake(dx * std::cos(a) - dy * std::sin(a), dx * std::sin(a) + dy * std::cos(a));
}

double WrapDegrees(double d) {
  // fmod keeps the sign of its argument, so a negative remainder needs one more turn: -30 becomes
  // 330.
  d = std::fmod(d, 360.0);
  return d < 0 ? d + 360 : d;
}

// The waveform as the screens describe it.
double Wave(int type, double theta, double f, double phase, double amplitude) {
  // theta and phase are in radians and f is the number of periods in a full turn of theta. The
  // phase is added before the multiplication, so the same phase shifts a faster wave by more of
  // its periods.
  const double phi = (theta + phase) * f, d = WrapDegrees(phi * 180 / kPi);
  switch (type) {
    case 0: return d < 180 ? amplitude : -amplitude;
    // The jump itself gives the middle value 0. Just after it the sawtooth starts at -amplitude
    // and climbs to +amplitude at 360 degrees.
    case 1: return d == 0 ? 0 : (d / 360 * 2 - 1) * amplitude;
    // acos of cos folds the angle into 0..pi, which gives a triangle: -amplitude at 0, +amplitude
    // at 180 degrees and back.
    case 2: return (std::acos(std::cos(phi)) / kPi * 2 - 1) * amplitude;
    case 3: return std::sin(phi) * amplitude;
    // The two rectified waves do not go below zero for a positive amplitude, so their grey stays
    // at 0.5 or above.
    case 4: return std::cos(phi) * amplitude;
    case 5: return std::fabs(std::sin(phi)) * amplitude;
    case 6: return std::fabs(std::cos(phi)) * amplitude;
    case 7: {
      // The folded angle divided by 360 runs over 0..0.5 and back, so the noise is mirrored in
      // each period and has no seam. The octave follows from the frequency.
      const auto& noise = CoreGeometry::PerlinNoise::sSingleton;
      return noise.Noise1FromNormalValue(float(std::acos(std::cos(phi)) * 180 / kPi / 360),
                                         unsigned(CoreGeometry::PerlinNoise::OctaveFromFrequency(float(f)))) * 4 * amplitude;
    }
    // A level in 0..1 gives types 0..7, since int(1 x 7) is 7, so such levels stay clear of this
    // branch.
    default: return -amplitude;
  }
}

// The amplitude is twice the amount and can exceed 1, so peaks are cut flat: a wave of 1.5 would
// give 1.25 and becomes 1.
double GreyOfWave(double w) { return std::clamp((w + 1) / 2, 0.0, 1.0); }

UInt8 Band(int i) {
  // The mask also wraps negative indices, -1 to 255. The band is black up to 111, rises in steps
  // of 16 from 15 at 112 to 255 at 127, stays there to 239, then falls from 240 to 0 at 255.
  i &= 255;
  return i < 112 ? 0 : i < 128 ? 15 + 16 * (i - 112) : i < 240 ? 255 : 240 - 16 * (i - 240);
}

struct Grid {
  // Cells are square, and pitch is a cell plus its gap. The offsets place the first cell and may
  // be negative.
  int cell, pitch, columns, rows, offX, offY;
};

Grid GridOf(const MaskPatternParams& p, int minGap, int minCell) {
  const int d = std::max(kW, kH);
  // Squaring size and amount gives finer control at the small end. For size 0.4 and amount 0.8
  // with minimums 2 and 0, the cell is int(0.16 x 19 + 2) = 5 and the gap int(0.64 x 2) = 1.
  const int cell = int(p.size * p.size * (d / 3 - minCell) + minCell);
  const int gap = int(p.amount * p.amount * (d / 32 - minGap) + minGap);
  // One cell more than fits is laid each way so that the mask is covered, and the overhang is
  // shared between both sides. With pitch 6 that makes 11 x 9 cells at offsets -1 and -3.
  const int pitch = cell + gap, columns = kW / pitch + 1, rows = kH / pitch + 1;
  return {cell, pitch, columns, rows, int((kW - pitch * columns) / 2.0), int((kH - pitch * rows) / 2.0)};
}

// The cell (c, r) that holds the Quartz pixel (qx, qy), or false.
bool CellAt(const Grid& g, int qx, int qy, int& c, int& r) {
  // c and r name a cell only when the result is true. In a gap both loops run out and the values
  // must not be used.
  for (r = 0; r < g.rows; ++r)
    for (c = 0; c < g.columns; ++c) {
      const int x0 = c * g.pitch + g.offX, y0 = r * g.pitch + g.offY;
      if (qx >= x0 && qx < x0 + g.cell && qy >= y0 && qy < y0 + g.cell) return true;
    }
  return false;
}

struct Comparison {
  double meanError;
  double worst;
};

Comparison Compare(const MaskContext& mask, const Picture& expected) {
  double sum = 0, worst = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The mask is addressed by its own row length, which may include padding; the expected
      // picture has none.
      const double e = std::fabs(mask.mImageDataBytes[y * mask.mImageRowBytes + x] - expected[y * kW + x]);
      sum += e;
      worst = std::max(worst, e);
    }
  return {sum / (kW * kH), worst};
}

struct Case {
  const char* name;
  int index;
  MaskPatternParams params;
  std::function<Picture(const MaskPatternParams&)> reference;
  // For anti-aliased pictures this bounds the average error over all 3072 pixels.
  double meanTolerance;  // 0: exact to one grey level everywhere
};

void RunCases(const std::vector<Case>& cases, void (*generator)(MaskContext&, int, const MaskPatternParams&)) {
  for (const Case& c : cases) {
    // A new mask for each case, so no picture can lean on the one before it.
    MaskContext mask;
    ASSERT_TRUE(mask.Construct(kW, kH));
    // The extra 0.001 lifts the level to 77.255, which gives 77 whether the conversion rounds or
    // truncates.
    mask.MakeOpaque(77 / 255.0f + 0.001f);  // a prior picture that every generator but 22 replaces
    generator(mask, c.index, c.params);
    const Comparison result = Compare(mask, c.reference(c.params));
    // Exact pictures are judged by their worst pixel, others by the average, because edge pixels
    // may differ a lot where two anti-aliasing methods disagree.
    if (c.meanTolerance == 0)
      EXPECT_LE(result.worst, 1.0) << c.name << " (index " << c.index << ")";
    else
      EXPECT_LE(result.meanError, c.meanTolerance) << c.name << " (index " << c.index << "), worst " << result.worst;
  }
}

Picture Constant(double grey) { return Picture(kW * kH, grey); }

// Wedges k = 2i .. 2i + 1 of a burst of n points: whether the direction (degrees) lies in one.
bool InWedge(double degrees, int n, double endDegrees) {
  // An odd count is made even, so that painted wedges and gaps alternate right round.
  n &= ~1;
  const double step = 360.0 / n;
  if (degrees < 0 || degrees > endDegrees) return false;
  const int k = int(degrees / step);
  // Even wedges are painted, and only when they end within the range. With 34 points over 90
  // degrees the step is about 10.6: wedge 6 ends near 74 and is kept, wedge 8 would end near 95
  // and is left out.
  return k % 2 == 0 && (k + 1) * step <= endDegrees + 1e-9;
}

Picture WaveScreenReference(int index, const MaskPatternParams& p) {
  const int type = int(p.level * 7);
  const double phase = p.angle / 360.0 * 2 * kPi, amplitude = 2 * p.amount;
  // Small sizes give many periods. On this mask size 0.6 gives 12 x 0.16 + 1 = 2.92, and size 1
  // gives a single one.
  const double f = 0.25 * kH * (1 - p.size) * (1 - p.size) + 1;
  return PerPixel([&](int x, int y) {
    const int qy = kH - 1 - y;
    // Screen 10 varies along Quartz rows, counted from the bottom, and screen 11 along columns.
    // Either way the mask spans one full turn.
    const int i = index == 10 ? qy : x;
    const double theta = WrapDegrees(double(i) / (index == 10 ? kH : kW) * 360) * kPi / 180;
    // The arguments are narrowed to single precision on purpose: next to a jump of the square wave
    // or sawtooth a tiny difference in phase changes the pixel completely.
    return std::round(GreyOfWave(Wave(type, float(theta), float(f), float(phase), float(amplitude))) * 255);
  });
}

Picture RadialReference(int index, const MaskPatternParams& p) {
  const int type = int(p.level * 7);
  const double phase = float(p.angle / 360.0 * 2 * kPi), amplitude = 2 * p.amount;
  const double f = 0.25 * kH * (1 - p.size) * (1 - p.size) + 1;
  // Both axes are divided by the longer side so that circles stay round. The shorter one is
  // shifted to keep the centre: row 24 gives (24 + 8) / 64 - 0.5 = 0.
  const double m = std::max(kW, kH);
  return PerPixel([&](int x, int y) {
    const double dx = x / m - 0.5, dy = (y - (kH - m) / 2) / m - 0.5;
    // The corner of the enclosing square lies at 180, so a radius uses at most half a turn of the
    // wave.
    const double dist = std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0) * 360;
    // The angular screen uses atan of the quotient, so opposite directions share a value. The
    // centre would be 0 / 0 and is set to 0.
    double d = index == 12   ? dist
               : index == 13 ? std::sin(dist * kPi / 180 + phase) * 360
               : index == 14 ? (dx * dx + dy * dy) / std::sqrt(2.0) * 360
               : (dx == 0 && dy == 0 ? 0 : std::atan(dy / dx) / (2 * kPi) * 360);
    const double theta = WrapDegrees(d) * kPi / 180;
    // These screens are inverted and truncated, where the row and column screens are upright and
    // rounded.
    return std::trunc((1 - GreyOfWave(Wave(type, float(theta), float(f), float(phase), float(amplitude)))) * 255);
  });
}

}  // namespace

TEST(MaskScreens, EachScreenMatchesItsFormula) {
  const std::vector<Case> cases = {
      {"cleared", 0, Params(0, 0.5f, 0.5f, 0.5f), [](auto&) { return Constant(0); }, 0},
      {"cleared", 20, Params(0, 0.5f, 0.5f, 0.5f), [](auto&) { return Constant(0); }, 0},
      {"cleared", 23, Params(0, 0.5f, 0.5f, 0.5f), [](auto&) { return Constant(0); }, 0},
      {"untouched", 22, Params(0, 0.5f, 0.5f, 0.5f), [](auto&) { return Constant(77); }, 0},
      {"burst turned 30 degrees", 1, Params(30, 0.9f, 0, 0.8f),
       [](const MaskPatternParams& p) {
         // Size 0.9 gives int(0.01 x 1074 + 6) = 16 points, so wedges of 22.5 degrees, eight of
         // them painted.
         const int n = int((1 - p.size) * (1 - p.size) * 1074 + 6);
         return Supersampled([&](double qx, double qy) {
           const CGPoint l = Local(qx, qy, p.angle);
           return InWedge(WrapDegrees(std::atan2(l.y, l.x) * 180 / kPi), n, 360) ? 255 * p.level : 0;
         });
       },
       6},
      {"quarter burst at the bottom right", 2, Params(100, 0.9f, 0, 1),
       [](const MaskPatternParams& p) {
         const int n = int((1 - p.size) * (1 - p.size) * 1056 + 24);
         return Supersampled([&](double qx, double qy) {
           // Seen from the bottom right corner the mask lies between 90 and 180 degrees, and
           // taking off 90 brings it to the wedge range 0..90.
           const double local = std::atan2(qy, qx - kW) * 180 / kPi - 90;
           return InWedge(local, n, 90) ? 255.0 : 0.0;
         });
       },
       8},
      {"quarter burst at the top left", 2, Params(300, 0.9f, 0, 1),
       [](const MaskPatternParams& p) {
         const int n = int((1 - p.size) * (1 - p.size) * 1056 + 24);
         return Supersampled([&](double qx, double qy) {
           // Seen from the top left corner the mask lies between -90 and 0 degrees. Less 270 and
           // wrapped, that is 0..90 again.
           const double local = WrapDegrees(std::atan2(qy - kH, qx) * 180 / kPi - 270);
           return InWedge(local, n, 90) ? 255.0 : 0.0;
         });
       },
       8},
      {"spiral at a negative angle", 3, Params(-200, 0.3f, 0.6f, 0.7f),
       [](const MaskPatternParams& p) {
         const double f = std::clamp(int((1 - p.size) * 32512), 256, 32768);
         return PerPixel([&](int x, int y) {
           // u runs down the picture and v across it. The amount stretches only v, which flattens
           // the spiral: 0.6 gives a factor of 0.36 x 4 + 0.5 = 1.94.
           const double u = double(y) / kH - 0.5, v = (double(x) / kW - 0.5) * (p.amount * p.amount * 4 + 0.5);
           // A half turn is 128 bands, so a full turn is exactly 256 and the spiral closes without
           // a seam. The distance term shifts the bands outward and winds the arms.
           const double index = (std::atan2(v, u) + p.angle * kPi / 180) / kPi * 128 + std::sqrt(u * u + v * v) * f + 128;
           // The remainder of a negative index is negative, which the angle of -200 can bring
           // about, so 256 is added before the second modulo.
           const int i = ((int(index) % 256) + 256) % 256;
           return std::trunc(Band(i) * p.level);
         });
       },
       0},
      {"bands", 4, Params(0, 0.4f, 0.3f, 0.6f),
       [](const MaskPatternParams& p) {
         const double f = std::clamp(int((1 - p.size) * 1920 + 128), 128, 2048);
         return PerPixel([&](int x, int y) {
           const double e = (double(x) / kW - 0.5) * (p.amount * 3.99 + 0.01);
           // The 0.1 keeps the divisor above zero in the middle column, where e is 0. The level
           // then scales the inverted band: at 0.6 a band of 0 gives 153 and a band of 255 gives
           // 0.
           return std::trunc(255 - (Band(int(double(y) / kH / (e * e + 0.1) * f)) * double(p.level) + (1 - double(p.level)) * 255));
         });
       },
       0},
      {"noise squares", 5, Params(40, 0.4f, 0.8f, 0.05f),
       [](const MaskPatternParams& p) {
         const Grid g = GridOf(p, 0, 2);
         return PerPixel([&](int x, int y) {
           int c, r;
           // Gaps between cells keep the white background.
           if (!CellAt(g, x, kH - 1 - y, c, r)) return 255.0;
           // The square of the remaining light is a base darkness to which the noise is added. At
           // level 0.05 it is 0.9025 while the noise is scaled by 0.8, so most squares come out
           // dark.
           const double light = std::clamp(1 - p.level, 0.0f, 1.0f);
           const double alpha = std::clamp(p.level * 16 * CoreGeometry::PerlinNoise::sSingleton.Noise2(
                                               float(c) / g.columns * 256 + p.angle / 360 * 2,
                                               float(r) / g.rows * 256 + p.angle / 360 * 2) + light * light, 0.0, 1.0);
           return 255 * (1 - alpha);
         });
       },
       1.5},
      {"noise dots", 6, Params(0, 0.5f, 0.8f, 0.5f),
       [](const MaskPatternParams& p) {
         const Grid g = GridOf(p, 0, 2);
         return Supersampled([&](double qx, double qy) {
           for (int r = 0; r < g.rows; ++r)
             for (int c = 0; c < g.columns; ++c) {
               // A dot fills its cell from side to side, so its radius is half the cell. Its round
               // edge is anti-aliased, which is why this picture is supersampled and the one of
               // squares is not.
               const double cx = c * g.pitch + g.offX + g.cell / 2.0, cy = r * g.pitch + g.offY + g.cell / 2.0;
               if (std::hypot(qx - cx, qy - cy) > g.cell / 2.0) continue;
               // The 0.25 is the base darkness (1 - level) squared at level 0.5.
               const double alpha = std::clamp(p.level * 16 * CoreGeometry::PerlinNoise::sSingleton.Noise2(
                                                   float(c) / g.columns * 256, float(r) / g.rows * 256) + 0.25, 0.0, 1.0);
               return 255 * (1 - alpha);
             }
           return 255.0;
         });
       },
       4},
      {"noise rows", 7, Params(90, 0.3f, 0.5f, 0.2f),
       [](const MaskPatternParams& p) {
         const Grid g = GridOf(p, 0, 2);
         return PerPixel([&](int, int y) {
           const int qy = kH - 1 - y;
           for (int r = 0; r < g.rows; ++r) {
             const int y0 = r * g.pitch + g.offY;
             // Only the row matters here, as a strip runs across the whole mask. Its grey is the
             // noise itself, clamped, without the base darkness of the squares and dots.
             if (qy < y0 || qy >= y0 + g.cell) continue;
             return std::round(255.0 * std::clamp(p.level * 16 * CoreGeometry::PerlinNoise::sSingleton.Noise1(
                                                    float(r) / g.rows * 256 + p.angle / 360 * 2), 0.0f, 1.0f));
           }
           return 255.0;
         });
       },
       0},
      {"noise columns", 8, Params(90, 0.3f, 0.5f, 0.2f),
       [](const MaskPatternParams& p) {
         const Grid g = GridOf(p, 0, 2);
         return PerPixel([&](int x, int) {
           for (int c = 0; c < g.columns; ++c) {
             const int x0 = c * g.pitch + g.offX;
             // The same rule turned on its side: columns decide and the noise is read at c /
             // columns.
             if (x < x0 || x >= x0 + g.cell) continue;
             return std::round(255.0 * std::clamp(p.level * 16 * CoreGeometry::PerlinNoise::sSingleton.Noise1(
                                                    float(c) / g.columns * 256 + p.angle / 360 * 2), 0.0f, 1.0f));
           }
           return 255.0;
         });
       },
       0},
      {"waveform strokes", 9, Params(45, 0.5f, 0.4f, 0.45f),
       [](const MaskPatternParams& p) {
         const int type = int(p.level * 7);
         const double phase = float(p.angle / 360.0 * 2 * kPi), f = 0.25 * kH * (1 - p.size) * (1 - p.size) + 1;
         // Four strokes are drawn per pixel of width, 256 in all. Each end is cut to a whole pixel
         // height, so a wave of 0 ends at 24, the middle.
         std::vector<double> ends(4 * kW);
         for (int e = 0; e < 4 * kW; ++e) {
           const double theta = WrapDegrees(double(e) / (4.0 * kW) * 360) * kPi / 180;
           ends[e] = int((Wave(type, float(theta), float(f), float(phase), 2 * p.amount) + 1) / 2 * kH);
         }
         return Supersampled([&](double qx, double qy) {
           int k = 0;
           for (int e = 0; e < 4 * kW; ++e) {
             // Strokes run from mid-height to the wave and are one pixel wide, with half a pixel
             // more at both ends. Sorting the two heights covers waves above and below the middle.
             const double x = e / 4.0, lo = std::min(kH / 2.0, ends[e]) - 0.5, hi = std::max(kH / 2.0, ends[e]) + 0.5;
             if (std::fabs(qx - x) <= 0.5 && qy >= lo && qy <= hi) ++k;
           }
           // Each of the k overlapping strokes leaves three quarters of what lies under it and
           // adds a quarter of grey 0.25. One stroke over white gives about 207, four about 124.
           const double keep = std::pow(0.75, k);
           return 255 * (keep + 0.25 * (1 - keep));
         });
       },
       10},
      {"waveform rows", 10, Params(60, 0.6f, 0.3f, 0.5f), [](auto& p) { return WaveScreenReference(10, p); }, 0},
      {"waveform columns (sawtooth)", 11, Params(-30, 0.6f, 0.3f, 0.15f), [](auto& p) { return WaveScreenReference(11, p); }, 0},
      {"radial distance", 12, Params(20, 0.7f, 0.5f, 0.45f), [](auto& p) { return RadialReference(12, p); }, 0},
      {"radial sine", 13, Params(-20, 0.7f, 0.5f, 0.6f), [](auto& p) { return RadialReference(13, p); }, 0},
      {"radial square", 14, Params(0, 0.2f, 0.5f, 0.0f), [](auto& p) { return RadialReference(14, p); }, 0},
      {"radial angle", 15, Params(-400, 0.7f, 0.5f, 0.3f), [](auto& p) { return RadialReference(15, p); }, 0},
      {"horizontal lines", 16, Params(0, 0.3f, 0.2f, 0.6f),
       [](const MaskPatternParams& p) {
         // Line and gap are each at least 1, so the step is at least 2. Here f is 16 and the step
         // int(2.44) + int(1.64) = 3.
         const int f = std::max(kW, kH) / 4, step = int(p.size * p.size * f + 1) + int(p.amount * p.amount * f + 1);
         // Only the first row of a step is painted, at 0.6 x 255 = 153 over black, and rows are
         // counted from the bottom.
         return PerPixel([&](int, int y) { return (kH - 1 - y) % step == 0 ? std::round(255 * p.level) : 0.0; });
       },
       0},
      {"vertical lines", 17, Params(0, 0.3f, 0.2f, 0.6f),
       [](const MaskPatternParams& p) {
         const int f = std::max(kW, kH) / 4, step = int(p.size * p.size * f + 1) + int(p.amount * p.amount * f + 1);
         return PerPixel([&](int x, int) { return x % step == 0 ? std::round(255 * p.level) : 0.0; });
       },
       0},
      {"line grid", 18, Params(0, 0.5f, 0.0f, 1.0f),
       [](const MaskPatternParams& p) {
         const int f = std::max(kW, kH) / 4, step = int(p.size * p.size * f + 1) + int(p.amount * p.amount * f + 1);
         // Size 0.5 and amount 0 give a step of 5 + 1 = 6. A pixel on either set of lines is
         // white, and crossings are no brighter.
         return PerPixel([&](int x, int y) { return x % step == 0 || (kH - 1 - y) % step == 0 ? 255.0 : 0.0; });
       },
       0},
      {"grey squares", 19, Params(0, 0.3f, 0.7f, 0.4f),
       [](const MaskPatternParams& p) {
         // A minimum gap of 1 keeps neighbouring squares apart. Size 0.3 and amount 0.7 give cell
         // 3, gap 1 and pitch 4.
         const Grid g = GridOf(p, 1, 2);
         return PerPixel([&](int x, int y) {
           int c, r;
           return CellAt(g, x, kH - 1 - y, c, r) ? std::round(255 * p.level) : 255.0;
         });
       },
       0},
      {"Perlin noise", 21, Params(0, 0.05f, 0.9f, 0),
       [](const MaskPatternParams& p) {
         const int cell = int(p.size * 128 + 1);
         return PerPixel([&](int x, int y) {
           // Integer division takes each pixel to the top-left corner of its cell, 7 pixels wide
           // for size 0.05. The whole mask spans 256 noise units either way, so cells are not
           // square in noise space.
           const float X = float((x / cell) * cell) / kW * 256, Y = float((y / cell) * cell) / kH * 256;
           return double(std::clamp(int(std::trunc(double(CoreGeometry::PerlinNoise::sSingleton.Noise2(X, Y)) * p.amount * 255)), 0, 255));
         });
       },
       0},
  };
  RunCases(cases, CoreGraphics::MakeMaskScreen);
}

TEST(MaskScreens, SpecialPointsAndIncompleteMasks) {
  // Band indices stay in 0..255 whatever the sign; wrapping is one modulo, also for huge values.
  struct {
    double value;
    int index;
  } indices[] = {{-1, 255}, {-256.5, 0}, {-257, 255}, {300, 44}, {-1e9, (-1000000000) & 255}};
  // The value is cut toward zero before it wraps: -256.5 becomes -256 and so index 0, not 255.
  for (const auto& c : indices) EXPECT_EQ(Patterns::BandIndex(c.value), c.index) << c.value;
  struct {
    // NaN and infinity have no remainder and must come out as 0, since a later conversion of NaN
    // to an integer would be undefined.
    double degrees, wrapped;
  } wraps[] = {{-90, 270}, {720, 0}, {1e30, std::fmod(1e30, 360.0)}, {NAN, 0}, {INFINITY, 0}, {-360, 0}};
  for (const auto& c : wraps) EXPECT_DOUBLE_EQ(Patterns::WrapDegrees(c.degrees), c.wrapped) << c.degrees;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(Patterns::BandTable()[i], Band(i)) << i;

  // The centre pixel of the angular screen on an even-sized mask has no direction (0/0).
  MaskContext mask;
  ASSERT_TRUE(mask.Construct(640, 480));
  // The added 0.01 keeps level x 7 above 3, where rounding could otherwise select type 2.
  CoreGraphics::MakeMaskScreen(mask, 15, Params(0, 0.5f, 0.5f, 3 / 7.0f + 0.01f));  // sine: centre grey 0.5
  // Direction and phase are 0, so the sine is 0 and the grey 0.5. Inverted and truncated, 127.5 is
  // stored as 127.
  EXPECT_EQ(mask.mImageDataBytes[240 * mask.mImageRowBytes + 320], 127);

  // 640 x 480, size 0 and amount 0: a line on every second row.
  CoreGraphics::MakeMaskScreen(mask, 16, Params(0, 0, 0, 1));
  // The step is 1 + 1 = 2, counted from the bottom. Memory row 479 is Quartz row 0 and has a line,
  // so the odd memory rows are white.
  for (int y : {0, 1, 2, 3, 478, 479}) EXPECT_EQ(mask.mImageDataBytes[y * mask.mImageRowBytes + 5], y % 2 ? 255 : 0) << y;

  MaskContext empty;
  Testing::ReportCapture reports;
  // A mask that was never constructed is skipped without a report and gets no memory.
  CoreGraphics::MakeMaskScreen(empty, 1, Params(0, 0.5f, 0.5f, 0.5f));
  CoreGraphics::MakeMaskShape(empty, 3, Params(0, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(empty.mImageDataBytes, nullptr);
  EXPECT_EQ(reports.Count(), 0u);
}

namespace {

struct Frame {
  // side is the shorter of the two lengths and sizes the shapes that must not be stretched, such
  // as circles, squares and stars.
  double w, h, side;
};

Frame FrameOf(const MaskPatternParams& p, bool squeezed) {
  const double s = p.size * 1.1f + 0.1f;
  double w = kW * s, h = kH * s;
  const double j = p.amount * 2;
  // Below amount 0.5 the width shrinks and above it the height: 0.3 leaves 0.6 of the width and
  // 0.7 leaves 0.6 of the height. At 0.5 nothing changes.
  if (squeezed && j != 1) {
    w *= std::min(j, 1.0);
    h *= j > 1 ? 2 - j : 1;
  }
  return {w, h, std::min(w, h)};
}

// Black where inside, over white.
Picture ShapeReference(const MaskPatternParams& p, const std::function<bool(CGPoint)>& inside) {
  // The sample is turned back before the question is asked, so the inside functions can work
  // centred and upright.
  return Supersampled([&](double qx, double qy) { return inside(Local(qx, qy, p.angle)) ? 0.0 : 255.0; });
}

bool InEllipse(CGPoint l, double w, double h) { return (l.x * l.x) / (w * w / 4) + (l.y * l.y) / (h * h / 4) <= 1; }

bool InRoundRect(CGPoint l, double w, double h, double r) {
  // The radius is held to half of each side, or the corner circles would overlap.
  r = std::min({r, w / 2, h / 2});
  const double ax = std::fabs(l.x), ay = std::fabs(l.y);
  if (ax > w / 2 || ay > h / 2) return false;
  const double cx = w / 2 - r, cy = h / 2 - r;
  // Only points beyond both corner centres can be cut off by the rounding; others inside the box
  // are in.
  return ax <= cx || ay <= cy || std::hypot(ax - cx, ay - cy) <= r;
}

std::vector<CGPoint> RegularPoints(double side, int n, int stride) {
  std::vector<CGPoint> points;
  for (int i = 0; i < n; ++i) {
    // A stride above 1 turns the polygon into a star: 7 points at stride 3 are visited as 0, 3, 6,
    // 2, 5, 1, 4. Point 0 lies to the right of the centre.
    const double t = double((i * stride) % n) * 2 * kPi / n;
    points.push_back(CGPointMake(std::cos(t) * side / 2, std::sin(t) * side / 2));
  }
  return points;
}

void AddCubic(std::vector<CGPoint>& out, CGPoint a, CGPoint c1, CGPoint c2, CGPoint b) {
  // Starts at 1 because the caller already has the start point. The curve is replaced by 64
  // chords.
  for (int i = 1; i <= 64; ++i) {
    const double t = i / 64.0, u = 1 - t;
    out.push_back(CGPointMake(u * u * u * a.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * b.x,
                              u * u * u * a.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * b.y));
  }
}

std::vector<CGPoint> Superformula(double side, double m, double n1, double n2, double n3, double a, double b, double turns) {
  std::vector<CGPoint> points;
  double norm = 0;
  for (int i = 0; i <= 1024; ++i) {
    const double phi = i * turns * 2 * kPi / 1024;
    const double sum = std::pow(std::fabs(std::cos(m * phi / 4) / a), n2) + std::pow(std::fabs(std::sin(m * phi / 4) / b), n3);
    // The 0.005 keeps an N1 of exactly 0 from dividing by zero. A zero sum or a radius that is not
    // finite puts the point at the centre.
    double r = sum == 0 ? 0 : std::pow(sum, -1 / (n1 + 0.005));
    if (!std::isfinite(r)) r = 0;
    points.push_back(CGPointMake(std::cos(phi) * r, std::sin(phi) * r));
    // The largest coordinate in either direction sets the scale, so the shape touches the side/2
    // box without leaving it.
    norm = std::max({norm, std::fabs(points.back().x), std::fabs(points.back().y)});
  }
  // Written as a negation so that NaN is caught as well. With all points at the centre the norm is
  // 0, and dividing by 1 leaves them there.
  if (!(norm > 0) || !std::isfinite(norm)) norm = 1;
  for (CGPoint& pt : points) pt = CGPointMake(pt.x / norm * side / 2, pt.y / norm * side / 2);
  return points;
}

}  // namespace

TEST(MaskShapes, EachShapeMatchesItsFormula) {
  const std::vector<Case> cases = {
      {"cleared", 0, Params(0, 0.5f, 0.5f, 0.5f), [](auto&) { return Constant(0); }, 0},
      {"cleared", 19, Params(0, 0.5f, 0.5f, 0.5f), [](auto&) { return Constant(0); }, 0},
      {"elliptical gradient", 1, Params(30, 0.5f, 0.3f, 0),
       [](const MaskPatternParams& p) {
         const double s = p.size * 1.1f + 0.1f, h = kW / 2.0, j = p.amount * 2.0, a = p.angle * kPi / 180;
         return PerPixel([&](int x, int y) {
           const double px = h - x, py = kH / 2.0 - y;
           // Scaling a coordinate down stretches the gradient along it: amount 0.3 multiplies X by
           // 0.6, so the grey rises more slowly in that direction.
           const double X = (px * std::cos(a) - py * std::sin(a)) * std::min(j, 1.0), Y = (px * std::sin(a) + py * std::cos(a)) * (j > 1 ? 2 - j : 1);
           // Black at the centre and white from where the squared distance, in units of half the
           // width, reaches s, which is 0.65 here.
           return std::trunc(std::min(1.0, (X * X + Y * Y) / (h * h) / s) * 255);
         });
       },
       0},
      {"concentric circles", 2, Params(0, 0.6f, 0.4f, 0),
       [](const MaskPatternParams& p) {
         const Frame f = FrameOf(p, false);
         return Supersampled([&](double qx, double qy) {
           const CGPoint l = Local(qx, qy, p.angle);
           // Going from the smallest circle up, the first hit is the innermost one that holds the
           // point. The grey rises by 0.8 / 8 = 0.1 per ring, and the largest circle is twice the
           // side across.
           for (int n = 1; n <= 8; ++n)
             if (InEllipse(l, f.side * 2 * n / 8, f.side * 2 * n / 8)) return 255 * std::min(1.0, n / 8.0 * p.amount * 2);
           return 255.0;
         });
       },
       4},
      {"circle", 3, Params(0, 0.5f, 0, 0), [](auto& p) { const Frame f = FrameOf(p, false); return ShapeReference(p, [&](CGPoint l) { return InEllipse(l, f.side, f.side); }); }, 3},
      {"narrowed ellipse, turned", 4, Params(30, 0.7f, 0.3f, 0), [](auto& p) { const Frame f = FrameOf(p, true); return ShapeReference(p, [&](CGPoint l) { return InEllipse(l, f.w, f.h); }); }, 3},
      {"flattened concentric ellipses", 5, Params(0, 0.6f, 0.7f, 0),
       [](const MaskPatternParams& p) {
         const Frame f = FrameOf(p, true);
         return Supersampled([&](double qx, double qy) {
           const CGPoint l = Local(qx, qy, p.angle);
           // With amount 0.7 the grey is 1.4 x n / 8, so rings 6 to 8 are clamped to white and
           // cannot be told from the background.
           for (int n = 1; n <= 8; ++n)
             if (InEllipse(l, f.w * 2 * n / 8, f.h * 2 * n / 8)) return 255 * std::min(1.0, n / 8.0 * p.amount * 2);
           return 255.0;
         });
       },
       4},
      {"square, turned", 6, Params(-25, 0.5f, 0, 0), [](auto& p) { const Frame f = FrameOf(p, false); return ShapeReference(p, [&](CGPoint l) { return std::fabs(l.x) <= f.side / 2 && std::fabs(l.y) <= f.side / 2; }); }, 3},
      {"rounded square", 7, Params(0, 0.6f, 0.5f, 0), [](auto& p) { const Frame f = FrameOf(p, false); return ShapeReference(p, [&](CGPoint l) { return InRoundRect(l, f.side, f.side, (p.amount + 0.05) * f.side / 2); }); }, 3},
      {"flattened rectangle", 8, Params(0, 0.5f, 0.8f, 0), [](auto& p) { const Frame f = FrameOf(p, true); return ShapeReference(p, [&](CGPoint l) { return std::fabs(l.x) <= f.w / 2 && std::fabs(l.y) <= f.h / 2; }); }, 3},
      {"rounded rectangle", 9, Params(10, 0.5f, 0.3f, 0), [](auto& p) { const Frame f = FrameOf(p, false); return ShapeReference(p, [&](CGPoint l) { return InRoundRect(l, f.w, f.h, (p.amount + 0.15) * f.side / 2); }); }, 3},
      {"pentagon, turned", 10, Params(15, 0.6f, 0, 0), [](auto& p) { const Frame f = FrameOf(p, false); const auto poly = RegularPoints(f.side, 5, 1); return ShapeReference(p, [&](CGPoint l) { return InsidePolygon(poly, l.x, l.y); }); }, 3},
      {"heart", 11, Params(0, 0.4f, 0, 0),
       [](const MaskPatternParams& p) {
         const Frame f = FrameOf(p, false);
         const double w = f.w * 1.5, h = f.h * 1.5;
         const CGPoint top = CGPointMake(0, 0.175 * h), bottom = CGPointMake(0, -0.325 * h);
         std::vector<CGPoint> poly = {top};
         // The left half runs from the notch to the tip and the right half back up, so the outline
         // closes on itself.
         AddCubic(poly, top, CGPointMake(-0.2 * w, 0.575 * h), CGPointMake(-0.5 * w, 0.075 * h), bottom);
         AddCubic(poly, bottom, CGPointMake(0.5 * w, 0.075 * h), CGPointMake(0.2 * w, 0.575 * h), top);
         return ShapeReference(p, [&](CGPoint l) { return InsidePolygon(poly, l.x, l.y); });
       },
       3},
      {"seven-pointed star", 12, Params(0, 0.7f, 0.1f, 0), [](auto& p) { const Frame f = FrameOf(p, false); const auto poly = RegularPoints(f.side, 7, 3); return ShapeReference(p, [&](CGPoint l) { return InsidePolygon(poly, l.x, l.y); }); }, 3},
      {"flower", 13, Params(0, 0.7f, 0.2f, 0),
       [](const MaskPatternParams& p) {
         const Frame f = FrameOf(p, false);
         const int k = int(p.amount * 14 + 3);
         return ShapeReference(p, [&](CGPoint l) {
           // Inside a petal: the rose r = sin(k theta) x 1.5 x side/2 reaches past the point.
           const double theta = std::atan2(l.y, l.x), r = std::hypot(l.x, l.y) / (f.side / 2);
           // A negative sine plots its point on the opposite side of the centre, so the opposite
           // direction is tried with the sign turned. For k = 5 both tests agree; an even k would
           // get twice as many petals this way.
           for (double t : {theta, theta + kPi}) {
             const double rho = std::sin(k * t) * 1.5;
             if ((t == theta && rho >= r) || (t != theta && -rho >= r)) return true;
           }
           return false;
         });
       },
       6},
      {"burst", 14, Params(20, 0.7f, 0.2f, 0),
       [](const MaskPatternParams& p) {
         const Frame f = FrameOf(p, false);
         // Amount 0.2 gives 10 directions 36 degrees apart, of which every second sector is
         // filled: five triangles.
         const int n = int((20 * p.amount + 1) * 2);
         return ShapeReference(p, [&](CGPoint l) {
           const double step = 2 * kPi / (n & ~1);
           double t = std::atan2(l.y, l.x);
           if (t < 0) t += 2 * kPi;
           const int k = int(t / step);
           if (k % 2) return false;
           // Rays have a straight outer edge, a chord between two directions, unlike the wedges of
           // the burst screens, which run on past the mask.
           std::vector<CGPoint> tri = {CGPointZero, CGPointMake(std::cos(k * step) * f.side / 2, std::sin(k * step) * f.side / 2),
                                       CGPointMake(std::cos((k + 1) * step) * f.side / 2, std::sin((k + 1) * step) * f.side / 2)};
           return InsidePolygon(tri, l.x, l.y);
         });
       },
       4},
      {"superformula", 16, Params(0, 0.8f, 0.1f, 0.3f, 0.4f),
       [](const MaskPatternParams& p) {
         const Frame f = FrameOf(p, false);
         // Amount 0.1 gives m = 2 x int(4.4) = 8, level 0.3 gives N1 = 8 and detail 0.4 gives N3 =
         // 21. An even m closes the outline in a single turn.
         const auto poly = Superformula(f.side, 2 * int(p.amount * 14 + 3), p.level * 25 + 0.5, 9.29, p.detail * 50 + 1, 1, 1, 1);
         return ShapeReference(p, [&](CGPoint l) { return InsidePolygon(poly, l.x, l.y); });
       },
       4},
      {"superformula over four turns", 17, Params(0, 0.8f, 0.3f, 0.2f, 0.9f),
       [](const MaskPatternParams& p) {
         const Frame f = FrameOf(p, false);
         // Amount 0.3 gives m = 7 / 2 = 3.5, whose outline meets itself only after four turns. N2
         // is 0, so the cosine term is constantly 1 and the sine alone shapes the curve.
         const auto poly = Superformula(f.side, (2 * int(p.amount * 10 + 0.5) + 1) / 2.0, 2 * p.detail - 1, 0, 5.92,
                                        1, 2 * p.level + 0.5, 4);
         return ShapeReference(p, [&](CGPoint l) { return InsidePolygon(poly, l.x, l.y); });
       },
       5},
      {"superformula with N3 zero", 18, Params(0, 0.8f, 0.25f, 0.3f, 0.5f),
       [](const MaskPatternParams& p) {
         const Frame f = FrameOf(p, false);
         // An exponent of 0 makes the sine term 1 even where the sine is 0, so the sum does not
         // vanish. Detail 0.5 gives N1 = -5, and a negative N1 makes the radius grow with the sum.
         const auto poly = Superformula(f.side, 2 * int(p.amount * 16 + 0.5), 10 * p.detail - 10, 60 * p.amount + 10, 0,
                                        p.level + 0.6, 0.5, 1);
         return ShapeReference(p, [&](CGPoint l) { return InsidePolygon(poly, l.x, l.y); });
       },
       5},
      {"no picture past the list", 15, Params(0, 0.5f, 1.0f, 0), [](auto&) { return Constant(255); }, 0},
  };
  RunCases(cases, CoreGraphics::MakeMaskShape);
}

TEST(MaskShapes, PicturesComeFromTheBundle) {
  // The picture is fitted into the shape's rectangle after the extra scale (W/640 x s, H/480 x s), so
  // on a 640 x 480 mask it spans s^2 of the mask about the centre. Entry 0 (the lips) and entry 3 (a
  // ring and arrow) are different black figures on white.
  constexpr int w = 640, h = 480;
  // 0.65, so the picture may span 0.4225 of each dimension: 135.2 pixels to either side of the
  // centre and 101.4 above and below.
  const float s = 0.5f * 1.1f + 0.1f;
  std::vector<std::vector<UInt8>> pictures;
  for (float amount : {0.0f, 0.55f}) {
    MaskContext mask;
    ASSERT_TRUE(mask.Construct(w, h));
    CoreGraphics::MakeMaskShape(mask, 15, Params(0, 0.5f, amount, 0));
    int dark = 0, outside = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (mask.mImageDataBytes[y * mask.mImageRowBytes + x] > 128) continue;
        ++dark;
        // Half a pixel is added to measure from pixel centres, and one pixel of slack allows for
        // anti-aliasing at the border.
        if (std::fabs(x + 0.5 - w / 2.0) > w * s * s / 2 + 1 || std::fabs(y + 0.5 - h / 2.0) > h * s * s / 2 + 1) ++outside;
      }
    EXPECT_GT(dark, 2000) << amount;
    EXPECT_EQ(outside, 0) << amount;
    // Copied because the mask goes away at the end of the pass. Both have the same size, so the
    // two copies differ only if the pictures do.
    pictures.emplace_back(mask.mImageDataBytes, mask.mImageDataBytes + mask.mImageDataSize);
  }
  EXPECT_NE(pictures[0], pictures[1]);
}

TEST(MaskShapes, VertexKinds) {
  using CoreGeometry::EquilateralVertices;
  // The count is limited to a usable range: kind 0 raises 1 to 3 and kind 1 cuts 40 down to 25.
  struct {
    int count, kind;
    size_t points;
  } counts[] = {{1, 0, 3}, {25, 0, 25}, {40, 1, 25}, {7, 2, 11}, {2, 2, 5}};
  for (const auto& c : counts)
    EXPECT_EQ(EquilateralVertices(CGSizeMake(10, 10), c.count, c.kind).mPoints.size(), c.points) << c.count << "/" << c.kind;
  // A star of 5 visits every second point.
  EquilateralVertices star(CGSizeMake(2, 2), 5, 1);
  // The size of 2 gives a unit circle, and point 1 lies at 2 x 72 = 144 degrees.
  EXPECT_NEAR(star.mPoints[1].x, std::cos(2 * 2 * kPi / 5), 1e-6);
  // A quarter burst keeps the points up to 90 degrees.
  EquilateralVertices quarter(CGSizeMake(2, 2), 8, 2, 0, 90);
  // The small allowance covers rounding, as the cosine of 90 degrees is not exactly 0 in floating
  // point.
  for (const CGPoint& p : quarter.mPoints) EXPECT_TRUE(p.x >= -1e-6 && p.y >= -1e-6) << p.x << ", " << p.y;

  EXPECT_EQ(CoreGeometry::FlowerVertices(CGSizeMake(2, 2), true, 40, 1).mPoints.size(), 182u);
  // An exponent that divides by zero (N1 = -0.005) and a zero sum leave only the centre, never NaN.
  CoreGeometry::SupershapeFn broken(10, CGPointMake(3, 4), 2, -0.005f, 1, 1, 1, 1, 64, 1, 0, true);
  for (const CGPoint& p : broken.mPoints) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  // Dividing by infinity makes both terms 0 at each angle. The samples all fall on the centre and
  // are merged into a single point.
  CoreGeometry::SupershapeFn zero(10, CGPointMake(3, 4), 4, 1, 1, 1, INFINITY, INFINITY, 64, 1, 0, true);
  ASSERT_EQ(zero.mPoints.size(), 1u);
  EXPECT_EQ(zero.mPoints[0].x, 3);
  EXPECT_EQ(zero.mPoints[0].y, 4);
  // A circle (all exponents 2, m 0) normalised to size/2; points a minimum step apart.
  CoreGeometry::SupershapeFn circle(10, CGPointZero, 0, 2, 2, 2, 1, 1, 360, 1, 1.0f, true);
  for (const CGPoint& p : circle.mPoints) EXPECT_NEAR(std::hypot(p.x, p.y), 5, 1e-4);
  EXPECT_LT(circle.mPoints.size(), 40u);

  // One point makes no line and an empty list no curve. Both give null and not an empty path, so
  // there is nothing to release.
  EXPECT_EQ(CoreGeometry::CreatePolylinePath({CGPointZero}, CGPointZero, true), nullptr);
  EXPECT_EQ(CoreGeometry::CreateCurvesPath({}), nullptr);
}

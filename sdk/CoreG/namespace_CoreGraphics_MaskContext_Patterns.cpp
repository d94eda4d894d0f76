/*
 * Paints procedural grey pictures into a mask, partly through its Quartz context and partly by
 * writing the bytes directly. MakeMaskScreen first lays down the background that the index calls
 * for, then hands the parameters to the helper for that group of screens. MakeMaskShape starts
 * from white and paints a black figure around a centred origin. In between, CellGrid turns the
 * parameters into whole-pixel geometry, while Waveform and BandTable turn a position into a grey
 * level. Both entry points do nothing unless the mask is constructed, and the noise screens share
 * the one PerlinNoise singleton.
 */
#include "namespace_CoreGraphics_MaskContext_Patterns.h"

#include "namespace_CoreGeometry_PathVertices.h"
#include "namespace_CoreGeometry_PerlinNoise.h"
#include "namespace_CoreGraphics_ContextCentered.h"
#include "namespace_CoreGraphics_DrawingHelpers.h"

#include <CoreX/CoreMachDebugLog.h>

#include <algorithm>
#include <cmath>

namespace CoreGraphics {

namespace MaskPatterns {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Degrees(double radians) { return radians * 180 / kPi; }
// Not-a-number fails the comparison and so gives 0.
float Clamp01(float v) { return v >= 0 ? std::min(v, 1.0f) : 0.0f; }

// Truncation toward zero with no undefined conversion of huge or not-a-number values.
int Trunc(double value) {
  if (!(value == value)) return 0;
  // The bounds are the largest floats that still fit a 32-bit int, so the cast is defined for
  // infinities too.
  return int(std::clamp(value, -2147483520.0, 2147483520.0));
}

// Truncates before clamping: 300.7 gives 255, -0.5 gives 0 and not-a-number gives 0.
UInt8 ByteOf(double value) { return UInt8(std::clamp(Trunc(value), 0, 255)); }

}  // namespace

// Entries 0 to 111 are 0, 112 to 127 climb from 15 to 255, 128 to 239 stay 255, and 240 to 255
// fall from 240 to 0. Both ends are 0, so the band repeats without a jump when the index wraps.
// The table is filled on the first call and shared afterwards.
const UInt8* BandTable() {
  static const struct Table {
    UInt8 bytes[256];
    Table() {
      for (int i = 0; i < 256; ++i) bytes[i] = i < 112 ? 0 : i < 128 ? UInt8(15 + 16 * (i - 112)) : i < 240 ? 255 : UInt8(240 - 16 * (i - 240));
    }
  } sTable;
  return sTable.bytes;
}

// The mask of the two's complement value keeps the sequence continuous through zero: -1 gives 255,
// where a plain % would give -1.
int BandIndex(double value) { return Trunc(value) & 255; }

double WrapDegrees(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  // fmod keeps the sign of its argument, so -90 stays -90 here and becomes 270 on the next line.
  const double wrapped = std::fmod(degrees, 360.0);
  return wrapped < 0 ? wrapped + 360 : wrapped;
}

// The phase is added before the frequency multiplies, so a higher frequency also enlarges the
// shift. Results lie within plus or minus amplitude except for the noise type, and an unknown type
// gives the flat low value -amplitude.
float Waveform(int type, float theta, float frequency, float phase, float amplitude) {
  const double phi = (double(theta) + phase) * frequency;
  const double d = WrapDegrees(Degrees(phi));
  switch (type) {
    case 0:
      return d < 180 ? amplitude : -amplitude;
    case 1:
      // A sawtooth: 90 degrees gives -0.5 x amplitude and 270 gives +0.5 x amplitude. The jump
      // itself, at exactly 0, takes the middle value 0.
      return d == 0 ? 0 : float((d / 360 * 2 - 1) * amplitude);
    case 2:
      // acos(cos(phi)) folds the angle into 0 to pi and back, which makes a triangle: phi 0 gives
      // -amplitude, pi/2 gives 0, pi gives +amplitude.
      return float((std::acos(std::cos(phi)) / kPi * 2 - 1) * amplitude);
    case 3:
      return float(std::sin(phi) * amplitude);
    case 4:
      return float(std::cos(phi) * amplitude);
    case 5:
      return float(std::fabs(std::sin(phi)) * amplitude);
    case 6:
      return float(std::fabs(std::cos(phi)) * amplitude);
    case 7: {
      const CoreGeometry::PerlinNoise& noise = CoreGeometry::PerlinNoise::sSingleton;
      // The same folding keeps t within 0 to 0.5 and runs it back again, so the noise mirrors
      // itself and has no seam where the angle wraps.
      const float t = float(Degrees(std::acos(std::cos(phi))) / 360);
      return noise.Noise1FromNormalValue(t, unsigned(CoreGeometry::PerlinNoise::OctaveFromFrequency(frequency))) * 4 *
             amplitude;
    }
    default:
      return -amplitude;
  }
}

// Sizes grow with the square of the parameter, which gives finer control at the small end. For 640
// x 480, size and amount 0.5 and minimums 0 (gap) and 2 (cell): cell = trunc(0.25 x 211 + 2) = 54,
// gap = 0.25 x 20 = 5, pitch 59.
CellGrid::CellGrid(int width, int height, const MaskPatternParams& params, int minimumGap, int minimumCell) {
  const int d = std::max(width, height);
  cell = Trunc(double(params.size) * params.size * (d / 3 - minimumCell) + minimumCell);
  gap = Trunc(double(params.amount) * params.amount * (d / 32 - minimumGap) + minimumGap);
  // At least 1, because the pitch divides the width and height below.
  pitch = std::max(cell + gap, 1);
  // The extra column and row make the grid larger than the mask, so the offsets are zero or
  // negative and the overhang is split between both sides. With pitch 59 on 640 pixels: 11 columns
  // cover 649, and offsetX is trunc(-4.5) = -4.
  columns = width / pitch + 1;
  rows = height / pitch + 1;
  offsetX = Trunc((width - pitch * columns) / 2.0);
  offsetY = Trunc((height - pitch * rows) / 2.0);
  phase = params.angle / 360 * 2;
  noiseGain = params.level * 16;
}

// Shape 15 counts the names up to the null, so the null must stay last. It picks an entry from 0
// to 5, which leaves room for one more name; beyond that its multiplier and clamp must change too.
const char* const kMaskPictureNames[] = {"MaskLipsInc", "MaskPeaceSign", "MaskButterfly", "MaskMaleSign",
                                         "MaskFemaleSign", nullptr};

}  // namespace MaskPatterns

using namespace MaskPatterns;

namespace {

struct WaveParams {
  int type;
  float phase, amplitude;
  // Cycles fall quadratically as size grows: for n = 480, size 0 gives 121, 0.5 gives 31 and 1
  // gives a single cycle.
  float Frequency(int n, float size) const { return float(0.25 * n * (1 - size) * (1 - size) + 1); }
};

// Level selects the waveform in sevenths: 0.5 gives trunc(3.5) = 3, the sine, and only a full 1
// reaches the noise, type 7. Amount 0.5 gives amplitude 1, the full grey range; larger amounts are
// clipped flat by GreyOf.
WaveParams WaveOf(const MaskPatternParams& p) {
  return {std::clamp(int(std::isfinite(p.level) ? p.level * 7 : 0), -1, 8), float(p.angle / 360 * 2 * kPi),
          2 * p.amount};
}

float GreyOf(float w) { return std::clamp((w + 1) / 2, 0.0f, 1.0f); }

// Takes ownership of the path and releases it, so callers must not use it again. A null path draws
// nothing.
void FillPath(CGContextRef c, CGPathRef path) {
  if (!path) return;
  CGContextAddPath(c, path);
  CGContextFillPath(c);
  CGPathRelease(path);
}

void BurstScreen(MaskContext& mask, const MaskPatternParams& p, int count, float sizeFactor, float endDegrees,
                 int corner, float rotationDegrees) {
  const CGFloat w = CGFloat(mask.mImageWidth), h = CGFloat(mask.mImageHeight);
  ContextCentered centred(CGRectMake(0, 0, w, h), mask.mContext);
  if (corner >= 0) centred.MoveOriginToCorner(corner);
  if (rotationDegrees != 0) CGContextRotateCTM(mask.mContext, CGFloat(rotationDegrees * kPi / 180));
  const CGFloat side = sizeFactor * std::min(w, h);
  CoreGeometry::EquilateralVertices burst(CGSizeMake(side, side), count, CoreGeometry::kEquilateral_Burst, 0, endDegrees);
  // The level is the opacity of white over the black background, so 0.5 comes out as mid-grey.
  CGContextSetRGBFillColor(mask.mContext, 1, 1, 1, p.level);
  FillPath(mask.mContext, CoreGeometry::CreatePolylinePath(burst.mPoints, CGPointZero, true));
}

// Writes the bytes directly, so the context's transform, clip and colours have no effect. Rows are
// stepped by the row stride, which may exceed the width, and y = 0 is the first row in memory.
template <class Pixel>
void ForEachPixel(MaskContext& mask, Pixel pixel) {
  for (unsigned long y = 0; y < mask.mImageHeight; ++y) {
    UInt8* row = mask.mImageDataBytes + y * mask.mImageRowBytes;
    for (unsigned long x = 0; x < mask.mImageWidth; ++x) row[x] = pixel(double(x), double(y));
  }
}

void GridScreen(MaskContext& mask, int index, const MaskPatternParams& p) {
  const int w = int(mask.mImageWidth), h = int(mask.mImageHeight);
  // Screen 19 asks for a gap of at least 1 so that its uniform cells stay apart even when amount
  // is 0.
  const CellGrid grid(w, h, p, index == 19 ? 1 : 0, 2);
  const CoreGeometry::PerlinNoise& noise = CoreGeometry::PerlinNoise::sSingleton;
  CGContextRef c = mask.mContext;
  const float lightness = Clamp01(1 - p.level);
  for (int r = 0; r < grid.rows; ++r) {
    const CGFloat y = CGFloat(r * grid.pitch + grid.offsetY);
    if (index == 7) {
      CGContextSetGrayFillColor(c, Clamp01(grid.noiseGain * noise.Noise1(float(r) / grid.rows * 256 + grid.phase)), 1);
      CGContextFillRect(c, CGRectMake(0, y, w, grid.cell));
      continue;
    }
    for (int col = 0; col < grid.columns; ++col) {
      const CGFloat x = CGFloat(col * grid.pitch + grid.offsetX);
      if (index == 8) {
        if (r) break;  // column stripes span the height: once per column
        CGContextSetGrayFillColor(c, Clamp01(grid.noiseGain * noise.Noise1(float(col) / grid.columns * 256 + grid.phase)), 1);
        CGContextFillRect(c, CGRectMake(x, 0, grid.cell, h));
        continue;
      }
      const CGRect cell = CGRectMake(x, y, grid.cell, grid.cell);
      if (index == 19) {
        CGContextSetGrayFillColor(c, Clamp01(p.level), 1);
        CGContextFillRect(c, cell);
        continue;
      }
      // Level trades solid cells for noise: at 0 the gain is 0 and the squared lightness is 1, so
      // every cell is solid black; at 1 only the noise, times 16, is left. The column and row
      // fractions are spread over 256 noise units whatever the grid size.
      const float alpha = grid.noiseGain * noise.Noise2(float(col) / grid.columns * 256 + grid.phase,
                                                        float(r) / grid.rows * 256 + grid.phase) +
                          lightness * lightness;
      CGContextSetRGBFillColor(c, 0, 0, 0, Clamp01(alpha));
      if (index == 5)
        CGContextFillRect(c, cell);
      else
        CGContextFillEllipseInRect(c, cell);
    }
  }
}

void WaveLinesScreen(MaskContext& mask, int index, const MaskPatternParams& p) {
  const int w = int(mask.mImageWidth), h = int(mask.mImageHeight);
  const WaveParams wave = WaveOf(p);
  const float frequency = wave.Frequency(h, p.size);
  CGContextRef c = mask.mContext;
  if (index == 9) {
    CGContextSetLineWidth(c, 1);
    CGContextSetLineCap(c, kCGLineCapSquare);
    CGContextSetRGBStrokeColor(c, 0.25, 0.25, 0.25, 0.25);
    // Four strokes per pixel, each a quarter opaque and 1 wide, overlap and build up the tone.
    // Each runs from mid-height to the sample: v = 1 reaches h, 0 stays in the middle and -1
    // reaches 0.
    for (int e = 0; e < 4 * w; ++e) {
      const CGFloat x = CGFloat(e / 4.0);
      const float theta = float(WrapDegrees(double(e) / (4.0 * w) * 360) * kPi / 180);
      const float v = Waveform(wave.type, theta, frequency, wave.phase, wave.amplitude);
      CGContextMoveToPoint(c, x, h / 2.0);
      CGContextAddLineToPoint(c, x, Trunc((v + 1) / 2.0 * h));
      CGContextStrokePath(c);
    }
    return;
  }
  // Without antialiasing each 1-pixel strip keeps its exact grey. MakeMaskScreen restores the
  // graphics state afterwards.
  CGContextSetShouldAntialias(c, false);
  const int lines = index == 10 ? h : w;
  for (int i = 0; i < lines; ++i) {
    const float theta = float(WrapDegrees(double(i) / lines * 360) * kPi / 180);
    CGContextSetGrayFillColor(c, GreyOf(Waveform(wave.type, theta, frequency, wave.phase, wave.amplitude)), 1);
    CGContextFillRect(c, index == 10 ? CGRectMake(0, i, w, 1) : CGRectMake(i, 0, 1, h));
  }
}

void RadialScreen(MaskContext& mask, int index, const MaskPatternParams& p) {
  const double w = double(mask.mImageWidth), h = double(mask.mImageHeight), m = std::max(w, h);
  const WaveParams wave = WaveOf(p);
  const float frequency = wave.Frequency(int(h), p.size);
  ForEachPixel(mask, [&](double x, double y) {
    const double dx = x / m - 0.5, dy = (y - (h - m) / 2) / m - 0.5;
    // Both offsets are divided by the longer side, so rings stay round. An offset of 0.5 on both
    // axes has length 0.707, and dividing by the root of 2 makes that 0.5 x 360 = 180 degrees.
    const double distance = std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0) * 360;
    double degrees;
    switch (index) {
      case 12:
        degrees = distance;
        break;
      case 13:
        // The phase bends the rings here and enters once more in Waveform.
        degrees = std::sin(distance * kPi / 180 + wave.phase) * 360;
        break;
      case 14:
        degrees = (dx * dx + dy * dy) / std::sqrt(2.0) * 360;
        break;
      default:
        // The centre has no direction: it takes angle 0 rather than 0/0.
        degrees = dx == 0 && dy == 0 ? 0 : std::atan(dy / dx) / (2 * kPi) * 360;
        break;
    }
    const float theta = float(WrapDegrees(degrees) * kPi / 180);
    // Inverted: the crest of the wave is black and the trough white.
    return ByteOf((1 - GreyOf(Waveform(wave.type, theta, frequency, wave.phase, wave.amplitude))) * 255);
  });
}

void LineGridScreen(MaskContext& mask, int index, const MaskPatternParams& p) {
  const int w = int(mask.mImageWidth), h = int(mask.mImageHeight);
  const int f = std::max(w, h) / 4;
  // Each term is at least 1 for parameters in 0..1, so lines are 2 or more pixels apart. For 640
  // pixels f is 160, and size and amount 0.5 give 41 + 41 = 82.
  const int step = std::max(1, Trunc(double(p.size) * p.size * f + 1) + Trunc(double(p.amount) * p.amount * f + 1));
  CGContextRef c = mask.mContext;
  CGContextSetShouldAntialias(c, false);
  CGContextSetGrayFillColor(c, Clamp01(p.level), 1);
  if (index != 17)
    for (int y = 0; y < h; y += step) CGContextFillRect(c, CGRectMake(0, y, w, 1));
  if (index != 16)
    for (int x = 0; x < w; x += step) CGContextFillRect(c, CGRectMake(x, 0, 1, h));
}

}  // namespace

void MakeMaskScreen(MaskContext& mask, int index, const MaskPatternParams& p) {
  if (!mask.IsConstructed()) return;
  const double w = double(mask.mImageWidth), h = double(mask.mImageHeight);
  const auto MakeTransparent = [&mask] { return mask.MakeTransparent(); };
  // The background depends on the index: black for these, white for the cells, waves and noise.
  // Screens 3 and 4 get none because they write every pixel, and 22 keeps the mask's present
  // contents.
  const bool clearFirst = index == 0 || index == 1 || index == 2 || index == 20 || index > 22 || index < 0;
  if (index >= 16 && index <= 18) {
    if (!VERIFY(MakeTransparent())) return;
  } else if (clearFirst) {
    if (!VERIFY(MakeTransparent())) return;
  } else if (index != 3 && index != 4 && index != 22) {
    mask.MakeOpaque();
  }
  CGContextSaveGState(mask.mContext);
  switch (index) {
    case 1: {
      const float inverse = 1 - p.size;
      // The count runs from 1080 at size 0 down to 6 at size 1; size 0.5 gives trunc(274.5) = 274.
      BurstScreen(mask, p, Trunc(inverse * inverse * 1074 + 6), 2, 360, -1, p.angle);
      break;
    }
    case 2: {
      const float inverse = 1 - p.size;
      const int count = Trunc(inverse * inverse * 1056 + 24);
      const float a = p.angle;
      // Up to 360 only the quadrant of the angle counts: 100 and 170 both select corner 3 with a
      // turn of 90.
      if (a < 90)
        BurstScreen(mask, p, count, 4, 90, 0, 0);
      else if (a < 180)
        BurstScreen(mask, p, count, 4, 90, 3, 90);
      else if (a < 270)
        BurstScreen(mask, p, count, 4, 90, 1, 180);
      else if (a <= 360)
        BurstScreen(mask, p, count, 4, 90, 2, 270);
      else
        BurstScreen(mask, p, count, 4, 90, -1, a);
      break;
    }
    case 3: {
      const UInt8* band = BandTable();
      const double stretch = double(p.amount) * p.amount * 4 + 0.5;
      const double f = std::clamp(Trunc((1 - p.size) * 32512.0), 256, 32768);
      const double turn = p.angle * kPi / 180;
      ForEachPixel(mask, [&](double x, double y) {
        const double u = y / h - 0.5, v = (x / w - 0.5) * stretch;
        // A full turn of atan2 is worth 256 table steps, exactly one period, so the arm joins up
        // where the angle jumps from pi to -pi. The radius term adds f steps per unit, which winds
        // the band into a spiral.
        const int t = band[BandIndex((std::atan2(v, u) + turn) / kPi * 128 + std::sqrt(u * u + v * v) * f + 128)];
        return ByteOf(t * p.level);
      });
      break;
    }
    case 4: {
      const UInt8* band = BandTable();
      const double f = std::clamp(Trunc((1 - p.size) * 1920.0 + 128), 128, 2048);
      ForEachPixel(mask, [&](double x, double y) {
        const double e = (x / w - 0.5) * (p.amount * 3.99 + 0.01);
        // The 0.1 keeps the divisor above zero in the middle column, where bands are densest: with
        // f = 128 they repeat 1280 / 256 = 5 times down the height. The outer expression amounts
        // to (255 - band) x level, so level 0 is black everywhere.
        return ByteOf(255 - (band[BandIndex(y / h / (e * e + 0.1) * f)] * double(p.level) + (1 - double(p.level)) * 255));
      });
      break;
    }
    case 5:
    case 6:
    case 7:
    case 8:
    case 19:
      GridScreen(mask, index, p);
      break;
    case 9:
    case 10:
    case 11:
      WaveLinesScreen(mask, index, p);
      break;
    case 12:
    case 13:
    case 14:
    case 15:
      RadialScreen(mask, index, p);
      break;
    case 16:
    case 17:
    case 18:
      LineGridScreen(mask, index, p);
      break;
    case 21:
      mask.FillPerlinNoise(std::clamp(Trunc(p.size * 128.0 + 1), 1, 129), p.amount);
      break;
    default:
      break;
  }
  CGContextRestoreGState(mask.mContext);
}

namespace {

struct ShapeFrame {
  CGRect rect;    // the base rectangle, centred on the origin
  CGRect square;  // the largest square centred in it
};

CGRect CentredRect(CGFloat width, CGFloat height) { return CGRectMake(-width / 2, -height / 2, width, height); }

ShapeFrame FrameOf(double w, double h, float s, bool squeezed, float amount) {
  CGFloat width = CGFloat(w * s), height = CGFloat(h * s);
  const float j = amount * 2;
  // Amount 0.5 leaves the frame alone; 0.25 halves the width and 0.75 halves the height.
  if (squeezed && j != 1) {
    width *= std::min(j, 1.0f);
    height *= j > 1 ? 2 - j : 1;
  }
  const CGFloat side = std::min(width, height);
  return {CentredRect(width, height), CentredRect(side, side)};
}

void ConcentricEllipses(CGContextRef c, CGRect area, float amount) {
  // The largest ellipse goes first because each smaller one paints over it. At amount 0.5 the
  // greys run from 1 outside to 0.125 in the middle, and ellipse 4 has exactly the size of the
  // area.
  for (int n = 8; n >= 1; --n) {
    CGContextSetGrayFillColor(c, CGFloat(n / 8.0 * (amount * 2)), 1);
    CGContextFillEllipseInRect(c, CentredRect(area.size.width * 2 * n / 8, area.size.height * 2 * n / 8));
  }
}

void EllipticalGradient(MaskContext& mask, const MaskPatternParams& p, float s) {
  const double w = double(mask.mImageWidth), h = double(mask.mImageHeight), half = w / 2;
  const double j = p.amount * 2.0, angle = p.angle * kPi / 180;
  const double cs = std::cos(angle), sn = std::sin(angle);
  // These factors shrink the coordinates, not the figure, so a smaller sx makes the gradient reach
  // further along X.
  const double sx = std::min(j, 1.0), sy = j > 1 ? 2 - j : 1;
  ForEachPixel(mask, [&](double x, double y) {
    const double px = half - x, py = h / 2 - y;
    const double X = (px * cs - py * sn) * sx, Y = (px * sn + py * cs) * sy;
    // Grey grows with the squared distance, from black at the centre to white at half x sqrt(s).
    // For s = 0.64 that is 0.8 of half the width.
    return ByteOf(std::min(1.0, (X * X + Y * Y) / (half * half) / s) * 255);
  });
}

}  // namespace

void MakeMaskShape(MaskContext& mask, int index, const MaskPatternParams& p) {
  if (!mask.IsConstructed()) return;
  if (index <= 0 || index > 18) {
    const auto MakeTransparent = [&mask] { return mask.MakeTransparent(); };
    VERIFY(MakeTransparent());
    return;
  }
  mask.MakeOpaque();
  // Size 0 still gives a tenth of the mask, and size 1 gives 1.2 times it, past the edges.
  const float s = p.size * 1.1f + 0.1f;
  // The gradient writes pixels and applies the angle itself, so it leaves before the context is
  // centred and turned.
  if (index == 1) {
    EllipticalGradient(mask, p, s);
    return;
  }
  const double w = double(mask.mImageWidth), h = double(mask.mImageHeight);
  ContextCentered centred(CGRectMake(0, 0, CGFloat(w), CGFloat(h)), mask.mContext);
  CGContextRef c = mask.mContext;
  if (p.angle != 0) CGContextRotateCTM(c, CGFloat(p.angle * kPi / 180));
  // Only these three shapes spend amount on the proportions; most others use it for corners,
  // counts or the choice of picture.
  const ShapeFrame frame = FrameOf(w, h, s, index == 4 || index == 5 || index == 8, p.amount);
  const CGFloat side = frame.square.size.width;
  const CGSize squareSize = frame.square.size;
  CGContextSetRGBFillColor(c, 0, 0, 0, 1);
  switch (index) {
    case 2:
      ConcentricEllipses(c, frame.square, p.amount);
      break;
    case 3:
      CGContextFillEllipseInRect(c, frame.square);
      break;
    case 4:
      CGContextFillEllipseInRect(c, frame.rect);
      break;
    case 5:
      ConcentricEllipses(c, frame.rect, p.amount);
      break;
    case 6:
      CGContextFillRect(c, frame.square);
      break;
    case 7:
      FillPath(c, CoreGeometry::CreateRoundedRectPath(frame.square, (p.amount + 0.05f) * side / 2));
      break;
    case 8:
      CGContextFillRect(c, frame.rect);
      break;
    case 9:
      FillPath(c, CoreGeometry::CreateRoundedRectPath(
                      frame.rect, (p.amount + 0.15f) * std::min(frame.rect.size.width, frame.rect.size.height) / 2));
      break;
    case 10:
    case 12: {
      CoreGeometry::EquilateralVertices vertices(squareSize, Trunc(5 + 20.0 * p.amount),
                                                 index == 10 ? CoreGeometry::kEquilateral_Polygon : CoreGeometry::kEquilateral_Star);
      FillPath(c, CoreGeometry::CreatePolylinePath(vertices.mPoints, CGPointZero, true));
      break;
    }
    case 11: {
      const CGFloat hw = frame.rect.size.width * 1.5f, hh = frame.rect.size.height * 1.5f;
      const CGPoint top = CGPointMake(0, 0.175f * hh), bottom = CGPointMake(0, -0.325f * hh);
      // Two curves share the top and bottom points, and their control points mirror each other in
      // x, which makes the halves symmetrical.
      const std::vector<CoreGeometry::CubicCurve> heart = {
          {top, bottom, CGPointMake(-0.2f * hw, 0.575f * hh), CGPointMake(-0.5f * hw, 0.075f * hh)},
          {bottom, top, CGPointMake(0.5f * hw, 0.075f * hh), CGPointMake(0.2f * hw, 0.575f * hh)}};
      FillPath(c, CoreGeometry::CreateCurvesPath(heart));
      break;
    }
    case 13: {
      CoreGeometry::FlowerVertices flower(squareSize, false, Trunc(p.amount * 14.0 + 3), 1);
      FillPath(c, CoreGeometry::CreateArcsPath(flower.mPoints, CGPointZero, true));
      break;
    }
    case 14: {
      CoreGeometry::EquilateralVertices burst(squareSize, Trunc((20.0 * p.amount + 1) * 2), CoreGeometry::kEquilateral_Burst, 0, 360);
      FillPath(c, CoreGeometry::CreatePolylinePath(burst.mPoints, CGPointZero, true));
      break;
    }
    case 15: {
      int names = 0;
      while (kMaskPictureNames[names]) ++names;
      const int entry = std::clamp(Trunc(p.amount * 6.0), 0, 5);
      // Amounts from 5/6 up select entry 5, which has no name, and leave the mask white.
      if (entry >= names) break;
      CFURLRef url = CopyMainBundleResourceURLWithCString(kMaskPictureNames[entry], CFSTR("pdf"));
      if (!url) break;
      DrawPDFPageInRect(c, url, frame.rect.origin, frame.rect.size, CGFloat(w / 640 * s), CGFloat(h / 480 * s));
      CFRelease(url);
      break;
    }
    case 16:
    case 17:
    case 18: {
      float m, n1, n2, n3, a, b, turns = 1;
      if (index == 16) {
        m = 2.0f * Trunc(p.amount * 14.0 + 3), n1 = p.level * 25 + 0.5f, n2 = 9.29f, n3 = p.detail * 50 + 1, a = b = 1;
      } else if (index == 17) {
        // Amount 0.5 gives m = 11 / 2 = 5.5. The superformula's angle term m x theta / 4 reaches
        // 11 pi after four turns, a whole multiple of pi, so the outline meets its start; one turn
        // would stop at 2.75 pi.
        m = (2.0f * Trunc(p.amount * 10.0 + 0.5) + 1) / 2, n1 = 2 * p.detail - 1, n2 = 0, n3 = 5.92f, a = 1,
        b = 2 * p.level + 0.5f, turns = 4;
      } else {
        m = 2.0f * Trunc(p.amount * 16.0 + 0.5), n1 = 10 * p.detail - 10, n2 = 60 * p.amount + 10, n3 = 0,
        a = p.level + 0.6f, b = 0.5f;
      }
      CoreGeometry::SupershapeFn shape(float(side), CGPointMake(CGRectGetMidX(frame.rect), CGRectGetMidY(frame.rect)), m, n1,
                                       n2, n3, a, b, 1024, turns, 0, true);
      FillPath(c, CoreGeometry::CreatePolylinePath(shape.mPoints, CGPointZero, true));
      break;
    }
    default:
      break;
  }
}

}  // namespace CoreGraphics

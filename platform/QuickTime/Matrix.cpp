/*
 * Builds and changes QuickTime matrices by unpacking their six affine values from Fixed to double,
 * computing on those and packing them back. Translation and scaling apply after the mapping the
 * matrix already holds, so their offsets and centres are in destination coordinates.
 */
#include "ImageCompression.h"

#include "FixMath.h"

#include <cmath>

namespace {

// The affine part of a matrix in doubles: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
  double a, b, c, d, tx, ty;
};

Affine Load(const MatrixRecord& m) {
  return Affine{Fix2X(m.matrix[0][0]), Fix2X(m.matrix[0][1]), Fix2X(m.matrix[1][0]),
                Fix2X(m.matrix[1][1]), Fix2X(m.matrix[2][0]), Fix2X(m.matrix[2][1])};
}

void Store(MatrixRecord& m, const Affine& f) {
  // Affine carries no third column, so the identity supplies it: 0, 0 and fract1.
  SetIdentityMatrix(&m);
  m.matrix[0][0] = X2Fix(f.a);
  m.matrix[0][1] = X2Fix(f.b);
  m.matrix[1][0] = X2Fix(f.c);
  m.matrix[1][1] = X2Fix(f.d);
  m.matrix[2][0] = X2Fix(f.tx);
  m.matrix[2][1] = X2Fix(f.ty);
}

}  // namespace

void SetIdentityMatrix(MatrixRecord* matrix) {
  if (!matrix) return;
  *matrix = MatrixRecord{};
  matrix->matrix[0][0] = fixed1;
  matrix->matrix[1][1] = fixed1;
  matrix->matrix[2][2] = fract1;
}

void TranslateMatrix(MatrixRecord* m, Fixed deltaH, Fixed deltaV) {
  if (!m) return;
  Affine f = Load(*m);
  f.tx += Fix2X(deltaH);
  f.ty += Fix2X(deltaV);
  Store(*m, f);
}

void ScaleMatrix(MatrixRecord* m, Fixed scaleX, Fixed scaleY, Fixed aboutX, Fixed aboutY) {
  if (!m) return;
  const double sx = Fix2X(scaleX), sy = Fix2X(scaleY), ax = Fix2X(aboutX), ay = Fix2X(aboutY);
  Affine f = Load(*m);
  f.a *= sx;
  f.c *= sx;
  // Moves the centre to the origin, scales, and moves it back: tx 10, scale 2 about 4 gives (10 -
  // 4) * 2 + 4 = 16.
  f.tx = (f.tx - ax) * sx + ax;
  f.b *= sy;
  f.d *= sy;
  f.ty = (f.ty - ay) * sy + ay;
  Store(*m, f);
}

void RectMatrix(MatrixRecord* matrix, const Rect* srcRect, const Rect* dstRect) {
  if (!matrix || !srcRect || !dstRect) return;
  const double srcWidth = srcRect->right - srcRect->left, srcHeight = srcRect->bottom - srcRect->top;
  // A source without a width or a height cannot be stretched; it is only moved.
  const double sx = srcWidth > 0 ? (dstRect->right - dstRect->left) / srcWidth : 1.0;
  const double sy = srcHeight > 0 ? (dstRect->bottom - dstRect->top) / srcHeight : 1.0;
  // The offset makes the corners meet: source 10 to 20 onto 100 to 150 gives sx 5 and tx 100 - 10
  // * 5 = 50.
  Store(*matrix, Affine{sx, 0, 0, sy, dstRect->left - srcRect->left * sx, dstRect->top - srcRect->top * sy});
}

// Maps the top left and bottom right corners only. Both r and fpp are filled in even when the
// answer is false for a rotation or skew.
Boolean TransformRect(const MatrixRecord* m, Rect* r, FixedPoint* fpp) {
  if (!m || !r) return false;
  const Affine f = Load(*m);
  const double x0 = f.a * r->left + f.c * r->top + f.tx, y0 = f.b * r->left + f.d * r->top + f.ty;
  const double x1 = f.a * r->right + f.c * r->bottom + f.tx, y1 = f.b * r->right + f.d * r->bottom + f.ty;
  if (fpp) {
    fpp[0] = FixedPoint{X2Fix(x0), X2Fix(y0)};
    fpp[1] = FixedPoint{X2Fix(x1), X2Fix(y1)};
  }
  // Clamps before converting, since the result must fit an SInt16; halves round away from zero, so
  // 2.5 gives 3.
  auto toShort = [](double v) { return SInt16(std::lround(std::fmin(std::fmax(v, -32768.0), 32767.0))); };
  // A negative scale swaps the mapped corners, so the smaller value becomes the left edge: 0 to 10
  // scaled by -1 gives -10 to 0.
  r->left = toShort(std::fmin(x0, x1));
  r->right = toShort(std::fmax(x0, x1));
  r->top = toShort(std::fmin(y0, y1));
  r->bottom = toShort(std::fmax(y0, y1));
  return f.b == 0 && f.c == 0;
}

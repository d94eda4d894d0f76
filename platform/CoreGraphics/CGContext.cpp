/*
 * Draws through cairo into the pixel memory of a context. Settings go partly to mState (colours,
 * alpha, blend mode, soft clip) and partly to cairo (matrix, line style, hard clip, current path),
 * and both are saved and restored together. A painting call works out a device box and hands
 * Render a callback; Render copies the rows concerned in, runs the callback, copies the rows out
 * again and leaves the path empty.
 */
#include "CGContextObject.h"

#include <algorithm>
#include <cmath>

CFTypeID CGContext::Type() {
  static const CFTypeID type = CF::RegisterType("CGContext");
  return type;
}

// Cairo goes first, since its surface may lie directly on the pixel memory; then the memory the
// context owns is freed, and last the caller's memory is handed back through its callback.
CGContext::~CGContext() {
  if (mCairo) cairo_destroy(mCairo);
  if (mSurface) cairo_surface_destroy(mSurface);
  CGColorSpaceRelease(mSpace);
  std::free(mOwnedData);
  if (mReleaseCallback) mReleaseCallback(mReleaseInfo, mData);
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// The table is indexed by the blend mode's value, so its order is fixed by the enumeration: 0
// gives OVER, 17 SOURCE, 27 ADD. Entry 26 is drawn as OVER, as is a value outside the table.
cairo_operator_t OperatorFor(CGBlendMode mode) {
  static const cairo_operator_t kOperators[] = {
      CAIRO_OPERATOR_OVER,         CAIRO_OPERATOR_MULTIPLY,      CAIRO_OPERATOR_SCREEN,    CAIRO_OPERATOR_OVERLAY,
      CAIRO_OPERATOR_DARKEN,       CAIRO_OPERATOR_LIGHTEN,       CAIRO_OPERATOR_COLOR_DODGE, CAIRO_OPERATOR_COLOR_BURN,
      CAIRO_OPERATOR_SOFT_LIGHT,   CAIRO_OPERATOR_HARD_LIGHT,    CAIRO_OPERATOR_DIFFERENCE, CAIRO_OPERATOR_EXCLUSION,
      CAIRO_OPERATOR_HSL_HUE,      CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR, CAIRO_OPERATOR_HSL_LUMINOSITY,
      CAIRO_OPERATOR_CLEAR,        CAIRO_OPERATOR_SOURCE,        CAIRO_OPERATOR_IN,        CAIRO_OPERATOR_OUT,
      CAIRO_OPERATOR_ATOP,         CAIRO_OPERATOR_DEST_OVER,     CAIRO_OPERATOR_DEST_IN,   CAIRO_OPERATOR_DEST_OUT,
      CAIRO_OPERATOR_DEST_ATOP,    CAIRO_OPERATOR_XOR,           CAIRO_OPERATOR_OVER,      CAIRO_OPERATOR_ADD,
  };
  return mode >= 0 && size_t(mode) < std::size(kOperators) ? kOperators[mode] : CAIRO_OPERATOR_OVER;
}

// Operators that change pixels outside the shape drawn, everywhere inside the clip.
bool Unbounded(cairo_operator_t op) {
  return op == CAIRO_OPERATOR_IN || op == CAIRO_OPERATOR_OUT || op == CAIRO_OPERATOR_DEST_IN ||
         op == CAIRO_OPERATOR_DEST_ATOP;
}

cairo_matrix_t ToCairo(const CGAffineTransform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  return m;
}

CGAffineTransform FromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }

// The device box of a user-space box under the current matrix.
CGContext::DeviceBox UserToDevice(cairo_t* cr, double x0, double y0, double x1, double y1) {
  // Four corners are needed, as under a rotation any of them can be the extreme one. Min and max
  // also put flipped values in order: in a context 100 high, y 10 to 30 becomes 90 to 70 and is
  // returned as 70 to 90.
  double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  for (int i = 0; i < 4; ++i) cairo_user_to_device(cr, &xs[i], &ys[i]);
  return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
          *std::max_element(ys, ys + 4)};
}

CGContext::DeviceBox Intersect(const CGContext::DeviceBox& a, const CGContext::DeviceBox& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

CGContext::DeviceBox Union(const CGContext::DeviceBox& a, const CGContext::DeviceBox& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// A scratch path built from the context's current point, to reuse the path geometry.
struct PathBuilder {
  // The scratch path starts at cairo's current point, so that a curve added to it joins what is
  // already there. That first move is for the scratch path only: mFrom = 1 skips it later, as a
  // second move would break cairo's subpath in two.
  explicit PathBuilder(cairo_t* cr) : mCairo(cr), mPath(new CGPath) {
    if (cairo_has_current_point(cr)) {
      double x, y;
      cairo_get_current_point(cr, &x, &y);
      mPath->MoveTo({x, y});
      mFrom = 1;
    }
  }
  // The geometry reaches cairo only here, so callers keep the builder as a local and let it go out
  // of scope once the path is complete.
  ~PathBuilder() {
    mPath->AppendTo(mCairo, mFrom);
    mPath->Release();
  }
  CGMutablePathRef operator*() { return mPath; }
  cairo_t* mCairo;
  CGPath* mPath;
  size_t mFrom = 0;
};

}  // namespace

// Cairo reports clip extents in user space; under the identity matrix these are device pixels.
// Save and restore put the matrix back and leave the current path alone, since cairo does not keep
// the path in its saved state.
CGContext::DeviceBox CGContext::ClipBox() const {
  cairo_save(mCairo);
  cairo_identity_matrix(mCairo);
  DeviceBox box;
  cairo_clip_extents(mCairo, &box.x0, &box.y0, &box.x1, &box.y1);
  cairo_restore(mCairo);
  return box;
}

CGContext::DeviceBox CGContext::UserRectBox(CGRect rect) const {
  rect = CGRectStandardize(rect);
  return UserToDevice(mCairo, rect.origin.x, rect.origin.y, CGRectGetMaxX(rect), CGRectGetMaxY(rect));
}

CGContext::DeviceBox CGContext::FillBox() const {
  double x0, y0, x1, y1;
  cairo_fill_extents(mCairo, &x0, &y0, &x1, &y1);
  return UserToDevice(mCairo, x0, y0, x1, y1);
}

CGContext::DeviceBox CGContext::StrokeBox() const {
  double x0, y0, x1, y1;
  cairo_stroke_extents(mCairo, &x0, &y0, &x1, &y1);
  return UserToDevice(mCairo, x0, y0, x1, y1);
}

cairo_filter_t CGContext::ImageFilter(bool interpolate) const {
  if (!interpolate || mState.interpolation == kCGInterpolationNone) return CAIRO_FILTER_NEAREST;
  return mState.interpolation == kCGInterpolationLow ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD;
}

// Brings the caller's latest pixels into cairo's surface, since they may have been written to
// between drawing calls. With mDirect there is no second copy to fill. Cairo demands a flush
// before its data is touched and a dirty mark afterwards, or it may go on using stale contents.
void CGContext::SyncIn(int firstRow, int endRow) {
  if (mDirect) return;
  cairo_surface_flush(mSurface);
  const size_t stride = size_t(cairo_image_surface_get_stride(mSurface));
  CG::RowsToCairo(mLayout, mData + size_t(firstRow) * mBytesPerRow, mBytesPerRow,
                  cairo_image_surface_get_data(mSurface) + size_t(firstRow) * stride, stride, mWidth,
                  size_t(endRow - firstRow));
  cairo_surface_mark_dirty_rectangle(mSurface, 0, firstRow, int(mWidth), endRow - firstRow);
}

// The flush comes before the mDirect test because cairo must finish its drawing in either case;
// only the copy is left out.
void CGContext::SyncOut(int firstRow, int endRow) {
  cairo_surface_flush(mSurface);
  if (mDirect) return;
  const size_t stride = size_t(cairo_image_surface_get_stride(mSurface));
  CG::RowsFromCairo(mLayout, cairo_image_surface_get_data(mSurface) + size_t(firstRow) * stride, stride,
                    mData + size_t(firstRow) * mBytesPerRow, mBytesPerRow, mWidth, size_t(endRow - firstRow));
}

// The painting calls here end in this function. The box is the device area the marks can reach,
// paint receives the alpha it must apply, and paintsAlpha says whether it can do so; if not, it
// gets 1 and the alpha is applied to the finished result. When op is given, it replaces the blend
// mode of the state.
void CGContext::Render(DeviceBox box, bool paintsAlpha, const std::function<void(double)>& paint,
                       std::optional<cairo_operator_t> op) {
  const cairo_operator_t operation = op.value_or(OperatorFor(mState.blend));
  // An unbounded operator also changes pixels away from the shape, so the rows of the entire clip
  // must be copied in and out.
  box = Unbounded(operation) ? ClipBox() : Intersect(box, ClipBox());
  // One pixel more on each side for antialiasing.
  const int firstRow = std::max(0, int(std::floor(box.y0)) - 1);
  // endRow is one past the last row: a box from y 10.2 to 19.5 gives rows 9 to 20, with endRow 21.
  const int endRow = std::min(int(mHeight), int(std::ceil(box.y1)) + 1);
  if (firstRow >= endRow || !(box.x1 > box.x0) || !(box.y1 > box.y0)) {
    cairo_new_path(mCairo);
    return;
  }
  SyncIn(firstRow, endRow);
  cairo_set_antialias(mCairo, mState.antialias && mState.allowsAntialias ? CAIRO_ANTIALIAS_DEFAULT
                                                                         : CAIRO_ANTIALIAS_NONE);
  // A group is needed when a mask must be applied to the finished marks, or when alpha below 1
  // must fade them as one; otherwise the callback draws straight onto the surface.
  const bool group = mState.softClip || (!paintsAlpha && mState.alpha < 1);
  if (!group) {
    cairo_set_operator(mCairo, operation);
    paint(paintsAlpha ? mState.alpha : 1.0);
  } else {
    // Draw into a group, then composite it through the soft clip and with the alpha.
    cairo_path_t* path = cairo_copy_path(mCairo);
    cairo_push_group(mCairo);
    cairo_new_path(mCairo);
    cairo_append_path(mCairo, path);
    cairo_path_destroy(path);
    // Inside the group the marks are gathered with OVER; the blend mode is kept for the moment the
    // whole group meets the pixels.
    cairo_set_operator(mCairo, CAIRO_OPERATOR_OVER);
    paint(paintsAlpha ? mState.alpha : 1.0);
    cairo_pop_group_to_source(mCairo);
    const double groupAlpha = paintsAlpha ? 1.0 : mState.alpha;
    // Masking takes no alpha argument, so the alpha is first worked into the group with a second
    // one. With alpha 0.5 and a mask coverage of 0.5, a solid mark ends up at 0.25.
    if (mState.softClip && groupAlpha < 1) {
      cairo_push_group(mCairo);
      cairo_set_operator(mCairo, CAIRO_OPERATOR_SOURCE);
      cairo_paint_with_alpha(mCairo, groupAlpha);
      cairo_pop_group_to_source(mCairo);
    }
    cairo_set_operator(mCairo, operation);
    if (mState.softClip) {
      cairo_save(mCairo);
      // The soft clip is stored in device pixels, so it is laid on under the identity matrix. The
      // source keeps the matrix it was set with and does not move.
      cairo_identity_matrix(mCairo);
      cairo_mask_surface(mCairo, mState.softClip.get(), 0, 0);
      cairo_restore(mCairo);
    } else {
      cairo_paint_with_alpha(mCairo, groupAlpha);
    }
  }
  cairo_new_path(mCairo);
  SyncOut(firstRow, endRow);
}

// C interface

CFTypeID CGContextGetTypeID() { return CGContext::Type(); }
CGContextRef CGContextRetain(CGContextRef c) { return CG::Retained(c); }
void CGContextRelease(CGContextRef c) {
  if (c) c->Release();
}
void CGContextFlush(CGContextRef) {}
void CGContextSynchronize(CGContextRef) {}

// The state is in two halves, and both stacks must grow and shrink together. The text matrix
// belongs to neither, so it keeps its value through a save and restore.
void CGContextSaveGState(CGContextRef c) {
  if (!c) return;
  c->mStack.push_back(c->mState);
  cairo_save(c->mCairo);
}

void CGContextRestoreGState(CGContextRef c) {
  // A restore without a save is ignored; passed on, it would put the cairo context into an error
  // state that does not go away.
  if (!c || c->mStack.empty()) return;
  c->mState = c->mStack.back();
  c->mStack.pop_back();
  cairo_restore(c->mCairo);
}

void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
  // A zero factor would make the matrix impossible to invert, which cairo treats as a lasting
  // error.
  if (c && sx != 0 && sy != 0) cairo_scale(c->mCairo, sx, sy);
}
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
  if (c) cairo_translate(c->mCairo, tx, ty);
}
void CGContextRotateCTM(CGContextRef c, CGFloat angle) {
  if (c) cairo_rotate(c->mCairo, angle);
}
void CGContextConcatCTM(CGContextRef c, CGAffineTransform t) {
  if (!c) return;
  const cairo_matrix_t m = ToCairo(t);
  // Inverting overwrites its argument, so the test runs on a copy. A matrix that cannot be
  // inverted is ignored, for the same reason as a zero scale.
  cairo_matrix_t probe = m;
  if (cairo_matrix_invert(&probe) == CAIRO_STATUS_SUCCESS) cairo_transform(c->mCairo, &m);
}

CGAffineTransform CGContextGetCTM(CGContextRef c) {
  if (!c) return CGAffineTransformIdentity;
  // Cairo's matrix includes the flip to top-down rows, which callers must not see. In a context
  // 100 high, user y 30 is device y 70, and the second flip takes it back to 30.
  cairo_matrix_t m, ctm;
  cairo_get_matrix(c->mCairo, &m);
  cairo_matrix_multiply(&ctm, &m, &c->mBase);  // the base flip is its own inverse
  return FromCairo(ctm);
}

void CGContextSetLineWidth(CGContextRef c, CGFloat width) {
  if (c && width >= 0) cairo_set_line_width(c->mCairo, width);
}
void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
  if (!c) return;
  cairo_set_line_cap(c->mCairo, cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                                : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                          : CAIRO_LINE_CAP_BUTT);
}
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join) {
  if (!c) return;
  cairo_set_line_join(c->mCairo, join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                                 : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
}
void CGContextSetMiterLimit(CGContextRef c, CGFloat limit) {
  if (c) cairo_set_miter_limit(c->mCairo, limit);
}
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count) {
  if (!c) return;
  if (!lengths || count == 0) {
    cairo_set_dash(c->mCairo, nullptr, 0, 0);
    return;
  }
  std::vector<double> dashes(lengths, lengths + count);
  cairo_set_dash(c->mCairo, dashes.data(), int(dashes.size()), phase);
}
void CGContextSetFlatness(CGContextRef, CGFloat) {}
void CGContextSetAlpha(CGContextRef c, CGFloat alpha) {
  if (c) c->mState.alpha = std::clamp(alpha, CGFloat(0), CGFloat(1));
}
void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode) {
  if (c) c->mState.blend = mode;
}
void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias) {
  if (c) c->mState.antialias = shouldAntialias;
}
void CGContextSetAllowsAntialiasing(CGContextRef c, bool allowsAntialiasing) {
  if (c) c->mState.allowsAntialias = allowsAntialiasing;
}
void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality) {
  if (c) c->mState.interpolation = quality;
}
CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c) {
  return c ? c->mState.interpolation : kCGInterpolationDefault;
}

// Colours

namespace {
size_t ComponentsOf(CGColorSpaceModel model) {
  return model == kCGColorSpaceModelMonochrome ? 1 : model == kCGColorSpaceModelCMYK ? 4 : 3;
}
}  // namespace

// Only the model is kept, so the space need not outlive the call. The colour is reset, so the
// space must be set before the colour.
void CGContextSetFillColorSpace(CGContextRef c, CGColorSpaceRef space) {
  if (!c || !space) return;
  c->mState.fillModel = space->mModel;
  c->mState.fill = CG::RGBA{};  // opaque black in every space
}
void CGContextSetStrokeColorSpace(CGContextRef c, CGColorSpaceRef space) {
  if (!c || !space) return;
  c->mState.strokeModel = space->mModel;
  c->mState.stroke = CG::RGBA{};
}
// The numbers are read by the model set last: after a grey space {0.5, 1} is opaque mid grey,
// while an RGB space needs four values.
void CGContextSetFillColor(CGContextRef c, const CGFloat* components) {
  if (!c || !components) return;
  c->mState.fill = CG::ToRGBA(c->mState.fillModel, components, ComponentsOf(c->mState.fillModel) + 1, true);
}
void CGContextSetStrokeColor(CGContextRef c, const CGFloat* components) {
  if (!c || !components) return;
  c->mState.stroke = CG::ToRGBA(c->mState.strokeModel, components, ComponentsOf(c->mState.strokeModel) + 1, true);
}
void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat alpha) {
  const CGFloat v[] = {gray, alpha};
  if (c) c->mState.fill = CG::ToRGBA(kCGColorSpaceModelMonochrome, v, 2, true);
}
void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat alpha) {
  const CGFloat v[] = {gray, alpha};
  if (c) c->mState.stroke = CG::ToRGBA(kCGColorSpaceModelMonochrome, v, 2, true);
}
void CGContextSetRGBFillColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  const CGFloat v[] = {red, green, blue, alpha};
  if (c) c->mState.fill = CG::ToRGBA(kCGColorSpaceModelRGB, v, 4, true);
}
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  const CGFloat v[] = {red, green, blue, alpha};
  if (c) c->mState.stroke = CG::ToRGBA(kCGColorSpaceModelRGB, v, 4, true);
}
void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color) {
  if (c && color) c->mState.fill = color->AsRGBA();
}
void CGContextSetStrokeColorWithColor(CGContextRef c, CGColorRef color) {
  if (c && color) c->mState.stroke = color->AsRGBA();
}

// The current path

void CGContextBeginPath(CGContextRef c) {
  if (c) cairo_new_path(c->mCairo);
}
// Cairo transforms points as they are added, so a later change of matrix does not move the path
// built so far.
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) cairo_move_to(c->mCairo, x, y);
}
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) cairo_line_to(c->mCairo, x, y);
}
void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y) {
  if (c) cairo_curve_to(c->mCairo, cp1x, cp1y, cp2x, cp2y, x, y);
}
void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
  if (!c) return;
  PathBuilder b(c->mCairo);
  CGPathAddQuadCurveToPoint(*b, nullptr, cpx, cpy, x, y);
}
void CGContextClosePath(CGContextRef c) {
  if (c) cairo_close_path(c->mCairo);
}
void CGContextAddRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  PathBuilder b(c->mCairo);
  CGPathAddRect(*b, nullptr, rect);
}
void CGContextAddRects(CGContextRef c, const CGRect* rects, size_t count) {
  if (!c) return;
  PathBuilder b(c->mCairo);
  CGPathAddRects(*b, nullptr, rects, count);
}
void CGContextAddLines(CGContextRef c, const CGPoint* points, size_t count) {
  if (!c) return;
  PathBuilder b(c->mCairo);
  CGPathAddLines(*b, nullptr, points, count);
}
void CGContextAddEllipseInRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  PathBuilder b(c->mCairo);
  CGPathAddEllipseInRect(*b, nullptr, rect);
}
void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise) {
  if (!c) return;
  PathBuilder b(c->mCairo);
  CGPathAddArc(*b, nullptr, x, y, radius, startAngle, endAngle, clockwise != 0);
}
void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
  if (!c) return;
  PathBuilder b(c->mCairo);
  CGPathAddArcToPoint(*b, nullptr, x1, y1, x2, y2, radius);
}
void CGContextAddPath(CGContextRef c, CGPathRef path) {
  if (c && path) path->AppendTo(c->mCairo);
}
bool CGContextIsPathEmpty(CGContextRef c) { return !c || !cairo_has_current_point(c->mCairo); }
CGPoint CGContextGetPathCurrentPoint(CGContextRef c) {
  if (CGContextIsPathEmpty(c)) return CGPointZero;
  double x, y;
  cairo_get_current_point(c->mCairo, &x, &y);
  return {x, y};
}
CGRect CGContextGetPathBoundingBox(CGContextRef c) {
  if (CGContextIsPathEmpty(c)) return CGRectNull;
  double x0, y0, x1, y1;
  cairo_path_extents(c->mCairo, &x0, &y0, &x1, &y1);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGPathRef CGContextCopyPath(CGContextRef c) {
  if (!c) return nullptr;
  CGMutablePathRef path = CGPathCreateMutable();
  cairo_path_t* p = cairo_copy_path(c->mCairo);
  // Cairo stores a header followed by its points, and header.length counts both: a curve takes 4
  // entries, with its points at d[1] to d[3].
  for (int i = 0; i < p->num_data; i += p->data[i].header.length) {
    const cairo_path_data_t* d = &p->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        path->MoveTo({d[1].point.x, d[1].point.y});
        break;
      case CAIRO_PATH_LINE_TO:
        path->LineTo({d[1].point.x, d[1].point.y});
        break;
      case CAIRO_PATH_CURVE_TO:
        path->CurveTo({d[1].point.x, d[1].point.y}, {d[2].point.x, d[2].point.y}, {d[3].point.x, d[3].point.y});
        break;
      case CAIRO_PATH_CLOSE_PATH:
        path->Close();
        break;
    }
  }
  cairo_path_destroy(p);
  return path;
}

// Painting

void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
  if (!c || CGContextIsPathEmpty(c)) return;
  const bool fill = mode != kCGPathStroke;
  const bool stroke = mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke;
  const bool evenOdd = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
  CGContext::DeviceBox box = fill ? c->FillBox() : c->StrokeBox();
  if (fill && stroke) box = Union(box, c->StrokeBox());
  c->Render(box, true, [&](double alpha) {
    if (fill) {
      cairo_set_fill_rule(c->mCairo, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      c->SetSource(c->mState.fill, alpha);
      // Preserve keeps the path for the stroke, which comes second and so lies over the fill;
      // Render drops the path at the end.
      cairo_fill_preserve(c->mCairo);
    }
    if (stroke) {
      c->SetSource(c->mState.stroke, alpha);
      cairo_stroke_preserve(c->mCairo);
    }
  });
}

void CGContextFillPath(CGContextRef c) { CGContextDrawPath(c, kCGPathFill); }
void CGContextEOFillPath(CGContextRef c) { CGContextDrawPath(c, kCGPathEOFill); }
void CGContextStrokePath(CGContextRef c) { CGContextDrawPath(c, kCGPathStroke); }

void CGContextFillRect(CGContextRef c, CGRect rect) { CGContextFillRects(c, &rect, 1); }

// Throws away the path under construction, as do the other rectangle and ellipse painters; the
// context has no path afterwards.
void CGContextFillRects(CGContextRef c, const CGRect* rects, size_t count) {
  if (!c) return;
  cairo_new_path(c->mCairo);
  CGContextAddRects(c, rects, count);
  CGContextFillPath(c);
}

void CGContextStrokeRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  cairo_new_path(c->mCairo);
  CGContextAddRect(c, rect);
  CGContextStrokePath(c);
}

void CGContextStrokeRectWithWidth(CGContextRef c, CGRect rect, CGFloat width) {
  if (!c) return;
  // A plain cairo save is enough, as only the line width changes and nothing in mState does.
  cairo_save(c->mCairo);
  CGContextSetLineWidth(c, width);
  CGContextStrokeRect(c, rect);
  cairo_restore(c->mCairo);
}

void CGContextClearRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  cairo_new_path(c->mCairo);
  CGContextAddRect(c, rect);
  c->Render(c->FillBox(), true, [&](double) { cairo_fill_preserve(c->mCairo); }, CAIRO_OPERATOR_CLEAR);
}

void CGContextFillEllipseInRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  cairo_new_path(c->mCairo);
  CGContextAddEllipseInRect(c, rect);
  CGContextFillPath(c);
}

void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  cairo_new_path(c->mCairo);
  CGContextAddEllipseInRect(c, rect);
  CGContextStrokePath(c);
}

void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, size_t count) {
  if (!c || !points) return;
  cairo_new_path(c->mCairo);
  // Points are taken in pairs, and an odd one at the end is skipped: five points give the segments
  // 0-1 and 2-3.
  for (size_t i = 0; i + 1 < count; i += 2) {
    cairo_move_to(c->mCairo, points[i].x, points[i].y);
    cairo_line_to(c->mCairo, points[i + 1].x, points[i + 1].y);
  }
  CGContextStrokePath(c);
}

// Clipping

void CGContextClip(CGContextRef c) {
  if (!c) return;
  cairo_set_fill_rule(c->mCairo, CAIRO_FILL_RULE_WINDING);
  // Cairo intersects the new clip with the old one and uses up the path, so a clip can only shrink
  // until the state is restored.
  cairo_clip(c->mCairo);
}

void CGContextEOClip(CGContextRef c) {
  if (!c) return;
  cairo_set_fill_rule(c->mCairo, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(c->mCairo);
}

void CGContextClipToRect(CGContextRef c, CGRect rect) { CGContextClipToRects(c, &rect, 1); }

void CGContextClipToRects(CGContextRef c, const CGRect* rects, size_t count) {
  if (!c) return;
  cairo_new_path(c->mCairo);
  CGContextAddRects(c, rects, count);
  CGContextClip(c);
}

// Makes a device-sized coverage surface for Render to mask with. It starts out clear, so
// everything outside the rectangle is cut off; with an empty rectangle or no coverage it stays
// clear.
void CGContextClipToMask(CGContextRef c, CGRect rect, CGImageRef mask) {
  if (!c || !mask) return;
  rect = CGRectStandardize(rect);
  CG::SurfacePtr coverage = mask->ToCoverage();
  cairo_surface_t* soft = cairo_image_surface_create(CAIRO_FORMAT_A8, int(c->mWidth), int(c->mHeight));
  if (coverage && !CGRectIsEmpty(rect)) {
    cairo_t* cr = cairo_create(soft);
    cairo_matrix_t m;
    cairo_get_matrix(c->mCairo, &m);
    cairo_set_matrix(cr, &m);
    // Image rows run downwards from the top and user y runs upwards, so the origin goes to the top
    // edge and y is negated. For a 200 x 100 mask in a 100 x 50 rectangle at (10, 20), mask point
    // (0, 0) lands on (10, 70) and (200, 100) on (110, 20).
    cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
    cairo_scale(cr, rect.size.width / double(mask->mWidth), -rect.size.height / double(mask->mHeight));
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(coverage.get());
    cairo_pattern_set_filter(pattern, c->ImageFilter(mask->mInterpolate));
    // Keeps filtering at the edges from mixing in transparent samples from outside the image.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, 0, 0, double(mask->mWidth), double(mask->mHeight));
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    if (c->mState.softClip) {
      // Masks clip in turn: the coverages multiply.
      cairo_identity_matrix(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_IN);
      cairo_set_source_surface(cr, c->mState.softClip.get(), 0, 0);
      cairo_paint(cr);
    }
    cairo_destroy(cr);
  }
  cairo_surface_flush(soft);
  // A new surface replaces the old one instead of changing it, because saved states may share the
  // old one and get it back on restore.
  c->mState.softClip = std::shared_ptr<cairo_surface_t>(soft, cairo_surface_destroy);
  CGContextClipToRect(c, rect);
}

CGRect CGContextGetClipBoundingBox(CGContextRef c) {
  if (!c) return CGRectNull;
  double x0, y0, x1, y1;
  cairo_clip_extents(c->mCairo, &x0, &y0, &x1, &y1);
  if (x1 <= x0 || y1 <= y0) return CGRectNull;
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Images, shadings

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
  if (!c || !image) return;
  rect = CGRectStandardize(rect);
  if (CGRectIsEmpty(rect)) return;
  cairo_new_path(c->mCairo);
  c->Render(c->UserRectBox(rect), true, [&](double alpha) {
    // The image is converted inside the callback, so one that lies outside the clip costs no
    // conversion.
    CG::SurfacePtr pixels = image->ToSurface();
    if (!pixels) return;
    cairo_t* cr = c->mCairo;
    cairo_save(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
    cairo_scale(cr, rect.size.width / double(image->mWidth), -rect.size.height / double(image->mHeight));
    // PAD continues the edge pixels without end and painting covers the whole clip, so the drawing
    // is first clipped to the image's own rectangle.
    cairo_rectangle(cr, 0, 0, double(image->mWidth), double(image->mHeight));
    cairo_clip(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixels.get());
    cairo_pattern_set_filter(pattern, c->ImageFilter(image->mInterpolate));
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // A mask gives no colours of its own: the fill colour is painted through its coverage.
    if (image->mIsMask) {
      c->SetSource(c->mState.fill, alpha);
      cairo_mask(cr, pattern);
    } else {
      cairo_set_source(cr, pattern);
      cairo_paint_with_alpha(cr, alpha);
    }
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
  });
}

void CGContextDrawShading(CGContextRef c, CGShadingRef shading) {
  if (!c || !shading) return;
  const CGPoint s = shading->mStart, e = shading->mEnd;
  const double dx = e.x - s.x, dy = e.y - s.y, length = std::hypot(dx, dy);
  // Without a length there is no direction, and the divisions below would be by zero.
  if (length == 0) return;
  cairo_new_path(c->mCairo);
  c->Render(c->ClipBox(), true, [&](double alpha) {
    cairo_t* cr = c->mCairo;
    const CGFunction& f = *shading->mFunction;
    const double t0 = f.mDomain[0], t1 = f.mDomain[1];
    const size_t components = shading->mSpace->mComponents;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(s.x, s.y, e.x, e.y);
    constexpr int kStops = 256;
    for (int i = 0; i < kStops; ++i) {
      // Stops run from 0 to 255, so u reaches exactly 0 and 1. With a domain of 0 to 2, stop 51
      // has u = 0.2 and asks the function for 0.4.
      const double u = double(i) / (kStops - 1);
      const std::vector<CGFloat> out = f.Evaluate(t0 + (t1 - t0) * u);
      // An output beyond the space's components is alpha: with RGB, three values are opaque and a
      // fourth sets the alpha.
      const CG::RGBA rgba = CG::ToRGBA(shading->mSpace->mModel, out.data(), out.size(), out.size() > components);
      cairo_pattern_add_color_stop_rgba(pattern, u, rgba.r, rgba.g, rgba.b, rgba.a);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // The band between the ends, widened past an end that extends.
    const double ux = dx / length, uy = dy / length, far = 1e7;
    const double from = shading->mExtendStart ? -far : 0, to = shading->mExtendEnd ? length + far : length;
    cairo_save(cr);
    // (ux, uy) points along the axis and (-uy, ux) across it. The four corners go from one end to
    // the other on the first side and back on the second, reaching far out sideways.
    cairo_move_to(cr, s.x + ux * from - uy * far, s.y + uy * from + ux * far);
    cairo_line_to(cr, s.x + ux * to - uy * far, s.y + uy * to + ux * far);
    cairo_line_to(cr, s.x + ux * to + uy * far, s.y + uy * to - ux * far);
    cairo_line_to(cr, s.x + ux * from + uy * far, s.y + uy * from - ux * far);
    cairo_close_path(cr);
    // Clipping is what stops PAD from colouring beyond an end that does not extend.
    cairo_clip(cr);
    cairo_set_source(cr, pattern);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
  });
}

// Text state

void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform t) {
  if (c) c->mTextMatrix = t;
}
CGAffineTransform CGContextGetTextMatrix(CGContextRef c) { return c ? c->mTextMatrix : CGAffineTransformIdentity; }
void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y) {
  if (!c) return;
  // The position is the translation part of the text matrix, so setting the matrix moves it as
  // well, while setting the position leaves scale and rotation alone.
  c->mTextMatrix.tx = x;
  c->mTextMatrix.ty = y;
}
CGPoint CGContextGetTextPosition(CGContextRef c) {
  return c ? CGPoint{c->mTextMatrix.tx, c->mTextMatrix.ty} : CGPointZero;
}
void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode) {
  if (c) c->mState.textMode = mode;
}

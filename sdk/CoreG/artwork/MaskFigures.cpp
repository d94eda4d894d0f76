/*
 * Strokes mask figures into a cairo context; the peace sign calls the ring for its circle, then
 * adds a vertical bar and two slanted spokes.
 */
#include "MaskFigures.h"

#include <cmath>

namespace MaskFigures {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

void Ring(cairo_t* cr, double x, double y, double r, double width) {
  cairo_set_line_width(cr, width);
  // Without a fresh subpath, cairo would draw a line from any current point to the start of the
  // arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
  cairo_stroke(cr);
}

void PeaceSign(cairo_t* cr) {
  Ring(cr, 320, 240, 180, 36);
  cairo_set_line_width(cr, 36);
  cairo_move_to(cr, 320, 60);
  cairo_line_to(cr, 320, 420);
  cairo_move_to(cr, 320, 240);
  // The spoke ends on the ring, near (447, 367), since y grows downward.
  cairo_line_to(cr, 320 + 180 * std::cos(kPi / 4), 240 + 180 * std::sin(kPi / 4));
  cairo_move_to(cr, 320, 240);
  cairo_line_to(cr, 320 - 180 * std::cos(kPi / 4), 240 + 180 * std::sin(kPi / 4));
  cairo_stroke(cr);
}

}  // namespace MaskFigures

// Draws the bundle's mask pictures as one-page PDF files: black figures on a clear 640 x 480 page.
// Usage: MaskPictures <output folder>
#include "MaskFigures.h"

#include <ArtworkTools/PDFPictures.h>

namespace {

using MaskFigures::Ring;

constexpr double kPi = 3.14159265358979323846;

// Two upper curves meet in the dip at (320, 180), and one lower curve returns to the left corner.
void Lips(cairo_t* cr) {
  cairo_move_to(cr, 120, 240);
  cairo_curve_to(cr, 200, 120, 280, 140, 320, 180);
  cairo_curve_to(cr, 360, 140, 440, 120, 520, 240);
  cairo_curve_to(cr, 440, 380, 200, 380, 120, 240);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Fills an ellipse made from a unit circle, with radii rx and ry along its own axes, turned by
// radians and centred at (x, y).
void Wing(cairo_t* cr, double x, double y, double rx, double ry, double turn) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, turn);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  // The path keeps its transformed points, so the matrix can be restored before the fill.
  cairo_restore(cr);
  cairo_fill(cr);
}

// The wings mirror each other about x = 320, with opposite turns; the last, narrow ellipse is the
// body.
void Butterfly(cairo_t* cr) {
  Wing(cr, 220, 170, 110, 80, -0.5);
  Wing(cr, 420, 170, 110, 80, 0.5);
  Wing(cr, 240, 320, 80, 60, 0.4);
  Wing(cr, 400, 320, 80, 60, -0.4);
  Wing(cr, 320, 240, 18, 150, 0);
}

void MaleSign(cairo_t* cr) {
  Ring(cr, 280, 280, 110, 34);
  cairo_set_line_width(cr, 34);
  // The shaft starts 78 right of and 78 above the ring's centre, about 110 away and so on the
  // ring's line.
  cairo_move_to(cr, 358, 202);
  cairo_line_to(cr, 470, 90);
  cairo_stroke(cr);
  // The stroke has cleared the path, so the fill covers only the arrowhead.
  cairo_move_to(cr, 500, 60);
  cairo_line_to(cr, 500, 170);
  cairo_line_to(cr, 390, 60);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void FemaleSign(cairo_t* cr) {
  Ring(cr, 320, 170, 110, 34);
  cairo_set_line_width(cr, 34);
  // The stem starts at 170 + 110 = 280, the bottom of the ring.
  cairo_move_to(cr, 320, 280);
  cairo_line_to(cr, 320, 450);
  cairo_move_to(cr, 250, 375);
  cairo_line_to(cr, 390, 375);
  cairo_stroke(cr);
}

}  // namespace

int main(int argc, char** argv) {
  return ArtworkTools::WritePDFPictures(argc, argv, 640, 480,
                                        {{"MaskLipsInc", Lips},
                                         {"MaskPeaceSign", MaskFigures::PeaceSign},
                                         {"MaskButterfly", Butterfly},
                                         {"MaskMaleSign", MaleSign},
                                         {"MaskFemaleSign", FemaleSign}});
}

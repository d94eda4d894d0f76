// Draws the card a camera shows once its grabbing has ended, the bundle resource "BRB OP" (be right back), as
// a one-page 640 x 480 PDF file: "BRB" in stroked letters over a pause sign on a dark field. No font is used,
// so the file and the program need none. Usage: GrabEndCard <output folder>
#include <ArtworkTools/PDFPictures.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A "B" of height 120 with its stem at x.
void LetterB(cairo_t* cr, double x, double y) {
  cairo_move_to(cr, x, y + 120);
  cairo_line_to(cr, x, y);
  cairo_line_to(cr, x + 40, y);
  cairo_arc(cr, x + 40, y + 28, 28, -kPi / 2, kPi / 2);
  cairo_line_to(cr, x, y + 56);
  cairo_move_to(cr, x + 44, y + 56);
  cairo_arc(cr, x + 44, y + 88, 32, -kPi / 2, kPi / 2);
  cairo_line_to(cr, x, y + 120);
}

void LetterR(cairo_t* cr, double x, double y) {
  cairo_move_to(cr, x, y + 120);
  cairo_line_to(cr, x, y);
  cairo_line_to(cr, x + 40, y);
  cairo_arc(cr, x + 40, y + 30, 30, -kPi / 2, kPi / 2);
  cairo_line_to(cr, x, y + 60);
  cairo_move_to(cr, x + 34, y + 60);
  cairo_line_to(cr, x + 76, y + 120);
}

void Card(cairo_t* cr) {
  cairo_pattern_t* field = cairo_pattern_create_linear(0, 0, 0, 480);
  cairo_pattern_add_color_stop_rgb(field, 0, 0.10, 0.12, 0.22);
  cairo_pattern_add_color_stop_rgb(field, 1, 0.02, 0.02, 0.06);
  cairo_set_source(cr, field);
  cairo_paint(cr);
  cairo_pattern_destroy(field);

  cairo_set_source_rgb(cr, 0.95, 0.75, 0.25);
  cairo_set_line_width(cr, 18);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  LetterB(cr, 170, 110);
  LetterR(cr, 290, 110);
  LetterB(cr, 410, 110);
  cairo_stroke(cr);

  cairo_set_source_rgb(cr, 0.85, 0.85, 0.9);
  cairo_rectangle(cr, 290, 300, 22, 70);
  cairo_rectangle(cr, 328, 300, 22, 70);
  cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) { return ArtworkTools::WritePDFPictures(argc, argv, 640, 480, {{"BRB OP", Card}}); }

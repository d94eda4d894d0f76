// Draws the camera panels' skins "CameraA" and "CameraB" as one-page PDF files (640 x 480): what a camera
// view shows, at half opacity, while it has no preview. Usage: CameraSkins <output folder>
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWidth = 640, kHeight = 480;

void RoundedRectangle(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// A dark field in the side's colour, a camera (body, lens, viewfinder) and the side's letter.
void Skin(cairo_t* cr, char letter, double r, double g, double b) {
  cairo_pattern_t* field = cairo_pattern_create_linear(0, 0, 0, kHeight);
  cairo_pattern_add_color_stop_rgb(field, 0, r * 0.35, g * 0.35, b * 0.35);
  cairo_pattern_add_color_stop_rgb(field, 1, r * 0.08, g * 0.08, b * 0.08);
  cairo_set_source(cr, field);
  cairo_paint(cr);
  cairo_pattern_destroy(field);

  cairo_set_source_rgb(cr, r, g, b);
  cairo_set_line_width(cr, 14);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  RoundedRectangle(cr, 150, 150, 250, 170, 26);  // body
  cairo_stroke(cr);
  cairo_move_to(cr, 400, 205);  // viewfinder
  cairo_line_to(cr, 490, 160);
  cairo_line_to(cr, 490, 310);
  cairo_line_to(cr, 400, 265);
  cairo_close_path(cr);
  cairo_stroke(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 275, 235, 52, 0, 2 * kPi);  // lens
  cairo_stroke(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 275, 235, 20, 0, 2 * kPi);
  cairo_fill(cr);

  // The letter, stroked (no font: the file and the tool need none), in the lower right corner.
  cairo_set_line_width(cr, 16);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_translate(cr, 520, 360);
  if (letter == 'A') {
    cairo_move_to(cr, 0, 90);
    cairo_line_to(cr, 35, 0);
    cairo_line_to(cr, 70, 90);
    cairo_move_to(cr, 14, 56);
    cairo_line_to(cr, 56, 56);
  } else {
    cairo_move_to(cr, 10, 0);
    cairo_line_to(cr, 10, 90);
    cairo_move_to(cr, 10, 0);
    cairo_line_to(cr, 36, 0);
    cairo_arc(cr, 36, 21, 21, -kPi / 2, kPi / 2);
    cairo_line_to(cr, 10, 42);
    cairo_move_to(cr, 10, 42);
    cairo_line_to(cr, 40, 42);
    cairo_arc(cr, 40, 66, 24, -kPi / 2, kPi / 2);
    cairo_line_to(cr, 10, 90);
  }
  cairo_stroke(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: CameraSkins <output folder>\n");
    return 2;
  }
  const struct {
    const char* name;
    char letter;
    double r, g, b;
  } skins[] = {{"CameraA", 'A', 0.35, 0.65, 1.0}, {"CameraB", 'B', 1.0, 0.62, 0.25}};
  for (const auto& skin : skins) {
    const std::string path = std::string(argv[1]) + "/" + skin.name + ".pdf";
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    Skin(cr, skin.letter, skin.r, skin.g, skin.b);
    cairo_show_page(cr);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t written = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS || written != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "CameraSkins: cannot write %s: %s\n", path.c_str(),
                   cairo_status_to_string(status != CAIRO_STATUS_SUCCESS ? status : written));
      return 1;
    }
  }
  return 0;
}

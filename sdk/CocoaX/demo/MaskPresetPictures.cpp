// Draws opaque pictures for the mask editor's presets pop-up as one-page 640 x 480 PDF files: grey ramps
// and a figure on white (the editor reads a picture's colour without its alpha, so presets are opaque);
// and the demo's window skin "ShapesDemoSkin", an orange ring on a clear page.
// Usage: MaskPresetPictures <output folder>
#include <ArtworkTools/PDFPictures.h>
#include <artwork/MaskFigures.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

void Fill(cairo_t* cr, cairo_pattern_t* pattern) {
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_pattern_destroy(pattern);
}

void Radial(cairo_t* cr) {
  cairo_pattern_t* p = cairo_pattern_create_radial(320, 240, 0, 320, 240, 400);
  cairo_pattern_add_color_stop_rgb(p, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgb(p, 1, 1, 1, 1);
  Fill(cr, p);
}

void Horizontal(cairo_t* cr) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 640, 0);
  cairo_pattern_add_color_stop_rgb(p, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgb(p, 1, 1, 1, 1);
  Fill(cr, p);
}

void Peace(cairo_t* cr) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  MaskFigures::PeaceSign(cr);  // the mask picture's sign, on white
}

void Skin(cairo_t* cr) {
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 320, 240, 220, 0, 2 * kPi);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 320, 240, 80, 0, 2 * kPi);
  cairo_set_source_rgb(cr, 230 / 255.0, 120 / 255.0, 20 / 255.0);
  cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
  return ArtworkTools::WritePDFPictures(argc, argv, 640, 480,
                                        {{"PresetRadial", Radial},
                                         {"PresetHorizontal", Horizontal},
                                         {"PresetPeace", Peace},
                                         {"ShapesDemoSkin", Skin}});
}

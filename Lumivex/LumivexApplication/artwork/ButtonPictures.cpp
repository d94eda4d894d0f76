// Draws the pictures of the main window's hardware-look buttons (their titles name them) as one-page PDF
// files of 64 x 64 points, in light strokes for the dark faces: the six transitions, the fades and the cut,
// play and pause, full screen. Usage: ButtonPictures <output folder>
#include <ArtworkTools/PDFPictures.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Light ink; half-strength ink for camera A's side of a picture, full for camera B's.
void Ink(cairo_t* cr, double alpha = 1.0) { cairo_set_source_rgba(cr, 0.92, 0.92, 0.92, alpha); }

void Frame(cairo_t* cr, double x, double y, double w, double h) {
  Ink(cr);
  cairo_set_line_width(cr, 3);
  cairo_rectangle(cr, x, y, w, h);
  cairo_stroke(cr);
}

void Fill(cairo_t* cr, double x, double y, double w, double h, double alpha) {
  Ink(cr, alpha);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void Triangle(cairo_t* cr, double tipX, double baseX, double y, double half) {
  cairo_move_to(cr, tipX, y);
  cairo_line_to(cr, baseX, y - half);
  cairo_line_to(cr, baseX, y + half);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A over B, blended: the frame half filled at every point.
void Crossfade(cairo_t* cr) {
  cairo_pattern_t* ramp = cairo_pattern_create_linear(8, 0, 56, 0);
  cairo_pattern_add_color_stop_rgba(ramp, 0, 0.92, 0.92, 0.92, 0.15);
  cairo_pattern_add_color_stop_rgba(ramp, 1, 0.92, 0.92, 0.92, 0.95);
  cairo_set_source(cr, ramp);
  cairo_rectangle(cr, 8, 14, 48, 36);
  cairo_fill(cr);
  cairo_pattern_destroy(ramp);
  Frame(cr, 8, 14, 48, 36);
}

// Two pictures and a hard edge between them.
void Cut(cairo_t* cr) {
  Fill(cr, 6, 18, 22, 28, 0.35);
  Fill(cr, 36, 18, 22, 28, 0.95);
  Ink(cr);
  cairo_set_line_width(cr, 3);
  cairo_move_to(cr, 32, 8);
  cairo_line_to(cr, 32, 56);
  cairo_stroke(cr);
}

// B moving in from the left edge.
void Wipe(cairo_t* cr) {
  Fill(cr, 8, 14, 26, 36, 0.95);
  Fill(cr, 34, 14, 22, 36, 0.3);
  Frame(cr, 8, 14, 48, 36);
  Ink(cr, 0.25);
  Triangle(cr, 50, 40, 32, 7);
}

void TwoUp(cairo_t* cr) {
  Frame(cr, 6, 14, 52, 36);
  Fill(cr, 10, 22, 20, 20, 0.35);
  Fill(cr, 34, 22, 20, 20, 0.95);
}

void PictureInPicture(cairo_t* cr) {
  Fill(cr, 8, 14, 48, 36, 0.3);
  Frame(cr, 8, 14, 48, 36);
  Fill(cr, 34, 18, 18, 14, 0.95);
}

// A round mask shape through which B shows.
void MaskWipe(cairo_t* cr) {
  cairo_pattern_t* disc = cairo_pattern_create_radial(32, 32, 2, 32, 32, 22);
  cairo_pattern_add_color_stop_rgba(disc, 0, 0.92, 0.92, 0.92, 0.15);
  cairo_pattern_add_color_stop_rgba(disc, 1, 0.92, 0.92, 0.92, 0.95);
  cairo_set_source(cr, disc);
  cairo_rectangle(cr, 8, 14, 48, 36);
  cairo_fill(cr);
  cairo_pattern_destroy(disc);
  Frame(cr, 8, 14, 48, 36);
}

void FadeLeft(cairo_t* cr) {
  Ink(cr);
  Triangle(cr, 10, 32, 32, 14);
  Triangle(cr, 30, 52, 32, 14);
}

void FadeRight(cairo_t* cr) {
  Ink(cr);
  Triangle(cr, 54, 32, 32, 14);
  Triangle(cr, 34, 12, 32, 14);
}

// The cut: a bar between two arrow heads.
void CutNow(cairo_t* cr) {
  Ink(cr);
  Triangle(cr, 4, 22, 32, 12);
  Triangle(cr, 60, 42, 32, 12);
  cairo_rectangle(cr, 29, 10, 6, 44);
  cairo_fill(cr);
}

void Play(cairo_t* cr) {
  Ink(cr);
  Triangle(cr, 52, 16, 32, 20);
}

void Pause(cairo_t* cr) {
  Ink(cr);
  cairo_rectangle(cr, 16, 12, 11, 40);
  cairo_rectangle(cr, 37, 12, 11, 40);
  cairo_fill(cr);
}

// Four corners pointing out.
void FullScreen(cairo_t* cr) {
  Ink(cr);
  cairo_set_line_width(cr, 5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  const double corners[4][2] = {{10, 10}, {54, 10}, {54, 54}, {10, 54}};
  for (const auto& c : corners) {
    const double dx = c[0] < 32 ? 1 : -1, dy = c[1] < 32 ? 1 : -1;
    cairo_move_to(cr, c[0] + 14 * dx, c[1]);
    cairo_line_to(cr, c[0], c[1]);
    cairo_line_to(cr, c[0], c[1] + 14 * dy);
  }
  cairo_stroke(cr);
  cairo_arc(cr, 32, 32, 5, 0, 2 * kPi);
  cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
  return ArtworkTools::WritePDFPictures(argc, argv, 64, 64,
                                        {{"TransitionCrossfade", Crossfade},
                                         {"TransitionCut", Cut},
                                         {"TransitionWipe", Wipe},
                                         {"TransitionTwoUp", TwoUp},
                                         {"TransitionPictureInPicture", PictureInPicture},
                                         {"TransitionMaskWipe", MaskWipe},
                                         {"ButtonFadeLeft", FadeLeft},
                                         {"ButtonFadeRight", FadeRight},
                                         {"ButtonCut", CutNow},
                                         {"ButtonPlay", Play},
                                         {"ButtonPause", Pause},
                                         {"ButtonFullScreen", FullScreen}});
}

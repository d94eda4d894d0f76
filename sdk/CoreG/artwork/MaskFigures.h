// Figures drawn both by the bundle's mask pictures and by the mask editor's presets, on a 640 x 480 page in
// the current source.
#pragma once

#include <cairo.h>

namespace MaskFigures {

// A ring around (x, y) of radius r, its line `width` wide.
void Ring(cairo_t* cr, double x, double y, double r, double width);

// The peace sign, centred on the page.
void PeaceSign(cairo_t* cr);

}  // namespace MaskFigures

// A small PDF drawn with cairo for the tests that read PDF pages: page 1 is 200 x 100 points, red on
// the left half and blue on the right; with a second page asked for, page 2 is 50 x 50, green.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

#include <filesystem>

namespace Testing {

inline void WriteTestPDF(const std::filesystem::path& path, bool withSecondPage = false) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 200, 100);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 100, 100);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, 100, 0, 100, 100);
  cairo_fill(cr);
  cairo_show_page(cr);
  if (withSecondPage) {
    cairo_pdf_surface_set_size(surface, 50, 50);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace Testing

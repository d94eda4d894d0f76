/*
 * Draws a list of pictures into one PDF file apiece, in list order, and stops at the first that
 * fails, leaving the files before it in place.
 */
#include "PDFPictures.h"

#include <cairo-pdf.h>

#include <cstdio>
#include <string>

namespace ArtworkTools {

int WritePDFPictures(int argc, char** argv, double width, double height, std::initializer_list<Picture> pictures) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  for (const Picture& picture : pictures) {
    const std::string path = std::string(argv[1]) + "/" + picture.name + ".pdf";
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;  // the file could not be made
    if (ok) {
      cairo_t* cr = cairo_create(surface);
      picture.draw(cr);
      cairo_destroy(cr);
      // Finishing flushes the rest of the document to disk, so the status is read once more here,
      // before the surface that holds it is destroyed.
      cairo_surface_finish(surface);
      ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    }
    cairo_surface_destroy(surface);
    if (!ok) {
      std::fprintf(stderr, "%s: could not write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace ArtworkTools

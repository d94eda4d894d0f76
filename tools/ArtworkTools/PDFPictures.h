// What the programs that draw the build's artwork share: the writing of named pictures as one-page PDF files.
#pragma once

#include <cairo.h>

#include <initializer_list>

namespace ArtworkTools {

struct Picture {
  const char* name;  // the file is "<name>.pdf"
  void (*draw)(cairo_t*);
};

// An artwork program's main, "PROGRAM <output folder>": draws each picture on a page of width x height points
// (the source opaque black) into "<folder>/<name>.pdf". 0 when all are written; 1, said on standard error,
// when one is not; 2 for any other command line.
int WritePDFPictures(int argc, char** argv, double width, double height, std::initializer_list<Picture> pictures);

}  // namespace ArtworkTools

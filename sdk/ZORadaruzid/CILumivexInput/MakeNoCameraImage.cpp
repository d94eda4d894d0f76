// Build tool: draws the unit's "no camera" picture (640 x 480, dark grey, one centred line) and
// writes it as an RGBA TIFF.
//   MakeNoCameraImage <output.tiff>
#include <cairo.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// Exits with 1 for a wrong argument count, 2 when the file cannot be opened or a row cannot be
// written, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeNoCameraImage <output.tiff>\n");
    return 1;
  }
  constexpr int kWidth = 640, kHeight = 480;
  // RGB24 stores each pixel in a 32-bit word whose top byte is unused, which is why alpha is
  // filled in by hand below.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 40);
  const char* text = "No Camera";
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text, &extents);
  // The bearings lead from the text origin to the drawn box, so subtracting them centres the ink
  // itself. With a width of 200 and an x_bearing of 4, the origin is 220 - 4 = 216 and the ink
  // spans 220 to 420.
  cairo_move_to(cr, (kWidth - extents.width) / 2 - extents.x_bearing, (kHeight - extents.height) / 2 - extents.y_bearing);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  cairo_show_text(cr, text);
  cairo_destroy(cr);
  // Cairo must finish pending drawing before its pixel memory is read directly.
  cairo_surface_flush(surface);

  TIFF* tiff = TIFFOpen(argv[1], "w");
  if (!tiff) return 2;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  // RGB accounts for three samples, so the fourth has to be declared. At alpha 255, premultiplied
  // and plain colours are equal.
  const uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<uint8_t> row(kWidth * 4);
  bool ok = true;
  for (int y = 0; y < kHeight && ok; ++y) {
    // Cairo chooses the stride, so rows are stepped in bytes by it and not by kWidth * 4.
    const auto* pixels = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < kWidth; ++x) {
      // Shifting the word's value works in either byte order: 0x00112233 gives 0x11, 0x22, 0x33.
      row[x * 4 + 0] = uint8_t(pixels[x] >> 16);
      row[x * 4 + 1] = uint8_t(pixels[x] >> 8);
      row[x * 4 + 2] = uint8_t(pixels[x]);
      row[x * 4 + 3] = 255;
    }
    ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
  }
  TIFFClose(tiff);
  cairo_surface_destroy(surface);
  return ok ? 0 : 2;
}

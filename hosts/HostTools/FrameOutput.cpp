/*
 * Turns command-line arguments into a FrameOptions and writes captured frames as those options
 * ask. Arguments pass from ReadCommandLine through ReadOptions to TakeFrameOption, and the host's
 * callback is asked about a name once TakeFrameOption has declined it. A frame passes from
 * WriteFrame to WritePNG, which converts it pixel by pixel into the words cairo stores. Nothing is
 * remembered between calls, so the caller's FrameOptions holds all the settings.
 */
#include "FrameOutput.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace HostTools {

bool TakeFrameOption(int argc, char** argv, int& i, FrameOptions& options) {
  const std::string arg = argv[i];
  if (arg == "--raw") {
    options.raw = true;
    return true;
  }
  // Comes after the --raw test because --raw has no value and may be the last argument.
  if (i + 1 >= argc) return false;
  const char* value = argv[i + 1];
  if (arg == "--frames") options.frames = std::atol(value);
  else if (arg == "--seconds") options.seconds = std::atof(value);
  else if (arg == "--interval") options.interval = std::atof(value);
  else if (arg == "--png") options.pngFolder = value;
  else return false;
  // Stops on the value, not after it: "--frames 5" at 0 leaves i at 1, and the caller's loop makes
  // it 2.
  ++i;
  return true;
}

bool ReadOptions(int argc, char** argv, int first, FrameOptions& options,
                 const std::function<bool(const std::string& name, const char* value)>& own) {
  for (int i = first; i < argc; ++i) {
    if (TakeFrameOption(argc, argv, i, options)) continue;
    // A shared option that lacks its value also gets here, and fails on the count before `own` is
    // called. Options read before the failure stay set.
    if (i + 1 >= argc || !own(argv[i], argv[i + 1])) return false;
    ++i;
  }
  return true;
}

bool ReadCommandLine(int argc, char** argv, std::string& command, FrameOptions& options,
                     const std::function<bool(const std::string& name, const char* value)>& own) {
  if (argc < 2) return false;
  command = argv[1];
  return ReadOptions(argc, argv, 2, options, own);
}

namespace {

uint8_t Clamp(int value) { return uint8_t(std::clamp(value, 0, 255)); }

// One pixel as cairo keeps it: a native-endian word, premultiplied.
uint32_t CairoPixel(const uint8_t* row, int x, PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kPremultipliedARGB: {
      const uint8_t* p = row + size_t(x) * 4;
      return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    case PixelLayout::kARGB: {
      const uint8_t* p = row + size_t(x) * 4;
      const uint32_t a = p[0];
      // Cairo wants colours already scaled by alpha. The division rounds down: colour 128 at alpha
      // 128 gives 16384 / 255 = 64.
      return a << 24 | uint32_t(p[1] * a / 255) << 16 | uint32_t(p[2] * a / 255) << 8 | uint32_t(p[3] * a / 255);
    }
    case PixelLayout::kOpaqueARGB: {
      const uint8_t* p = row + size_t(x) * 4;
      // The top byte stays zero because WritePNG uses an RGB24 surface here, where cairo ignores
      // it.
      return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    case PixelLayout::k2vuy: {
      // Two pixels share four bytes, U Y V Y. Pixel 3 uses the group at byte 4 and its own Y at
      // byte 7.
      const uint8_t* pair = row + size_t(x / 2) * 4;
      const int c = 298 * (pair[x % 2 ? 3 : 1] - 16), d = pair[0] - 128, e = pair[2] - 128;
      // Fixed point with 8 fraction bits, where 128 rounds. Y 81, U 90, V 240 gives red 255, green
      // 0 and blue -1, which Clamp must bring to 0 before it is packed.
      return uint32_t(Clamp((c + 409 * e + 128) >> 8)) << 16 | uint32_t(Clamp((c - 100 * d - 208 * e + 128) >> 8)) << 8 |
             Clamp((c + 516 * d + 128) >> 8);
    }
  }
  return 0;
}

}  // namespace

bool WritePNG(const std::string& path, const uint8_t* data, int width, int height, size_t rowBytes,
              PixelLayout layout) {
  const bool alpha = layout == PixelLayout::kPremultipliedARGB || layout == PixelLayout::kARGB;
  cairo_surface_t* surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
  uint8_t* out = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // A surface that could not be created has no data, so the loop is skipped and the write below
  // returns the error.
  for (int y = 0; out && y < height; ++y) {
    const uint8_t* in = data + size_t(y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = CairoPixel(in, x, layout);
      std::memcpy(out + size_t(y) * size_t(stride) + size_t(x) * 4, &pixel, 4);
    }
  }
  // Cairo has to be told that its pixels were changed directly, before it reads them again.
  cairo_surface_mark_dirty(surface);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

std::string FramePNGPath(const std::string& folder, long index, int digits) {
  char name[64];
  // `digits` is a minimum width: 12 becomes 000012 with six, and a longer index keeps all its
  // digits.
  std::snprintf(name, sizeof name, "/frame-%0*ld.png", digits, index);
  return folder + name;
}

void WriteFrame(const FrameOptions& options, FILE* report, long index, const uint8_t* data, size_t bytes,
                int width, int height, size_t rowBytes, PixelLayout layout) {
  if (options.raw) std::fwrite(data, 1, bytes, stdout);
  if (options.pngFolder.empty()) return;
  const std::string path = FramePNGPath(options.pngFolder, index);
  if (!WritePNG(path, data, width, height, rowBytes, layout)) std::fprintf(report, "cannot write %s\n", path.c_str());
}

void PauseBetweenFrames(const FrameOptions& options) {
  if (options.interval > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(options.interval));
}

}  // namespace HostTools

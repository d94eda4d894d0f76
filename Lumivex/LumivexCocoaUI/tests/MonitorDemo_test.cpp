// The monitor panel on a private X server: the screen shows the master output's frame in the panel, the
// right way up, with the caption band over its top. The screenshot is kept as MonitorDemo.png beside the
// test program (or where LUMIVEX_MONITOR_SCREENSHOT names).
#include <Testing/PipedProcess.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/XvfbDisplay.h>

#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

namespace {

struct RGB {
  int r, g, b;
};

// A root-window dump (xwd, ZPixmap) as 0xRRGGBB pixels.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;

  RGB At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
    const uint32_t p = rgb[size_t(y) * size_t(width) + size_t(x)];
    return {int(p >> 16) & 255, int(p >> 8) & 255, int(p) & 255};
  }

  static std::optional<Screenshot> Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto field = [&](size_t i) {
      const unsigned char* p = bytes.data() + i * 4;
      return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    if (bytes.size() < 100) return std::nullopt;
    const uint32_t header = field(0), format = field(2), width = field(4), height = field(5), order = field(7);
    const uint32_t bits = field(11), line = field(12), colours = field(19);
    const uint32_t masks[3] = {field(14), field(15), field(16)};
    const size_t pixelBytes = bits / 8, start = size_t(header) + size_t(colours) * 12;
    if (format != 2 || width == 0 || height == 0 || width > 8192 || height > 8192 || (pixelBytes != 3 && pixelBytes != 4) ||
        line < width * pixelBytes || bytes.size() < start + size_t(line) * height)
      return std::nullopt;
    Screenshot s;
    s.width = int(width);
    s.height = int(height);
    s.rgb.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const unsigned char* p = bytes.data() + start + size_t(y) * line + size_t(x) * pixelBytes;
        uint32_t v = 0;
        for (size_t i = 0; i < pixelBytes; ++i) v |= uint32_t(p[order == 0 ? i : pixelBytes - 1 - i]) << (8 * i);
        uint32_t out = 0;
        for (uint32_t mask : masks) {
          const int shift = mask ? __builtin_ctz(mask) : 0;
          out = out << 8 | (mask ? ((v & mask) >> shift) * 255 / (mask >> shift) : 0);
        }
        s.rgb[size_t(y) * width + x] = out;
      }
    return s;
  }

  void WritePNG(const std::string& path) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    for (int y = 0; y < height; ++y)
      std::memcpy(cairo_image_surface_get_data(surface) + size_t(y) * size_t(cairo_image_surface_get_stride(surface)),
                  rgb.data() + size_t(y) * size_t(width), size_t(width) * 4);
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
  }
};

bool Near(RGB p, int r, int g, int b) { return std::abs(p.r - r) <= 40 && std::abs(p.g - g) <= 40 && std::abs(p.b - b) <= 40; }

// The part of the red quadrant that the caption band leaves untinted.
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
};
Box FindRed(const Screenshot& shot) {
  Box box;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (Near(shot.At(x, y), 255, 0, 0)) {
        if (box.left < 0 || x < box.left) box.left = x;
        if (box.top < 0) box.top = y;
        box.right = std::max(box.right, x);
        box.bottom = y;
      }
  return box;
}

TEST(MonitorDemo, ThePanelShowsTheMasterFrameUprightUnderItsCaption) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  if (::access("/usr/bin/xwd", X_OK) != 0) GTEST_SKIP() << "xwd is not installed (Debian package x11-apps)";
  Testing::TemporaryFolder folder("monitor-demo");
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
  Testing::ScopedEnvironment platform("QT_QPA_PLATFORM", "xcb");
  Testing::ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
  Testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", folder.path().c_str());

  Testing::PipedProcess demo(MONITOR_DEMO_PATH);
  ASSERT_EQ(demo.ReadLine(), "ready");

  const std::string dump = (folder.path() / "screen.xwd").string();
  const std::string command = "/usr/bin/xwd -root -silent -out '" + dump + "'";
  std::optional<Screenshot> shot;
  Box red;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (std::system(command.c_str()) == 0) shot = Screenshot::Read(dump);
    if (shot) {
      red = FindRed(*shot);
      if (red.left >= 0 && std::abs(red.right - red.left + 1 - 160) <= 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const char* keep = std::getenv("LUMIVEX_MONITOR_SCREENSHOT");
  if (shot) shot->WritePNG(keep ? keep : "MonitorDemo.png");
  ASSERT_TRUE(shot.has_value()) << "no screenshot";
  // The 320 x 240 view: quadrants of 160 x 120, red top left; the caption tints the top 36 rows.
  ASSERT_NEAR(red.right - red.left + 1, 160, 2) << "red from x " << red.left << " to " << red.right;
  ASSERT_NEAR(red.bottom - red.top + 1, 120 - 36, 3);
  EXPECT_TRUE(Near(shot->At(red.right + 80, red.bottom - 20), 0, 255, 0));
  EXPECT_TRUE(Near(shot->At(red.left + 80, red.bottom + 60), 0, 0, 255));
  EXPECT_TRUE(Near(shot->At(red.right + 80, red.bottom + 60), 255, 255, 255));
  const RGB band = shot->At(red.left + 4, red.top - 10);
  EXPECT_FALSE(Near(band, 255, 0, 0)) << band.r << " " << band.g << " " << band.b;
  EXPECT_GT(band.b, 20);
  demo.CloseInput();
  EXPECT_EQ(demo.Wait(), 0);
}

}  // namespace

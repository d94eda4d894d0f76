// Windows on a real X display, for tests of what programs show: a private X server (Xvfb) with the
// environment that puts Qt programs on it, the tools that find, drive and photograph windows (xdotool,
// xwd), and screenshots read as RGB pixels and kept as PNG files. Every wait polls with a generous limit,
// so that a loaded machine only makes a test slower. Test programs that include this link cairo.
#pragma once

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"
#include "XvfbDisplay.h"

#include <cairo.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace Testing {

inline constexpr std::chrono::seconds kScreenPatience{90};

// Polls every 100 ms until done answers true; false when the limit passed first.
inline bool PollUntil(const std::function<bool()>& done,
                      std::chrono::steady_clock::duration limit = kScreenPatience) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

struct Pixel {
  int r = -1, g = -1, b = -1;  // -1 outside the screen
};

inline bool Near(Pixel p, int r, int g, int b, int tolerance = 24) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

// A rectangle of the screen, edges included; left -1 when nothing was found.
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// An X window dump (xwd, ZPixmap: Xvfb's packed 24-bit or 32-bit pixels) as 0xRRGGBB pixels.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;

  Pixel At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const uint32_t p = rgb[size_t(y) * size_t(width) + size_t(x)];
    return {int(p >> 16) & 255, int(p >> 8) & 255, int(p) & 255};
  }

  // The smallest box around every pixel that matches.
  Box Bounds(const std::function<bool(Pixel)>& matches) const {
    Box box;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (matches(At(x, y))) {
          if (box.left < 0 || x < box.left) box.left = x;
          if (box.top < 0) box.top = y;
          box.right = std::max(box.right, x);
          box.bottom = y;
        }
    return box;
  }

  static std::optional<Screenshot> ReadXWD(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 100) return std::nullopt;
    auto field = [&](size_t i) -> uint32_t {
      const unsigned char* p = bytes.data() + i * 4;
      return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const uint32_t masks[3] = {field(14), field(15), field(16)};
    const uint32_t colours = field(19);
    const size_t pixelBytes = bitsPerPixel / 8;
    if (format != 2 || width == 0 || height == 0 || width > 16384 || height > 16384) return std::nullopt;
    if ((pixelBytes != 3 && pixelBytes != 4) || bytesPerLine < width * pixelBytes) return std::nullopt;
    const size_t start = size_t(headerSize) + size_t(colours) * 12;
    if (bytes.size() < start + size_t(bytesPerLine) * height) return std::nullopt;
    Screenshot s;
    s.width = int(width);
    s.height = int(height);
    s.rgb.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const unsigned char* p = bytes.data() + start + size_t(y) * bytesPerLine + size_t(x) * pixelBytes;
        uint32_t v = 0;
        for (size_t i = 0; i < pixelBytes; ++i) v |= uint32_t(p[byteOrder == 0 ? i : pixelBytes - 1 - i]) << (8 * i);
        uint32_t out = 0;
        for (uint32_t mask : masks) {
          const int shift = mask ? __builtin_ctz(mask) : 0;
          out = out << 8 | (mask ? ((v & mask) >> shift) * 255 / (mask >> shift) : 0);
        }
        s.rgb[size_t(y) * width + x] = out;
      }
    return s;
  }

  // The part of the screen a window covers (parts off the screen black).
  Screenshot Crop(int left, int top, int width, int height) const {
    Screenshot part;
    part.width = std::max(0, width);
    part.height = std::max(0, height);
    part.rgb.reserve(size_t(part.width) * size_t(part.height));
    for (int y = 0; y < part.height; ++y)
      for (int x = 0; x < part.width; ++x) {
        const Pixel p = At(left + x, top + y);
        part.rgb.push_back(p.r < 0 ? 0 : uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b));
      }
    return part;
  }

  bool WritePNG(const std::string& path) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
      std::memcpy(data + size_t(y) * size_t(stride), rgb.data() + size_t(y) * size_t(width), size_t(width) * 4);
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
  }
};

// The titles of a menu bar: runs of dark (text) columns along its middle row y, from x0 over width columns,
// separated by gaps of at least 8 light columns (so that a title of two words stays one run).
inline std::vector<std::pair<int, int>> MenuBarTitleRuns(const Screenshot& shot, int x0, int y, int width) {
  std::vector<std::pair<int, int>> runs;
  int gap = 1000;
  for (int x = x0; x < x0 + width; ++x) {
    bool ink = false;
    for (int dy = -4; dy <= 4 && !ink; ++dy) {
      const Pixel p = shot.At(x, y + dy);
      ink = p.r >= 0 && p.r < 120 && p.g < 120 && p.b < 120;
    }
    if (!ink) {
      ++gap;
      continue;
    }
    if (gap >= 8 || runs.empty()) runs.push_back({x, x});
    else runs.back().second = x;
    gap = 0;
  }
  return runs;
}

struct WindowGeometry {
  int x = -1, y = -1, w = 0, h = 0;  // on the screen, from its top left
};

class XvfbScreen {
public:
  // What is missing to test windows here (for GTEST_SKIP), or empty.
  static std::string Missing() {
    if (!XvfbDisplay::Available()) return "Xvfb is not installed (Debian package xvfb)";
    if (::access(kXdotool, X_OK) != 0) return "xdotool is not installed (Debian package xdotool)";
    if (::access(kXwd, X_OK) != 0) return "xwd is not installed (Debian package x11-apps)";
    return {};
  }

  explicit XvfbScreen(const std::string& name, const char* screen = "800x600x24")
      : mFolder(name),
        mDisplay(screen),
        mPlatform("QT_QPA_PLATFORM", "xcb"),
        mWayland("WAYLAND_DISPLAY", nullptr),
        mRuntime("XDG_RUNTIME_DIR", mFolder.path().c_str()),
        mErrors((mFolder.path() / "stderr.log").string()),
        mDump((mFolder.path() / "screen.xwd").string()) {}

  bool Ready() const { return mDisplay.Ready(); }
  // The server, for what a window manager would do on it (the client lists).
  XvfbDisplay& Display() { return mDisplay; }
  const std::filesystem::path& Folder() const { return mFolder.path(); }
  // Where the tools' standard error goes; programs a test starts may write theirs there too.
  const std::string& ErrorLog() const { return mErrors; }
  std::string ErrorLogText() const {
    std::ifstream file(mErrors);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // Runs a program to its end; its standard output when it exited with 0.
  std::optional<std::string> Run(const std::vector<std::string>& args) const {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_addopen(&actions, 2, mErrors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    ::close(out[0]);
    if (!spawned) return std::nullopt;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
  }

  bool Xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), kXdotool);
    return Run(args).has_value();
  }

  // The first window whose name matches, once one is there; empty when none came.
  std::string FindWindow(const std::string& name) const {
    std::string window;
    PollUntil([&] {
      auto found = Run({kXdotool, "search", "--name", name});
      if (!found || found->empty()) return false;
      window = found->substr(0, found->find('\n'));
      return true;
    });
    return window;
  }

  WindowGeometry Geometry(const std::string& window) const {
    auto text = Run({kXdotool, "getwindowgeometry", "--shell", window});
    if (!text) return {};
    std::map<std::string, int> values;
    std::stringstream lines(*text);
    std::string line;
    while (std::getline(lines, line))
      if (auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
  }

  // The whole screen now.
  std::optional<Screenshot> Capture() const {
    if (!Run({kXwd, "-root", "-silent", "-out", mDump})) return std::nullopt;
    return Screenshot::ReadXWD(mDump);
  }

private:
  static constexpr const char* kXdotool = "/usr/bin/xdotool";
  static constexpr const char* kXwd = "/usr/bin/xwd";

  TemporaryFolder mFolder;
  XvfbDisplay mDisplay;  // DISPLAY names it while it lives
  ScopedEnvironment mPlatform, mWayland, mRuntime;
  std::string mErrors, mDump;
};

}  // namespace Testing

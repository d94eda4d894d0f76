// The title design's parts on a real X display (Xvfb): the demo program shows a title colour well, the
// title text view with its ruler and a camera frame with its title band; a screenshot must show the well's
// half-transparent blue over its checks, the ruler with its centre button lit, the red title centred in
// the view, the frame's blue band with the camera's title in it, and the colour panel. The screenshot is
// kept as a PNG (TITLES_SCREENSHOT_PATH) for a look at what was shown.
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/XvfbDisplay.h>

#include <gtest/gtest.h>

#include <cairo.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(90);

std::optional<std::string> FindProgram(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string candidate = std::string(dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

pid_t Spawn(const std::vector<std::string>& args, int stdinFd, int stdoutFd, const std::string& errPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status, or none when the process still runs after the limit.
std::optional<int> Wait(pid_t pid, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 || Clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs a tool to its end; its standard output when it succeeded.
std::optional<std::string> RunTool(const std::vector<std::string>& args, const std::string& errPath) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  const pid_t pid = Spawn(args, -1, out[1], errPath);
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(out[0]);
  if (pid < 0) return std::nullopt;
  const auto status = Wait(pid, kPatience);
  if (!status || *status != 0) return std::nullopt;
  return text;
}

bool PollUntil(const std::function<bool()>& done) {
  const auto end = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

struct Pixel {
  int r = -1, g = -1, b = -1;
};

// An X window dump (xwd, Xvfb's packed 24-bit or 32-bit pixels) as RGB.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB

  Pixel At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const uint32_t p = rgb[size_t(y) * size_t(width) + size_t(x)];
    return {int(p >> 16) & 255, int(p >> 8) & 255, int(p) & 255};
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
    const uint32_t colors = field(19);
    const size_t pixelBytes = bitsPerPixel / 8;
    if (format != 2 || width == 0 || height == 0 || width > 16384 || height > 16384) return std::nullopt;
    if ((pixelBytes != 3 && pixelBytes != 4) || bytesPerLine < width * pixelBytes) return std::nullopt;
    const size_t start = size_t(headerSize) + size_t(colors) * 12;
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
        for (int c = 0; c < 3; ++c) {
          const int shift = __builtin_ctz(masks[c]);
          out = out << 8 | ((v & masks[c]) >> shift) * 255 / (masks[c] >> shift);
        }
        s.rgb[size_t(y) * width + x] = out;
      }
    return s;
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

struct Geometry {
  int x = -1, y = -1, w = 0, h = 0;
};

}  // namespace

TEST(TitleDesignScreenshot, TheWellTheRulerAndTheCentredTitleAreOnTheScreen) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  const auto xdotool = FindProgram("xdotool"), xwd = FindProgram("xwd");
  ASSERT_TRUE(xdotool) << "xdotool is missing (Debian package xdotool)";
  ASSERT_TRUE(xwd) << "xwd is missing (Debian package x11-apps)";
  Testing::TemporaryFolder folder("title-design");
  const std::string err = (folder.path() / "stderr.log").string(), dump = (folder.path() / "screen.xwd").string();
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
  Testing::ScopedEnvironment platform("QT_QPA_PLATFORM", "xcb"), wayland("WAYLAND_DISPLAY", nullptr),
      runtime("XDG_RUNTIME_DIR", folder.path().c_str());

  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  fcntl(in[1], F_SETFD, FD_CLOEXEC);
  fcntl(out[0], F_SETFD, FD_CLOEXEC);
  const pid_t demo = Spawn({TITLE_DESIGN_DEMO_PATH}, in[0], out[1], err);
  close(in[0]);
  close(out[1]);
  ASSERT_GT(demo, 0);
  struct Ender {
    pid_t pid;
    int input, output;
    ~Ender() {
      close(input);  // the demo ends when its input closes
      if (!Wait(pid, std::chrono::seconds(20))) {
        kill(pid, SIGKILL);
        Wait(pid, std::chrono::seconds(10));
      }
      close(output);
    }
  } ender{demo, in[1], out[0]};
  std::string printed;
  pollfd wait{out[0], POLLIN, 0};
  char c;
  while (printed.find("ready") == std::string::npos && poll(&wait, 1, 90000) == 1 && read(out[0], &c, 1) == 1)
    printed.push_back(c);
  ASSERT_NE(printed.find("ready"), std::string::npos) << "the demo did not start";

  auto find = [&](const char* name) {
    std::string window;
    PollUntil([&] {
      auto found = RunTool({*xdotool, "search", "--name", name}, err);
      if (!found || found->empty()) return false;
      window = found->substr(0, found->find('\n'));
      return true;
    });
    return window;
  };
  const std::string window = find("Lumivex Title Design");
  ASSERT_FALSE(window.empty()) << "no window of the demo";
  EXPECT_FALSE(find("Colors").empty()) << "the colour panel is not shown";
  Geometry g;
  ASSERT_TRUE(PollUntil([&] {
    auto text = RunTool({*xdotool, "getwindowgeometry", "--shell", window}, err);
    if (!text) return false;
    std::map<std::string, int> values;
    std::stringstream lines(*text);
    std::string line;
    while (std::getline(lines, line))
      if (auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    g = {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
    return g.w == 760 && g.h == 300;
  })) << "the window is " << g.w << " x " << g.h;

  // Window coordinates from the top left: the well's swatch is (24, 20)-(96, 56); the text view spans rows
  // 80 to 280, its ruler the first 22 of them; the centre button lies at x 50..72.
  std::optional<Screenshot> shot;
  auto at = [&](int x, int y) { return shot->At(g.x + x, g.y + y); };
  int left = 1000, right = -1;
  auto read = [&] {
    if (!RunTool({*xwd, "-root", "-silent", "-out", dump}, err)) return false;
    shot = Screenshot::ReadXWD(dump);
    if (!shot) return false;
    left = 1000, right = -1;
    for (int y = 102; y < 280; ++y)
      for (int x = 20; x < 460; ++x) {
        const Pixel p = at(x, y);
        if (p.r > 180 && p.g < 90 && p.b < 90) left = std::min(left, x), right = std::max(right, x);
      }
    return right > left;
  };
  ASSERT_TRUE(PollUntil(read)) << "no red title in the text view";
  shot->WritePNG(TITLES_SCREENSHOT_PATH);

  EXPECT_NEAR((left + right) / 2.0, 240, 16) << left << ".." << right;
  EXPECT_GT(right - left, 120);
  // Blue at half opacity over the well's checks: both kinds of check show through.
  bool lighter = false, darker = false;
  for (int x = 26; x < 94; ++x) {
    const Pixel p = at(x, 30);
    EXPECT_GT(p.b - p.r, 70) << x;
    lighter |= p.r > 110;
    darker |= p.r < 100;
  }
  EXPECT_TRUE(lighter && darker) << "the checks do not show through";
  const Pixel ruler = at(320, 90), lit = at(52, 85);
  EXPECT_NEAR(ruler.r, 236, 12);
  EXPECT_NEAR(ruler.b, 236, 12);
  EXPECT_GT(lit.b, lit.r + 80) << "the centre button is not lit";
  // The frame (window x 490..746, rows 68..260): grey above its bottom third, the blue band below with red
  // letters in it.
  const Pixel grey = at(600, 100), band = at(495, 250);
  EXPECT_NEAR(grey.r, grey.b, 10);
  EXPECT_GT(band.b, band.r + 40);
  int red = 0;
  for (int y = 196; y < 260; ++y)
    for (int x = 490; x < 746; ++x) red += at(x, y).r > at(x, y).b + 40;
  EXPECT_GT(red, 50) << "no title in the frame's band";
}

// The running application's world for a test, in one temporary folder: its Library folders (the local
// QuickTime folder holding the shared camera component under the name readers look for), shared camera file
// and semaphore names, surfaces, camera devices and runtime folder, two synthetic cameras; set in this
// process's environment for the application and every process the test starts, with no display unless a
// test gives one. Beside it: programs of the sandbox with their output in files, and the frames a reader of
// the shared camera got.
#pragma once

#include <Testing/LoggedProcess.h>
#include <Testing/PipedProcess.h>
#include <Testing/ReadFile.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace apptest {

namespace fs = std::filesystem;

class ApplicationSandbox {
public:
  // `settings`: more variables, such as the cameras the application starts with.
  explicit ApplicationSandbox(const std::string& tag,
                              const std::vector<std::pair<const char*, std::string>>& settings = {})
      : mRoot(tag), mStem(tag + "_" + std::to_string(::getpid())) {
    for (const char* sub : {"user", "local/QuickTime", "system", "camera", "run", "devices", "io"})
      fs::create_directories(root() / sub);
    ::chmod((root() / "run").c_str(), 0700);
    fs::create_symlink(LUMIVEX_VDIG64_BUNDLE, root() / "local/QuickTime/Lumivex64.component");
    std::vector<std::pair<const char*, std::string>> variables = {
        {"LUMIVEX_USER_LIBRARY", (root() / "user").string()},
        {"LUMIVEX_LOCAL_LIBRARY", (root() / "local").string()},
        {"LUMIVEX_SYSTEM_LIBRARY", (root() / "system").string()},
        {"LUMIVEX_SHARED_CAMERA_FOLDER", (root() / "camera").string()},
        {"LUMIVEX_SHARED_CAMERA_SEMAPHORES", mStem},
        {"LUMIVEX_IOSURFACE_DIR", (root() / "io").string()},
        {"LUMIVEX_VIDEO_DEVICE_DIR", (root() / "devices").string()},
        {"LUMIVEX_SYNTHETIC_CAMERA", "2"},
        {"XDG_RUNTIME_DIR", (root() / "run").string()},
        {"LC_ALL", "en_US.UTF-8"},
    };
    variables.insert(variables.end(), settings.begin(), settings.end());
    for (const auto& [name, value] : variables)
      mEnvironment.push_back(std::make_unique<Testing::ScopedEnvironment>(name, value.c_str()));
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LUMIVEX_MACH_DIR"})
      mEnvironment.push_back(std::make_unique<Testing::ScopedEnvironment>(name, nullptr));
  }
  ~ApplicationSandbox() {
    for (int n = 0; n < 2; ++n) ::sem_unlink((mStem + "_" + std::to_string(n)).c_str());
    // Last set first, so that each variable gets back the value it had before the sandbox.
    while (!mEnvironment.empty()) mEnvironment.pop_back();
  }
  ApplicationSandbox(const ApplicationSandbox&) = delete;
  ApplicationSandbox& operator=(const ApplicationSandbox&) = delete;

  const fs::path& root() const { return mRoot.path(); }
  // The stem of the shared camera's semaphore names.
  const std::string& stem() const { return mStem; }
  // A variable set to another value, or removed (null), for the rest of the sandbox's life.
  void Set(const char* name, const char* value) {
    mEnvironment.push_back(std::make_unique<Testing::ScopedEnvironment>(name, value));
  }
  fs::path Preferences() const { return root() / "user/Preferences/com.q-u-o-r-v-e-l.Lumivex.plist"; }

  // `Lumivex FILE...` with files of the sandbox's folder, while the application runs: true when the running
  // one opened them all, in turn.
  bool Hand(const std::vector<std::string>& names) const {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back((root() / name).string());
    Testing::PipedProcess second(LUMIVEX_APP, paths);
    return second.Wait() == 0;
  }

private:
  Testing::TemporaryFolder mRoot;
  std::string mStem;
  std::vector<std::unique_ptr<Testing::ScopedEnvironment>> mEnvironment;
};

// A one-page PDF of 640 x 480 points, all red.
inline void WriteRedPDF(const fs::path& path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 640, 480);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

using Clock = std::chrono::steady_clock;

// A program of the sandbox, run in its folder with its output in files named after `tag`. `launcher`, when
// given, runs the program (setpriv, to run it as another user); with `group`, the program runs in a process
// group of its own that goes with it (a program that starts others).
class Process : public Testing::LoggedProcess {
public:
  Process(const ApplicationSandbox& sandbox, const std::string& program, std::vector<std::string> arguments,
          const std::string& tag, const std::vector<std::string>& extraEnvironment = {},
          const std::vector<std::string>& launcher = {}, bool group = false)
      : LoggedProcess(program, std::move(arguments), sandbox.root() / (tag + ".out"), sandbox.root() / (tag + ".err"),
                      {extraEnvironment, launcher, sandbox.root(), group}) {}
};

// Rows top (included) to bottom (not), from the top of the picture.
struct Area {
  int top, bottom;
};

inline double Variance(const std::vector<double>& values) {
  double sum = 0, squares = 0;
  for (double v : values) sum += v, squares += v * v;
  const double mean = sum / double(values.size());
  return squares / double(values.size()) - mean * mean;
}

// One 640 x 480 '2vuy' frame (Cb Y0 Cr Y1) as a reader of the shared camera got it.
struct Frame {
  std::vector<unsigned char> bytes;
  bool Valid() const { return bytes.size() == 640 * 480 * 2; }
  double Luma(int x, int y) const { return bytes[size_t(y) * 1280 + size_t(x) * 2 + 1]; }
  // The mean luma and chroma of a rectangle (x, y from the top left).
  struct Mean {
    double y = 0, cb = 0, cr = 0;
  };
  Mean MeanOf(int x0, int y0, int w, int h) const {
    Mean m;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0 & ~1; x < x0 + w; x += 2) {
        const unsigned char* p = &bytes[size_t(y) * 1280 + size_t(x) * 2];
        m.cb += p[0];
        m.y += p[1] + p[3];
        m.cr += p[2];
      }
    const double pairs = double(h) * (w / 2);
    m.y /= 2 * pairs;
    m.cb /= pairs;
    m.cr /= pairs;
    return m;
  }
  // The mean variance of luma along each row (across the picture) or down each column, over the rows of an area.
  double AlongRows(const Area& area) const {
    double sum = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      std::vector<double> row;
      for (int x = 0; x < 640; ++x) row.push_back(Luma(x, y));
      sum += Variance(row);
    }
    return sum / (area.bottom - area.top);
  }
  double AlongColumns(const Area& area) const {
    double sum = 0;
    for (int x = 0; x < 640; ++x) {
      std::vector<double> column;
      for (int y = area.top; y < area.bottom; ++y) column.push_back(Luma(x, y));
      sum += Variance(column);
    }
    return sum / 640;
  }
  bool IsBlack() const {
    for (size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] != ((i & 1) ? 0 : 128)) return false;
    return true;
  }
};

}  // namespace apptest

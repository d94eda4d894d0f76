// The running application's world for a test, in one temporary folder: its Library folders (the local
// QuickTime folder holding the shared camera component under the name readers look for), shared camera file
// and semaphore names, surfaces, camera devices and runtime folder, two synthetic cameras; set in this
// process's environment for the application and every process the test starts, with no display unless a
// test gives one.
#pragma once

#include <Testing/PipedProcess.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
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
  }
  ApplicationSandbox(const ApplicationSandbox&) = delete;
  ApplicationSandbox& operator=(const ApplicationSandbox&) = delete;

  const fs::path& root() const { return mRoot.path(); }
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

}  // namespace apptest

// What the application's tests run it in: a sandbox (its own user library, shared camera folder and
// semaphores, runtime folder), its processes with their output in files, and the frames a reader of the
// shared camera got.
#pragma once

#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace appsandbox {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Everything the application and its peers touch, in one temporary folder.
class Sandbox {
public:
  Sandbox() {
    for (const char* sub : {"user", "local/QuickTime", "system", "camera", "run", "devices", "io"})
      fs::create_directories(mRoot.path() / sub);
    chmod((mRoot.path() / "run").c_str(), 0700);
    // The reader finds the component by name in the local QuickTime folder, as a capture client would.
    fs::create_symlink(LUMIVEX_VDIG64_BUNDLE, mRoot.path() / "local/QuickTime/Lumivex64.component");
    const std::string stem = "LumivexApp_" + std::to_string(getpid());
    mVariables = {
        {"LUMIVEX_USER_LIBRARY", (mRoot.path() / "user").string()},
        {"LUMIVEX_LOCAL_LIBRARY", (mRoot.path() / "local").string()},
        {"LUMIVEX_SYSTEM_LIBRARY", (mRoot.path() / "system").string()},
        {"LUMIVEX_SHARED_CAMERA_FOLDER", (mRoot.path() / "camera").string()},
        {"LUMIVEX_SHARED_CAMERA_SEMAPHORES", stem},
        {"LUMIVEX_IOSURFACE_DIR", (mRoot.path() / "io").string()},
        {"LUMIVEX_VIDEO_DEVICE_DIR", (mRoot.path() / "devices").string()},
        {"LUMIVEX_SYNTHETIC_CAMERA", "2"},
        {"XDG_RUNTIME_DIR", (mRoot.path() / "run").string()},
        {"LC_ALL", "en_US.UTF-8"},
    };
    mStem = stem;
  }
  ~Sandbox() {
    for (int n = 0; n < 2; ++n) sem_unlink((mStem + "_" + std::to_string(n)).c_str());
  }

  const fs::path& root() const { return mRoot.path(); }
  // The stem of the shared camera's semaphore names.
  const std::string& stem() const { return mStem; }
  // A variable of the sandbox's processes set to another value, or not set at all (Unset).
  void Set(const std::string& name, const std::string& value) {
    mVariables[name] = value;
    mUnset.erase(name);
  }
  void Unset(const std::string& name) {
    mVariables.erase(name);
    mUnset.insert(name);
  }
  fs::path preferences() const { return root() / "user/Preferences/com.q-u-o-r-v-e-l.Lumivex.plist"; }

  // The environment of a process of the sandbox: no display.
  std::vector<std::string> Environment() const {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (mVariables.count(name) || mUnset.count(name) || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
          name == "QT_QPA_PLATFORM" || name == "LANG" || name == "LC_NUMERIC")
        continue;
      environment.push_back(entry);
    }
    for (const auto& [name, value] : mVariables) environment.push_back(name + "=" + value);
    return environment;
  }

private:
  Testing::TemporaryFolder mRoot{"lumivex-app"};
  std::map<std::string, std::string> mVariables;
  std::set<std::string> mUnset;
  std::string mStem;
};

// A program of the sandbox with its output in files.
class Process {
public:
  // `launcher`, when given, runs the program (its arguments first): setpriv, to run it as another user.
  Process(const Sandbox& sandbox, const std::string& program, std::vector<std::string> arguments, const std::string& tag,
          const std::vector<std::string>& extraEnvironment = {}, const std::vector<std::string>& launcher = {})
      : mOut(sandbox.root() / (tag + ".out")), mErr(sandbox.root() / (tag + ".err")) {
    std::vector<std::string> environment = sandbox.Environment();
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    arguments.insert(arguments.begin(), program);
    arguments.insert(arguments.begin(), launcher.begin(), launcher.end());
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, sandbox.root().c_str());
    if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  bool Started() const { return mPid > 0; }
  // The exit status, or -1 for a process killed by a signal or still running after the time.
  int Wait(double seconds = 60) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      int status = 0;
      const pid_t done = waitpid(mPid, &status, WNOHANG);
      if (done == mPid) {
        mPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  void Signal(int number) { kill(mPid, number); }
  std::string Out() const { return ReadText(mOut); }
  std::string Err() const { return ReadText(mErr); }
  // Waits until the standard error holds the text.
  bool WaitForError(const std::string& text, double seconds = 60) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      if (Err().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

private:
  fs::path mOut, mErr;
  pid_t mPid = -1;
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

}  // namespace appsandbox

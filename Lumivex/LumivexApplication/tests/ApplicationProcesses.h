// The application as a real process in a sandbox, for the tests that run it: its own user library, shared
// camera file, semaphores and runtime folder; a separate reader process of the shared camera; command texts
// and documents handed over by a second `Lumivex FILE`; the tools that talk to its windows on a display.
#pragma once

#include <Testing/TemporaryFolder.h>
#include <Testing/XvfbDisplay.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace ApplicationTesting {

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
  fs::path preferences() const { return root() / "user/Preferences/com.q-u-o-r-v-e-l.Lumivex.plist"; }

  // The environment of a process of the sandbox: no display.
  std::vector<std::string> Environment() const {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (mVariables.count(name) || name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
          name == "LANG" || name == "LC_NUMERIC")
        continue;
      environment.push_back(entry);
    }
    for (const auto& [name, value] : mVariables) environment.push_back(name + "=" + value);
    return environment;
  }

private:
  Testing::TemporaryFolder mRoot{"lumivex-app"};
  std::map<std::string, std::string> mVariables;
  std::string mStem;
};

// A program of the sandbox with its output in files.
class Process {
public:
  Process(const Sandbox& sandbox, const std::string& program, std::vector<std::string> arguments, const std::string& tag,
          const std::vector<std::string>& extraEnvironment = {})
      : mOut(sandbox.root() / (tag + ".out")), mErr(sandbox.root() / (tag + ".err")) {
    std::vector<std::string> environment = sandbox.Environment();
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    arguments.insert(arguments.begin(), program);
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
    if (posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) mPid = -1;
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

// A one-page PDF of 640 x 480 points filled with one colour.
inline std::string SolidPDF(double r, double g, double b) {
  char fill[64];
  std::snprintf(fill, sizeof fill, "%.2f %.2f %.2f rg 0 0 640 480 re f\n", r, g, b);
  const std::string content = fill;
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 640 480] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

class Application : public ::testing::Test {
protected:
  Frame Read(const std::string& tag) {
    const fs::path file = mSandbox.root() / (tag + ".yuv");
    Process reader(mSandbox, LUMIVEX_CAMERA_PROBE, {file.string()}, tag + "-reader");
    EXPECT_EQ(reader.Wait(), 0) << reader.Err();
    std::ifstream in(file, std::ios::binary);
    return Frame{std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {})};
  }
  // The reader's frame once it passes the test (the mix takes a few frames to follow a change).
  Frame ReadUntil(const std::string& tag, const std::function<bool(const Frame&)>& ok) {
    Frame frame;
    for (int i = 0; i < 60; ++i) {
      frame = Read(tag + "-" + std::to_string(i));
      if (frame.Valid() && ok(frame)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return frame;
  }
  // The reader's frame once the mix has settled: its measure agrees, within 5 %, with the frame read before.
  Frame ReadSettled(const std::string& tag, const std::function<double(const Frame&)>& measure) {
    double before = -1;
    return ReadUntil(tag, [&](const Frame& f) {
      const double now = measure(f);
      return std::abs(now - std::exchange(before, now)) <= 0.05 * std::abs(now) + 1;
    });
  }
  // `Lumivex FILE` while the application runs: the exit status of the second process.
  int Hand(const std::string& name, const std::string& text) {
    std::ofstream(mSandbox.root() / name) << text;
    Process second(mSandbox, LUMIVEX_APP, {name}, "hand-" + name);
    const int status = second.Wait();
    EXPECT_EQ(second.Out().find("headless"), std::string::npos) << "the second process did not start an application";
    return status;
  }
  std::unique_ptr<Process> Start(const std::string& tag, const std::vector<std::string>& environment = {}) {
    auto app = std::make_unique<Process>(mSandbox, LUMIVEX_APP, std::vector<std::string>{}, tag, environment);
    EXPECT_TRUE(app->Started());
    // A sanitised launch on a loaded machine can take minutes; the wait ends as soon as launching has finished.
    EXPECT_TRUE(app->WaitForError("AppController::applicationDidFinishLaunching", 300)) << app->Err();
    return app;
  }
  int Quit(Process& app) {
    app.Signal(SIGTERM);
    return app.Wait();
  }

  Sandbox mSandbox;
};

// The output of a command, or nothing when it failed.
inline std::optional<std::string> Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  return pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

// What a window manager sends when the user clicks a window's close box.
inline void AskToClose(xcb_connection_t* connection, xcb_window_t window) {
  auto atom = [&](const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
  };
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

}  // namespace ApplicationTesting

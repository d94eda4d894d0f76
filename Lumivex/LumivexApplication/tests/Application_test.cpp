// The application as its users meet it, with real processes: Lumivex.app started headless in a sandbox
// (its own user library, shared camera file, semaphores and runtime folder), command texts handed to it by a
// second `Lumivex FILE`, a separate reader process that reads the shared camera, SIGTERM to quit; and its camera
// read by PipeWire consumers through a private daemon.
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
#include <tuple>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadText(const fs::path& path) {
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

// A program of the sandbox with its output in files; with `group`, in a process group of its own that goes
// with it (a program that starts others).
class Process {
public:
  Process(const Sandbox& sandbox, const std::string& program, std::vector<std::string> arguments, const std::string& tag,
          const std::vector<std::string>& extraEnvironment = {}, bool group = false)
      : mOut(sandbox.root() / (tag + ".out")), mErr(sandbox.root() / (tag + ".err")), mGroup(group) {
    std::vector<std::string> environment;
    for (const auto& entry : sandbox.Environment()) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      bool replaced = false;
      for (const auto& extra : extraEnvironment) replaced = replaced || extra.rfind(name, 0) == 0;
      if (!replaced) environment.push_back(entry);
    }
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
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (group) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    if (posix_spawn(&mPid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) mPid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (mPid > 0) {
      kill(mGroup ? -mPid : mPid, SIGKILL);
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
  bool mGroup = false;
  pid_t mPid = -1;
};

// Rows top (included) to bottom (not), from the top of the picture.
struct Area {
  int top, bottom;
};

double Variance(const std::vector<double>& values) {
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
std::string SolidPDF(double r, double g, double b) {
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
    EXPECT_TRUE(app->WaitForError("AppController::applicationDidFinishLaunching")) << app->Err();
    return app;
  }
  int Quit(Process& app) {
    app.Signal(SIGTERM);
    return app.Wait();
  }

  Sandbox mSandbox;
};

TEST_F(Application, RunsHeadlessTakesCommandsFromASecondLaunchAndQuitsToBlack) {
  auto app = Start("first");
  const std::string out = app->Out();
  EXPECT_EQ(out.substr(0, out.find('\n')),
            "Lumivex: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless on Qt's offscreen "
            "platform; the mix is still published to the shared camera.");

  // Command texts reach the running application; one it cannot read is reported as not opened.
  EXPECT_EQ(Hand("titles.txt", "camera.A.title.text=Host;\r\ncamera.B.title.text=Guest;\r\nmixer.fade.slider=0;"), 0);
  EXPECT_TRUE(app->WaitForError("openFile:" + (mSandbox.root() / "titles.txt").string()));
  EXPECT_EQ(Hand("latin1.txt", "camera.A.title.text=\xE9t\xE9;"), 1);
  Process missing(mSandbox, LUMIVEX_APP, {"no-such-file.txt"}, "missing");
  EXPECT_EQ(missing.Wait(), 1);
  EXPECT_NE(missing.Err().find("could not open"), std::string::npos) << missing.Err();

  const Frame live = Read("live");
  ASSERT_TRUE(live.Valid());
  EXPECT_FALSE(live.IsBlack());

  EXPECT_EQ(Quit(*app), 0) << app->Err();
  EXPECT_NE(app->Err().find("AppController::applicationWillTerminate"), std::string::npos);
  const Frame last = Read("after-quit");
  ASSERT_TRUE(last.Valid());
  EXPECT_TRUE(last.IsBlack());
  // The socket went with the application: a later `Lumivex FILE` starts an application of its own.
  EXPECT_FALSE(fs::exists(mSandbox.root() / "run/lumivex/documents"));
}

// Two different synthetic cameras, chosen at launch: A shows vertical bars (every column one colour), B
// horizontal stripes (every row one colour). Command texts title both and move the fader; a reader process
// sees A with its title band, the blend of both, then B with its title.
TEST_F(Application, TheFaderMixesTitledCameraAIntoCameraB) {
  auto app = Start("mix", {"LUMIVEX_CAMERA_A=Synthetic Camera Bars", "LUMIVEX_CAMERA_B=Synthetic Camera 2 Stripes"});
  ASSERT_TRUE(app->WaitForError("Lumivex: camera B uses Synthetic Camera 2 Stripes")) << app->Err();
  EXPECT_NE(app->Err().find("Lumivex: camera A uses Synthetic Camera Bars"), std::string::npos);
  EXPECT_EQ(Hand("titles.txt", "camera.A.title.text=Host;\r\ncamera.B.title.text=Guest;\r\nmixer.fade.slider=1;"), 0);

  // Rows below the cameras' counter band at the top and above the title band at the bottom; rows of the band.
  const Area middle{40, 300}, band{340, 470};
  std::map<std::string, Frame> seen;
  for (const char* position : {"0", "0.5", "1"}) {
    EXPECT_EQ(Hand(std::string("fader-") + position + ".txt", std::string("mixer.fade.slider=") + position + ";"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    seen[position] = Read(std::string("fader-") + position);
    ASSERT_TRUE(seen[position].Valid());
  }
  const Frame &a = seen["0"], &blend = seen["0.5"], &b = seen["1"];
  // A: columns flat, rows of bars; B: the other way round.
  EXPECT_GT(a.AlongRows(middle), 2000) << a.AlongColumns(middle);
  EXPECT_LT(a.AlongColumns(middle), 50);
  EXPECT_GT(b.AlongColumns(middle), 500) << b.AlongRows(middle);
  EXPECT_LT(b.AlongRows(middle), 50);
  // Half way: A's bars at half strength (a quarter of the variance) over B's stripes, which still show.
  EXPECT_NEAR(blend.AlongRows(middle), a.AlongRows(middle) / 4, a.AlongRows(middle) / 16) << blend.AlongColumns(middle);
  EXPECT_GT(blend.AlongColumns(middle), 100);
  // Camera A's title band: its translucent blue raises Cb over the bars; camera B's title text breaks its
  // flat rows.
  EXPECT_GT(a.MeanOf(0, band.top, 640, band.bottom - band.top).cb, a.MeanOf(0, middle.top, 640, middle.bottom - middle.top).cb + 15);
  EXPECT_GT(b.AlongRows(band), 100);

  // Without its title, camera A's band is gone.
  EXPECT_EQ(Hand("untitled.txt", "camera.A.title.enabled=0;\r\nmixer.fade.slider=0;"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Frame untitled = Read("untitled");
  ASSERT_TRUE(untitled.Valid());
  const Frame::Mean bandMean = untitled.MeanOf(0, band.top, 640, band.bottom - band.top),
                    middleMean = untitled.MeanOf(0, middle.top, 640, middle.bottom - middle.top);
  EXPECT_NEAR(bandMean.cb, middleMean.cb, 4);
  EXPECT_NEAR(bandMean.cr, middleMean.cr, 4);

  // A picture handed over as a document goes into the target camera, A.
  std::ofstream(mSandbox.root() / "red.pdf") << SolidPDF(1, 0, 0);
  Process picture(mSandbox, LUMIVEX_APP, {"red.pdf"}, "picture");
  ASSERT_EQ(picture.Wait(), 0) << picture.Err();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Frame red = Read("red");
  ASSERT_TRUE(red.Valid());
  EXPECT_GT(red.MeanOf(0, middle.top, 640, middle.bottom - middle.top).cr, 200);

  EXPECT_EQ(Quit(*app), 0);
  // The titles set by command are kept for the next start.
  const std::string saved = ReadText(mSandbox.preferences());
  EXPECT_NE(saved.find("<string>Host</string>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<string>Guest</string>"), std::string::npos) << saved;
}

TEST_F(Application, PreferencesWrittenAtQuitAreRestoredAtTheNextStart) {
  // A stored transition and component choice, as a user's earlier session left them.
  fs::create_directories(mSandbox.preferences().parent_path());
  std::ofstream(mSandbox.preferences()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>loadPanecatchVDIG</key><true/>
  <key>loadVintrel</key><false/>
</dict>
</plist>
)";
  auto first = Start("first", {"LUMIVEX_CAMERA_B=Camera 9"});
  EXPECT_NE(first->Err().find("Lumivex: loading Panecatch.VDIG.component"), std::string::npos);
  // A camera the menu does not list is reported, with what it lists.
  EXPECT_TRUE(first->WaitForError("Lumivex: LUMIVEX_CAMERA_B names \"Camera 9\", which camera B's menu does not list "
                                  "(it lists \"No Camera\", \"Synthetic Camera Bars\", \"Synthetic Camera Stripes\", "
                                  "\"Synthetic Camera 2 Bars\", \"Synthetic Camera 2 Stripes\")"))
      << first->Err();
  EXPECT_NE(first->Err().find("Lumivex: not loading Vintrel.component"), std::string::npos);
  EXPECT_EQ(Hand("session.txt", "camera.A.title.text=Restored;\r\ncamera.B.title.enabled=0;\r\nmixer.fade.transition=3;"), 0);
  EXPECT_EQ(Quit(*first), 0);
  const std::string saved = ReadText(mSandbox.preferences());
  EXPECT_NE(saved.find("<string>Restored</string>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<key>mixTransition</key>\n\t<integer>3</integer>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<key>loadPanecatchVDIG</key>"), std::string::npos) << saved;

  // The second session restores all of it (the transition after the mixer has started) and so saves the same.
  auto second = Start("second");
  EXPECT_NE(second->Err().find("Lumivex: loading Panecatch.VDIG.component"), std::string::npos);
  EXPECT_EQ(Quit(*second), 0);
  EXPECT_EQ(ReadText(mSandbox.preferences()), saved);
}

// The output of a command, or nothing when it failed.
std::optional<std::string> Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  return pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

// What a window manager sends when the user clicks a window's close box.
void AskToClose(xcb_connection_t* connection, xcb_window_t window) {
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

// On a desktop (a private X server): the main window shows the mixer, a screenshot of it is kept
// (LUMIVEX_APP_SCREENSHOT names the PNG, by default MixerWindow.png here), and closing the window quits
// the application the whole way, to a black frame.
TEST_F(Application, OnADesktopTheWindowShowsAndClosingItQuits) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "no Xvfb";
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready());
  auto app = Start("desktop", {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb"});
  EXPECT_EQ(app->Out().find("headless"), std::string::npos) << app->Out();

  std::string window;
  // Mapped windows only: Qt's 1 x 1 client leader carries the application's name too.
  for (int i = 0; i < 300 && window.empty(); ++i) {  // a loaded machine may take a while
    if (auto found = Shell("xdotool search --onlyvisible --name '^Lumivex$' 2>/dev/null"))
      window = found->substr(0, found->find('\n'));
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(window.empty()) << app->Err();
  const auto geometry = Shell("xdotool getwindowgeometry --shell " + window);
  ASSERT_TRUE(geometry);
  EXPECT_NE(geometry->find("WIDTH=780"), std::string::npos) << *geometry;
  EXPECT_NE(geometry->find("HEIGHT=560"), std::string::npos) << *geometry;

  // Once it has drawn (its pixels are not one flat colour), keep what the screen shows.
  const fs::path dump = mSandbox.root() / "screen.xwd";
  std::set<std::string> colours;
  for (int i = 0; i < 30 && colours.size() <= 8; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(Shell("xwd -root -silent -out '" + dump.string() + "'"));
    const auto pixels = Shell("ffmpeg -loglevel error -i '" + dump.string() + "' -f rawvideo -pix_fmt rgb24 -");
    ASSERT_TRUE(pixels);
    colours.clear();
    for (size_t p = 0; p + 3 <= pixels->size(); p += 3 * 7) colours.insert(pixels->substr(p, 3));
  }
  EXPECT_GT(colours.size(), 8u);
  const char* keep = std::getenv("LUMIVEX_APP_SCREENSHOT");
  const std::string png = keep ? keep : "MixerWindow.png";
  ASSERT_TRUE(Shell("xwd -id " + window + " -silent -out '" + dump.string() + "'"));
  EXPECT_TRUE(Shell("ffmpeg -loglevel error -y -i '" + dump.string() + "' '" + png + "'")) << png;

  xcb_connection_t* connection = xcb_connect(display.Name().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(connection));
  AskToClose(connection, xcb_window_t(std::stoul(window)));
  EXPECT_EQ(app->Wait(), 0) << app->Err();
  xcb_disconnect(connection);
  EXPECT_NE(app->Err().find("AppController::applicationWillTerminate"), std::string::npos);
  const Frame last = Read("closed");
  ASSERT_TRUE(last.Valid());
  EXPECT_TRUE(last.IsBlack());
}

// ---- The mix as a camera of the desktop: a private PipeWire daemon and session manager, the application
// publishing through it, and consumers that know nothing of Lumivex.

bool HavePipeWire() {
  for (const char* tool : {"pipewire", "wireplumber", "dbus-run-session", "pw-cli", "pw-v4l2", "gst-launch-1.0"})
    if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) return false;
  return std::system("gst-inspect-1.0 pipewiresrc >/dev/null 2>&1") == 0;
}

// pipewire and wireplumber on a session bus of their own, in the sandbox's runtime folder. They end when the
// stop file appears or the test is gone (killed, too), and the session then takes its bus down with it.
class PipeWireDaemon {
public:
  explicit PipeWireDaemon(const Sandbox& sandbox)
      : mStop(sandbox.root() / "pipewire.stop"),
        mProcess(sandbox, "/usr/bin/dbus-run-session",
                 {"--", "sh", "-c",
                  "pipewire & wireplumber & while kill -0 " + std::to_string(getpid()) + " 2>/dev/null && [ ! -e '" +
                      mStop.string() + "' ]; do sleep 0.2; done; kill $(jobs -p); wait"},
                 "pipewire",
                 {"XDG_STATE_HOME=" + (sandbox.root() / "state").string(),
                  "XDG_CONFIG_HOME=" + (sandbox.root() / "config").string()},
                 true) {
    const fs::path socket = sandbox.root() / "run/pipewire-0";
    for (auto end = Clock::now() + std::chrono::seconds(60); !fs::exists(socket) && Clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~PipeWireDaemon() {
    std::ofstream(mStop.string()) << "";
    mProcess.Wait(30);
  }
  bool Started() const { return mProcess.Started(); }
  std::string Log() const { return mProcess.Err(); }

private:
  fs::path mStop;
  Process mProcess;
};

// A 1024 x 768 BGRx picture as a PipeWire consumer received it.
struct CameraPicture {
  std::vector<unsigned char> bytes;
  static constexpr int kWidth = 1024, kHeight = 768;
  bool Valid() const { return bytes.size() == size_t(kWidth) * kHeight * 4; }
  // Luma from 0 to 1 of the block (bx, by) of a grid of 16 x 12 blocks.
  double BlockLuma(int bx, int by) const {
    double sum = 0;
    const int w = kWidth / 16, h = kHeight / 12;
    for (int y = by * h; y < (by + 1) * h; y += 4)
      for (int x = bx * w; x < (bx + 1) * w; x += 4) {
        const unsigned char* p = &bytes[(size_t(y) * kWidth + size_t(x)) * 4];
        sum += 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
      }
    return sum / ((h / 4) * (w / 4)) / 255.0;
  }
};

std::vector<unsigned char> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The same 16 x 12 grid of a master frame (video-range luma).
double MasterBlockLuma(const Frame& frame, int bx, int by) {
  return (frame.MeanOf(bx * 40, by * 40, 40, 40).y - 16.0) / 219.0;
}

// What a picture of the moving test cameras keeps from one moment to the next: its mean luma, and how much
// the luma of a 16 x 12 grid of blocks varies across the picture (along each block row) and down it (along
// each block column). Bars vary across, stripes down.
struct Look {
  double mean = 0, across = 0, down = 0;
};

Look LookOf(const std::function<double(int, int)>& block) {
  Look look;
  std::vector<double> values;
  for (int by = 0; by < 12; ++by) {
    std::vector<double> row;
    for (int bx = 0; bx < 16; ++bx) row.push_back(block(bx, by)), look.mean += row.back() / 192;
    look.across += Variance(row) / 12;
  }
  for (int bx = 0; bx < 16; ++bx) {
    std::vector<double> column;
    for (int by = 0; by < 12; ++by) column.push_back(block(bx, by));
    look.down += Variance(column) / 16;
  }
  return look;
}

// The consumer's picture looks like the master frame (the cameras move between the two reads, so the
// comparison is of what stays): the same mean luma within the format conversion's error, and the same
// direction of its pattern.
void ExpectLooksLike(const CameraPicture& picture, const Frame& master, const char* who) {
  const Look a = LookOf([&](int bx, int by) { return picture.BlockLuma(bx, by); });
  const Look b = LookOf([&](int bx, int by) { return MasterBlockLuma(master, bx, by); });
  EXPECT_NEAR(a.mean, b.mean, 0.08) << who;
  EXPECT_EQ(a.across > a.down, b.across > b.down) << who << ": across " << a.across << " down " << a.down
                                                  << ", master across " << b.across << " down " << b.down;
  EXPECT_NEAR(std::max(a.across, a.down), std::max(b.across, b.down), std::max(b.across, b.down) / 3) << who;
}

// The placeholder card: dark all over, with faint text.
bool IsCard(const CameraPicture& picture) {
  for (int by = 0; by < 12; ++by)
    for (int bx = 0; bx < 16; ++bx)
      if (picture.BlockLuma(bx, by) > 0.2) return false;
  return true;
}

class PipeWireCamera : public Application {
protected:
  void SetUp() override {
    if (!HavePipeWire())
      GTEST_SKIP() << "pipewire, wireplumber, dbus-run-session, pw-v4l2, gst-launch-1.0 or GStreamer's pipewiresrc "
                      "is missing (tools/install-deps installs them)";
    mDaemon = std::make_unique<PipeWireDaemon>(mSandbox);
    ASSERT_TRUE(mDaemon->Started());
    ASSERT_TRUE(fs::exists(mSandbox.root() / "run/pipewire-0")) << mDaemon->Log();
  }
  // The application with two synthetic cameras, once its camera is on the daemon.
  std::unique_ptr<Process> StartPublishing(const std::string& tag, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> variables{"LUMIVEX_CAMERA_A=Synthetic Camera Bars",
                                       "LUMIVEX_CAMERA_B=Synthetic Camera 2 Stripes"};
    variables.insert(variables.end(), environment.begin(), environment.end());
    auto app = Start(tag, variables);
    EXPECT_TRUE(app->WaitForError("Lumivex: published \"Lumivex Mix Output\" as PipeWire node"))
        << app->Err() << mDaemon->Log();
    return app;
  }
  // The node a consumer finds by the camera's name, as the daemon lists it.
  std::string FindNode() {
    Process list(mSandbox, "/usr/bin/pw-cli", {"ls", "Node"}, "pw-cli");
    EXPECT_EQ(list.Wait(), 0) << list.Err();
    std::istringstream lines(list.Out());
    std::string line, id;
    while (std::getline(lines, line)) {
      if (line.find("type PipeWire:Interface:Node") != std::string::npos) {
        id = line.substr(line.find("id ") + 3);
        id = id.substr(0, id.find(','));
      }
      if (line.find("node.description = \"Lumivex Mix Output\"") != std::string::npos) return id;
    }
    ADD_FAILURE() << "no node \"Lumivex Mix Output\":\n" << list.Out();
    return "";
  }
  // `count` frames through GStreamer's PipeWire source into one file; the last one.
  CameraPicture ReadWithGStreamer(const std::string& node, const std::string& tag, int count) {
    const fs::path file = mSandbox.root() / (tag + ".bgrx");
    Process gst(mSandbox, "/usr/bin/gst-launch-1.0",
                {"-q", "pipewiresrc", "path=" + node, "num-buffers=" + std::to_string(count), "!",
                 "video/x-raw,format=BGRx,width=1024,height=768", "!", "filesink", "location=" + file.string()},
                tag);
    EXPECT_EQ(gst.Wait(120), 0) << gst.Err();
    return LastPicture(file, count);
  }
  static CameraPicture LastPicture(const fs::path& file, int count) {
    auto bytes = ReadBytes(file);
    fs::remove(file);
    const size_t size = size_t(CameraPicture::kWidth) * CameraPicture::kHeight * 4;
    EXPECT_EQ(bytes.size(), size * size_t(count));
    if (bytes.size() < size) return {};
    return CameraPicture{std::vector<unsigned char>(bytes.end() - std::ptrdiff_t(size), bytes.end())};
  }
  // Frames through the V4L2 compatibility layer, as a program that speaks only V4L2; the last one.
  CameraPicture ReadWithV4L2(const std::string& tag, int count) {
    const fs::path file = mSandbox.root() / (tag + ".bgrx");
    Process ffmpeg(mSandbox, "/usr/bin/pw-v4l2",
                   {"ffmpeg", "-loglevel", "error", "-f", "v4l2", "-i", "/dev/video0", "-frames:v",
                    std::to_string(count), "-f", "rawvideo", "-pix_fmt", "bgr0", "-y", file.string()},
                   tag);
    EXPECT_EQ(ffmpeg.Wait(120), 0) << ffmpeg.Err();
    return LastPicture(file, count);
  }

  std::unique_ptr<PipeWireDaemon> mDaemon;
};

TEST_F(PipeWireCamera, GStreamerReadsTheMixAtEachEndOfTheFader) {
  auto app = StartPublishing("publish");
  EXPECT_EQ(Hand("fader.txt", "camera.A.title.enabled=0;\r\ncamera.B.title.enabled=0;\r\nmixer.fade.slider=0;"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string node = FindNode();
  ASSERT_FALSE(node.empty());

  const Frame master = Read("master");
  ASSERT_TRUE(master.Valid());
  const CameraPicture gst = ReadWithGStreamer(node, "gst", 60);
  ASSERT_TRUE(gst.Valid());
  ExpectLooksLike(gst, master, "camera A");
  EXPECT_FALSE(IsCard(gst));
  EXPECT_NE(app->Err().find("Lumivex: consumer linked to \"Lumivex Mix Output\""), std::string::npos) << app->Err();

  EXPECT_EQ(Hand("fader-1.txt", "mixer.fade.slider=1;"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Frame masterB = Read("master-b");
  ASSERT_TRUE(masterB.Valid());
  const CameraPicture gstB = ReadWithGStreamer(node, "gst-b", 5);
  ASSERT_TRUE(gstB.Valid());
  ExpectLooksLike(gstB, masterB, "camera B");
  EXPECT_EQ(Quit(*app), 0);
}

// The user's switch, as a stored preference.
void StoreConnectionsOff(const Sandbox& sandbox) {
  fs::create_directories(sandbox.preferences().parent_path());
  std::ofstream(sandbox.preferences()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>_mixController_AB->_allowCameraConnections</key><integer>0</integer>
</dict>
</plist>
)";
}

TEST_F(PipeWireCamera, WithCameraConnectionsOffConsumersGetTheCard) {
  StoreConnectionsOff(mSandbox);
  auto app = StartPublishing("closed");
  const std::string node = FindNode();
  ASSERT_FALSE(node.empty());
  const CameraPicture card = ReadWithGStreamer(node, "gst-card", 5);
  ASSERT_TRUE(card.Valid());
  EXPECT_TRUE(IsCard(card));
  EXPECT_EQ(Quit(*app), 0);
}

// Without the application the capture host publishes the plug-in on its own: the card, and why.
TEST_F(PipeWireCamera, AV4L2ProgramReadsTheCameraThroughTheCompatibilityLayer) {
  Process publisher(mSandbox, CMIO_CAPTURE_HOST, {"publish", "--plugin", LUMIVEX_CMIO_BUNDLE}, "host");
  ASSERT_TRUE(publisher.Started());
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (publisher.Out().find("as PipeWire node") == std::string::npos && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(publisher.Err().find("no frames: Lumivex is not running"), std::string::npos) << publisher.Err();
  ASSERT_FALSE(FindNode().empty()) << publisher.Out();
  const CameraPicture card = ReadWithV4L2("v4l2", 5);
  ASSERT_TRUE(card.Valid());
  EXPECT_TRUE(IsCard(card));
  publisher.Signal(SIGTERM);
  EXPECT_EQ(publisher.Wait(), 0);
  EXPECT_NE(publisher.Out().find("stopped publishing"), std::string::npos) << publisher.Out();
}

// Open descriptors and resident memory of a process.
struct ProcessUse {
  size_t descriptors = 0;
  long residentKB = 0;
};

ProcessUse UseOf(pid_t pid) {
  ProcessUse use;
  for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++use.descriptors;
  std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) use.residentKB = std::atol(line.c_str() + 6);
  return use;
}

// The publisher the application started: its child running the bundle's CMIOCaptureHost.
pid_t PublisherOf(pid_t app) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string stat = ReadText(entry.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(CMIOCaptureHost)") == std::string::npos) continue;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &parent) == 1 && parent == app)
      return pid_t(std::stol(entry.path().filename().string()));
  }
  return -1;
}

TEST_F(PipeWireCamera, AConsumerStoppedAndStartedAHundredTimesGetsFramesEveryTimeAndLeavesNothingBehind) {
  // The card comes at the device's own rate, whatever the mixer's; a small quarantine, so that freed frames
  // do not look like growth.
  StoreConnectionsOff(mSandbox);
  const char* asan = std::getenv("ASAN_OPTIONS");
  auto app = StartPublishing("cycles", {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=16"});
  const std::string node = FindNode();
  ASSERT_FALSE(node.empty());
  const pid_t appPid = [&] {
    for (const auto& entry : fs::directory_iterator("/proc"))
      if (ReadText(entry.path() / "stat").find("(Lumivex)") != std::string::npos &&
          ReadText(entry.path() / "environ").find(mSandbox.root().string()) != std::string::npos)
        return pid_t(std::stol(entry.path().filename().string()));
    return pid_t(-1);
  }();
  ASSERT_GT(appPid, 0);
  const pid_t publisher = PublisherOf(appPid);
  ASSERT_GT(publisher, 0);

  ProcessUse appBefore, publisherBefore;
  for (int cycle = 0; cycle < 100; ++cycle) {
    if (cycle == 10) appBefore = UseOf(appPid), publisherBefore = UseOf(publisher);
    const CameraPicture picture = ReadWithGStreamer(node, "cycle-" + std::to_string(cycle), 2);
    ASSERT_TRUE(picture.Valid()) << "cycle " << cycle;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const ProcessUse appAfter = UseOf(appPid), publisherAfter = UseOf(publisher);
  EXPECT_EQ(appAfter.descriptors, appBefore.descriptors);
  EXPECT_EQ(publisherAfter.descriptors, publisherBefore.descriptors);
  // Ninety cycles of 2 frames of 3 MB each: a leak of one frame a cycle would be 270 MB.
  EXPECT_LT(appAfter.residentKB - appBefore.residentKB, 32 * 1024);
  EXPECT_LT(publisherAfter.residentKB - publisherBefore.residentKB, 32 * 1024);
  EXPECT_EQ(Quit(*app), 0);
}

TEST_F(Application, WithoutAPipeWireDaemonTheCameraIsNotPublishedAndTheApplicationSaysWhy) {
  auto app = Start("no-daemon");
  EXPECT_TRUE(app->WaitForError("Lumivex: camera not published: no PipeWire daemon at " +
                                (mSandbox.root() / "run/pipewire-0").string()))
      << app->Err();
  std::this_thread::sleep_for(std::chrono::seconds(3));  // retries, silently
  const std::string err = app->Err();
  EXPECT_EQ(err.find("camera not published"), err.rfind("camera not published")) << err;
  EXPECT_EQ(Quit(*app), 0);
}

}  // namespace

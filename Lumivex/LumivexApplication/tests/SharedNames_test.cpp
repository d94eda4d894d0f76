// The names Lumivex shares with its readers lie where every local user can make names first: the shared
// camera's file and semaphores, and the runtime folders of its surfaces, Mach services and documents
// socket. Made first by another user, they are passed by: the application still publishes, on this user's
// own names, and says why, and this system's readers (the component's reader, the digitizer through its
// capture host, the Core Image unit through its host) still get its frames. What leaves the shared camera
// closed at start-up is said in one line (and, on a desktop, in an alert) while the application runs on.
#include "ApplicationSandbox.h"

#include <Testing/ReadFile.h>
#include <Testing/XvfbScreen.h>

#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace apptest;

constexpr double kLongWait = 240;  // against a hung test only
constexpr size_t kFrameBytes = 640 * 480 * 2;  // the digitizer's '2vuy'
constexpr size_t kImageBytes = 640 * 480 * 4;  // the Core Image host's ARGB
constexpr uid_t kNobody = 65534;

// Runs a program as the user nobody (the test runs as root to do so).
const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                            "--"};

std::string UserName(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry ? entry->pw_name : "";
}

std::string CameraFileName(uid_t uid) {
  return "com-q-u-o-r-v-e-l-" + UserName(uid) + "-Lumivex-VDIG-2.0.8-640x480-2vuy.tmp";
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The one folder in `folder` whose name starts with `prefix`; empty when there is not exactly one.
fs::path OnlyOneStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  return found.size() == 1 ? found[0] : fs::path();
}

// A sandbox another user can reach into: its camera folder and its runtime folder are open to everyone
// (and sticky), as /tmp and /dev/shm are, and the runtime folder holds the surfaces by default.
class OpenSandbox : public ApplicationSandbox {
public:
  OpenSandbox() : ApplicationSandbox("lumivex-names") {
    chmod(root().c_str(), 0711);
    chmod((root() / "camera").c_str(), 01777);
    chmod((root() / "run").c_str(), 01777);
    chmod((root() / "user").c_str(), 0777);
    Set("LUMIVEX_IOSURFACE_DIR", nullptr);
    // The Core Image host finds the unit in the user's Image Units folder.
    fs::create_directories(root() / "user/Graphics/Image Units");
    fs::create_symlink(CILUMIVEXINPUT_BUNDLE, root() / "user/Graphics/Image Units/CILumivexInput.plugin");
  }
  ~OpenSandbox() {
    // The semaphores of this user's own names.
    for (int n = 0; n < 2; ++n) sem_unlink((stem() + "_" + std::to_string(geteuid()) + "_" + std::to_string(n)).c_str());
  }
  fs::path Run() const { return root() / "run"; }
};

// The raw frames a host wrote, each `bytes` long.
std::vector<std::string> Frames(Process& host, size_t bytes) {
  EXPECT_EQ(host.Wait(kLongWait), 0) << host.Err();
  const std::string out = host.Out();
  EXPECT_EQ(out.size() % bytes, 0u);
  std::vector<std::string> frames;
  for (size_t at = 0; at + bytes <= out.size(); at += bytes) frames.push_back(out.substr(at, bytes));
  return frames;
}

std::vector<std::string> Capture(const ApplicationSandbox& sandbox, int frames, const std::string& tag) {
  Process host(sandbox, VDIG_CAPTURE_HOST,
               {"capture", "--frames", std::to_string(frames), "--seconds", std::to_string(int(kLongWait)), "--raw"},
               tag);
  return Frames(host, kFrameBytes);
}

std::vector<std::string> Render(const ApplicationSandbox& sandbox, int frames, const std::string& tag) {
  Process host(sandbox, CI_UNIT_HOST,
               {"render", "--filter", "CILumivexInput", "--frames", std::to_string(frames), "--seconds",
                std::to_string(int(kLongWait)), "--raw"},
               tag);
  return Frames(host, kImageBytes);
}

Frame Read(const ApplicationSandbox& sandbox, const std::string& tag) {
  const fs::path file = sandbox.root() / (tag + ".yuv");
  Process reader(sandbox, LUMIVEX_CAMERA_PROBE, {file.string()}, tag);
  EXPECT_EQ(reader.Wait(kLongWait), 0) << reader.Err();
  const std::string bytes = Testing::ReadFile(file);
  return Frame{std::vector<unsigned char>(bytes.begin(), bytes.end())};
}

int SemaphoreValue(const std::string& name) {
  sem_t* semaphore = sem_open(name.c_str(), 0);
  if (semaphore == SEM_FAILED) return -1;
  int value = -1;
  sem_getvalue(semaphore, &value);
  sem_close(semaphore);
  return value;
}

TEST(SharedNames, NamesAnotherUserMadeFirstArePassedByAndTheMixStillReachesTheReaders) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make the names first as the user nobody (setpriv)";
  OpenSandbox sandbox;
  const fs::path run = sandbox.Run();
  const fs::path file = sandbox.root() / "camera" / CameraFileName(geteuid());
  const std::vector<std::string> folders = {(run / "lumivex-iosurface").string(), (run / "lumivex-mach").string(),
                                            (run / "lumivex").string(), (run / "lumivex-camera").string()};
  std::vector<std::string> plant = {file.string(), sandbox.stem()};
  plant.insert(plant.end(), folders.begin(), folders.end());
  Process planter(sandbox, LUMIVEX_FOREIGN_NAMES, plant, "planter", {}, kAsNobody);
  ASSERT_EQ(planter.Wait(), 0) << planter.Out() << planter.Err();
  struct stat info {};
  ASSERT_EQ(lstat(file.c_str(), &info), 0);
  ASSERT_EQ(info.st_uid, kNobody);
  const std::string plantedFile = Testing::ReadFile(file);

  // Before Lumivex runs, the readers show their cards.
  const auto cards = Capture(sandbox, 1, "card");
  const auto noCamera = Render(sandbox, 1, "no-camera");
  ASSERT_EQ(cards.size(), 1u);
  ASSERT_EQ(noCamera.size(), 1u);

  Process app(sandbox, LUMIVEX_APP, {}, "app");
  ASSERT_TRUE(app.WaitForError("AppController::applicationDidFinishLaunching", kLongWait)) << app.Err();
  // It says what it passed by, and where it went instead, once each.
  const std::string ownStem = sandbox.stem() + "_" + std::to_string(geteuid());
  for (const std::string& said :
       {file.string() + " belongs to user 65534; the shared camera uses " + run.string() + "/lumivex-camera.",
        "and the semaphores " + ownStem + "_0 and " + ownStem + "_1 instead",
        "IOSurface: " + folders[0] + " belongs to user 65534; using " + folders[0] + ".",
        "Mach: " + folders[1] + " belongs to user 65534; using " + folders[1] + ".",
        "Lumivex: the documents folder: " + folders[2] + " belongs to user 65534; using " + folders[2] + "."}) {
    EXPECT_TRUE(app.WaitForError(said, kLongWait)) << said << "\n" << app.Err();
    EXPECT_EQ(Occurrences(app.Err(), said), 1u) << said;
  }

  // This user's readers get the mix: the component's reader, the digitizer and the Core Image unit.
  const Frame frame = Read(sandbox, "probe");
  ASSERT_TRUE(frame.Valid());
  EXPECT_FALSE(frame.IsBlack());
  for (const std::string& captured : Capture(sandbox, 5, "capture")) EXPECT_NE(captured, cards[0]) << "a frame, not the card";
  for (const std::string& rendered : Render(sandbox, 5, "render"))
    EXPECT_NE(rendered, noCamera[0]) << "a frame, not the picture";
  // A document reaches it through the documents socket, and its surfaces and its service live beside the
  // folders it passed by.
  std::ofstream(sandbox.root() / "titles.txt") << "camera.A.title.text=Elsewhere;";
  Process second(sandbox, LUMIVEX_APP, {"titles.txt"}, "second");
  EXPECT_EQ(second.Wait(kLongWait), 0) << second.Out() << second.Err();
  EXPECT_TRUE(app.WaitForError("openFile:" + (sandbox.root() / "titles.txt").string(), kLongWait)) << app.Err();
  for (const char* folder : {"lumivex-iosurface.", "lumivex-mach.", "lumivex."}) {
    const fs::path standIn = OnlyOneStartingWith(run, folder);
    ASSERT_FALSE(standIn.empty()) << folder;
    EXPECT_FALSE(fs::is_empty(standIn)) << standIn;
  }

  EXPECT_EQ((app.Signal(SIGTERM), app.Wait(kLongWait)), 0) << app.Err();
  // What the other user made stays as they made it.
  EXPECT_EQ(Testing::ReadFile(file), plantedFile);
  EXPECT_EQ(SemaphoreValue(sandbox.stem() + "_0"), 0);
  EXPECT_EQ(SemaphoreValue(sandbox.stem() + "_1"), 0);
  for (const std::string& folder : folders) EXPECT_TRUE(fs::is_empty(folder)) << folder;
}

// The application as a user it cannot write for: run as nobody (when the test is root), or in a folder made
// read-only (when it is not). Each case leaves the shared camera closed; the application says so in one
// line and runs on, taking documents and quitting as ever.
struct ClosedAtStart {
  const char* name;
  // Sets the sandbox up for `user`; answers the line to be said.
  std::string (*prepare)(OpenSandbox& sandbox, uid_t user);
};

const ClosedAtStart kClosedAtStart[] = {
    {"MissingSharedCameraFolder",
     [](OpenSandbox& s, uid_t user) {
       const fs::path folder = s.root() / "missing";
       s.Set("LUMIVEX_SHARED_CAMERA_FOLDER", folder.c_str());
       return "SharedGWorldMemory: cannot make the shared camera file " + (folder / CameraFileName(user)).string() +
              " (No such file or directory); the shared camera stays closed";
     }},
    {"UnwritableSharedCameraFolder",
     [](OpenSandbox& s, uid_t user) {
       const fs::path folder = s.root() / "locked";
       fs::create_directory(folder);
       chmod(folder.c_str(), 0555);
       s.Set("LUMIVEX_SHARED_CAMERA_FOLDER", folder.c_str());
       return "SharedGWorldMemory: cannot make the shared camera file " + (folder / CameraFileName(user)).string() +
              " (Permission denied); the shared camera stays closed";
     }},
    {"UnwritableHome",
     [](OpenSandbox& s, uid_t) {
       const fs::path home = s.root() / "home";
       fs::create_directory(home);
       chmod(home.c_str(), 0555);
       s.Set("HOME", home.c_str());
       s.Set("XDG_DATA_HOME", nullptr);
       s.Set("LUMIVEX_USER_LIBRARY", nullptr);
       return "Lumivex: the shared camera is closed: Lumivex.VDIG.component cannot be linked into " + home.string() +
              "/.local/share/Lumivex/Library/QuickTime: " + home.string() +
              " cannot be written (Permission denied); other programs get no picture from Lumivex";
     }},
};

void PrintTo(const ClosedAtStart& c, std::ostream* out) { *out << c.name; }

class SharedCameraClosedAtStart : public testing::TestWithParam<ClosedAtStart> {};

TEST_P(SharedCameraClosedAtStart, IsSaidInOneLineAndTheApplicationRunsOn) {
  const bool root = geteuid() == 0;
  const uid_t user = root ? kNobody : geteuid();
  const std::vector<std::string> launcher = root ? kAsNobody : std::vector<std::string>{};
  OpenSandbox sandbox;
  const std::string said = GetParam().prepare(sandbox, user);
  Process app(sandbox, LUMIVEX_APP, {}, "app", {}, launcher);
  ASSERT_TRUE(app.WaitForError("AppController::applicationDidFinishLaunching", kLongWait)) << app.Err();
  EXPECT_TRUE(app.WaitForError(said, kLongWait)) << said << "\n" << app.Err();
  EXPECT_EQ(Occurrences(app.Err(), "shared camera stays closed") + Occurrences(app.Err(), "shared camera is closed"), 1u)
      << app.Err();
  std::ofstream(sandbox.root() / "titles.txt") << "camera.A.title.text=Still;";
  chmod((sandbox.root() / "titles.txt").c_str(), 0644);
  Process second(sandbox, LUMIVEX_APP, {"titles.txt"}, "second", {}, launcher);
  EXPECT_EQ(second.Wait(kLongWait), 0) << second.Out() << second.Err();
  EXPECT_EQ((app.Signal(SIGTERM), app.Wait(kLongWait)), 0) << app.Err();
}

INSTANTIATE_TEST_SUITE_P(Table, SharedCameraClosedAtStart, testing::ValuesIn(kClosedAtStart),
                         [](const testing::TestParamInfo<ClosedAtStart>& info) { return info.param.name; });

// On a desktop the user sees it too: an alert over the mixer, which mixes on behind it; its OK lets it go.
TEST(SharedNames, OnADesktopAClosedSharedCameraIsShownInAnAlert) {
  if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  Testing::XvfbScreen screen("lumivex-alert");
  ASSERT_TRUE(screen.Ready());
  const std::string display = std::getenv("DISPLAY");
  ApplicationSandbox sandbox("lumivex-alert-app");
  // The display the sandbox took away, back for the application and the screen's tools.
  sandbox.Set("DISPLAY", display.c_str());
  sandbox.Set("QT_QPA_PLATFORM", "xcb");
  const fs::path folder = sandbox.root() / "missing";
  sandbox.Set("LUMIVEX_SHARED_CAMERA_FOLDER", folder.c_str());
  Process app(sandbox, LUMIVEX_APP, {}, "app");
  ASSERT_TRUE(app.WaitForError("AppController::applicationDidFinishLaunching", kLongWait)) << app.Err();

  // The alert is the window of its size, in front of the mixer's.
  std::string alert;
  Testing::WindowGeometry geometry;
  ASSERT_TRUE(Testing::PollUntil([&] {
    const auto windows = screen.Run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", ""});
    std::stringstream lines(windows ? *windows : "");
    for (std::string window; std::getline(lines, window);) {
      geometry = screen.Geometry(window);
      if (geometry.w == 420) {
        alert = window;
        return true;
      }
    }
    return false;
  })) << app.Err();
  // Once it is drawn: a light panel with dark text on it.
  std::optional<Testing::Screenshot> shot;
  const bool drawn = Testing::PollUntil([&] {
    shot = screen.Capture();
    if (!shot) return false;
    int light = 0, dark = 0;
    for (int y = geometry.y; y < geometry.y + geometry.h; ++y)
      for (int x = geometry.x; x < geometry.x + geometry.w; ++x) {
        const Testing::Pixel p = shot->At(x, y);
        if (Testing::Near(p, 236, 236, 236, 20)) ++light;
        if (p.r >= 0 && Testing::Near(p, 0, 0, 0, 80)) ++dark;
      }
    return light > geometry.w * geometry.h / 2 && dark > 200;
  });
  ASSERT_TRUE(shot);
  EXPECT_TRUE(shot->WritePNG(LUMIVEX_ALERT_SCREENSHOT)) << LUMIVEX_ALERT_SCREENSHOT;
  ASSERT_TRUE(drawn) << "see " << LUMIVEX_ALERT_SCREENSHOT << "\n" << app.Err();

  // OK, at the panel's bottom right.
  screen.Xdotool({"mousemove", std::to_string(geometry.x + 420 - 70), std::to_string(geometry.y + geometry.h - 30)});
  screen.Xdotool({"click", "1"});
  EXPECT_TRUE(Testing::PollUntil([&] { return screen.Geometry(alert).w == 0; })) << "the alert went";
  EXPECT_EQ(Occurrences(app.Err(), "the shared camera stays closed"), 1u) << app.Err();
  EXPECT_EQ((app.Signal(SIGTERM), app.Wait(kLongWait)), 0) << app.Err();
}

}  // namespace

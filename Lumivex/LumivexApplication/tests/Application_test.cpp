// The application as its users meet it, with real processes: Lumivex.app started headless in a sandbox
// (its own user library, shared camera file, semaphores and runtime folder), command texts handed to it by a
// second `Lumivex FILE`, a separate reader process that reads the shared camera, SIGTERM to quit.
#include <Testing/TemporaryFolder.h>
#include <Testing/XvfbDisplay.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <cstring>
#include <filesystem>
#include <fstream>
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
  // Waits until the standard error holds the text (that many times).
  bool WaitForError(const std::string& text, double seconds = 60, int times = 1) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      const std::string err = Err();
      int found = 0;
      for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++found;
      if (found >= times) return true;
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
  std::unique_ptr<Process> Start(const std::string& tag, const std::vector<std::string>& environment = {},
                                 const std::vector<std::string>& documents = {}) {
    auto app = std::make_unique<Process>(mSandbox, LUMIVEX_APP, documents, tag, environment);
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

// Things users name as documents that no camera can show, made in the sandbox: what each is, the name given
// to Lumivex and the reason it is refused with. As root every file is readable, so the unreadable ones are
// those nothing can read: a folder, a FIFO, a link to nothing, a device.
struct Unopenable {
  const char* what;
  const char* name;
  const char* reason;
};
const Unopenable kUnopenable[] = {
    {"a missing picture", "missing.png", "the file does not exist"},
    {"a link to nothing", "dangling.png", "the file does not exist"},
    {"a folder named like a movie", "folder.mov", "the file is a folder"},
    {"a FIFO named like a movie", "fifo.mov", "the file is not a regular file"},
    {"a FIFO named like a picture", "fifo.png", "the file is not a regular file"},
    {"a FIFO named like a command text", "fifo.txt", "the file is not a regular file"},
    {"a PDF linked to /dev/zero", "zero.pdf", "the file is not a regular file"},
    {"/proc/self/pagemap as a command text", "pagemap.txt", "the file is not a regular file"},
    {"a sparse command text of 64 GiB", "sparse.txt",
     "the file is larger than 64 KiB, the largest command text Lumivex opens"},
    {"a sparse picture of 1 GiB", "sparse.png", "the file is larger than 256 MiB, the largest picture Lumivex opens"},
    {"a text with a wrong suffix", "typo.mov", "the file is not a movie Lumivex can play"},
    {"a command text spelled .TXT", "notes.TXT", "the file is not a picture Lumivex can read"},
    {"a command text not in UTF-8", "latin1.txt", "the file is not a command text in UTF-8"},
};

void MakeUnopenable(const fs::path& root) {
  fs::create_directory(root / "folder.mov");
  for (const char* fifo : {"fifo.mov", "fifo.png", "fifo.txt"}) mkfifo((root / fifo).c_str(), 0600);
  fs::create_symlink(root / "gone.png", root / "dangling.png");
  fs::create_symlink("/dev/zero", root / "zero.pdf");
  fs::create_symlink("/proc/self/pagemap", root / "pagemap.txt");
  for (const auto& [name, size] : {std::pair{"sparse.txt", off_t(64) << 30}, std::pair{"sparse.png", off_t(1) << 30}}) {
    const int fd = open((root / name).c_str(), O_WRONLY | O_CREAT, 0600);
    [[maybe_unused]] const int sized = ftruncate(fd, size);
    close(fd);
  }
  std::ofstream(root / "typo.mov") << "not a movie";
  std::ofstream(root / "notes.TXT") << "camera.A.title.text=Upper;";
  std::ofstream(root / "latin1.txt") << "camera.A.title.text=\xE9t\xE9;";
}

// A document that cannot be opened changes nothing and is said so: named at launch, camera A stays live; handed
// to the running application, camera A keeps the picture it shows, the second `Lumivex FILE` ends with 1 and
// the application logs why.
TEST_F(Application, DocumentsThatCannotBeOpenedChangeNothingAndAreReported) {
  MakeUnopenable(mSandbox.root());
  std::vector<std::string> all;
  for (const Unopenable& u : kUnopenable) all.push_back(u.name);
  auto app = Start("launch", {"LUMIVEX_CAMERA_A=Synthetic Camera Bars"}, all);
  for (const Unopenable& u : kUnopenable)
    EXPECT_TRUE(app->WaitForError("Lumivex: cannot open " + (mSandbox.root() / u.name).string() + ": " + u.reason))
        << u.what << "\n" << app->Err();
  ASSERT_TRUE(app->WaitForError("Lumivex: camera A uses Synthetic Camera Bars")) << app->Err();
  ASSERT_EQ(Hand("cameraA.txt", "mixer.fade.slider=0;"), 0);
  // Camera A still shows its moving camera, not a still of the source a failed open left behind.
  const Area middle{40, 300};
  const Frame first = Read("live-1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Frame second = Read("live-2");
  ASSERT_TRUE(first.Valid() && second.Valid());
  EXPECT_NE(first.bytes, second.bytes);
  EXPECT_GT(second.AlongRows(middle), 2000);

  std::ofstream(mSandbox.root() / "red.pdf") << SolidPDF(1, 0, 0);
  ASSERT_EQ(Hand("red.txt", "camera.A.title.enabled=0;"), 0);
  Process picture(mSandbox, LUMIVEX_APP, {"red.pdf"}, "red");
  ASSERT_EQ(picture.Wait(), 0) << picture.Err();
  Process handed(mSandbox, LUMIVEX_APP, all, "hand-unopenable");
  EXPECT_EQ(handed.Wait(), 1);
  EXPECT_EQ(handed.Out().find("headless"), std::string::npos) << "a second application started";
  for (const Unopenable& u : kUnopenable) {
    SCOPED_TRACE(u.what);
    const std::string path = (mSandbox.root() / u.name).string();
    EXPECT_NE(handed.Err().find("could not open " + path + "\n"), std::string::npos) << handed.Err();
    // Once at launch, once handed over.
    EXPECT_TRUE(app->WaitForError("Lumivex: cannot open " + path + ": " + u.reason, 60, 2)) << app->Err();
  }
  const Frame red = Read("still-red");
  ASSERT_TRUE(red.Valid());
  EXPECT_GT(red.MeanOf(0, middle.top, 640, middle.bottom - middle.top).cr, 200);
  EXPECT_EQ(Quit(*app), 0);
}

// A client of the documents socket that does what it is told, as a hostile process of the same user could.
int ConnectDocuments(const fs::path& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Sends the bytes until they are all sent, the application hangs up, or `stop`; `pause` between pieces.
void SendSlowly(int fd, const std::string& bytes, size_t piece, std::chrono::milliseconds pause,
                const std::atomic<bool>& stop) {
  for (size_t sent = 0; sent < bytes.size() && !stop;) {
    const ssize_t n = send(fd, bytes.data() + sent, std::min(piece, bytes.size() - sent), MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN) return;
    if (n > 0) sent += size_t(n);
    std::this_thread::sleep_for(n < 0 ? std::chrono::milliseconds(5) : pause);
  }
}

// Clients that ask too much of the documents socket get nowhere, and nobody else notices: the master clock
// keeps publishing frames at its pace, `Lumivex FILE` still reaches the application (and never starts a
// second one), and SIGTERM still quits and saves.
TEST_F(Application, HostileDocumentClientsNeitherStallTheClockNorLockOthersOut) {
  auto app = Start("hostile", {"LUMIVEX_CAMERA_A=Synthetic Camera Bars"});
  ASSERT_TRUE(app->WaitForError("Lumivex: camera A uses Synthetic Camera Bars")) << app->Err();
  ASSERT_EQ(Hand("cameraA.txt", "mixer.fade.slider=0;"), 0);
  // How long the published frame takes to change ten times: the master clock's pace on this machine now.
  auto pace = [&](const std::string& tag) {
    Process timer(mSandbox, LUMIVEX_CAMERA_PROBE, {"--time", "10", "120"}, tag);
    EXPECT_EQ(timer.Wait(180), 0) << timer.Err();
    return std::atof(timer.Out().c_str());
  };
  const double normal = pace("normal");

  const fs::path socketPath = mSandbox.root() / "run/lumivex/documents";
  // Requests naming "/" 131,071 times (just under 256 KiB), 8 MiB with no end, 200 times a command text of
  // 1 MiB; more silent clients than are served at once; a sender of one byte every 50 ms: again and again
  // until the test ends.
  std::string many;
  for (int i = 0; i < 131071; ++i) many += std::string("/") + '\0';
  const std::string endless(8 << 20, 'x');
  std::ofstream(mSandbox.root() / "long.txt") << "camera.A.title.text=" << std::string(1 << 20, 'x') << ";";
  std::string texts;
  for (int i = 0; i < 200; ++i) texts += (mSandbox.root() / "long.txt").string() + '\0';
  const std::string* const requests[] = {&many, &endless, &texts};
  std::atomic<bool> stop{false}, sent{false};
  std::thread flood([&] {
    std::vector<int> silent;
    while (!stop) {
      for (const std::string* request : requests)
        if (const int fd = ConnectDocuments(socketPath); fd >= 0) {
          SendSlowly(fd, *request, 65536, std::chrono::milliseconds(0), stop);
          close(fd);
        }
      for (int fd : silent) close(fd);
      silent.clear();
      for (int fd; silent.size() < 48 && (fd = ConnectDocuments(socketPath)) >= 0;) silent.push_back(fd);
      sent = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (int fd : silent) close(fd);
  });
  std::thread slow([&] {
    while (!stop)
      if (const int fd = ConnectDocuments(socketPath); fd >= 0) {
        SendSlowly(fd, std::string(4096, '/'), 1, std::chrono::milliseconds(50), stop);
        close(fd);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
  });

  // A main thread held by a client would publish nothing until it is let go (once 47 s); a loaded machine
  // slows both measures alike.
  while (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const double attacked = pace("attacked");
  EXPECT_LT(attacked, 3 * normal + 1) << "ten frames took " << normal << " s before, " << attacked << " s during";
  // `Lumivex FILE` waits for its turn; Hand checks that it started no application of its own.
  EXPECT_EQ(Hand("during.txt", "camera.A.title.text=Attacked;"), 0);
  EXPECT_EQ(Quit(*app), 0) << app->Err();
  EXPECT_NE(ReadText(mSandbox.preferences()).find("<string>Attacked</string>"), std::string::npos);
  stop = true;
  flood.join();
  slow.join();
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

}  // namespace

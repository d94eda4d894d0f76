// The application as its users meet it, with real processes: Lumivex.app started headless in a sandbox
// (its own user library, shared camera file, semaphores and runtime folder), command texts handed to it by a
// second `Lumivex FILE`, a separate reader process that reads the shared camera, SIGTERM to quit.
#include "ApplicationProcesses.h"

#include <TestMovieWriter.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>

#include <cstdlib>
#include <set>
#include <string>

namespace {

using namespace ApplicationTesting;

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
  auto app = Start("launch", {"LUMIVEX_CAMERA_A=Synthetic Camera Bars", "LUMIVEX_DOCUMENT_B=folder.mov"}, all);
  for (const Unopenable& u : kUnopenable)
    EXPECT_TRUE(app->WaitForError("Lumivex: cannot open " + (mSandbox.root() / u.name).string() + ": " + u.reason))
        << u.what << "\n" << app->Err();
  ASSERT_TRUE(app->WaitForError("Lumivex: camera A uses Synthetic Camera Bars")) << app->Err();
  EXPECT_TRUE(app->WaitForError("Lumivex: LUMIVEX_DOCUMENT_B names " + (mSandbox.root() / "folder.mov").string() +
                                ", which camera B cannot show; it keeps its camera"))
      << app->Err();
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
  EXPECT_NE(ReadFile(mSandbox.Preferences()).find("<string>Attacked</string>"), std::string::npos);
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
    seen[position] = ReadSettled(std::string("fader-") + position, [&](const Frame& f) {
      return f.AlongRows(middle) + f.AlongColumns(middle) + f.AlongRows(band);
    });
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
  auto bandBlue = [&](const Frame& f) {
    return f.MeanOf(0, band.top, 640, band.bottom - band.top).cb - f.MeanOf(0, middle.top, 640, middle.bottom - middle.top).cb;
  };
  const Frame untitled = ReadUntil("untitled", [&](const Frame& f) { return bandBlue(f) < 4; });
  ASSERT_TRUE(untitled.Valid());
  const Frame::Mean bandMean = untitled.MeanOf(0, band.top, 640, band.bottom - band.top),
                    middleMean = untitled.MeanOf(0, middle.top, 640, middle.bottom - middle.top);
  EXPECT_NEAR(bandMean.cb, middleMean.cb, 4);
  EXPECT_NEAR(bandMean.cr, middleMean.cr, 4);

  // A picture handed over as a document goes into the target camera, A.
  std::ofstream(mSandbox.root() / "red.pdf") << SolidPDF(1, 0, 0);
  Process picture(mSandbox, LUMIVEX_APP, {"red.pdf"}, "picture");
  ASSERT_EQ(picture.Wait(), 0) << picture.Err();
  const Frame red = ReadUntil("red", [&](const Frame& f) { return f.MeanOf(0, middle.top, 640, middle.bottom - middle.top).cr > 200; });
  ASSERT_TRUE(red.Valid());
  EXPECT_GT(red.MeanOf(0, middle.top, 640, middle.bottom - middle.top).cr, 200);

  EXPECT_EQ(Quit(*app), 0);
  // The titles set by command are kept for the next start.
  const std::string saved = ReadFile(mSandbox.Preferences());
  EXPECT_NE(saved.find("<string>Host</string>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<string>Guest</string>"), std::string::npos) << saved;
}

// Each side starts with the movie its launch setting names (A's by a name relative to the folder Lumivex starts
// in, B's by its full path), over the synthetic cameras; a reader process sees A's movie at fader 0 (a command
// text named at launch) and B's at fader 1.
TEST_F(Application, EachSideStartsWithTheMovieItsSettingNames) {
  struct Movie {
    const char* name;
    int cb, cr;
  };
  const Movie green{"green.mov", 60, 40}, blue{"blue.mov", 200, 100};
  for (const Movie& m : {green, blue}) {
    QuickTimeTest::TestMovie movie;
    movie.width = 160;
    movie.height = 120;
    movie.rateNum = 30;
    movie.frames = 90;
    movie.cb = m.cb;
    movie.cr = m.cr;
    std::string error;
    ASSERT_TRUE(QuickTimeTest::WriteTestMovie((mSandbox.root() / m.name).string(), movie, &error)) << error;
  }
  std::ofstream(mSandbox.root() / "fader-0.txt") << "mixer.fade.slider=0;";
  const std::string bluePath = (mSandbox.root() / blue.name).string();
  auto app = Start("movies", {"LUMIVEX_DOCUMENT_A=green.mov", "LUMIVEX_DOCUMENT_B=" + bluePath}, {"fader-0.txt"});
  ASSERT_TRUE(app->WaitForError("Lumivex: camera B shows " + bluePath)) << app->Err();
  EXPECT_NE(app->Err().find("Lumivex: camera A shows " + (mSandbox.root() / green.name).string()), std::string::npos)
      << app->Err();

  // Rows below the cameras' counter band and above the title band.
  const auto shows = [](const Movie& m) {
    return [&m](const Frame& f) {
      const Frame::Mean mean = f.MeanOf(0, 40, 640, 260);
      return std::abs(mean.cb - m.cb) < 8 && std::abs(mean.cr - m.cr) < 8;
    };
  };
  EXPECT_TRUE(shows(green)(ReadUntil("fader-0", shows(green)))) << "camera A's movie is not on air at fader 0";
  EXPECT_EQ(Hand("fader-1.txt", "mixer.fade.slider=1;"), 0);
  EXPECT_TRUE(shows(blue)(ReadUntil("fader-1", shows(blue)))) << "camera B's movie is not on air at fader 1";
  EXPECT_EQ(Quit(*app), 0);
}

TEST_F(Application, PreferencesWrittenAtQuitAreRestoredAtTheNextStart) {
  // A stored transition and component choice, as a user's earlier session left them.
  fs::create_directories(mSandbox.Preferences().parent_path());
  std::ofstream(mSandbox.Preferences()) << R"(<?xml version="1.0" encoding="UTF-8"?>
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
  const std::string saved = ReadFile(mSandbox.Preferences());
  EXPECT_NE(saved.find("<string>Restored</string>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<key>mixTransition</key>\n\t<integer>3</integer>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<key>loadPanecatchVDIG</key>"), std::string::npos) << saved;

  // The second session restores all of it (the transition after the mixer has started) and so saves the same.
  auto second = Start("second");
  EXPECT_NE(second->Err().find("Lumivex: loading Panecatch.VDIG.component"), std::string::npos);
  EXPECT_EQ(Quit(*second), 0);
  EXPECT_EQ(ReadFile(mSandbox.Preferences()), saved);
}

// On a desktop (a private X server): the main window shows the mixer, a screenshot of it is kept
// (LUMIVEX_APP_SCREENSHOT names the PNG, by default MixerWindow.png here), and closing the window quits
// the application the whole way, to a black frame.
TEST_F(Application, OnADesktopTheWindowShowsAndClosingItQuits) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "no Xvfb";
  Testing::XvfbDisplay display("1440x900x24");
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
  EXPECT_NE(geometry->find("WIDTH=1010"), std::string::npos) << *geometry;
  EXPECT_NE(geometry->find("HEIGHT=640"), std::string::npos) << *geometry;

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

// The producer's window, driven through the display as a producer drives it: Lumivex.app on a private X
// server (Xvfb), clicked and typed into with xdotool, its menus opened from the menu bar, and what goes on
// air read back by a separate reader of the shared camera. The screenshots the README and doc/ show are kept
// (in the folder LUMIVEX_APP_SCREENSHOTS names, else here).
#include "ApplicationProcesses.h"

#include <Testing/PipedProcess.h>
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ApplicationTesting;
using Testing::PollUntil;

// The main window's content as the main nib lays it out (points from its bottom left).
constexpr int kContentHeight = 640;
struct NibRect {
  int x, y, w, h;
};
constexpr NibRect kTitleFieldA{78, 228, 292, 24}, kMaskInvert{760, 330, 110, 20}, kMovieSliderA{32, 340, 320, 22},
    kPauseA{52, 260, 30, 30};

std::string KeptScreenshot(const std::string& name) {
  const char* folder = std::getenv("LUMIVEX_APP_SCREENSHOTS");
  return (folder && *folder ? fs::path(folder) / name : fs::path(name)).string();
}

class Desktop : public Application {
protected:
  void SetUp() override {
    if (std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    mScreen = std::make_unique<Testing::XvfbScreen>("lumivex-desktop", "1440x900x24");
    ASSERT_TRUE(mScreen->Ready());
  }

  // The application on the screen, its main window found.
  void Launch(const std::vector<std::string>& environment = {}) {
    std::vector<std::string> all = {"DISPLAY=" + mScreen->Display().Name(), "QT_QPA_PLATFORM=xcb"};
    all.insert(all.end(), environment.begin(), environment.end());
    mApp = Start("desktop", all);
    ASSERT_TRUE(PollUntil([&] {
      auto found = mScreen->Run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Lumivex$"});
      if (!found || found->empty()) return false;
      mWindow = found->substr(0, found->find('\n'));
      return true;
    })) << mApp->Err();
    mMain = mScreen->Geometry(mWindow);
    ASSERT_GT(mMain.w, 0);
  }

  void TearDown() override {
    if (mApp) {
      EXPECT_EQ(Quit(*mApp), 0) << mApp->Err();
    }
  }

  // The screen point at the middle of a rectangle of the main window's content, or at a fraction of its width.
  std::pair<int, int> At(const NibRect& r, double across = 0.5) const {
    return {mMain.x + r.x + int(r.w * across), mMain.y + kContentHeight - r.y - r.h / 2};
  }
  bool Click(std::pair<int, int> point) {
    return Tool({"windowfocus", "--sync", mWindow}) &&
           Tool({"mousemove", std::to_string(point.first), std::to_string(point.second), "click", "1"});
  }
  bool Tool(const std::vector<std::string>& args) { return mScreen->Xdotool(args); }

  // Opens the main menu's menu of that title from the menu bar (its titles in order, from the left).
  bool OpenMenu(const std::string& title) {
    static const std::vector<std::string> kTitles = {"Lumivex", "File", "Camera A", "Camera B", "Mixer", "Window", "Help"};
    const auto index = size_t(std::find(kTitles.begin(), kTitles.end(), title) - kTitles.begin());
    const std::string bar = mScreen->FindWindow("^Menu bar$");
    if (bar.empty() || index == kTitles.size()) return false;
    const Testing::WindowGeometry b = mScreen->Geometry(bar);
    std::vector<std::pair<int, int>> runs;
    if (!PollUntil([&] {
          auto shot = mScreen->Capture();
          if (shot) runs = Testing::MenuBarTitleRuns(*shot, b.x, b.y + b.h / 2, b.w);
          return runs.size() == kTitles.size();
        }))
      return false;
    const int x = (runs[index].first + runs[index].second) / 2, y = b.y + b.h / 2;
    return Tool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}) && PollUntil([&] {
             auto shot = mScreen->Capture();  // the open menu: mostly light under its title
             if (!shot) return false;
             int light = 0, all = 0;
             for (int px = runs[index].first; px <= runs[index].second; ++px)
               for (int py = b.y + b.h + 2; py < b.y + b.h + 20; ++py, ++all) {
                 const Testing::Pixel p = shot->At(px, py);
                 light += p.r > 180 && p.g > 180 && p.b > 180;
               }
             return light * 2 > all;
           });
  }
  // Chooses the menu's item `down` rows below its top (separators are skipped), with the keyboard.
  bool ChooseItem(int down) {
    std::vector<std::string> keys = {"key"};
    for (int i = 0; i < down; ++i) keys.push_back("Down");
    keys.push_back("Return");
    return Tool(keys);
  }

  // Whether a visible window has that name.
  bool Shows(const std::string& name) {
    auto found = mScreen->Run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", name});
    return found && !found->empty();
  }

  void KeepWindow(const std::string& name) {
    auto shot = mScreen->Capture();
    ASSERT_TRUE(shot);
    Testing::Screenshot window;
    window.width = mMain.w;
    window.height = mMain.h;
    for (int y = 0; y < mMain.h; ++y)
      for (int x = 0; x < mMain.w; ++x) {
        const Testing::Pixel p = shot->At(mMain.x + x, mMain.y + y);
        window.rgb.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b));
      }
    EXPECT_TRUE(window.WritePNG(KeptScreenshot(name))) << name;
  }
  // What went on air, as a picture.
  void KeepFrame(const Frame& frame, const std::string& name) {
    const fs::path raw = mSandbox.root() / (name + ".yuv");
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(frame.bytes.data()), std::streamsize(frame.bytes.size()));
    EXPECT_TRUE(Shell("ffmpeg -loglevel error -y -f rawvideo -pix_fmt uyvy422 -s 640x480 -i '" + raw.string() + "' '" +
                      KeptScreenshot(name) + "'"))
        << name;
  }
  void KeepScreen(const std::string& name) {
    auto shot = mScreen->Capture();
    ASSERT_TRUE(shot);
    EXPECT_TRUE(shot->WritePNG(KeptScreenshot(name))) << name;
  }

  std::unique_ptr<Testing::XvfbScreen> mScreen;
  std::unique_ptr<Process> mApp;
  std::string mWindow;
  Testing::WindowGeometry mMain;
};

// The title band of a frame: flat while its title is empty, broken by letters once the title has text.
double TitleBandDetail(const Frame& f) { return f.AlongRows(Area{340, 470}); }

TEST_F(Desktop, ATitleTypedIntoItsFieldGoesOnAirAndTheMaskEditorShapesTheWipe) {
  Launch({"LUMIVEX_CAMERA_B=Synthetic Camera 2 Stripes"});
  if (HasFatalFailure()) return;
  // Camera A shows a flat red picture (a document goes to camera A), on air alone.
  std::ofstream(mSandbox.root() / "red.pdf") << SolidPDF(1, 0, 0);
  Process picture(mSandbox, LUMIVEX_APP, {"red.pdf"}, "picture");
  ASSERT_EQ(picture.Wait(), 0) << picture.Err();
  ASSERT_EQ(Hand("onair.txt", "mixer.fade.transition=0;\r\nmixer.fade.slider=0;"), 0);
  const Frame titled = ReadUntil("titled", [](const Frame& f) { return f.MeanOf(0, 100, 640, 100).cr > 200; });
  EXPECT_GT(TitleBandDetail(titled), 50);

  // The producer clears camera A's title: the band stays, empty, as soon as the field is empty.
  ASSERT_TRUE(Click(At(kTitleFieldA)));
  ASSERT_TRUE(Tool({"key", "ctrl+a", "BackSpace"}));
  const Frame empty = ReadUntil("empty", [](const Frame& f) { return TitleBandDetail(f) < 10; });
  EXPECT_LT(TitleBandDetail(empty), 10);
  // Typed letters show as they are typed, before Return.
  ASSERT_TRUE(Tool({"type", "--delay", "40", "WIDE SHOT"}));
  const Frame typed = ReadUntil("typed", [](const Frame& f) { return TitleBandDetail(f) > 50; });
  EXPECT_GT(TitleBandDetail(typed), 50);
  ASSERT_TRUE(Tool({"key", "Return"}));

  // The mask wipe half way, through the editor's radial picture (black in the middle, white at the edges):
  // white turns to camera B first, so the corners show B alone and the middle A and B blended.
  ASSERT_EQ(Hand("wipe.txt", "mixer.fade.transition=5;\r\nmixer.fade.slider=0.5;"), 0);
  auto middleRed = [](const Frame& f) { return f.MeanOf(280, 180, 80, 80).cr; };
  auto cornerRed = [](const Frame& f) { return (f.MeanOf(0, 40, 80, 60).cr + f.MeanOf(560, 40, 80, 60).cr) / 2; };
  const Frame wipe = ReadUntil("wipe", [&](const Frame& f) { return middleRed(f) > cornerRed(f) + 30; });
  EXPECT_GT(middleRed(wipe), cornerRed(wipe) + 30) << middleRed(wipe) << " " << cornerRed(wipe);
  EXPECT_LT(cornerRed(wipe), 150);
  KeepWindow("MaskWipe.png");
  KeepFrame(wipe, "MaskWipeOnAir.png");
  // Inverting the mask in the editor turns the shape over: now the corners keep camera A's red.
  ASSERT_TRUE(Click(At(kMaskInvert, 0.1)));
  const Frame inverted = ReadUntil("inverted", [&](const Frame& f) { return cornerRed(f) > middleRed(f) + 30; });
  EXPECT_GT(cornerRed(inverted), middleRed(inverted) + 30) << middleRed(inverted) << " " << cornerRed(inverted);
}

// A movie into camera A brings its position slider; paused, the slider moves it.
TEST_F(Desktop, AMovieIsPositionedWithItsSlider) {
  Launch();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Shell("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=8 -pix_fmt yuv420p '" +
                    (mSandbox.root() / "clip.mp4").string() + "'"));
  Process movie(mSandbox, LUMIVEX_APP, {"clip.mp4"}, "movie");
  ASSERT_EQ(movie.Wait(), 0) << movie.Err();
  ASSERT_EQ(Hand("movie.txt", "mixer.fade.transition=0;\r\nmixer.fade.slider=0;"), 0);
  ASSERT_TRUE(PollUntil([&] {
    auto shot = mScreen->Capture();  // the slider's track, light on the dark window
    if (!shot) return false;
    const auto [x, y] = At(kMovieSliderA, 0.5);
    const Testing::Pixel p = shot->At(x, y);
    return p.r > 90 && p.g > 90 && p.b > 90;
  })) << "no movie slider under camera A";
  KeepWindow("MovieSlider.png");
  ASSERT_TRUE(Click(At(kPauseA)));
  ASSERT_TRUE(Click(At(kMovieSliderA, 0.1)));
  // Paused, the picture holds still: two reads in a row see the same frame.
  Frame previous;
  const Frame early = ReadUntil("early", [&](const Frame& f) { return std::exchange(previous, f).bytes == f.bytes; });
  EXPECT_EQ(previous.bytes, early.bytes) << "the paused movie does not hold still";
  // The slider near its end takes the movie to another frame, where it holds still again.
  ASSERT_TRUE(Click(At(kMovieSliderA, 0.9)));
  previous = early;
  const Frame late = ReadUntil("late", [&](const Frame& f) {
    return f.bytes != early.bytes && std::exchange(previous, f).bytes == f.bytes;
  });
  EXPECT_NE(late.bytes, early.bytes) << "the slider did not move the movie";
  EXPECT_EQ(previous.bytes, late.bytes) << "the movie did not hold still at its new place";
}

// Another program's window, offered by the window-grabbing digitizer the preferences load, is chosen in the
// Camera A menu and goes on air.
TEST_F(Desktop, AnotherProgramsWindowIsChosenFromTheCameraMenuAndGoesOnAir) {
  fs::create_directories(mSandbox.Preferences().parent_path());
  std::ofstream(mSandbox.Preferences()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>loadPanecatchVDIG</key><true/>
</dict>
</plist>
)";
  // The program: a window of 320 x 160, its left half red, its right half blue, its owner "RedBlue", where
  // no window of ours covers it (the grabber sees what the screen shows).
  Testing::PipedProcess program(PANECATCH_TEST_WINDOW, {"RedBlue", "1060", "24", "320", "160"});
  const uint32_t window = uint32_t(std::stoul(program.ReadLine()));
  ASSERT_NE(window, 0u);
  mScreen->Display().SetClientLists({window}, {window});
  // The sandbox's two synthetic cameras come first, so that the window is a choice and not the default.
  Launch();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Hand("onair.txt", "mixer.fade.slider=0;\r\ncamera.A.title.enabled=0;"), 0);

  // Camera A's menu: Adjustments..., No Camera, the two cameras' two inputs each, then the window.
  ASSERT_TRUE(OpenMenu("Camera A"));
  ASSERT_TRUE(Tool({"key", "Down", "Down", "Down", "Down", "Down", "Down", "Down"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  KeepScreen("WindowCameraMenu.png");
  ASSERT_TRUE(Tool({"key", "Return"}));

  // On air: the window fitted into the frame, red on the left and blue on the right.
  auto red = [](const Frame& f) { return f.MeanOf(40, 160, 240, 160); };
  auto blue = [](const Frame& f) { return f.MeanOf(360, 160, 240, 160); };
  const Frame onAir = ReadUntil("window", [&](const Frame& f) { return red(f).cr > 200 && blue(f).cb > 200; });
  EXPECT_GT(red(onAir).cr, 200);
  EXPECT_GT(blue(onAir).cb, 200);
  KeepScreen("WindowCameraOnAir.png");
  KeepFrame(onAir, "WindowCameraFrame.png");
}

// The monitor panel opens beside the main window; closed, it comes back from the Window menu; its output
// goes full screen from there too, and Escape leaves full screen.
TEST_F(Desktop, TheMonitorComesBackFromTheWindowMenuAndEscapeLeavesFullScreen) {
  Launch();
  if (HasFatalFailure()) return;
  const std::string monitor = mScreen->FindWindow("^Lumivex Monitor$");
  ASSERT_FALSE(monitor.empty());
  const Testing::WindowGeometry panel = mScreen->Geometry(monitor);
  EXPECT_GE(panel.x, mMain.x + mMain.w) << "the monitor opens over the main window";

  // Closed with its close box (as the window manager asks), then reopened from the menu.
  xcb_connection_t* connection = xcb_connect(mScreen->Display().Name().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(connection));
  AskToClose(connection, xcb_window_t(std::stoul(monitor)));
  xcb_disconnect(connection);
  ASSERT_TRUE(PollUntil([&] { return !Shows("^Lumivex Monitor$"); })) << "the monitor did not close\n" << mApp->Err();
  ASSERT_TRUE(OpenMenu("Window"));
  ASSERT_TRUE(ChooseItem(1));  // Monitor
  ASSERT_TRUE(PollUntil([&] { return Shows("^Lumivex Monitor$"); })) << "the menu did not bring the monitor back";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  KeepScreen("MonitorReopened.png");

  // Full screen from the menu: a window over the whole screen; Escape takes the output back to its window.
  std::string cover;  // the window over the whole screen
  auto fullScreen = [&] {
    cover.clear();
    auto found = mScreen->Run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Lumivex Output$"});
    if (!found) return false;
    std::stringstream ids(*found);
    for (std::string id; std::getline(ids, id);) {
      const Testing::WindowGeometry g = mScreen->Geometry(id);
      if (g.w == 1440 && g.h == 900) cover = id;
    }
    return !cover.empty();
  };
  ASSERT_TRUE(OpenMenu("Window"));
  ASSERT_TRUE(ChooseItem(3));  // Full Screen Output
  ASSERT_TRUE(PollUntil(fullScreen)) << "the output did not go full screen";
  // Escape, typed into the full-screen window (which has the keyboard, as a window manager gives it).
  ASSERT_TRUE(Tool({"windowfocus", "--sync", cover}));
  ASSERT_TRUE(Tool({"key", "Escape"}));
  ASSERT_TRUE(PollUntil([&] { return !fullScreen() && Shows("^Lumivex Output$"); }))
      << "Escape did not leave full screen\n" << mApp->Err();
}

}  // namespace

// The kit's windows on a real X display (Xvfb, no compositor): a PDF-skinned window shows its skin inside the
// picture's outline and the root window elsewhere, an alpha window shows only its opaque part and carries
// its opacity, the mask editor shows a preset picture and then its inverted mask, and a window's view goes
// full screen (above windows brought to the front later) and back. COCOAX_SCREENSHOTS=<folder> keeps WindowShapes.png and FullScreen.png there.
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Testing::Near;
using Testing::Pixel;
using Testing::PollUntil;
using Testing::Screenshot;

constexpr int kOrange[3] = {230, 120, 20};
constexpr int kPurple[3] = {120, 40, 160};

// Paints the root window teal: clear parts of windows that still showed (black without a compositor) would
// then differ from it.
bool PaintRoot() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (!connection || xcb_connection_has_error(connection)) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const uint32_t teal = 0x208080;
  xcb_change_window_attributes(connection, screen->root, XCB_CW_BACK_PIXEL, &teal);
  xcb_clear_area(connection, 0, screen->root, 0, 0, 0, 0);
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  xcb_disconnect(connection);
  return true;
}

bool Same(Pixel a, Pixel b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
bool Is(Pixel p, const int (&c)[3], int tolerance = 24) { return Near(p, c[0], c[1], c[2], tolerance); }

class WindowShapesDemo : public ::testing::Test {
protected:
  void TearDown() override {
    if (mIn >= 0) close(mIn);
    if (mPid > 0) {
      if (!WaitExit(std::chrono::seconds(20))) {
        kill(mPid, SIGKILL);
        WaitExit(std::chrono::seconds(10));
      }
    }
    if (mReader.joinable()) mReader.join();
    if (HasFailure() && mScreen)
      std::fprintf(stderr, "--- stderr of the demo and the tools ---\n%s\n", mScreen->ErrorLogText().c_str());
  }

  void Launch() {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, mScreen->ErrorLog().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    char* argv[] = {const_cast<char*>(WINDOW_SHAPES_DEMO_PATH), nullptr};
    ASSERT_EQ(posix_spawn(&mPid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    mIn = in[1];
    mReader = std::thread([this, fd = out[0]] {
      std::string pending;
      char buffer[512];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
          std::lock_guard lock(mLinesLock);
          mLines.push_back(pending.substr(0, end));
        }
      }
      close(fd);
    });
  }

  bool Printed(const std::string& line) {
    return PollUntil([&] {
      std::lock_guard lock(mLinesLock);
      for (const auto& l : mLines)
        if (l == line) return true;
      return false;
    });
  }

  bool Say(const std::string& line) {
    const std::string text = line + "\n";
    return write(mIn, text.data(), text.size()) == ssize_t(text.size()) && Printed("done " + line);
  }

  // The screen once `shows` holds for it (the last capture either way).
  Screenshot ScreenWhen(const std::function<bool(const Screenshot&)>& shows) {
    Screenshot last;
    PollUntil([&] {
      auto shot = mScreen->Capture();
      if (!shot) return false;
      last = std::move(*shot);
      return shows(last);
    });
    return last;
  }

  void Keep(const Screenshot& shot, const char* name) {
    if (const char* folder = std::getenv("COCOAX_SCREENSHOTS")) shot.WritePNG(std::string(folder) + "/" + name);
    shot.WritePNG((mScreen->Folder() / name).string());
  }

  bool WaitExit(std::chrono::seconds limit) {
    const bool done = PollUntil([&] { return waitpid(mPid, nullptr, WNOHANG) == mPid; }, limit);
    if (done) mPid = -1;
    return done;
  }

  std::optional<Testing::XvfbScreen> mScreen;
  pid_t mPid = -1;
  int mIn = -1;
  std::thread mReader;
  std::mutex mLinesLock;
  std::vector<std::string> mLines;
};

TEST_F(WindowShapesDemo, ShapesOpacityMaskPresetAndFullScreen) {
  if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  mScreen.emplace("cocoax-window-shapes");
  ASSERT_TRUE(mScreen->Ready()) << "Xvfb did not start";
  // The bare root window, to tell it from what the windows draw.
  ASSERT_TRUE(PaintRoot());
  const std::optional<Screenshot> root = mScreen->Capture();
  ASSERT_TRUE(root);
  ASSERT_TRUE(Near(root->At(400, 300), 0x20, 0x80, 0x80, 2));
  Launch();
  ASSERT_TRUE(Printed("ready"));

  // The skin window at (20, 20), 320 x 240: the page scaled to half, so an orange ring about (180, 140)
  // between radii 40 and 110.
  const int cx = 180, cy = 140;
  // The shape follows the first drawing: wait for both.
  Screenshot shot = ScreenWhen([&](const Screenshot& s) {
    return Is(s.At(cx + 75, cy), kOrange) && Same(s.At(25, 25), root->At(25, 25)) &&
           Is(s.At(420 + 60, 20 + 80), kOrange) && Same(s.At(420 + 3, 20 + 3), root->At(420 + 3, 20 + 3));
  });
  EXPECT_TRUE(Is(shot.At(cx + 75, cy), kOrange)) << "inside the ring";
  EXPECT_TRUE(Is(shot.At(cx, cy - 75), kOrange)) << "inside the ring";
  for (auto [x, y, what] : {std::tuple{cx, cy, "the hole"}, {cx + 20, cy + 10, "the hole"}, {25, 25, "a corner"},
                            {330, 250, "a corner"}, {cx + 120, cy, "right of the ring"}})
    EXPECT_TRUE(Same(shot.At(x, y), root->At(x, y))) << what << " shows the root window";

  // The alpha window at (420, 20), 240 x 160: its opaque bar shows; the clear border and the faint square
  // (30 % alpha, which a screen without compositor cannot blend) show the root window.
  EXPECT_TRUE(Is(shot.At(420 + 60, 20 + 80), kOrange)) << "the opaque bar";
  for (auto [x, y] : {std::pair{420 + 3, 20 + 3}, {420 + 180, 20 + 80}, {420 + 236, 20 + 156}})
    EXPECT_TRUE(Same(shot.At(x, y), root->At(x, y))) << x << "," << y;
  const std::string alpha = mScreen->FindWindow("Lumivex Alpha Demo");
  ASSERT_FALSE(alpha.empty());
  const auto opacity = mScreen->Run({"/usr/bin/xprop", "-id", alpha, "_NET_WM_WINDOW_OPACITY"});
  ASSERT_TRUE(opacity);
  const auto equals = opacity->find("= ");
  ASSERT_NE(equals, std::string::npos) << *opacity;
  EXPECT_NEAR(std::strtod(opacity->c_str() + equals + 2, nullptr) / 4294967295.0, 0.85, 0.01) << *opacity;

  // The mask editor at (420, 230): its picture view (320 x 240) starts at (430, 240). The peace sign preset
  // shows black on white; inverted, the view shows the mask, white on black.
  const int px = 430 + 160, py = 240 + 120;
  ASSERT_TRUE(Say("preset PresetPeace"));
  shot = ScreenWhen([&](const Screenshot& s) { return Near(s.At(px + 90, py), 0, 0, 0, 40); });
  EXPECT_TRUE(Near(shot.At(px + 90, py), 0, 0, 0, 40)) << "the ring";
  EXPECT_TRUE(Near(shot.At(436, 246), 255, 255, 255, 20)) << "the page";
  ASSERT_TRUE(Say("invert"));
  shot = ScreenWhen([&](const Screenshot& s) { return Near(s.At(px + 90, py), 255, 255, 255, 40); });
  EXPECT_TRUE(Near(shot.At(px + 90, py), 255, 255, 255, 40)) << "the inverted ring";
  EXPECT_TRUE(Near(shot.At(436, 246), 0, 0, 0, 20)) << "the inverted page";
  Keep(shot, "WindowShapes.png");

  // Full screen: the purple view covers the whole 800 x 600 screen, above every other window; then back in
  // its window at (20, 380), 200 x 150, with the others as they were.
  ASSERT_TRUE(Say("fullscreen"));
  auto covered = [&](const Screenshot& s) {
    for (auto [x, y] : {std::pair{2, 2}, {797, 2}, {400, 300}, {cx + 75, cy}, {2, 597}, {797, 597}})
      if (!Is(s.At(x, y), kPurple)) return false;
    return true;
  };
  shot = ScreenWhen(covered);
  EXPECT_TRUE(covered(shot)) << "the view covers the screen";
  Keep(shot, "FullScreen.png");
  // A normal window brought to the front stays below the full-screen level (no window manager keeps it so).
  ASSERT_TRUE(Say("front"));
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto now = mScreen->Capture();
    ASSERT_TRUE(now);
    EXPECT_TRUE(covered(*now)) << "the mask editor came above the full-screen window";
  }
  ASSERT_TRUE(Say("windowed"));
  auto windowed = [&](const Screenshot& s) {
    return Is(s.At(120, 455), kPurple) && Is(s.At(cx + 75, cy), kOrange) && Same(s.At(400, 300), root->At(400, 300));
  };
  shot = ScreenWhen(windowed);
  EXPECT_TRUE(windowed(shot)) << "the view is back in its window";

  close(mIn);
  mIn = -1;
  EXPECT_TRUE(WaitExit(std::chrono::seconds(30))) << "the demo did not end with its input";
}

}  // namespace

// The demo program on a real X display (Xvfb): its window must show what its views draw, and a drag of the
// slider with synthetic input (xdotool) must move the knob and redraw the meter. Every wait polls with a
// generous limit, so that a loaded machine only makes the test slower.
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(90);

// A child process with its standard streams where the caller wants them.
struct Child {
  pid_t pid = -1;

  // stdinFd/stdoutFd: descriptors for the child's 0 and 1 (-1: /dev/null); stderr goes to errPath.
  static Child Spawn(const std::vector<std::string>& args, int stdinFd, int stdoutFd, const std::string& errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Child child;
    if (posix_spawn(&child.pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
  }

  // The exit status, or nullopt when the process is still running after `limit`.
  std::optional<int> Wait(std::chrono::steady_clock::duration limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (done < 0 || Clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!Wait(std::chrono::seconds(10))) {
      kill(pid, SIGKILL);
      Wait(std::chrono::seconds(10));
    }
  }
};

using Testing::Near;
using Testing::Pixel;
using Testing::PollUntil;
using Testing::Screenshot;

// What the demo draws, in the window's pixels (origin at the top left): the meter's bar starts at x 30 and
// is 300 wide at value 1, between y 30 and 170; the slider's knob centre runs from x 30 to 330 on y 208.
constexpr int kBarLeft = 30, kBarWidth = 300, kBarMidY = 100, kKnobY = 208;

struct DemoWindowState {
  int barEnd = -1;   // first x right of the orange bar
  int knobX = -1;    // centre of the white knob on the slider's line
};

DemoWindowState Read(const Screenshot& shot, int wx, int wy) {
  DemoWindowState state;
  for (int x = kBarLeft; x <= kBarLeft + kBarWidth + 2; ++x)
    if (!Near(shot.At(wx + x, wy + kBarMidY), 230, 120, 20)) {
      state.barEnd = x;
      break;
    }
  int first = -1, last = -1;
  for (int x = 0; x < 360; ++x)
    if (Near(shot.At(wx + x, wy + kKnobY), 255, 255, 255, 12)) {
      if (first < 0) first = x;
      last = x;
    }
  if (first >= 0) state.knobX = (first + last) / 2;
  return state;
}

class DisplayDemo : public ::testing::Test {
protected:
  void TearDown() override {
    // The last screenshot, for a look at what the display showed.
    if (const char* keep = std::getenv("APPKIT_DEMO_SCREENSHOT"); keep && mShot) mShot->WritePNG(keep);
    if (mDemoIn >= 0) close(mDemoIn);
    mDemo.Kill();
    if (mReader.joinable()) mReader.join();
    if (HasFailure() && mScreen)
      std::fprintf(stderr, "--- stderr of the demo and the tools ---\n%s\n", mScreen->ErrorLogText().c_str());
  }

  std::vector<std::string> Lines() {
    std::lock_guard lock(mLinesLock);
    return mLines;
  }

  bool Printed(const std::string& line) {
    for (const auto& l : Lines())
      if (l == line) return true;
    return false;
  }

  // Starts a private X server and the demo on it, and finds the demo's window. Fails the test (the caller
  // returns when HasFatalFailure) when something is missing; sets mSkip when Xvfb or a tool is missing.
  void Launch() {
    if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) {
      mSkip = missing;
      return;
    }
    // A private X server (DISPLAY names it while it lives); the demo and the tools inherit the environment.
    mScreen.emplace("appkit-demo");
    ASSERT_TRUE(mScreen->Ready()) << "Xvfb did not start";

    // The demo, with its output read line by line.
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    fcntl(in[1], F_SETFD, FD_CLOEXEC);
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    mDemo = Child::Spawn({APPKIT_DEMO_PATH}, in[0], out[1], mScreen->ErrorLog());
    close(in[0]);
    close(out[1]);
    mDemoIn = in[1];
    ASSERT_GT(mDemo.pid, 0);
    mReader = std::thread([this, fd = out[0]] {
      std::string line;
      char c;
      while (read(fd, &c, 1) == 1) {
        if (c != '\n') {
          line.push_back(c);
          continue;
        }
        std::lock_guard lock(mLinesLock);
        mLines.push_back(line);
        line.clear();
      }
      close(fd);
    });
    ASSERT_TRUE(PollUntil([&] { return Printed("ready"); })) << "the demo did not start";

    // Its window on the X display.
    mWindow = mScreen->FindWindow("Lumivex AppKit Demo");
    ASSERT_FALSE(mWindow.empty()) << "no window of the demo";
    ASSERT_TRUE(PollUntil([&] {
      mFrame = mScreen->Geometry(mWindow);
      return mFrame.w == 360 && mFrame.h == 240;
    })) << "the window is " << mFrame.w << " x " << mFrame.h;
  }

  bool Capture() {
    mShot = mScreen->Capture();
    return mShot.has_value();
  }

  bool Tool(std::vector<std::string> args) { return mScreen->Xdotool(std::move(args)); }

  // The last line printed that starts with `prefix`; empty when none.
  std::string Last(const std::string& prefix) {
    const auto lines = Lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (it->rfind(prefix, 0) == 0) return *it;
    return {};
  }

  void Tell(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(mDemoIn, text.data(), text.size()), ssize_t(text.size()));
  }

  std::optional<Testing::XvfbScreen> mScreen;
  std::string mSkip;  // what is missing to run the demo here
  std::string mWindow;
  Testing::WindowGeometry mFrame;
  std::optional<Screenshot> mShot;
  Child mDemo;
  int mDemoIn = -1;
  std::thread mReader;
  std::mutex mLinesLock;
  std::vector<std::string> mLines;
};

TEST_F(DisplayDemo, DraggingTheSliderMovesTheKnobAndRedrawsTheMeter) {
  Launch();
  if (!mSkip.empty()) GTEST_SKIP() << mSkip;
  if (HasFatalFailure()) return;
  const int wx = mFrame.x, wy = mFrame.y;
  std::optional<Screenshot>& shot = mShot;
  auto showsValue = [&](double value) {
    if (!Capture()) return false;
    const DemoWindowState s = Read(*shot, wx, wy);
    const int expected = kBarLeft + int(kBarWidth * value + 0.5);
    return std::abs(s.barEnd - expected) <= 3 && std::abs(s.knobX - expected) <= 3;
  };

  // The first picture: the meter at 0.25 over its dark ground, the knob above 0.25.
  ASSERT_TRUE(PollUntil([&] { return showsValue(0.25); }))
      << "bar ends at " << (shot ? Read(*shot, wx, wy).barEnd : -1) << ", knob at " << (shot ? Read(*shot, wx, wy).knobX : -1);
  EXPECT_TRUE(Near(shot->At(wx + 200, wy + kBarMidY), 30, 30, 60));
  EXPECT_TRUE(Near(shot->At(wx + 5, wy + 5), 236, 236, 236));

  // Drag the knob from 0.25 to 0.8.
  const int from = kBarLeft + kBarWidth / 4, to = kBarLeft + int(kBarWidth * 0.8);
  auto at = [&](int x) { return std::to_string(wx + x); };
  const std::string y = std::to_string(wy + kKnobY);
  ASSERT_TRUE(Tool({"mousemove", at(from), y, "mousedown", "1", "mousemove", at(from + 40), y, "mousemove",
                    at(from + 120), y, "mousemove", at(to), y, "mouseup", "1"}));
  ASSERT_TRUE(PollUntil([&] { return Printed("value 0.800"); }))
      << "the demo's last line: " << (Lines().empty() ? "" : Lines().back());
  ASSERT_TRUE(PollUntil([&] { return showsValue(0.8); }))
      << "bar ends at " << Read(*shot, wx, wy).barEnd << ", knob at " << Read(*shot, wx, wy).knobX;
  EXPECT_TRUE(Near(shot->At(wx + kBarLeft + 200, wy + kBarMidY), 230, 120, 20));

  // Closing its input ends the demo cleanly.
  close(mDemoIn);
  mDemoIn = -1;
  const auto status = mDemo.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "the demo did not end";
  EXPECT_EQ(*status, 0);
}

// A window taken off the screen (unmapped, as a minimised one is) is not seen: a view's redraw waits, and
// the window draws what changed meanwhile at once when it is mapped again. The kept screenshot shows it then.
TEST_F(DisplayDemo, AnUnmappedWindowDrawsNothingUntilItIsMappedAgain) {
  Launch();
  if (!mSkip.empty()) GTEST_SKIP() << mSkip;
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PollUntil([&] { return Last("seen") == "seen 1"; })) << "the shown window is not seen";

  ASSERT_TRUE(Tool({"windowunmap", "--sync", mWindow}));
  ASSERT_TRUE(PollUntil([&] { return Last("seen") == "seen 0"; })) << "the unmapped window is still seen";
  Tell("set 0.6");
  Tell("ping");
  ASSERT_TRUE(PollUntil([&] { return Printed("pong"); })) << "the demo did not answer";
  EXPECT_TRUE(Printed("value 0.600"));
  EXPECT_FALSE(Printed("drawn 0.600")) << "the meter drew in a window nobody sees";

  ASSERT_TRUE(Tool({"windowmap", "--sync", mWindow}));
  ASSERT_TRUE(PollUntil([&] { return Last("seen") == "seen 1"; })) << "the mapped window is not seen";
  EXPECT_TRUE(PollUntil([&] { return Printed("drawn 0.600"); })) << "the meter did not draw when it was seen";
  mFrame = mScreen->Geometry(mWindow);
  const int wx = mFrame.x, wy = mFrame.y;
  const int expected = kBarLeft + int(kBarWidth * 0.6 + 0.5);
  EXPECT_TRUE(PollUntil([&] { return Capture() && std::abs(Read(*mShot, wx, wy).barEnd - expected) <= 3; }))
      << "the window shows the bar ending at " << (mShot ? Read(*mShot, wx, wy).barEnd : -1);
  const char* keep = std::getenv("APPKIT_REMAPPED_SCREENSHOT");
  if (mShot) EXPECT_TRUE(mShot->WritePNG(keep ? keep : "appkit-remapped.png"));
}

TEST_F(DisplayDemo, TheMainMenuIsAMenuBarWhoseItemsReachTheirTargets) {
  Launch();
  if (!mSkip.empty()) GTEST_SKIP() << mSkip;
  if (HasFatalFailure()) return;

  // The bar along the top of the screen shows the main menu's titles: "Demo" and "Meter".
  const std::string bar = mScreen->FindWindow("^Menu bar$");
  ASSERT_FALSE(bar.empty()) << "no menu bar";
  Testing::WindowGeometry b;
  ASSERT_TRUE(PollUntil([&] {
    b = mScreen->Geometry(bar);
    return b.h > 0 && b.w == 800;
  })) << "the bar is " << b.w << " x " << b.h << " at " << b.x << ", " << b.y;
  EXPECT_EQ(b.y, 0);
  std::vector<std::pair<int, int>> titles;
  ASSERT_TRUE(PollUntil([&] {
    if (!Capture()) return false;
    titles = Testing::MenuBarTitleRuns(*mShot, b.x, b.y + b.h / 2, b.w);
    return titles.size() == 2;
  })) << titles.size() << " titles in the bar";
  const int meterX = (titles[1].first + titles[1].second) / 2, barY = b.y + b.h / 2;

  // Opening "Meter" shows its menu below the bar; the kept screenshot shows it open.
  auto openMeter = [&] {
    return Tool({"mousemove", std::to_string(meterX), std::to_string(barY), "click", "1"}) && PollUntil([&] {
             if (!Capture()) return false;
             const Pixel p = mShot->At(meterX + 20, b.y + b.h + 12);
             return p.r > 180 && p.g > 180 && p.b > 180;
           });
  };
  ASSERT_TRUE(openMeter()) << "the Meter menu did not open";
  const char* keep = std::getenv("APPKIT_MENU_SCREENSHOT");
  EXPECT_TRUE(mShot->WritePNG(keep ? keep : "appkit-menubar.png"));

  // Choosing the first item with the keyboard: "Zero", which the controller allows while the meter is not at 0.
  ASSERT_TRUE(Tool({"key", "Down", "Return"}));
  ASSERT_TRUE(PollUntil([&] { return Printed("menu Zero") && Printed("value 0.000"); }))
      << "the demo's last line: " << (Lines().empty() ? "" : Lines().back());
  // Now validateMenuItem: refuses "Zero": the first item the keyboard reaches is "Reset".
  ASSERT_TRUE(openMeter()) << "the Meter menu did not open again";
  ASSERT_TRUE(Tool({"key", "Down", "Return"}));
  ASSERT_TRUE(PollUntil([&] { return Printed("menu Reset"); }))
      << "the demo's last line: " << (Lines().empty() ? "" : Lines().back());
  EXPECT_EQ(std::count(mLines.begin(), mLines.end(), "menu Zero"), 1);

  // Key equivalents typed into the demo's window: Shift-Command-F (a submenu's item), then Command-Q.
  ASSERT_TRUE(Tool({"windowfocus", "--sync", mWindow}));
  ASSERT_TRUE(Tool({"key", "ctrl+shift+f"}));
  ASSERT_TRUE(PollUntil([&] { return Printed("menu Full") && Printed("value 1.000"); }))
      << "the demo's last line: " << (Lines().empty() ? "" : Lines().back());
  ASSERT_TRUE(Tool({"key", "ctrl+q"}));
  const auto status = mDemo.Wait(kPatience);
  ASSERT_TRUE(status.has_value()) << "Command-Q did not end the demo";
  EXPECT_EQ(*status, 0);
}

}  // namespace

// The capture helper on a private X server with a synthetic camera: both views must show the camera's
// moving colour bars (the GL view from the frames' surfaces, the Core Image view from the buffers). The
// last screenshot is kept as capturelle.png beside the test program (or where CAPTURELLE_SCREENSHOT says).
#include <Testing/ScopedEnvironment.h>
#include <Testing/XvfbScreen.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

using Testing::Screenshot;

struct ViewCheck {
  int distinctColours = 0;
  int darkSamples = 0;
  std::vector<uint32_t> samples;
};

// Samples a row across a view's middle: the bars give several saturated colours, a black view none.
ViewCheck Check(const Screenshot& shot, int left, int top, int width, int height) {
  ViewCheck check;
  std::set<uint32_t> colours;
  const int y = top + height * 2 / 3;  // below the frame counter band
  for (int x = left + 8; x < left + width - 8; x += 12) {
    Testing::Pixel p = shot.At(x, y);
    uint32_t colour = uint32_t((p.r / 32) << 16 | (p.g / 32) << 8 | (p.b / 32));
    colours.insert(colour);
    check.samples.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b));
    if (p.r < 24 && p.g < 24 && p.b < 24) ++check.darkSamples;
  }
  check.distinctColours = int(colours.size());
  return check;
}

// The camera's frame counter is a band of black and white blocks along the frame's top: true when the
// view's top rows are such a band (the picture is not upside down).
bool CounterBandOnTop(const Screenshot& shot, int left, int top, int width) {
  int grey = 0, samples = 0;
  for (int x = left + 4; x < left + width - 4; x += 8, ++samples) {
    Testing::Pixel p = shot.At(x, top + 3);
    if ((p.r < 40 && p.g < 40 && p.b < 40) || (p.r > 215 && p.g > 215 && p.b > 215)) ++grey;
  }
  return grey == samples;
}

// The program with its standard output and error in `log`.
pid_t Start(const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  char* argv[] = {const_cast<char*>(CAPTURELLE_APP), nullptr};
  pid_t pid = -1;
  posix_spawn(&pid, CAPTURELLE_APP, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

TEST(Capturelle, ShowsTheSyntheticCameraInBothViews) {
  if (const std::string missing = Testing::XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  Testing::XvfbScreen screen("capturelle");
  ASSERT_TRUE(screen.Ready()) << "Xvfb did not start";
  Testing::ScopedEnvironment cameras("LUMIVEX_SYNTHETIC_CAMERA", "1");
  Testing::ScopedEnvironment devices("LUMIVEX_VIDEO_DEVICE_DIR", screen.Folder().c_str());

  const std::string log = (screen.Folder() / "capturelle.log").string();
  pid_t app = Start(log);
  ASSERT_GT(app, 0);
  // The main window, not the menu bar of the same name: the one of the content's size.
  std::string window;
  Testing::PollUntil([&] {
    std::optional<std::string> found = screen.Run({std::string("/usr/bin/xdotool"), "search", "--name", "^Capturelle$"});
    std::stringstream ids(found.value_or(""));
    for (std::string id; std::getline(ids, id);)
      if (screen.Geometry(id).w == 680) window = id;
    return !window.empty();
  });
  if (window.empty()) {
    kill(app, SIGKILL);
    Wait(app);
    FAIL() << "no window: " << ReadText(log);
  }

  // The window's content is 680 x 280; the GL view 10 points from its bottom left, the Core Image view 350
  // points to the right, both 320 x 240.
  std::optional<Screenshot> shot, earlier;
  ViewCheck gl, ci;
  bool moving = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < end) {
    Testing::WindowGeometry where = screen.Geometry(window);
    earlier = shot;
    shot = screen.Capture();
    if (shot && where.w > 0) {
      const int top = where.y + where.h - 250;
      gl = Check(*shot, where.x + 10, top, 320, 240);
      ci = Check(*shot, where.x + 350, top, 320, 240);
      if (earlier) {
        ViewCheck before = Check(*earlier, where.x + 350, top, 320, 240);
        moving = moving || before.samples != ci.samples;
      }
      if (gl.distinctColours >= 4 && ci.distinctColours >= 4 && moving) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const char* keep = std::getenv("CAPTURELLE_SCREENSHOT");
  if (shot) shot->WritePNG(keep ? keep : "capturelle.png");
  ASSERT_TRUE(shot.has_value()) << "no screenshot";
  EXPECT_GE(gl.distinctColours, 4) << "the GL view does not show the camera's bars";
  EXPECT_LT(gl.darkSamples, int(gl.samples.size()) / 2) << "the GL view is black";
  EXPECT_GE(ci.distinctColours, 4) << "the Core Image view does not show the camera's bars";
  EXPECT_TRUE(moving) << "the picture does not follow the camera";
  Testing::WindowGeometry where = screen.Geometry(window);
  EXPECT_TRUE(CounterBandOnTop(*shot, where.x + 10, where.y + where.h - 250, 320)) << "the GL view is upside down";
  EXPECT_TRUE(CounterBandOnTop(*shot, where.x + 350, where.y + where.h - 250, 320)) << "the Core Image view is upside down";
  EXPECT_NE(ReadText(log).find("did start running"), std::string::npos) << ReadText(log);
  kill(app, SIGTERM);
  Wait(app);
}

// Before 10.7 the program only shows its alert and exits with -1.
TEST(Capturelle, RefusesOlderSystems) {
  Testing::ScopedEnvironment version("LUMIVEX_SYSTEM_VERSION", "10.6.8");
  Testing::ScopedEnvironment display("DISPLAY", nullptr);
  Testing::ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
  Testing::TemporaryFolder folder("capturelle-old");
  const std::string log = (folder.path() / "log").string();
  EXPECT_EQ(Wait(Start(log)), 255);
  EXPECT_NE(ReadText(log).find("This app requires Lion (10.7), Mountain Lion (10.8) or Later..."), std::string::npos)
      << ReadText(log);
}

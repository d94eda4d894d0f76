// A display test's fixture for a demo program on a private X server (Xvfb) that says "ready", then one
// "frame <part> <x> <y> <w> <h>" line a part (window points from the top left). The test finds the demo's
// window by its title at its size, and the demo ends when its input closes; the tools' standard error is
// printed when a test failed. Test programs that include this link cairo (XvfbScreen.h).
#pragma once

#include "PipedProcess.h"
#include "XvfbScreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace Testing {

class DemoDisplayTest : public ::testing::Test {
protected:
  struct Frame {
    int x = 0, y = 0, w = 0, h = 0;
  };

  // Skips the test where windows cannot be shown. Then starts the X server (named for its folder) and the
  // demo, reads its frames and waits for its window; a failure stops the test.
  void StartDemo(const std::string& serverName, const std::string& program, int frameCount, const std::string& title,
                 int width, int height) {
    if (const std::string missing = XvfbScreen::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    screen.emplace(serverName);
    ASSERT_TRUE(screen->Ready()) << "Xvfb did not start";
    demo.emplace(program);
    ASSERT_EQ(demo->ReadLine(), "ready") << "the demo did not start";
    for (int i = 0; i < frameCount; ++i) {
      std::istringstream line(demo->ReadLine());
      std::string word, name;
      Frame f;
      line >> word >> name >> f.x >> f.y >> f.w >> f.h;
      ASSERT_EQ(word, "frame");
      frames[name] = f;
    }
    window = screen->FindWindow("^" + title + "$");
    ASSERT_FALSE(window.empty()) << "no window titled " << title;
    ASSERT_TRUE(PollUntil([&] {
      geometry = screen->Geometry(window);
      return geometry.w == width && geometry.h == height;
    })) << "the window is " << geometry.w << " x " << geometry.h;
  }

  void TearDown() override {
    if (demo) {
      demo->CloseInput();
      EXPECT_EQ(demo->Wait(), 0);
    }
    if (HasFailure() && screen) std::fprintf(stderr, "--- stderr of the tools ---\n%s\n", screen->ErrorLogText().c_str());
  }

  // A point of a part on the screen: its centre, or (dx, dy) from its top left.
  std::pair<int, int> At(const std::string& part, int dx = -1, int dy = -1) {
    const Frame& f = frames[part];
    return {geometry.x + f.x + (dx < 0 ? f.w / 2 : dx), geometry.y + f.y + (dy < 0 ? f.h / 2 : dy)};
  }

  std::optional<XvfbScreen> screen;
  std::optional<PipedProcess> demo;
  std::map<std::string, Frame> frames;
  std::string window;
  WindowGeometry geometry;
};

}  // namespace Testing
